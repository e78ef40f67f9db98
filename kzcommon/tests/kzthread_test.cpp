#include "kzthread.h"

#include "kzerror.h"
#include "kzexception.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzworkqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    std::string idText(KZThread::id_t id)
    {
        std::ostringstream out;
        out << id;
        return out.str();
    }

    KZThread::id_t idOfNewThread()
    {
        KZThread::id_t id;
        std::thread([&] { id = KZThread::currentID(); }).join();
        return id;
    }
}

TEST(KZThreadTest, CurrentIDNamesTheCallingThread)
{
    const KZThread::id_t here = KZThread::currentID();
    EXPECT_NE(here, KZThread::id_t()) << "a default id means no thread";
    EXPECT_EQ(here, KZThread::currentID());
    EXPECT_NE(here, idOfNewThread());
}

TEST(KZThreadTest, AssertMainThreadOffTheMainThreadWarnsAndGoesOn)
{
    // The first call fixes the main thread: make it here, on the main thread.
    ASSERT_TRUE(on_main_thread());
    ASSERT_TRUE(assert_main_thread());
    const KZThread::id_t mainID = KZThread::currentID();

    kztest::KZLogCapture capture;

    bool onMain = true;
    bool asserted = true;
    KZThread::id_t workerID;
    std::thread([&]
                {
                    workerID = KZThread::currentID();
                    onMain = on_main_thread();
                    asserted = assert_main_thread();
                })
        .join();


    EXPECT_FALSE(onMain);
    EXPECT_FALSE(asserted);
    const std::string expected = "Illegal execution from thread id " + idText(workerID) +
                                 " outside main thread " + idText(mainID);
    EXPECT_EQ(1u, capture.count(" WARNING # ")) << "one warning";
    EXPECT_EQ(1u, capture.count(expected));
    EXPECT_TRUE(on_main_thread()) << "still running, still the main thread";
}

namespace
{
    using Clock = std::chrono::steady_clock;

    // A thread whose body is a test's function.
    class KZTestThread : public KZThread
    {
    public:
        explicit KZTestThread(std::function<void(KZTestThread&)> body, const std::string& name = "Tester")
            : KZThread(name), mBody(std::move(body))
        {
        }
        ~KZTestThread() override { shutdown(); }

        using KZThread::checkPause;

    protected:
        void run() override { mBody(*this); }

    private:
        std::function<void(KZTestThread&)> mBody;
    };

    void runMainLoopWork()
    {
        KZ::WorkQueue::getInstance("mainloop")->runUntil(Clock::now() + std::chrono::hours(1));
    }
}

TEST(KZThreadTest, ABodyThatReturnsStopsTheThreadByItself)
{
    bool ran = false;
    KZTestThread thread([&](KZTestThread&) { ran = true; });
    EXPECT_TRUE(thread.isStopped());
    thread.start();
    thread.shutdown();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(thread.isStopped());
    thread.shutdown(); // a second shut-down is harmless
}

TEST(KZThreadTest, PauseHoldsTheBodyUntilUnpause)
{
    std::latch atPause(1);
    std::latch afterPause(1);
    std::atomic<bool> resumed{false};
    std::atomic<bool> quittingSeen{true};
    KZTestThread thread(
        [&](KZTestThread& self)
        {
            atPause.count_down();
            self.checkPause();
            quittingSeen = self.isQuitting();
            resumed = true;
            afterPause.count_down();
        });
    thread.pause();
    thread.start();
    atPause.wait();
    EXPECT_TRUE(thread.isPaused());
    EXPECT_FALSE(resumed) << "a paused body sleeps in checkPause";
    thread.unpause();
    afterPause.wait();
    thread.shutdown();
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(quittingSeen) << "it woke because of unpause, not because of quitting";
}

TEST(KZThreadTest, PauseUndoneBeforeTheBodyChecksDoesNotSleep)
{
    std::latch passed(1);
    std::atomic<bool> quittingSeen{true};
    KZTestThread thread(
        [&](KZTestThread& self)
        {
            self.checkPause();
            quittingSeen = self.isQuitting();
            passed.count_down();
        });
    thread.pause();
    thread.unpause();
    thread.start();
    passed.wait();
    EXPECT_FALSE(quittingSeen);
}

TEST(KZThreadTest, QuittingWakesAPausedThread)
{
    std::latch atPause(1);
    std::atomic<bool> quittingSeen{false};
    KZTestThread thread(
        [&](KZTestThread& self)
        {
            atPause.count_down();
            self.checkPause();
            quittingSeen = self.isQuitting();
        });
    thread.pause();
    thread.start();
    atPause.wait();
    thread.shutdown();
    EXPECT_TRUE(quittingSeen);
    EXPECT_TRUE(thread.isStopped());
}

TEST(KZThreadTest, AnExceptionFromTheBodyIsRethrownOnTheMainThread)
{
    kztest::KZLogCapture capture;
    KZTestThread thread([](KZTestThread&) { throw std::runtime_error("broken"); }, "Thrower");
    thread.start();
    thread.shutdown();
    EXPECT_TRUE(capture.contains("Capturing and rethrowing uncaught exception in KZThread Thrower"));
    EXPECT_THROW(runMainLoopWork(), std::runtime_error);
    EXPECT_TRUE(capture.contains("Rethrowing exception from thread Thrower"));
}

TEST(KZThreadTest, AContinueErrorIsReportedOnTheThreadItself)
{
    kztest::KZLogCapture capture;
    KZTestThread thread([](KZTestThread&) { throw KZContinueError("bent"); }, "Bender");
    thread.start();
    thread.shutdown();
    EXPECT_TRUE(capture.contains("ContinueException on thread 'Bender'. Error what is: 'bent'"));
    EXPECT_EQ(KZ::WorkQueue::getInstance("mainloop")->size(), 0u);
}

namespace
{
    // Latches of one run of the hung-thread test; kept to the end of the
    // process, since the abandoned body still uses them after the test.
    struct StuckLatches
    {
        std::latch started{1};
        std::latch release{1};
        std::latch finished{1};
    };
    std::vector<std::unique_ptr<StuckLatches>> sStuckLatches;

    // Ignores isQuitting. Its body touches nothing of the object after it
    // started, since the object is gone when the body ends.
    class KZStuckThread : public KZThread
    {
    public:
        KZStuckThread() : KZThread("Stuck") {}
        ~KZStuckThread() override { shutdown(); }

    protected:
        void run() override
        {
            StuckLatches* latches = sStuckLatches.back().get();
            latches->started.count_down();
            latches->release.wait();
            latches->finished.count_down();
        }
    };
}

TEST(KZThreadTest, ShutdownLeavesAHungThreadAloneAndRunning)
{
    kztest::KZLogCapture capture;
    const std::chrono::milliseconds before = KZThread::getShutdownTimeout();
    KZThread::setShutdownTimeout(std::chrono::milliseconds(0));
    sStuckLatches.push_back(std::make_unique<StuckLatches>());
    StuckLatches& latches = *sStuckLatches.back();
    {
        KZStuckThread thread;
        thread.start();
        latches.started.wait();
        thread.shutdown();
        EXPECT_FALSE(thread.isStopped()) << "a thread that may still run is not reported stopped";
        EXPECT_TRUE(capture.contains("Thread 'Stuck' did not stop within 0 ms; leaving it running detached"));
    }
    KZThread::setShutdownTimeout(before);
    latches.release.count_down();
    latches.finished.wait();
}

TEST(KZThreadDeathTest, OutOfMemoryInAThreadEndsTheProcessOnTheMainThread)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZTestThread thread([](KZTestThread&) { throw std::bad_alloc(); }, "Hungry");
            thread.start();
            thread.shutdown();
            runMainLoopWork();
        },
        "Out of memory in a thread");
}
