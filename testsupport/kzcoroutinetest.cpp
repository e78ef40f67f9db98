#include "kzcoroutinetest.h"

#include "kzapp.h"
#include "kzcoros.h"
#include "kzeventpumps.h"
#include "kzthread.h"

#include <boost/fiber/operations.hpp>

namespace kztest
{
    void KZCoroutineTest::SetUp()
    {
        ASSERT_TRUE(on_main_thread());
        KZEventPumps::getInstance();
        KZCoros::getInstance();
        KZApp::setStatus(KZApp::APP_STATUS_RUNNING);
        mFrames.addCoroutineHook();
    }

    void KZCoroutineTest::TearDown()
    {
        // A coroutine left waiting would keep the thread's scheduler from
        // ending at exit.
        KZApp::setStatus(KZApp::APP_STATUS_QUITTING);
        boost::this_fiber::yield();
        KZApp::setStatus(KZApp::APP_STATUS_STOPPED);
        KZCoros::deleteSingleton();
        KZEventPumps::deleteSingleton();
    }

    KZCoros& KZCoroutineTest::coros()
    {
        return *KZCoros::getInstance();
    }

    KZEventPump& KZCoroutineTest::pump(const std::string& name)
    {
        return KZEventPumps::getInstance()->obtain(name);
    }

    std::string KZCoroutineTest::statusOf(const std::string& coroutine)
    {
        const KZCoros::CoroData::ptr_t data = KZCoros::CoroData::getInstance(coroutine);
        return data ? data->mStatus : "(ended)";
    }
}
