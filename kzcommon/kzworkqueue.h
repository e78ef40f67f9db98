// The work queue over a bounded first-in-first-out queue of items.
//
//   KZ::WorkQueue queue("MeshRepoThread", 1024 * 1024, true);
//   queue.post([] { ... });           // any thread
//   queue.runUntilClose();            // the servicing thread
//
// The queue "mainloop" exists before main and is serviced by the main loop.
#pragma once

#include "kzthreadsafequeue.h"
#include "kzworkqueuebase.h"

namespace KZ
{
    class WorkQueue : public KZInstanceTrackerSubclass<WorkQueue, WorkQueueBase>
    {
        KZ_LOG_CLASS(WorkQueue);

    public:
        static constexpr size_t DEFAULT_CAPACITY = 1024 * 1024;

        explicit WorkQueue(const std::string& name = std::string(), size_t capacity = DEFAULT_CAPACITY,
                           bool autoShutdown = false);

        void close() override;
        size_t size() override;
        bool isClosed() override;
        bool done() override;
        bool post(const Work& work) override;
        bool tryPost(const Work& work) override;

    protected:
        Work pop_() override;
        bool tryPop_(Work& work) override;

    private:
        KZThreadSafeQueue<Work> mQueue;
    };
}
