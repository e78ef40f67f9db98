// Runs a callable on the main thread and hands its result back to the thread
// that asked, as singletons built on first use from worker threads need.
//
//   std::string name = KZMainThreadTask::dispatch([] { return currentWindowTitle(); });
//
// Off the main thread dispatch() queues a fully built task and blocks until the
// main loop's timer pass (KZEventTimer::updateClass, which calls runPending)
// has run it. A thread that the main thread waits for must therefore never
// dispatch.
#pragma once

#include "kzthread.h"

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

class KZMainThreadTask
{
public:
    // The callable's result, or what it threw rethrown on the asking thread.
    // On the main thread the callable simply runs.
    template <typename Callable>
    static std::invoke_result_t<Callable&> dispatch(Callable&& callable)
    {
        using Result = std::invoke_result_t<Callable&>;
        if (on_main_thread())
        {
            return callable();
        }
        // Shared with the queue: the asker may wake and return while the
        // main thread is still leaving the task.
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Callable>(callable));
        std::future<Result> result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }

    // Any thread: queues the task for the main loop's next timer pass and
    // returns at once. The task must not throw.
    static void post(std::function<void()> task);

    // Main thread: runs the tasks queued so far, in order; answers how many.
    static size_t runPending();
};
