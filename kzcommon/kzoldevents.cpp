#include "kzoldevents.h"

#include <algorithm>

namespace KZOldEvents
{
    KZEvent::~KZEvent() = default;

    bool KZEvent::accept(KZEventListener*)
    {
        return true;
    }

    KZEventListener::~KZEventListener() = default;

    bool KZEventListener::handleAttach(KZEventDispatcher*)
    {
        return true;
    }

    bool KZEventListener::handleDetach(KZEventDispatcher*)
    {
        return true;
    }

    bool KZSimpleListener::handleAttach(KZEventDispatcher* dispatcher)
    {
        if (std::find(mDispatchers.begin(), mDispatchers.end(), dispatcher) == mDispatchers.end())
        {
            mDispatchers.push_back(dispatcher);
        }
        return true;
    }

    bool KZSimpleListener::handleDetach(KZEventDispatcher* dispatcher)
    {
        std::erase(mDispatchers, dispatcher);
        return true;
    }

    KZSimpleListener::~KZSimpleListener()
    {
        while (!mDispatchers.empty())
        {
            KZEventDispatcher* dispatcher = mDispatchers.front();
            // Calls back handleDetach, which shortens the list.
            dispatcher->removeListener(this);
            if (!mDispatchers.empty() && mDispatchers.front() == dispatcher)
            {
                mDispatchers.erase(mDispatchers.begin());
            }
        }
    }

    KZEventDispatcher::Impl::~Impl() = default;

    KZEventDispatcher::KZEventDispatcher(std::unique_ptr<Impl> impl) : mImpl(std::move(impl))
    {
        if (!mImpl) mImpl = std::make_unique<KZSimpleDispatcher>(this);
    }

    KZEventDispatcher::~KZEventDispatcher() = default;

    void KZEventDispatcher::addListener(KZEventListener* listener, const KZSD& filter, const KZSD& userData)
    {
        mImpl->addListener(listener, filter, userData);
    }

    void KZEventDispatcher::removeListener(KZEventListener* listener)
    {
        mImpl->removeListener(listener);
    }

    bool KZEventDispatcher::fireEvent(KZPointer<KZEvent> event, const KZSD& filter)
    {
        return mImpl->fireEvent(std::move(event), filter);
    }

    KZSimpleDispatcher::~KZSimpleDispatcher()
    {
        while (!mListeners.empty())
        {
            removeListener(mListeners.front().listener);
        }
    }

    void KZSimpleDispatcher::addListener(KZEventListener* listener, const KZSD& filter, const KZSD& userData)
    {
        if (!listener) return;
        removeListener(listener);
        mListeners.push_back({listener, filter, userData});
        listener->handleAttach(mParent);
    }

    void KZSimpleDispatcher::removeListener(KZEventListener* listener)
    {
        if (!listener) return;
        const auto found = std::find_if(mListeners.begin(), mListeners.end(),
                                        [listener](const KZListenerEntry& entry) { return entry.listener == listener; });
        if (found != mListeners.end()) mListeners.erase(found);
        listener->handleDetach(mParent);
    }

    bool KZSimpleDispatcher::fireEvent(KZPointer<KZEvent> event, const KZSD& filter)
    {
        const std::string filterText = filter.asString();
        // By index over the live list: a listener that (against the rules)
        // changes the list while it is called can make the walk skip or
        // repeat an entry, but never read a freed one.
        for (size_t i = 0; i < mListeners.size(); ++i)
        {
            if (!filterText.empty() && mListeners[i].filter.asString() != filterText) continue;
            const KZListenerEntry entry = mListeners[i];
            entry.listener->handleEvent(event, entry.userData);
        }
        return true;
    }

    KZObservable::KZObservable() : mDispatcher(new KZEventDispatcher())
    {
    }

    KZObservable::~KZObservable()
    {
        if (mDispatcher.notNull()) mDispatcher->getImpl().releaseObservable(this);
    }

    bool KZObservable::setDispatcher(KZPointer<KZEventDispatcher> dispatcher)
    {
        if (mDispatcher.notNull())
        {
            mDispatcher->getImpl().releaseObservable(this);
            mDispatcher = nullptr;
        }
        if (dispatcher.isNull()) return false;
        if (!dispatcher->getImpl().acceptObservable(this)) return false;
        mDispatcher = std::move(dispatcher);
        return true;
    }

    void KZObservable::fireEvent(KZPointer<KZEvent> event, const KZSD& filter)
    {
        if (mDispatcher.notNull()) mDispatcher->fireEvent(std::move(event), filter);
    }
}
