#include "kzworkqueuebase.h"

#include "kzeventpumps.h"
#include "kzexception.h"
#include "kzthreadsafequeue.h"
#include "kzworkqueue.h"

#include <boost/fiber/mutex.hpp>

#include <mutex>

namespace
{
    const std::string MAIN_QUEUE_NAME = "mainloop";
}

KZ::WorkQueueBase::WorkQueueBase(const std::string& name, bool autoShutdown)
    : KZInstanceTracker(makeName(name))
{
    if (autoShutdown) closeOnAppShutdown();
}

void KZ::WorkQueueBase::closeOnAppShutdown()
{
    if (!mListenerName.empty()) return;
    mListenerName = "WorkQueue:" + getKey();
    KZEventPumps::getInstance()->obtain("KZApp").listen(
        mListenerName,
        [this](const KZSD& event)
        {
            const std::string status = event["status"].asString();
            if (status != "running")
            {
                KZ_DEBUGS("WorkQueue") << getKey() << " closing on app shutdown" << KZ_ENDL;
                close();
            }
            return false;
        });
}

KZ::WorkQueueBase::~WorkQueueBase()
{
    stopClosingOnAppShutdown();
}

void KZ::WorkQueueBase::stopClosingOnAppShutdown()
{
    if (!mListenerName.empty() && !KZSingleton<KZEventPumps>::wasDeleted())
    {
        KZEventPumps::getInstance()->obtain("KZApp").stopListening(mListenerName);
    }
    mListenerName.clear();
}

std::string KZ::WorkQueueBase::makeName(const std::string& name)
{
    if (!name.empty()) return name;
    static boost::fibers::mutex sNameMutex; // guards sDiscriminator
    static U32 sDiscriminator = 0;
    std::lock_guard<boost::fibers::mutex> lock(sNameMutex);
    return "WorkQueue" + std::to_string(sDiscriminator++);
}

void KZ::WorkQueueBase::runUntilClose()
{
    try
    {
        for (;;)
        {
            callWork(pop_());
        }
    }
    catch (const KZThreadSafeQueueInterrupt&)
    {
        // closed and drained: the normal end
    }
}

bool KZ::WorkQueueBase::runUntil(const TimePoint& until)
{
    while (std::chrono::steady_clock::now() < until)
    {
        Work work;
        if (!tryPop_(work)) break;
        callWork(work);
    }
    return !done();
}

void KZ::WorkQueueBase::callWork(const Work& work)
{
    try
    {
        work();
    }
    catch (const KZContinueError&)
    {
        LOG_UNHANDLED_EXCEPTION(getKey());
    }
    catch (...)
    {
        if (getKey() == MAIN_QUEUE_NAME) throw;

        KZ_WARNS("KZCoros") << "Capturing and rethrowing uncaught exception in WorkQueueBase "
                            << getKey() << KZ_ENDL;
        postMaybe(WorkQueue::getInstance(MAIN_QUEUE_NAME),
                  [exc = std::current_exception(), name = getKey()]
                  {
                      KZ_INFOS("KZCoros") << "Rethrowing exception from WorkQueueBase::callWork " << name
                                          << KZ_ENDL;
                      std::rethrow_exception(exc);
                  });
    }
}
