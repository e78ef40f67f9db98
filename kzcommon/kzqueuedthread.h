// A thread that processes requests, in the order they were added, through a
// work queue named like the thread. Without a thread of its own, the owner's
// update() runs the requests on the calling thread for a bounded time.
//
//   class KZFileRequest : public KZQueuedThread::QueuedRequest { ... };
//   handle = thread.generateHandle();
//   thread.addRequest(new KZFileRequest(handle, 0));
//   ... thread.getRequest(handle)->getStatus() == STATUS_COMPLETE ...
//   thread.completeRequest(handle);     // deletes it
//
// A request whose processRequest() answers false is retried, no sooner than
// RETRY_DELAY later, behind the requests added meanwhile.
//
// Threads: the owner adds, aborts, completes and updates; the servicing
// thread processes. The request hash and request status changes are guarded
// by the data lock; processRequest() runs without it.
#pragma once

#include "kzerror.h"
#include "kzsimplehash.h"
#include "kzthread.h"
#include "kzworkqueue.h"

#include <atomic>
#include <chrono>
#include <memory>

class KZQueuedThread : public KZThread
{
    KZ_LOG_CLASS(KZQueuedThread);

public:
    enum EStatus : U32
    {
        STATUS_NEW = 0,
        STATUS_QUEUED = 1,
        STATUS_INPROGRESS = 2,
        STATUS_COMPLETE = 3,
        STATUS_ABORTED = 4,
        STATUS_DELETE = 5
    };

    enum EFlags : U32
    {
        FLAG_AUTO_COMPLETE = 1, // deleted as soon as it finishes or is aborted
        FLAG_ABORT = 4
    };

    static constexpr std::chrono::milliseconds RETRY_DELAY{16};

    class QueuedRequest : public KZSimpleHashEntry<U32>
    {
        KZ_LOG_CLASS(QueuedRequest);

    public:
        QueuedRequest(U32 handle, U32 flags);
        // Only through deleteRequest().
        ~QueuedRequest() override;

        // True when the work is done, false to be retried.
        virtual bool processRequest() = 0;
        virtual void finishRequest(bool completed) { (void)completed; }
        // Deletes this request; fatal while it runs.
        virtual void deleteRequest();

        U32 getHandle() const { return getHashKey(); }
        EStatus getStatus() const { return static_cast<EStatus>(mStatus.load()); }
        U32 getFlags() const { return mFlags; }
        void setFlags(U32 flags) { mFlags |= flags; }
        void setStatus(EStatus status) { mStatus = status; }

    private:
        std::atomic<U32> mStatus{STATUS_NEW};
        std::atomic<U32> mFlags;
    };

    KZQueuedThread(const std::string& name, bool threaded = true, bool shouldPause = false);
    ~KZQueuedThread() override;

    // Never 0 (no request); any thread.
    U32 generateHandle();
    // False, leaving the request with the caller, once quitting.
    bool addRequest(QueuedRequest* request);
    QueuedRequest* getRequest(U32 handle);
    void abortRequest(U32 handle, bool autoComplete);
    // Deletes a finished request; false for an unknown handle.
    bool completeRequest(U32 handle);

    // Threaded: wakes the thread and has it run threadedUpdate(). Otherwise
    // runs requests for at most maxTimeMs here. Returns the pending count.
    virtual size_t update(F32 maxTimeMs);
    virtual size_t getPending();
    void waitOnPending();
    void printQueueStats();

    // Closes the queue and drains it (a thread of its own aborts what is still
    // queued, the caller runs it otherwise), then deletes the remaining
    // requests. When the thread outlives the wait,
    // the requests it still holds are marked to delete themselves instead.
    void shutdown() override;

protected:
    virtual void startThread() {}
    virtual void endThread() {}
    virtual void threadedUpdate() {}

    void run() override;
    bool runCondition() override;

    // Last handle given out; 0 before the first.
    std::atomic<U32> mNextHandle{0};

private:
    size_t updateQueue(F32 maxTimeMs);
    void processRequest(QueuedRequest* request);
    // Data lock held: aborts the request, deleting it with auto-complete.
    void abortLocked(QueuedRequest* request);
    // Removes and deletes the request; data lock held.
    void deleteFromHash(QueuedRequest* request);

    const bool mThreaded;
    bool mStarted = false;
    // The thread outlived the shut-down: what it holds is left to it.
    bool mGaveUp = false;
    std::atomic<bool> mIdleThread{true};
    KZ::WorkQueue mRequestQueue;
    std::weak_ptr<KZ::WorkQueue> mMainQueue;
    KZSimpleHash<U32, 512> mRequestHash; // guarded by the data lock
    // Requests aborted because the thread was closing, not yet reported;
    // guarded by the data lock.
    U32 mDroppedRequests = 0;
};
