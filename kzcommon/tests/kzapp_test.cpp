#include "kzapp.h"

#include "kzeventpumps.h"
#include "kzfakeclock.h"
#include "kzframedriver.h"
#include "kzlogcapture.h"
#include "kzthread.h"

#include <boost/fiber/fiber.hpp>
#include <boost/fiber/operations.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
    class TestApp : public KZApp
    {
    public:
        bool init() override { return true; }
        bool cleanup() override { return true; }
        bool frame() override { return true; }

        void setOption(S32 layer, const std::string& name, const KZSD& value) { mOptions[layer][name] = value; }
    };

    // Records what the "KZApp" pump carries, and on which thread.
    class KZAppTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(on_main_thread());
            KZApp::setStatus(KZApp::APP_STATUS_STOPPED);
            KZEventPumps::getInstance()->obtain("KZApp").listen("KZAppTest",
                                                                [this](const KZSD& event)
                                                                {
                                                                    mPosted.push_back(event["status"].asString());
                                                                    mPostedOnMain.push_back(on_main_thread());
                                                                    return false;
                                                                });
        }

        void TearDown() override
        {
            KZApp::setStatus(KZApp::APP_STATUS_STOPPED);
            KZEventPumps::deleteSingleton();
        }

        std::vector<std::string> mPosted;
        std::vector<bool> mPostedOnMain;
    };

    // For the signal tests, which run in a child process: the child's status
    // goes to standard error, where the death test matches it.
    void report(const char* when)
    {
        std::fprintf(stderr, "%s: %s\n", when, KZApp::statusText(KZApp::getStatus()).c_str());
    }

    // In a child process: an application with its signal handlers, whose
    // frames the body steps; then the child leaves without running the
    // parent's exit handlers. Fatal signals leave no core file.
    [[noreturn]] void runSignalChild(const std::function<void(kztest::KZFrameDriver& frames)>& body)
    {
        const rlimit noCoreFiles = {0, 0};
        setrlimit(RLIMIT_CORE, &noCoreFiles);
        kztest::KZFakeClock clock;
        kztest::KZFrameDriver frames(clock);
        TestApp app;
        app.setupErrorHandling();
        body(frames);
        std::fflush(stderr);
        _exit(0);
    }
}

TEST(KZApp, GetPidIsTheProcessId)
{
    EXPECT_EQ(static_cast<S32>(getpid()), KZApp::getPid());
}

TEST_F(KZAppTest, BeforeAnyApplicationObjectTheStatusIsStopped)
{
    EXPECT_EQ(KZApp::instance(), nullptr);
    EXPECT_TRUE(KZApp::isStopped());
    EXPECT_FALSE(KZApp::isExiting());
}

TEST_F(KZAppTest, TheApplicationObjectRunsTheStatusFromRunningToStopped)
{
    kztest::KZLogCapture capture;
    {
        TestApp app;
        EXPECT_EQ(KZApp::instance(), &app);
        EXPECT_TRUE(KZApp::isRunning());
        EXPECT_EQ(mPosted, std::vector<std::string>{"running"});
    }
    EXPECT_EQ(KZApp::instance(), nullptr);
    EXPECT_TRUE(KZApp::isStopped());
    EXPECT_EQ(mPosted, (std::vector<std::string>{"running", "stopped"}));
    EXPECT_EQ(capture.count("status: running"), 1u);
    EXPECT_EQ(capture.count("status: stopped"), 1u);
}

TEST_F(KZAppTest, EachStatusAnswersItsQueriesAndIsPostedAsText)
{
    struct Case
    {
        S32 status;
        const char* text;
        bool running, quitting, stopped, error, exiting;
    };
    const Case cases[] = {
        {KZApp::APP_STATUS_RUNNING, "running", true, false, false, false, false},
        {KZApp::APP_STATUS_QUITTING, "quitting", false, true, false, false, true},
        {KZApp::APP_STATUS_STOPPED, "stopped", false, false, true, false, false},
        {KZApp::APP_STATUS_ERROR, "error", false, false, false, true, true},
        {7, "7", false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        mPosted.clear();
        KZApp::setStatus(static_cast<KZApp::e_app_status>(c.status));
        EXPECT_EQ(KZApp::isRunning(), c.running);
        EXPECT_EQ(KZApp::isQuitting(), c.quitting);
        EXPECT_EQ(KZApp::isStopped(), c.stopped);
        EXPECT_EQ(KZApp::isError(), c.error);
        EXPECT_EQ(KZApp::isExiting(), c.exiting);
        EXPECT_EQ(mPosted, std::vector<std::string>{c.text});
    }
}

TEST_F(KZAppTest, SetQuittingActsOnceAndNeverLeavesError)
{
    kztest::KZLogCapture capture;
    TestApp app;
    mPosted.clear();
    KZApp::setQuitting();
    KZApp::setQuitting();
    EXPECT_TRUE(KZApp::isQuitting());
    EXPECT_EQ(capture.count("Setting app state to QUITTING"), 1u);
    EXPECT_EQ(mPosted, std::vector<std::string>{"quitting"});

    KZApp::setStatus(KZApp::APP_STATUS_ERROR);
    mPosted.clear();
    KZApp::setQuitting();
    EXPECT_TRUE(KZApp::isError());
    EXPECT_EQ(capture.count("Setting app state to QUITTING"), 1u);
    EXPECT_TRUE(mPosted.empty());
}

TEST_F(KZAppTest, AChangeOnAnotherThreadIsPostedFromTheMainLoop)
{
    kztest::KZFakeClock clock;
    kztest::KZFrameDriver frames(clock);
    TestApp app;
    mPosted.clear();
    mPostedOnMain.clear();

    std::thread worker([] { KZApp::setQuitting(); });
    worker.join();
    // Readable at once; heard only on the main thread.
    EXPECT_TRUE(KZApp::isQuitting());
    EXPECT_TRUE(mPosted.empty());

    frames.step(0.1);
    EXPECT_EQ(mPosted, std::vector<std::string>{"quitting"});
    EXPECT_EQ(mPostedOnMain, std::vector<bool>{true});
}

TEST_F(KZAppTest, WaitersWakeWhenTheStatusDiffers)
{
    TestApp app;
    EXPECT_FALSE(KZApp::waitForStatusChange(KZApp::APP_STATUS_RUNNING, std::chrono::milliseconds(0)));
    EXPECT_TRUE(KZApp::waitForStatusChange(KZApp::APP_STATUS_QUITTING, std::chrono::milliseconds(0)));

    // A thread blocks until the change.
    bool threadSawChange = false;
    std::thread waiter([&] { threadSawChange = KZApp::waitForStatusChange(KZApp::APP_STATUS_RUNNING, std::chrono::hours(1)); });

    // A fiber waiting on the main thread suspends only itself: this test
    // carries on and makes the change it waits for.
    bool fiberSawChange = false;
    boost::fibers::fiber fiber([&] { fiberSawChange = KZApp::waitForStatusChange(KZApp::APP_STATUS_RUNNING, std::chrono::hours(1)); });
    boost::this_fiber::yield();
    EXPECT_FALSE(fiberSawChange);

    KZApp::setQuitting();
    waiter.join();
    fiber.join();
    EXPECT_TRUE(threadSawChange);
    EXPECT_TRUE(fiberSawChange);
}

TEST_F(KZAppTest, OptionsComeFromTheLowestLayerDefiningThem)
{
    TestApp app;
    app.setOption(3, "shared", "layer 3");
    app.setOption(1, "shared", "layer 1");
    app.setOption(4, "deep", 4);

    EXPECT_EQ(app.getOption("shared").asString(), "layer 1");
    EXPECT_EQ(app.getOption("deep").asInteger(), 4);
    EXPECT_TRUE(app.getOption("absent").isUndefined());
}

TEST_F(KZAppTest, DebugFileNamesFollowTheDirectory)
{
    TestApp app;
    app.setDebugFileNames("/tmp/logs/");
    EXPECT_EQ(app.getStaticDebugFile(), "/tmp/logs/static_debug_info.log");
    EXPECT_EQ(app.getDynamicDebugFile(), "/tmp/logs/dynamic_debug_info.log");
}

TEST_F(KZAppTest, OutOfDiskSpaceNoticesGoOutAtMostOnceAMinute)
{
    kztest::KZFakeClock clock;
    KZApp::resetOutOfDiskSpaceThrottleForTests();
    kztest::KZLogCapture capture;
    TestApp app;

    // Seconds after the first report, and the notices sent by then.
    const std::pair<F64, size_t> reports[] = {{0, 1}, {10, 1}, {59, 1}, {61, 2}, {120, 2}, {121, 3}};
    F64 now = 0;
    for (const auto& [at, sent] : reports)
    {
        clock.advance(at - now);
        now = at;
        KZApp::notifyOutOfDiskSpace();
        // The base class's notice only warns.
        EXPECT_EQ(capture.count("Should never be called"), sent) << "at " << at << " s";
    }
}

TEST_F(KZAppTest, OutOfDiskSpaceWithoutAnApplicationObjectWarns)
{
    kztest::KZFakeClock clock;
    KZApp::resetOutOfDiskSpaceThrottleForTests();
    kztest::KZLogCapture capture;
    KZApp::notifyOutOfDiskSpace();
    EXPECT_EQ(capture.count("No app instance"), 1u);
}

// The handler only records a quit signal; the status changes at the main
// loop's next timer pass, and a second signal changes nothing more.
TEST(KZAppDeathTest, QuitSignalsTakeEffectOnTheNextFrame)
{
    for (const int quitSignal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(quitSignal);
        EXPECT_EXIT(runSignalChild(
                        [quitSignal](kztest::KZFrameDriver& frames)
                        {
                            kztest::KZLogCapture capture;
                            raise(quitSignal);
                            // Nothing logged or changed inside the handler.
                            std::fprintf(stderr, "logged: %zu\n", capture.lines().size());
                            report("raised");
                            frames.step(0.1);
                            report("next frame");
                            raise(quitSignal);
                            frames.step(0.1);
                            report("again");
                            std::fprintf(stderr, "quit lines: %zu\n", capture.count("Setting app state to QUITTING"));
                        }),
                    testing::ExitedWithCode(0),
                    "logged: 0\nraised: running\nnext frame: quitting\nagain: quitting\nquit lines: 1\n");
    }
}

TEST(KZAppDeathTest, AQuitSignalLeavesAnErrorAlone)
{
    EXPECT_EXIT(runSignalChild(
                    [](kztest::KZFrameDriver& frames)
                    {
                        KZApp::setStatus(KZApp::APP_STATUS_ERROR);
                        raise(SIGTERM);
                        frames.step(0.1);
                        report("after the frame");
                    }),
                testing::ExitedWithCode(0), "after the frame: error\n");
}

// Each of these would end the process under its default action.
TEST(KZAppDeathTest, IgnoredSignalsChangeNothing)
{
    EXPECT_EXIT(runSignalChild(
                    [](kztest::KZFrameDriver& frames)
                    {
                        for (const int ignored : {SIGHUP, SIGCHLD, SIGALRM, SIGPIPE, SIGSYS, KZ_HEARTBEAT_SIGNAL})
                        {
                            raise(ignored);
                        }
                        frames.step(0.1);
                        report("after the frame");
                    }),
                testing::ExitedWithCode(0), "after the frame: running\n");
}

TEST(KZAppDeathTest, FatalSignalsGoBackToTheSystem)
{
    const std::pair<int, int> cases[] = {
        {SIGSEGV, SIGSEGV}, {SIGILL, SIGILL},   {SIGFPE, SIGFPE},
        {SIGBUS, SIGBUS},   {SIGQUIT, SIGQUIT}, {SIGABRT, SIGABRT},
        // The smackdown signal ends the client as an abort.
        {KZ_SMACKDOWN_SIGNAL, SIGABRT},
    };
    for (const auto& [raised, killedBy] : cases)
    {
        SCOPED_TRACE(raised);
        EXPECT_EXIT(runSignalChild([raised](kztest::KZFrameDriver&) { raise(raised); }),
                    testing::KilledBySignal(killedBy), "");
    }
}

TEST(KZAppDeathTest, WithoutTheCrashLoggerAFatalSignalSaysSo)
{
    EXPECT_EXIT(runSignalChild(
                    [](kztest::KZFrameDriver&)
                    {
                        KZApp::disableCrashlogger();
                        raise(SIGSEGV);
                    }),
                testing::KilledBySignal(SIGSEGV),
                "Fatal signal received, not handling the crash here, passing back to operating system\n");
}
