// Worker objects whose work runs on a queued thread. An object adds one piece
// of work at a time, the worker thread runs it, and the owner collects the
// result later with checkWork():
//
//   class KZDecoder : public KZWorkerClass
//   {
//       bool doWork(S32 param) override;                 // worker thread
//       void startWork(S32 param) override;              // owner, before queuing
//       void endWork(S32 param, bool aborted) override;  // owner, on collection
//   };
//   decoder->addWork(0);
//   ... if (decoder->checkWork()) use the result ...
//   decoder->scheduleDelete();   // never delete: the thread's update() does
//
// Threads: the owner adds, checks and schedules deletion; the worker thread
// runs doWork() and finishWork(). An object's work state is guarded by its
// mMutex, the delete list by mDeleteMutex; update() never holds the delete
// mutex while taking an object's mutex.
#pragma once

#include "kzmutex.h"
#include "kzqueuedthread.h"

#include <atomic>
#include <list>
#include <string>

class KZWorkerClass;

class KZWorkerThread : public KZQueuedThread
{
    KZ_LOG_CLASS(KZWorkerThread);
    friend class KZWorkerClass;

public:
    class WorkRequest : public KZQueuedThread::QueuedRequest
    {
    public:
        WorkRequest(U32 handle, KZWorkerClass* workerClass, S32 param);

        bool processRequest() override;
        void finishRequest(bool completed) override;

        KZWorkerClass* getWorkerClass() const { return mWorkerClass; }
        S32 getParam() const { return mParam; }

    private:
        KZWorkerClass* const mWorkerClass;
        const S32 mParam;
    };

    KZWorkerThread(const std::string& name, bool threaded = true, bool shouldPause = false);
    // Shuts the thread down, then deletes the objects still waiting for
    // deletion (their requests are gone by then).
    ~KZWorkerThread() override;

    // The handle of the new request; 0 (after a fatal error) once quitting.
    U32 addWorkRequest(KZWorkerClass* workerClass, S32 param);

    // Also deletes the scheduled objects whose work is over and aborts the
    // work of the others. Returns the pending count plus the objects handled.
    size_t update(F32 maxTimeMs) override;

    // Deletes every scheduled object at once, whatever its work; only for a
    // thread whose requests can no longer run.
    void clearDeleteList();

private:
    void warnOfDeleteList(size_t count);

    KZMutex mDeleteMutex;
    std::list<KZWorkerClass*> mDeleteList; // guarded by mDeleteMutex
};

class KZWorkerClass
{
    KZ_LOG_CLASS(KZWorkerClass);
    friend class KZWorkerThread;
    friend class KZWorkerThread::WorkRequest;

public:
    enum EWorkFlags : U32
    {
        WCF_HAVE_WORK = 0x01,        // added and not yet collected
        WCF_WORKING = 0x02,          // doWork() is running
        WCF_WORK_FINISHED = 0x10,
        WCF_WORK_ABORTED = 0x20,     // the request finished without completing
        WCF_DELETE_REQUESTED = 0x40,
        WCF_ABORT_REQUESTED = 0x80
    };

    KZWorkerClass(KZWorkerThread* workerThread, const std::string& name);
    // Only the worker thread deletes, after scheduleDelete().
    virtual ~KZWorkerClass();
    KZWorkerClass(const KZWorkerClass&) = delete;
    KZWorkerClass& operator=(const KZWorkerClass&) = delete;

    // Worker thread; true when the work is finished, false to run again later.
    virtual bool doWork(S32 param) = 0;
    // Worker thread, when the request finishes or is aborted.
    virtual void finishWork(S32 param, bool completed) { (void)param, (void)completed; }
    // Whether the worker thread may delete this object now.
    virtual bool deleteOK() { return true; }

    // Queues one piece of work; fatal while other work is outstanding.
    void addWork(S32 param);
    // True once the work (if any) is over and collected through endWork().
    // aborting: the caller aborted the work and expects the abort flag on it.
    bool checkWork(bool aborting = false);
    // Hands the object to the worker thread, which deletes it once its work
    // is over; any thread, more than once is harmless.
    void scheduleDelete();

    bool haveWork() const { return getFlags(WCF_HAVE_WORK); }
    bool isWorking() const { return getFlags(WCF_WORKING); }
    bool wasAborted() const { return getFlags(WCF_WORK_ABORTED); }
    U32 getFlags(U32 flags) const { return mWorkFlags & flags; }
    const std::string& getName() const { return mWorkerClassName; }

protected:
    // Owner's thread, under mMutex, before the request is queued.
    virtual void startWork(S32 param) = 0;
    // Owner's thread, when checkWork() collects the result.
    virtual void endWork(S32 param, bool aborted) = 0;

    void setFlags(U32 flags) { mWorkFlags |= flags; }
    void clearFlags(U32 flags) { mWorkFlags &= ~flags; }

private:
    void setWorking(bool working);

    KZWorkerThread* const mWorkerThread;
    const std::string mWorkerClassName;
    U32 mRequestHandle = 0; // guarded by mMutex
    KZMutex mMutex;
    std::atomic<U32> mWorkFlags{0};
};
