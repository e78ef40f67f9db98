// The local file thread "LFS": moves blocking file writes off the calling
// thread. One process-wide instance, sLocal, lives from initClass to
// cleanupClass; the frame loop pumps it with updateClass.
//
//   class Done : public KZLFSThread::Responder
//   {
//       void completed(S32 bytes) override { ... the buffer may go now ... }
//   };
//   KZLFSThread::sLocal->write(path, buffer, -1, size, new Done);   // appends
//
// The caller keeps the buffer alive until the responder's completed() has
// been called; every responder is called exactly once, with the bytes
// written, or 0 when the file could not be opened or positioned, or the
// request was dropped at shut-down.
//
// Threads: write() on any thread before cleanupClass; completed() runs on the
// thread that processed the request (the worker when threaded), so
// responders must be safe to call there.
#pragma once

#include "kzpointer.h"
#include "kzqueuedthread.h"
#include "kzrefcount.h"
#include "kzstdtypes.h"

#include <string>

class KZLFSThread : public KZQueuedThread
{
    KZ_LOG_CLASS(KZLFSThread);

public:
    enum operation_t
    {
        OPERATION_NONE = 0,
        OPERATION_WRITE = 1
    };

    class Responder : public KZThreadSafeRefCount
    {
    public:
        // Bytes transferred; 0 on failure.
        virtual void completed(S32 bytes) = 0;

    protected:
        ~Responder() override;
    };

    class Request : public QueuedRequest
    {
        KZ_LOG_CLASS(KZLFSThread::Request);

    public:
        // A negative offset stands for the end of the file.
        Request(KZLFSThread* thread, U32 handle, operation_t op, const std::string& filename, U8* buffer,
                S32 offset, S32 numBytes, Responder* responder);

        bool processRequest() override;
        void finishRequest(bool completed) override;
        void deleteRequest() override;

        S32 getBytesTransferred() const { return mBytesTransferred; }
        const std::string& getFilename() const { return mFileName; }

    private:
        KZLFSThread* mThread;
        operation_t mOperation;
        std::string mFileName;
        U8* mBuffer; // the caller's, alive until the responder is called
        S32 mOffset;
        S32 mBytes;
        S32 mBytesTransferred = 0; // set by processRequest
        KZPointer<Responder> mResponder;
    };

    explicit KZLFSThread(bool threaded = true);
    ~KZLFSThread() override;

    // Queues a write of numBytes from buffer at offset (negative: appended)
    // and answers its handle. Fatal once shut-down has begun.
    U32 write(const std::string& filename, U8* buffer, S32 offset, S32 numBytes, Responder* responder);

    static void initClass(bool threaded);
    // Pumps sLocal for up to ms milliseconds (unthreaded) or wakes it, and
    // answers the number of requests still pending.
    static S32 updateClass(U32 ms);
    // Marks the thread as quitting, so that what is still queued is dropped
    // (responders get 0; unthreaded, it is run here instead), ends the thread
    // and deletes sLocal.
    static void cleanupClass();

    static KZLFSThread* sLocal;

private:
    KZVolatileAPRPool* filePool() const { return mLocalAPRFilePoolp.get(); }
};
