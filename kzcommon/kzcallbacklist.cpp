#include "kzcallbacklist.h"

#include <iterator>
#include <memory>
#include <utility>

KZCallbackList gIdleCallbacks;

namespace
{
    // Each record is the argument of its own list entry and owns itself from
    // the moment it is listed until onIdle deletes it.
    class OnIdleCallbackOneTime
    {
    public:
        explicit OnIdleCallbackOneTime(std::function<void()> callable) : mCallable(std::move(callable)) {}

        static void onIdle(void* data)
        {
            // Deleted after the call, or when the call throws; the entry is
            // gone before either.
            const std::unique_ptr<OnIdleCallbackOneTime> self(static_cast<OnIdleCallbackOneTime*>(data));
            gIdleCallbacks.deleteFunction(&onIdle, data);
            self->mCallable();
        }

    private:
        std::function<void()> mCallable;
    };

    class OnIdleCallbackRepeating
    {
    public:
        explicit OnIdleCallbackRepeating(std::function<bool()> callable) : mCallable(std::move(callable)) {}

        static void onIdle(void* data)
        {
            OnIdleCallbackRepeating* self = static_cast<OnIdleCallbackRepeating*>(data);
            if (self->mCallable())
            {
                gIdleCallbacks.deleteFunction(&onIdle, data);
                delete self;
            }
        }

    private:
        std::function<bool()> mCallable;
    };
}

void KZCallbackList::addFunction(callback_t function, void* data)
{
    if (!function) return;
    for (const Entry& entry : mCallbacks)
    {
        if (!entry.mRemoved && entry.mFunction == function && entry.mData == data) return;
    }
    mCallbacks.push_back(Entry{function, data});
}

bool KZCallbackList::deleteFunction(callback_t function, void* data)
{
    for (auto it = mCallbacks.begin(); it != mCallbacks.end(); ++it)
    {
        if (it->mRemoved || it->mFunction != function || it->mData != data) continue;
        if (mCallDepth > 0)
            it->mRemoved = true;
        else
            mCallbacks.erase(it);
        return true;
    }
    return false;
}

void KZCallbackList::callFunctions()
{
    // Also on the way out of a throwing callback.
    struct Pass
    {
        explicit Pass(KZCallbackList& list) : list(list) { ++list.mCallDepth; }
        ~Pass()
        {
            if (--list.mCallDepth == 0) list.eraseRemoved();
        }
        KZCallbackList& list;
    } pass(*this);

    for (auto it = mCallbacks.begin(); it != mCallbacks.end();)
    {
        const auto next = std::next(it);
        if (!it->mRemoved) it->mFunction(it->mData);
        it = next;
    }
}

void KZCallbackList::eraseRemoved()
{
    mCallbacks.remove_if([](const Entry& entry) { return entry.mRemoved; });
}

void doOnIdleOneTime(std::function<void()> callable)
{
    auto record = std::make_unique<OnIdleCallbackOneTime>(std::move(callable));
    gIdleCallbacks.addFunction(&OnIdleCallbackOneTime::onIdle, record.release());
}

void doOnIdleRepeating(std::function<bool()> callable)
{
    auto record = std::make_unique<OnIdleCallbackRepeating>(std::move(callable));
    gIdleCallbacks.addFunction(&OnIdleCallbackRepeating::onIdle, record.release());
}
