#include "kzworkqueue.h"

#include "kzcallstacks.h"

#include <cstdlib>
#include <new>

namespace
{
    // Serviced by the main loop once per frame; exists before main so that
    // static initialisers and the first threads can post to it. It closes on
    // the application's shut-down from KZCommon::initClass on. Never
    // destroyed: threads may still post to it while the process exits, when
    // the event pumps it listens to can no longer be reached.
    struct MainQueueHolder
    {
        MainQueueHolder() { new (&mQueue) KZ::WorkQueue("mainloop", KZ::WorkQueue::DEFAULT_CAPACITY, false); }
        ~MainQueueHolder() {}
        union
        {
            KZ::WorkQueue mQueue;
        };
    };
    MainQueueHolder sMainQueue;

    [[noreturn]] void failOutOfMemory(const char* where)
    {
        KZError::KZUserWarningMsg::showOutOfMemory();
        KZ_ERRS("KZCoros") << "Bad memory allocation in " << where << KZ_ENDL;
        std::abort();
    }
}

KZ::WorkQueue::WorkQueue(const std::string& name, size_t capacity, bool autoShutdown)
    : KZInstanceTrackerSubclass(name, autoShutdown), mQueue(capacity)
{
}

void KZ::WorkQueue::close()
{
    mQueue.close();
}

size_t KZ::WorkQueue::size()
{
    return mQueue.size();
}

bool KZ::WorkQueue::isClosed()
{
    return mQueue.isClosed();
}

bool KZ::WorkQueue::done()
{
    return mQueue.done();
}

bool KZ::WorkQueue::post(const Work& work)
{
    try
    {
        return mQueue.pushIfOpen(work);
    }
    catch (const std::bad_alloc&)
    {
        failOutOfMemory("WorkQueue::post");
    }
}

bool KZ::WorkQueue::tryPost(const Work& work)
{
    try
    {
        return mQueue.tryPush(work);
    }
    catch (const std::bad_alloc&)
    {
        failOutOfMemory("WorkQueue::tryPost");
    }
}

KZ::WorkQueueBase::Work KZ::WorkQueue::pop_()
{
    return mQueue.pop();
}

bool KZ::WorkQueue::tryPop_(Work& work)
{
    return mQueue.tryPop(work);
}
