#include "kzmainthreadtask.h"

#include <deque>
#include <mutex>

namespace
{
    struct PendingTasks
    {
        std::mutex mMutex; // guards mTasks
        std::deque<std::function<void()>> mTasks;
    };

    PendingTasks& pendingTasks()
    {
        static PendingTasks sPending;
        return sPending;
    }
}

void KZMainThreadTask::post(std::function<void()> task)
{
    PendingTasks& pending = pendingTasks();
    std::lock_guard<std::mutex> lock(pending.mMutex);
    pending.mTasks.push_back(std::move(task));
}

size_t KZMainThreadTask::runPending()
{
    assert_main_thread();
    std::deque<std::function<void()>> due;
    {
        PendingTasks& pending = pendingTasks();
        std::lock_guard<std::mutex> lock(pending.mMutex);
        due.swap(pending.mTasks);
    }
    // Without the lock: a task may itself dispatch (and so run at once) or
    // build things that other threads are queueing for. Tasks never throw; a
    // packaged task keeps the exception for its asker.
    for (std::function<void()>& task : due)
    {
        task();
    }
    return due.size();
}
