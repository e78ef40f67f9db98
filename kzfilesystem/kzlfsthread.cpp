#include "kzlfsthread.h"

#include "kzaprfile.h"
#include "kzvolatileaprpool.h"

KZLFSThread* KZLFSThread::sLocal = nullptr;

KZLFSThread::Responder::~Responder() = default;

void KZLFSThread::initClass(bool threaded)
{
    KZ_ASSERT(sLocal == nullptr);
    sLocal = new KZLFSThread(threaded);
}

S32 KZLFSThread::updateClass(U32 ms)
{
    KZ_ASSERT(sLocal != nullptr);
    return static_cast<S32>(sLocal->update(static_cast<F32>(ms)));
}

void KZLFSThread::cleanupClass()
{
    KZ_ASSERT(sLocal != nullptr);
    // Once quitting, every request still queued is aborted as it comes up;
    // shutdown() drains the queue that way, threaded or not, before the
    // thread ends.
    sLocal->setQuitting();
    sLocal->shutdown();
    delete sLocal;
    sLocal = nullptr;
}

KZLFSThread::KZLFSThread(bool threaded) : KZQueuedThread("LFS", threaded)
{
    if (!mLocalAPRFilePoolp)
    {
        // Used only by the thread that processes the requests.
        mLocalAPRFilePoolp = std::make_unique<KZVolatileAPRPool>(true, nullptr, 0, true);
    }
}

KZLFSThread::~KZLFSThread()
{
    // Requests may still use the pool: end the thread before it goes.
    shutdown();
}

U32 KZLFSThread::write(const std::string& filename, U8* buffer, S32 offset, S32 numBytes, Responder* responder)
{
    const U32 handle = generateHandle();
    auto* request = new Request(this, handle, OPERATION_WRITE, filename, buffer, offset, numBytes, responder);
    if (!addRequest(request))
    {
        // Refused requests stay ours; the responder hears 0 before the end.
        request->deleteRequest();
        KZ_ERRS() << "KZLFSThread::read called after KZLFSThread::cleanupClass()" << KZ_ENDL;
    }
    return handle;
}

KZLFSThread::Request::Request(KZLFSThread* thread, U32 handle, operation_t op, const std::string& filename,
                              U8* buffer, S32 offset, S32 numBytes, Responder* responder)
    : QueuedRequest(handle, FLAG_AUTO_COMPLETE), mThread(thread), mOperation(op), mFileName(filename),
      mBuffer(buffer), mOffset(offset), mBytes(numBytes), mResponder(responder)
{
    if (numBytes <= 0)
    {
        KZ_WARNS() << "KZLFSThread: Request with numbytes = " << numBytes << KZ_ENDL;
    }
}

bool KZLFSThread::Request::processRequest()
{
    if (mOperation != OPERATION_WRITE)
    {
        KZ_ERRS() << "KZLFSThread::unknown operation: " << static_cast<S32>(mOperation) << KZ_ENDL;
        return true;
    }

    apr_int32_t flags = APR_FOPEN_WRITE | APR_FOPEN_CREATE | APR_FOPEN_BINARY;
    if (mOffset < 0) flags |= APR_FOPEN_APPEND;
    KZAPRFile outfile;
    if (outfile.open(mFileName, flags, mThread->filePool()) != APR_SUCCESS)
    {
        KZ_WARNS() << "KZLFS: Unable to write file: " << mFileName << KZ_ENDL;
        return true;
    }
    if (mOffset >= 0 && outfile.seek(APR_SET, mOffset) < 0)
    {
        KZ_WARNS() << "KZLFS: Unable to write file (seek failed): " << mFileName << KZ_ENDL;
        return true;
    }
    mBytesTransferred = (mBytes > 0) ? outfile.write(mBuffer, mBytes) : 0;
    return true;
}

void KZLFSThread::Request::finishRequest(bool completed)
{
    if (mResponder.notNull())
    {
        mResponder->completed(completed ? mBytesTransferred : 0);
        mResponder = nullptr;
    }
}

void KZLFSThread::Request::deleteRequest()
{
    if (getStatus() == STATUS_QUEUED)
    {
        KZ_ERRS() << "Attempt to delete a queued KZLFSThread::Request!" << KZ_ENDL;
    }
    if (mResponder.notNull())
    {
        // Never finished: the caller still learns that its buffer is free.
        mResponder->completed(0);
        mResponder = nullptr;
    }
    QueuedRequest::deleteRequest();
}
