#include "kzthread.h"

#include "kzcallstacks.h"
#include "kzcondition.h"
#include "kzerror.h"
#include "kzexception.h"
#include "kztracethreadrecorder.h"
#include "kzvolatileaprpool.h"
#include "kzworkqueue.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

namespace
{
    // Captured once, from whichever thread asks first (thread-safe static
    // initialisation).
    KZThread::id_t mainThreadID()
    {
        static const KZThread::id_t sMainThreadID = KZThread::currentID();
        return sMainThreadID;
    }

    std::atomic<std::chrono::milliseconds::rep> sShutdownTimeoutMs{60 * 1000};

    void postToMainLoop(KZ::WorkQueueBase::Work work)
    {
        KZ::WorkQueueBase::postMaybe(KZ::WorkQueue::getInstance("mainloop"), std::move(work));
    }
}

struct KZThread::Running
{
    std::mutex mMutex; // guards mEnded and mAbandoned
    std::condition_variable mEndedCond;
    bool mEnded = false;
    // Set by a shut-down that gave up: the thread must no longer touch the
    // KZThread object.
    bool mAbandoned = false;
};

KZThread::KZThread(const std::string& name, void*)
    : mName(name), mRunCondition(std::make_shared<KZCondition>()), mDataLock(std::make_shared<KZMutex>())
{
}

KZThread::~KZThread()
{
    shutdown();
    if (mStatus == CRASHED)
    {
        KZ_WARNS("THREAD") << "Destroying crashed thread named '" << mName << "'" << KZ_ENDL;
    }
}

void KZThread::start()
{
    // RUNNING before the thread exists, so a body testing it at once sees it.
    mStatus = RUNNING;
    try
    {
        auto running = std::make_shared<Running>();
        std::thread(
            [this, running, condition = mRunCondition, lock = mDataLock] { threadRun(running); })
            .detach();
        mRunning = std::move(running);
    }
    catch (const std::system_error& exc)
    {
        mStatus = STOPPED;
        KZ_WARNS() << "failed to start thread " << mName << " " << exc.what() << KZ_ENDL;
    }
}

void KZThread::threadRun(const std::shared_ptr<Running>& running)
{
    mID = currentID();
    // The body may outlive an abandoning shut-down; it keeps its own name.
    const std::string name = mName;
    {
        // Built and destroyed on this thread, as a recorder must be.
        std::unique_ptr<KZTrace::ThreadRecorder> recorder;
        if (KZTrace::ThreadRecorder* master = KZTrace::get_master_thread_recorder())
        {
            recorder = std::make_unique<KZTrace::ThreadRecorder>(*master);
        }
        tryRun(name);
    }
    std::lock_guard<std::mutex> lock(running->mMutex);
    if (!running->mAbandoned) mStatus = STOPPED;
    running->mEnded = true;
    running->mEndedCond.notify_all();
}

void KZThread::tryRun(const std::string& name)
{
    try
    {
        run();
    }
    catch (const KZContinueError& exc)
    {
        KZ_WARNS("THREAD") << "ContinueException on thread '" << name << "'. Error what is: '"
                           << exc.what() << "'" << KZ_ENDL;
        KZError::KZCallStacks::print();
        log_unhandled_exception_(__FILE__, __LINE__, "void KZThread::tryRun()", "KZThread");
    }
    catch (const std::bad_alloc&)
    {
        KZ_WARNS("THREAD") << "Out of memory in a thread: " << name << KZ_ENDL;
        postToMainLoop(
            []
            {
                KZError::KZUserWarningMsg::showOutOfMemory();
                KZ_ERRS("THREAD") << "Out of memory in a thread" << KZ_ENDL;
            });
    }
    catch (...)
    {
        KZ_WARNS("THREAD") << "Capturing and rethrowing uncaught exception in KZThread " << name << KZ_ENDL;
        postToMainLoop(
            [exc = std::current_exception(), name]
            {
                KZ_INFOS("THREAD") << "Rethrowing exception from thread " << name << KZ_ENDL;
                std::rethrow_exception(exc);
            });
    }
}

void KZThread::shutdown()
{
    if (mStatus == CRASHED)
    {
        KZ_WARNS("THREAD") << "Shutting down crashed thread named '" << mName << "'" << KZ_ENDL;
    }
    if (mRunning)
    {
        if (mStatus == RUNNING || mStatus == QUITTING)
        {
            setQuitting();
            std::unique_lock<std::mutex> lock(mRunning->mMutex);
            const bool ended = mRunning->mEndedCond.wait_for(lock, getShutdownTimeout(),
                                                             [this] { return mRunning->mEnded; });
            if (!ended)
            {
                // Cancelling could leave locks held forever and marking it
                // stopped would be a lie: let it run on, detached, holding its
                // own references to the lock and the condition.
                mRunning->mAbandoned = true;
                KZ_WARNS("THREAD") << "Thread '" << mName << "' did not stop within "
                                   << getShutdownTimeout().count() << " ms; leaving it running detached"
                                   << KZ_ENDL;
                lock.unlock();
                mRunning.reset();
                return;
            }
        }
        mRunning.reset();
    }
    mRunCondition.reset();
    mDataLock.reset();
}

void KZThread::pause()
{
    mPaused = true;
}

void KZThread::unpause()
{
    mPaused = false;
    if (!mRunCondition) return;
    lockData();
    mRunCondition->signal();
    unlockData();
}

void KZThread::checkPause()
{
    // The test runs under the condition's mutex, under which every wake-up is
    // sent, so none is lost between the test and the wait.
    mRunCondition->wait([this] { return mStatus != RUNNING || (!mPaused && runCondition()); });
}

void KZThread::setQuitting()
{
    lockData();
    EThreadStatus expected = RUNNING;
    mStatus.compare_exchange_strong(expected, QUITTING);
    if (mRunCondition) mRunCondition->broadcast();
    unlockData();
}

void KZThread::lockData()
{
    if (mDataLock) mDataLock->lock();
}

void KZThread::unlockData()
{
    if (mDataLock) mDataLock->unlock();
}

void KZThread::yield()
{
    std::this_thread::yield();
}

KZThread::id_t KZThread::currentID()
{
    return std::this_thread::get_id();
}

std::chrono::milliseconds KZThread::getShutdownTimeout()
{
    return std::chrono::milliseconds(sShutdownTimeoutMs.load());
}

void KZThread::setShutdownTimeout(std::chrono::milliseconds timeout)
{
    sShutdownTimeoutMs = timeout.count();
}

bool on_main_thread()
{
    return KZThread::currentID() == mainThreadID();
}

bool assert_main_thread()
{
    const KZThread::id_t mainID = mainThreadID();
    const KZThread::id_t callerID = KZThread::currentID();
    if (callerID == mainID)
    {
        return true;
    }
    KZ_WARNS() << "Illegal execution from thread id " << callerID << " outside main thread "
               << mainID << KZ_ENDL;
    return false;
}
