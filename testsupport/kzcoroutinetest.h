// A fixture for code that runs in coroutines: the application is running and
// the fake clock's frames run the coroutines as the main loop does. At the
// end a quit stops whatever still waits on a pump, and the coroutine manager
// and the pumps are deleted.
//
//   class KZThingTest : public kztest::KZCoroutineTest {};
//   TEST_F(KZThingTest, ...) { coros().launch("worker", ...); mFrames.step(0.1); }
#pragma once

#include "kzfakeclock.h"
#include "kzframedriver.h"

#include <gtest/gtest.h>

#include <string>

class KZCoros;
class KZEventPump;

namespace kztest
{
    class KZCoroutineTest : public testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        static KZCoros& coros();
        // Created when missing.
        static KZEventPump& pump(const std::string& name);
        // "(ended)" once the coroutine is gone.
        static std::string statusOf(const std::string& coroutine);

        KZFakeClock mClock;
        KZFrameDriver mFrames{mClock};
    };
}
