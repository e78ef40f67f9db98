#include "kzworkerthread.h"

#include "kzvolatileaprpool.h"

#include <vector>

// ---------------------------------------------------------------------------
// KZWorkerThread::WorkRequest

KZWorkerThread::WorkRequest::WorkRequest(U32 handle, KZWorkerClass* workerClass, S32 param)
    : QueuedRequest(handle, 0), mWorkerClass(workerClass), mParam(param)
{
}

bool KZWorkerThread::WorkRequest::processRequest()
{
    mWorkerClass->setWorking(true);
    const bool done = mWorkerClass->doWork(mParam);
    mWorkerClass->setWorking(false);
    return done;
}

void KZWorkerThread::WorkRequest::finishRequest(bool completed)
{
    mWorkerClass->finishWork(mParam, completed);
    // The finished flag comes last: the owner and update() take it as the
    // sign that the worker thread is done with the object.
    mWorkerClass->setFlags(completed ? U32(KZWorkerClass::WCF_WORK_FINISHED)
                                     : U32(KZWorkerClass::WCF_WORK_FINISHED | KZWorkerClass::WCF_WORK_ABORTED));
}

// ---------------------------------------------------------------------------
// KZWorkerThread

KZWorkerThread::KZWorkerThread(const std::string& name, bool threaded, bool shouldPause)
    : KZQueuedThread(name, threaded, shouldPause)
{
    if (!mLocalAPRFilePoolp)
    {
        mLocalAPRFilePoolp = std::make_unique<KZVolatileAPRPool>(true, nullptr, 0, true);
    }
}

KZWorkerThread::~KZWorkerThread()
{
    // The requests go first: an aborted one still calls finishWork() on its
    // object, so the objects must outlive them.
    shutdown();
    if (isStopped())
    {
        clearDeleteList();
    }
    else
    {
        // The thread outlived the shut-down and may still use the objects.
        KZMutexLock lock(&mDeleteMutex);
        if (!mDeleteList.empty()) warnOfDeleteList(mDeleteList.size());
    }
}

U32 KZWorkerThread::addWorkRequest(KZWorkerClass* workerClass, S32 param)
{
    const U32 handle = generateHandle();
    auto* request = new WorkRequest(handle, workerClass, param);
    if (!addRequest(request))
    {
        request->deleteRequest();
        KZ_ERRS() << "add called after KZWorkerThread::cleanupClass()" << KZ_ENDL;
        return 0;
    }
    return handle;
}

size_t KZWorkerThread::update(F32 maxTimeMs)
{
    const size_t res = KZQueuedThread::update(maxTimeMs);

    std::vector<KZWorkerClass*> deleteBatch;
    std::vector<KZWorkerClass*> abortBatch;
    {
        KZMutexLock lock(&mDeleteMutex);
        for (auto it = mDeleteList.begin(); it != mDeleteList.end();)
        {
            KZWorkerClass* worker = *it;
            if (!worker->deleteOK())
            {
                ++it;
                continue;
            }
            // Over: finished, or never added (or already collected).
            if (worker->getFlags(KZWorkerClass::WCF_WORK_FINISHED) ||
                !worker->getFlags(KZWorkerClass::WCF_HAVE_WORK))
            {
                worker->setFlags(KZWorkerClass::WCF_DELETE_REQUESTED);
                deleteBatch.push_back(worker);
                it = mDeleteList.erase(it);
                continue;
            }
            if (!worker->getFlags(KZWorkerClass::WCF_ABORT_REQUESTED)) abortBatch.push_back(worker);
            ++it;
        }
    }

    for (KZWorkerClass* worker : abortBatch)
    {
        KZMutexLock lock(&worker->mMutex);
        if (worker->mRequestHandle != 0)
        {
            abortRequest(worker->mRequestHandle, false);
            worker->setFlags(KZWorkerClass::WCF_ABORT_REQUESTED);
        }
    }

    for (KZWorkerClass* worker : deleteBatch)
    {
        {
            KZMutexLock lock(&worker->mMutex);
            if (worker->mRequestHandle != 0)
            {
                completeRequest(worker->mRequestHandle);
                worker->mRequestHandle = 0;
                worker->clearFlags(KZWorkerClass::WCF_HAVE_WORK);
            }
        }
        delete worker;
    }

    return res + deleteBatch.size() + abortBatch.size();
}

void KZWorkerThread::clearDeleteList()
{
    KZMutexLock lock(&mDeleteMutex);
    if (mDeleteList.empty()) return;
    warnOfDeleteList(mDeleteList.size());
    for (KZWorkerClass* worker : mDeleteList)
    {
        worker->mRequestHandle = 0;
        worker->clearFlags(KZWorkerClass::WCF_HAVE_WORK | KZWorkerClass::WCF_WORKING);
        delete worker;
    }
    mDeleteList.clear();
}

void KZWorkerThread::warnOfDeleteList(size_t count)
{
    KZ_WARNS() << "Worker Thread: " << getName() << " destroyed with " << count << " entries in delete list."
               << KZ_ENDL;
}

// ---------------------------------------------------------------------------
// KZWorkerClass

KZWorkerClass::KZWorkerClass(KZWorkerThread* workerThread, const std::string& name)
    : mWorkerThread(workerThread), mWorkerClassName(name)
{
    if (!mWorkerThread)
    {
        KZ_ERRS() << "KZWorkerClass() called with NULL workerthread: " << name << KZ_ENDL;
    }
}

KZWorkerClass::~KZWorkerClass()
{
    KZ_ASSERT(!(mWorkFlags & WCF_WORKING));
    KZ_ASSERT(mWorkFlags & WCF_DELETE_REQUESTED);
    KZ_ASSERT(!mMutex.isLocked());
    if (mRequestHandle != 0)
    {
        KZQueuedThread::QueuedRequest* workreq = mWorkerThread->getRequest(mRequestHandle);
        if (!workreq)
        {
            KZ_ERRS() << "KZWorkerClass destroyed with stale work handle" << KZ_ENDL;
        }
        else if (workreq->getStatus() != KZQueuedThread::STATUS_COMPLETE &&
                 workreq->getStatus() != KZQueuedThread::STATUS_ABORTED)
        {
            KZ_ERRS() << "KZWorkerClass destroyed with active worker! Worker Status: " << U32(workreq->getStatus())
                      << KZ_ENDL;
        }
    }
}

void KZWorkerClass::setWorking(bool working)
{
    KZMutexLock lock(&mMutex);
    if (working)
    {
        KZ_ASSERT(!(mWorkFlags & WCF_WORKING));
        setFlags(WCF_WORKING);
    }
    else
    {
        KZ_ASSERT((mWorkFlags & WCF_WORKING));
        clearFlags(WCF_WORKING);
    }
}

void KZWorkerClass::addWork(S32 param)
{
    KZMutexLock lock(&mMutex);
    // Written tight: the logged text of the assertion is the expression as it
    // stands here.
    KZ_ASSERT(!(mWorkFlags & (WCF_WORKING|WCF_HAVE_WORK)));
    if (mRequestHandle != 0)
    {
        KZ_ERRS() << "KZWorkerClass attempt to add work with active worker!" << KZ_ENDL;
    }
    startWork(param);
    clearFlags(WCF_WORK_FINISHED | WCF_WORK_ABORTED);
    setFlags(WCF_HAVE_WORK);
    mRequestHandle = mWorkerThread->addWorkRequest(this, param);
}

bool KZWorkerClass::checkWork(bool aborting)
{
    KZMutexLock lock(&mMutex);
    if (mRequestHandle == 0) return true;

    auto* workreq = static_cast<KZWorkerThread::WorkRequest*>(mWorkerThread->getRequest(mRequestHandle));
    if (!workreq)
    {
        if (mWorkerThread->getStatus() == KZThread::RUNNING)
        {
            KZ_ASSERT(workreq);
            return false;
        }
        // The thread is going or gone, and its requests with it.
        mRequestHandle = 0;
        clearFlags(WCF_HAVE_WORK);
        return true;
    }

    const KZQueuedThread::EStatus status = workreq->getStatus();
    // The status changes just before finishWork() runs; the finished flag
    // tells that the worker thread has let go of the object.
    const bool finished = (status == KZQueuedThread::STATUS_COMPLETE || status == KZQueuedThread::STATUS_ABORTED) &&
                          getFlags(WCF_WORK_FINISHED);
    if (!finished)
    {
        KZ_ASSERT(!aborting || (workreq->getFlags() & KZQueuedThread::FLAG_ABORT));
        return false;
    }

    KZ_ASSERT(!(getFlags(WCF_WORKING)));
    endWork(workreq->getParam(), status == KZQueuedThread::STATUS_ABORTED);
    mWorkerThread->completeRequest(mRequestHandle);
    mRequestHandle = 0;
    clearFlags(WCF_HAVE_WORK);
    return true;
}

void KZWorkerClass::scheduleDelete()
{
    {
        KZMutexLock lock(&mMutex);
        if (getFlags(WCF_DELETE_REQUESTED)) return;
        setFlags(WCF_DELETE_REQUESTED);
    }
    KZMutexLock lock(&mWorkerThread->mDeleteMutex);
    mWorkerThread->mDeleteList.push_back(this);
}
