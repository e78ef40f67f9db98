#include "kzqueuedthread.h"

#include "kztimer.h"

KZQueuedThread::QueuedRequest::QueuedRequest(U32 handle, U32 flags)
    : KZSimpleHashEntry<U32>(handle), mFlags(flags)
{
}

KZQueuedThread::QueuedRequest::~QueuedRequest()
{
    if (mStatus != STATUS_DELETE)
    {
        KZ_ERRS() << "KZQueuedThread::QueuedRequest deleted with status " << mStatus.load() << KZ_ENDL;
    }
}

void KZQueuedThread::QueuedRequest::deleteRequest()
{
    KZ_ASSERT(mStatus != STATUS_INPROGRESS);
    mStatus = STATUS_DELETE;
    delete this;
}

KZQueuedThread::KZQueuedThread(const std::string& name, bool threaded, bool shouldPause)
    : KZThread(name), mThreaded(threaded), mRequestQueue(name, KZ::WorkQueue::DEFAULT_CAPACITY, true),
      mMainQueue(KZ::WorkQueue::getInstance("mainloop"))
{
    if (!mThreaded) return;
    if (shouldPause) pause();
    start();
}

KZQueuedThread::~KZQueuedThread()
{
    shutdown();
}

U32 KZQueuedThread::generateHandle()
{
    // 0 means no request: a wrapped counter skips it.
    U32 handle;
    do
    {
        handle = mNextHandle.fetch_add(1) + 1;
    } while (handle == 0);
    return handle;
}

bool KZQueuedThread::addRequest(QueuedRequest* request)
{
    if (isQuitting() || mRequestQueue.isClosed()) return false;
    lockData();
    request->setStatus(STATUS_QUEUED);
    mRequestHash.insert(request);
    unlockData();
    if (mRequestQueue.post([this, request] { processRequest(request); })) return true;
    // Closed meanwhile by a shut-down: the caller keeps the request.
    lockData();
    mRequestHash.remove(request->getHandle());
    request->setStatus(STATUS_NEW);
    unlockData();
    return false;
}

KZQueuedThread::QueuedRequest* KZQueuedThread::getRequest(U32 handle)
{
    if (handle == 0) return nullptr;
    lockData();
    QueuedRequest* request = static_cast<QueuedRequest*>(mRequestHash.find(handle));
    unlockData();
    return request;
}

void KZQueuedThread::abortRequest(U32 handle, bool autoComplete)
{
    lockData();
    if (auto* request = static_cast<QueuedRequest*>(mRequestHash.find(handle)))
    {
        request->setFlags(FLAG_ABORT | (autoComplete ? U32(FLAG_AUTO_COMPLETE) : 0u));
    }
    unlockData();
}

bool KZQueuedThread::completeRequest(U32 handle)
{
    lockData();
    auto* request = static_cast<QueuedRequest*>(mRequestHash.find(handle));
    if (request)
    {
        KZ_ASSERT(request->getStatus() != STATUS_QUEUED);
        KZ_ASSERT(request->getStatus() != STATUS_INPROGRESS);
        deleteFromHash(request);
    }
    unlockData();
    return request != nullptr;
}

void KZQueuedThread::deleteFromHash(QueuedRequest* request)
{
    mRequestHash.remove(request->getHandle());
    request->deleteRequest();
}

void KZQueuedThread::processRequest(QueuedRequest* request)
{
    mIdleThread = false;
    lockData();
    if ((request->getFlags() & FLAG_ABORT) || isQuitting())
    {
        if (!(request->getFlags() & FLAG_ABORT)) ++mDroppedRequests;
        abortLocked(request);
        unlockData();
        mIdleThread = true;
        return;
    }

    KZ_ASSERT(request->getStatus() == STATUS_QUEUED);
    request->setStatus(STATUS_INPROGRESS);
    unlockData();
    const bool done = request->processRequest();
    lockData();
    if (done)
    {
        request->setStatus(STATUS_COMPLETE);
        request->finishRequest(true);
        if (request->getFlags() & FLAG_AUTO_COMPLETE) deleteFromHash(request);
        unlockData();
    }
    else
    {
        request->setStatus(STATUS_QUEUED);
        unlockData();
        const auto due = std::chrono::steady_clock::now() + RETRY_DELAY;
        const bool requeued = mRequestQueue.post(
            [this, request, due]
            {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    due - std::chrono::steady_clock::now());
                if (left.count() >= 1) ms_sleep(static_cast<U32>(left.count()));
                processRequest(request);
            });
        if (!requeued)
        {
            // Closed by a shut-down meanwhile: the request will not come up
            // again, so it ends here as if it had been queued at the close.
            lockData();
            ++mDroppedRequests;
            abortLocked(request);
            unlockData();
        }
    }
    mIdleThread = true;
}

void KZQueuedThread::abortLocked(QueuedRequest* request)
{
    request->setStatus(STATUS_ABORTED);
    request->finishRequest(false);
    if (request->getFlags() & FLAG_AUTO_COMPLETE) deleteFromHash(request);
}

void KZQueuedThread::run()
{
    checkPause();
    startThread();
    mStarted = true;
    mRequestQueue.runUntilClose();
    endThread();
    KZ_INFOS() << "KZQueuedThread " << getName() << " EXITING." << KZ_ENDL;
}

bool KZQueuedThread::runCondition()
{
    return mRequestQueue.size() > 0 || !mIdleThread;
}

size_t KZQueuedThread::update(F32 maxTimeMs)
{
    if (!mStarted && !mThreaded)
    {
        startThread();
        mStarted = true;
    }
    return updateQueue(maxTimeMs);
}

size_t KZQueuedThread::updateQueue(F32 maxTimeMs)
{
    if (mThreaded)
    {
        if (!isQuitting())
        {
            mRequestQueue.post(
                [this]
                {
                    mIdleThread = false;
                    threadedUpdate();
                    mIdleThread = true;
                });
        }
        if (getPending() != 0) unpause();
    }
    else
    {
        const auto micros = std::chrono::microseconds(static_cast<S64>(maxTimeMs * 1000.f));
        mRequestQueue.runUntil(std::chrono::steady_clock::now() + micros);
        threadedUpdate();
    }
    return getPending();
}

size_t KZQueuedThread::getPending()
{
    return mRequestQueue.size();
}

void KZQueuedThread::waitOnPending()
{
    do
    {
        update(0);
        if (mThreaded) yield();
    } while (!mIdleThread);
}

void KZQueuedThread::printQueueStats()
{
    if (const size_t pending = getPending())
    {
        KZ_INFOS() << "Pending Requests:" << pending << " " << KZ_ENDL;
    }
    else
    {
        KZ_INFOS() << "Queued Thread Idle" << KZ_ENDL;
    }
}

void KZQueuedThread::shutdown()
{
    if (mGaveUp) return;
    setQuitting();
    unpause();
    // Closed first, so that the requests still queued are drained before
    // anything here is deleted: a thread of its own aborts them, since it is
    // quitting; without one they run here, as nothing else ever would.
    mRequestQueue.close();
    if (mThreaded)
    {
        KZThread::shutdown();
        if (!isStopped())
        {
            KZ_WARNS() << "~KZQueuedThread (" << getName() << ") timed out!" << KZ_ENDL;
            mGaveUp = true;
        }
    }
    else
    {
        mRequestQueue.runUntilClose();
    }

    // What the thread still holds (only when it outlived the wait) is left to
    // it: a queued or running request is marked to delete itself when it
    // comes up or returns. Every other request is ours to delete.
    U32 active = 0;
    lockData();
    U32 unprocessed = mDroppedRequests;
    mDroppedRequests = 0;
    mRequestHash.clear(
        [&](KZSimpleHashEntry<U32>* entry)
        {
            auto* request = static_cast<QueuedRequest*>(entry);
            switch (request->getStatus())
            {
            case STATUS_INPROGRESS:
                request->setFlags(FLAG_AUTO_COMPLETE | FLAG_ABORT);
                ++active;
                break;
            case STATUS_QUEUED:
                request->setFlags(FLAG_AUTO_COMPLETE | FLAG_ABORT);
                ++unprocessed;
                break;
            default:
                request->deleteRequest();
                break;
            }
        });
    unlockData();
    if (unprocessed > 0)
    {
        KZ_WARNS() << "~KZQueuedThread() called with unpocessed requests: " << unprocessed << KZ_ENDL;
    }
    if (active > 0)
    {
        KZ_WARNS() << "~KZQueuedThread() called with active requests!" << KZ_ENDL;
        ms_sleep(100);
        printQueueStats();
    }
}
