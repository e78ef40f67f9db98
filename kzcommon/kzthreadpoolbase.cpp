#include "kzthreadpoolbase.h"

#include "kzcommoncontrol.h"
#include "kzeventpumps.h"
#include "kzexception.h"
#include "kzsdserialize.h"

#include <sstream>

KZ::ThreadPoolBase::ThreadPoolBase(const std::string& name, size_t defaultWidth, WorkQueueBase* queue,
                                   bool autoShutdown)
    : KZInstanceTracker(name), mQueue(queue), mAutomaticShutdown(autoShutdown),
      mName("ThreadPool:" + name), mThreadCount(getConfiguredWidth(name, defaultWidth))
{
}

KZ::ThreadPoolBase::~ThreadPoolBase()
{
    close();
    if (mAutomaticShutdown && !KZSingleton<KZEventPumps>::wasDeleted())
    {
        KZEventPumps::getInstance()->obtain("KZApp").stopListening(mName);
    }
}

size_t KZ::ThreadPoolBase::getConfiguredWidth(const std::string& name, size_t defaultWidth)
{
    KZSD sizes;
    try
    {
        sizes = CommonControl::get("Global", "ThreadPoolSizes");
    }
    catch (const CommonControl::Error& exc)
    {
        KZ_WARNS("ThreadPool") << "Can't check 'ThreadPoolSizes': " << exc.what() << KZ_ENDL;
    }
    if (sizes.isUndefined())
    {
        KZ_WARNS("ThreadPool") << "No 'ThreadPoolSizes' setting for ThreadPool '" << name << "'" << KZ_ENDL;
    }
    {
        std::ostringstream text;
        text << sizes;
        KZ_DEBUGS("ThreadPool") << "ThreadPoolSizes = " << text.str() << KZ_ENDL;
    }

    const KZSD& configured = sizes[name];
    if (!configured.isInteger()) return defaultWidth;
    // A setting is outside data: a pool without threads would never run its
    // work, and a negative count would turn into a huge one.
    const S64 width = configured.asInteger();
    if (width < 1 || width > static_cast<S64>(MAX_WIDTH))
    {
        const size_t clamped = width < 1 ? 1 : MAX_WIDTH;
        KZ_WARNS("ThreadPool") << "'ThreadPoolSizes' gives ThreadPool '" << name << "' " << width
                               << " threads; using " << clamped << KZ_ENDL;
        return clamped;
    }
    return static_cast<size_t>(width);
}

void KZ::ThreadPoolBase::start()
{
    {
        std::lock_guard<std::mutex> lock(mThreadsMutex);
        for (size_t i = 1; i <= mThreadCount; ++i)
        {
            std::string threadName = mName + ":" + std::to_string(i) + "/" + std::to_string(mThreadCount);
            std::thread thread([this, threadName] { run(threadName); });
            mThreads.emplace_back(std::move(threadName), std::move(thread));
        }
    }
    if (!mAutomaticShutdown) return;
    KZEventPumps::getInstance()->obtain("KZApp").listen(
        mName,
        [this](const KZSD& event)
        {
            const std::string status = event["status"].asString();
            if (status != "running")
            {
                KZ_DEBUGS("ThreadPool") << mName << " saw " << status << KZ_ENDL;
                close();
            }
            return false;
        });
}

void KZ::ThreadPoolBase::close()
{
    if (mQueue->isClosed()) return;
    KZ_DEBUGS("ThreadPool") << mName << " closing queue and joining threads" << KZ_ENDL;
    mQueue->close();
    std::lock_guard<std::mutex> lock(mThreadsMutex);
    for (auto& [threadName, thread] : mThreads)
    {
        if (!thread.joinable()) continue;
        KZ_DEBUGS("ThreadPool") << mName << " waiting on thread " << threadName << KZ_ENDL;
        thread.join();
    }
    KZ_DEBUGS("ThreadPool") << mName << " shutdown complete" << KZ_ENDL;
}

void KZ::ThreadPoolBase::run()
{
    mQueue->runUntilClose();
}

void KZ::ThreadPoolBase::run(const std::string& threadName)
{
    KZ_DEBUGS("ThreadPool") << threadName << " starting" << KZ_ENDL;
    run();
    KZ_DEBUGS("ThreadPool") << threadName << " stopping" << KZ_ENDL;
}
