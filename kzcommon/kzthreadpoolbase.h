// A set of threads that all service one work queue.
//
//   KZ::ThreadPoolUsing<KZ::WorkQueue> pool("General", 3);
//   pool.start();
//   pool.getQueue().post([] { ... });
//   pool.close();                     // drains the queue, joins the threads
//
// The width is the default unless the setting "ThreadPoolSizes" names the
// pool. Pools and work queues have separate registries, so a pool and its
// queue carry the same name.
//
// Threads: start and close on the owning thread (in practice the main
// thread); items run concurrently on the pool threads.
#pragma once

#include "kzerror.h"
#include "kzinstancetracker.h"
#include "kzworkqueuebase.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace KZ
{
    class ThreadPoolBase : public KZInstanceTracker<ThreadPoolBase, std::string>
    {
        KZ_LOG_CLASS(ThreadPoolBase);

    public:
        // A configured width outside 1 .. MAX_WIDTH is clamped into it.
        static constexpr size_t MAX_WIDTH = 64;

        // Takes ownership of queue. With autoShutdown the pool closes itself
        // when the application leaves "running" (once started).
        ThreadPoolBase(const std::string& name, size_t defaultWidth, WorkQueueBase* queue,
                       bool autoShutdown);
        ~ThreadPoolBase() override;

        void start();
        // Closes the queue and joins the threads once they drained it; a
        // second call does nothing.
        void close();

        size_t getWidth() const { return mThreadCount; }
        // The width from "ThreadPoolSizes", else defaultWidth.
        static size_t getConfiguredWidth(const std::string& name, size_t defaultWidth);

    protected:
        // The body of every pool thread: services the queue until closed and
        // drained. A derived pool may wrap it (context set-up, say).
        virtual void run();

        WorkQueueBase& queue() { return *mQueue; }

    private:
        void run(const std::string& threadName);

        std::unique_ptr<WorkQueueBase> mQueue;
        std::mutex mThreadsMutex; // guards mThreads
        std::vector<std::pair<std::string, std::thread>> mThreads;
        bool mAutomaticShutdown;
        std::string mName; // "ThreadPool:" + the pool's name; also the listener name
        size_t mThreadCount;
    };
}
