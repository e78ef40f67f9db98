// A named queue of work items, serviced by one thread or a pool of them.
//
//   std::shared_ptr<KZ::WorkQueue> main = KZ::WorkQueue::getInstance("mainloop");
//   myQueue.postTo(main, [] { return readSetting(); },       // on the main thread
//                  [](int value) { use(value); });           // back on myQueue
//
// Every item runs through callWork: what an item throws on any queue but
// "mainloop" is logged and rethrown on the main thread through "mainloop"; on
// "mainloop" it propagates out of runUntil to the main loop.
//
// Threads: any thread may post to any queue; only the queue's servicing
// thread(s) pop. Names are unique among live queues (a second live queue of a
// name is fatal).
#pragma once

#include "kzerror.h"
#include "kzinstancetracker.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace KZ
{
    class WorkQueueBase : public KZInstanceTracker<WorkQueueBase, std::string>
    {
        KZ_LOG_CLASS(WorkQueueBase);

    public:
        using Work = std::function<void()>;
        using TimePoint = std::chrono::steady_clock::time_point;
        using weak_t = std::weak_ptr<WorkQueueBase>;

        // An empty name is replaced by makeName's. With autoShutdown the
        // queue closes itself when the application leaves "running" (the
        // "KZApp" event pump).
        WorkQueueBase(const std::string& name, bool autoShutdown);
        ~WorkQueueBase() override;

        // Refuses further posts; what is queued still runs.
        virtual void close() = 0;
        virtual size_t size() = 0;
        virtual bool isClosed() = 0;
        // Closed and drained.
        virtual bool done() = 0;
        // Waits while the queue is full; false once it is closed.
        virtual bool post(const Work& work) = 0;
        // Never waits: false when busy, full or closed.
        virtual bool tryPost(const Work& work) = 0;

        // Runs items until the queue is closed and drained.
        void runUntilClose();
        // Runs the items ready now until the deadline passes or none is left.
        // False once the queue is closed and drained.
        bool runUntil(const TimePoint& until);

        // Posts callable to target; its result (or what it threw) comes back
        // to this queue, where callback is called with it. False, and the
        // callback never called, when target is gone or closed. A reply to a
        // queue destroyed meanwhile is dropped.
        template <typename CALLABLE, typename CALLBACK>
        bool postTo(const weak_t& target, CALLABLE&& callable, CALLBACK&& callback);

        // Posts to target when it still exists; false otherwise.
        template <typename CALLABLE>
        static bool postMaybe(const weak_t& target, CALLABLE&& callable);

        // Closes this queue when the application leaves "running"; a second
        // call does nothing. Main thread. Done by the constructor when asked
        // for, except for queues built before main (the event pumps cannot be
        // built that early): KZCommon::initClass does it for "mainloop".
        void closeOnAppShutdown();
        // Undoes closeOnAppShutdown (KZCommon::cleanupClass for "mainloop").
        void stopClosingOnAppShutdown();

        // name when not empty, else "WorkQueue" and a process-wide number
        // counting from 0.
        static std::string makeName(const std::string& name);

        const std::string& getName() const { return getKey(); }
        // Expires when this queue is destroyed.
        weak_t getWeak() const { return getInstance(getKey()); }

    protected:
        // Waits for an item; throws KZThreadSafeQueueInterrupt once closed
        // and drained.
        virtual Work pop_() = 0;
        virtual bool tryPop_(Work& work) = 0;

        void callWork(const Work& work);

    private:
        std::string mListenerName; // empty without auto-shutdown
    };

    template <typename CALLABLE, typename CALLBACK>
    bool WorkQueueBase::postTo(const weak_t& target, CALLABLE&& callable, CALLBACK&& callback)
    {
        const std::shared_ptr<WorkQueueBase> targetQueue = target.lock();
        if (!targetQueue) return false;
        return targetQueue->post(
            [origin = getWeak(), callable = std::forward<CALLABLE>(callable),
             callback = std::forward<CALLBACK>(callback)]() mutable
            {
                using Result = std::invoke_result_t<CALLABLE&>;
                try
                {
                    if constexpr (std::is_void_v<Result>)
                    {
                        callable();
                        postMaybe(origin, [callback = std::move(callback)]() mutable { callback(); });
                    }
                    else
                    {
                        postMaybe(origin, [callback = std::move(callback), result = callable()]() mutable
                                  { callback(std::move(result)); });
                    }
                }
                catch (...)
                {
                    postMaybe(origin, [exc = std::current_exception()] { std::rethrow_exception(exc); });
                }
            });
    }

    template <typename CALLABLE>
    bool WorkQueueBase::postMaybe(const weak_t& target, CALLABLE&& callable)
    {
        const std::shared_ptr<WorkQueueBase> targetQueue = target.lock();
        if (!targetQueue) return false;
        return targetQueue->post(Work(std::forward<CALLABLE>(callable)));
    }
}
