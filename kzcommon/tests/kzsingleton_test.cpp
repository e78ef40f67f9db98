#include "kzsingleton.h"

#include "kzfakeclock.h"
#include "kzfatalhook.h"
#include "kzframedriver.h"
#include "kzframetimer.h"
#include "kzlogcapture.h"

#include <boost/fiber/fiber.hpp>
#include <boost/fiber/operations.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace singletontest
{
    // What the singletons below did, in order.
    std::vector<std::string> sEvents;

    // Distinct singleton types whose life steps are recorded and can be given
    // extra work per test.
    template <int N>
    class S : public KZSingleton<S<N>>
    {
        KZSINGLETON(S)
        {
            sEvents.push_back("construct " + tag());
            if (sOnConstruct) sOnConstruct();
        }

    public:
        ~S() override { sEvents.push_back("delete " + tag()); }

        static std::string tag() { return "S" + std::to_string(N); }
        static std::string name() { return "singletontest::S<" + std::to_string(N) + ">"; }

        static inline std::function<void()> sOnConstruct;
        static inline std::function<void()> sOnInit;
        static inline std::function<void()> sOnCleanup;

    private:
        void initSingleton() override
        {
            sEvents.push_back("init " + tag());
            if (sOnInit) sOnInit();
        }
        void cleanupSingleton() override
        {
            sEvents.push_back("cleanup " + tag());
            if (sOnCleanup) sOnCleanup();
        }
    };

    class P : public KZParamSingleton<P>
    {
        KZSINGLETON(P, std::string name, int size) : mName(std::move(name)), mSize(size)
        {
            mBuiltOnMainThread = on_main_thread();
        }

    public:
        std::string mName;
        int mSize;
        bool mBuiltOnMainThread = false;
    };

    // Only ever initialised inside death tests, so it stays uninitialised here.
    class Q : public KZParamSingleton<Q>
    {
        KZSINGLETON(Q, int) {}
    };
}

using namespace singletontest;

namespace
{
    template <int... N>
    void resetHooks(std::integer_sequence<int, N...>)
    {
        ((S<N>::sOnConstruct = nullptr, S<N>::sOnInit = nullptr, S<N>::sOnCleanup = nullptr), ...);
    }

    class KZSingletonTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(on_main_thread());
            sEvents.clear();
        }

        void TearDown() override
        {
            resetHooks(std::integer_sequence<int, 1, 2, 3, 4, 5, 6>());
            KZSingletonBase::deleteAll();
        }

        // The events of one kind ("delete", "cleanup"...), in order.
        static std::vector<std::string> eventsOf(const std::string& kind)
        {
            std::vector<std::string> found;
            for (const std::string& event : sEvents)
            {
                if (event.rfind(kind + " ", 0) == 0) found.push_back(event.substr(kind.size() + 1));
            }
            return found;
        }

        // Index of the first captured line containing the text, or -1.
        long lineOf(const std::string& text) const
        {
            const std::vector<std::string> lines = log.lines();
            for (size_t i = 0; i < lines.size(); ++i)
            {
                if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
            }
            return -1;
        }

        KZError::ELevel levelOf(const std::string& text) const
        {
            const long line = lineOf(text);
            EXPECT_GE(line, 0) << text;
            return line < 0 ? KZError::LEVEL_NONE : log.levels()[line];
        }

        kztest::KZLogCapture log;
    };
}

TEST_F(KZSingletonTest, DeleteAllDeletesDependentsFirstAndTheMasterListLast)
{
    S<1>::sOnInit = [] { S<2>::getInstance(); };
    S<2>::sOnInit = [] { S<3>::getInstance(); };
    S<4>::getInstance();
    S<1>::getInstance();
    EXPECT_TRUE(log.contains(S<1>::name() + " depends on " + S<2>::name()));
    EXPECT_TRUE(log.contains(S<2>::name() + " depends on " + S<3>::name()));
    EXPECT_FALSE(log.contains(" depends on " + S<4>::name()));
    EXPECT_FALSE(log.contains(S<4>::name() + " depends on "));

    sEvents.clear();
    KZSingletonBase::deleteAll();
    const std::vector<std::string> chain = {"S1", "S2", "S3"};
    std::vector<std::string> deleted = eventsOf("delete");
    deleted.erase(std::remove(deleted.begin(), deleted.end(), "S4"), deleted.end());
    EXPECT_EQ(deleted, chain);
    // Each clean-up runs right before its own deletion.
    for (size_t i = 0; i + 1 < sEvents.size(); i += 2)
    {
        EXPECT_EQ(sEvents[i].substr(sEvents[i].find(' ')), sEvents[i + 1].substr(sEvents[i + 1].find(' ')));
    }
    const long masterLine = lineOf("calling KZSingletonBase::MasterList::deleteSingleton()");
    ASSERT_GE(masterLine, 0);
    for (int n : {1, 2, 3, 4})
    {
        const long line = lineOf("calling singletontest::S<" + std::to_string(n) + ">::deleteSingleton()");
        EXPECT_GE(line, 0);
        EXPECT_LT(line, masterLine);
    }
    EXPECT_TRUE(S<1>::wasDeleted());
}

TEST_F(KZSingletonTest, CircularRequestWarnsAndOnlyTheOuterDependencyCounts)
{
    S<2>* inner = nullptr;
    bool outerReadyDuringInner = true;
    S<1>::sOnInit = [&] { inner = S<2>::getInstance(); };
    S<2>::sOnInit = [&]
    {
        EXPECT_NE(S<1>::getInstance(), nullptr);
        outerReadyDuringInner = S<1>::instanceExists();
    };
    S<1>::getInstance();
    EXPECT_NE(inner, nullptr);
    EXPECT_FALSE(outerReadyDuringInner);

    const std::string circularity =
        "KZSingleton circularity: " + S<1>::name() + " -> " + S<2>::name() + " -> " + S<1>::name();
    EXPECT_EQ(log.count(circularity), 1u);
    EXPECT_EQ(levelOf(circularity), KZError::LEVEL_WARN);
    EXPECT_TRUE(log.contains(S<1>::name() + " depends on " + S<2>::name()));
    EXPECT_FALSE(log.contains(S<2>::name() + " depends on "));

    sEvents.clear();
    KZSingletonBase::deleteAll();
    EXPECT_EQ(eventsOf("delete"), (std::vector<std::string>{"S1", "S2"}));
}

TEST_F(KZSingletonTest, SelfRequestDuringInitGetsTheInstanceStillInitialising)
{
    S<1>* self = nullptr;
    bool readyDuringInit = true;
    S<1>::sOnInit = [&]
    {
        self = S<1>::getInstance();
        readyDuringInit = S<1>::instanceExists();
    };
    S<1>* const built = S<1>::getInstance();
    EXPECT_EQ(self, built);
    EXPECT_FALSE(readyDuringInit);
    EXPECT_TRUE(S<1>::instanceExists());
    const std::string circularity = "KZSingleton circularity: " + S<1>::name() + " -> " + S<1>::name();
    EXPECT_EQ(levelOf(circularity), KZError::LEVEL_DEBUG);
}

TEST_F(KZSingletonTest, DeletedSingletonIsRebuiltWithAWarning)
{
    S<1>::getInstance();
    S<1>::deleteSingleton();
    EXPECT_TRUE(S<1>::wasDeleted());
    EXPECT_FALSE(S<1>::instanceExists());

    EXPECT_NE(S<1>::getInstance(), nullptr);
    const std::string warning = "Trying to access deleted singleton " + S<1>::name() + " -- creating new instance";
    EXPECT_EQ(levelOf(warning), KZError::LEVEL_WARN);
    EXPECT_FALSE(S<1>::wasDeleted());
    EXPECT_EQ(eventsOf("construct"), (std::vector<std::string>{"S1", "S1"}));
}

TEST_F(KZSingletonTest, FailedConstructorLeavesTheRequesterStackAsItWas)
{
    S<2>::sOnConstruct = [] { throw std::runtime_error("no disk"); };
    std::string caught;
    S<1>::sOnInit = [&]
    {
        try
        {
            S<2>::getInstance();
        }
        catch (const std::runtime_error& error)
        {
            caught = error.what();
        }
        S<3>::getInstance();
    };
    S<1>::getInstance();

    EXPECT_EQ(caught, "no disk");
    EXPECT_TRUE(S<2>::wasDeleted());
    EXPECT_TRUE(S<1>::instanceExists());
    EXPECT_EQ(levelOf("Error constructing " + S<2>::name() + ": no disk"), KZError::LEVEL_WARN);
    // S1 is again the one being built, not the failed S2.
    EXPECT_TRUE(log.contains(S<1>::name() + " depends on " + S<3>::name()));
    EXPECT_FALSE(log.contains(" depends on " + S<2>::name()));
}

TEST_F(KZSingletonTest, FailedInitCleansUpDeletesAndRethrows)
{
    S<1>::sOnInit = [] { throw std::runtime_error("bad settings"); };
    EXPECT_THROW(S<1>::getInstance(), std::runtime_error);
    EXPECT_EQ(sEvents, (std::vector<std::string>{"construct S1", "init S1", "cleanup S1", "delete S1"}));
    EXPECT_EQ(levelOf("Error in " + S<1>::name() + "::initSingleton(): bad settings"), KZError::LEVEL_WARN);
    EXPECT_TRUE(S<1>::wasDeleted());

    // Nothing of the failure is left on the stack.
    S<1>::sOnInit = nullptr;
    S<2>::getInstance();
    EXPECT_FALSE(log.contains(" depends on "));
}

TEST_F(KZSingletonTest, FailedCleanupIsLoggedAndDeletionGoesOn)
{
    S<1>::sOnInit = [] { S<2>::getInstance(); };
    S<1>::sOnCleanup = [] { throw std::runtime_error("flush failed"); };
    S<1>::getInstance();
    sEvents.clear();
    KZSingletonBase::deleteAll();
    EXPECT_EQ(eventsOf("delete"), (std::vector<std::string>{"S1", "S2"}));
    const long line = lineOf("Unhandled exception caught in");
    ASSERT_GE(line, 0);
    EXPECT_NE(log.lines()[line].find(S<1>::name() + "::cleanupSingleton()"), std::string::npos);
    EXPECT_EQ(log.levels()[line], KZError::LEVEL_WARN);
}

TEST_F(KZSingletonTest, SingletonDeletedByAnEarlierCleanupIsNotVisitedAgain)
{
    S<1>::sOnInit = [] { S<2>::getInstance(); };
    S<2>::sOnInit = [] { S<3>::getInstance(); };
    S<1>::sOnCleanup = [] { S<3>::deleteSingleton(); };
    S<1>::getInstance();
    sEvents.clear();
    KZSingletonBase::deleteAll();
    EXPECT_EQ(eventsOf("delete"), (std::vector<std::string>{"S3", "S1", "S2"}));
    EXPECT_FALSE(log.contains("calling " + S<3>::name() + "::deleteSingleton()"));
}

TEST_F(KZSingletonTest, SingletonBuiltDuringDeleteAllIsLeftAlive)
{
    S<1>::sOnCleanup = [] { S<5>::getInstance(); };
    S<1>::getInstance();
    KZSingletonBase::deleteAll();
    EXPECT_TRUE(S<1>::wasDeleted());
    EXPECT_TRUE(S<5>::instanceExists());
    S<5>::deleteSingleton();
}

TEST_F(KZSingletonTest, DependencyCycleIsBrokenInReverseConstructionOrder)
{
    // Two coroutines building at once, each with its own stack: S1 yields in
    // the middle of its init, S2 is built meanwhile and takes S1 (not on its
    // stack) as a dependency, then S1 takes the finished S2 as one.
    S<1>::sOnInit = []
    {
        boost::this_fiber::yield();
        S<2>::getInstance();
    };
    S<2>::sOnInit = [] { S<1>::getInstance(); };
    boost::fibers::fiber first([] { S<1>::getInstance(); });
    boost::fibers::fiber second([] { S<2>::getInstance(); });
    first.join();
    second.join();
    ASSERT_TRUE(log.contains(S<2>::name() + " depends on " + S<1>::name()));
    ASSERT_TRUE(log.contains(S<1>::name() + " depends on " + S<2>::name()));
    EXPECT_FALSE(log.contains("KZSingleton circularity: "));

    sEvents.clear();
    KZSingletonBase::deleteAll();
    EXPECT_EQ(eventsOf("delete"), (std::vector<std::string>{"S2", "S1"}));
    EXPECT_EQ(levelOf("Circular singleton dependencies; where they conflict, singletons are deleted in reverse "
                      "construction order. KZDependencies cycle: "),
              KZError::LEVEL_WARN);
}

TEST_F(KZSingletonTest, WorkerRequestIsBuiltOnTheMainThreadByTheFrameDriver)
{
    kztest::KZFakeClock clock;
    kztest::KZFrameDriver frames(clock);
    bool builtOnMain = false;
    U32 builtInFrame = 0;
    S<6>::sOnConstruct = [&]
    {
        builtOnMain = on_main_thread();
        builtInFrame = KZFrameTimer::sFrameCount;
    };

    std::atomic<bool> done{false};
    S<6>* fromWorker = nullptr;
    std::thread worker(
        [&]
        {
            fromWorker = S<6>::getInstance();
            done = true;
        });
    // The worker holds no lock while it waits, and nothing but a frame step
    // runs its request.
    while (!done) frames.step(0.1);
    worker.join();

    EXPECT_TRUE(builtOnMain);
    EXPECT_GE(builtInFrame, 1u);
    EXPECT_EQ(fromWorker, S<6>::getInstance());
    const long dispatching = lineOf(S<6>::name() + "::getInstance() dispatching to main thread");
    const long onMain = lineOf(S<6>::name() + "::getInstance() on main thread");
    const long returning = lineOf(S<6>::name() + "::getInstance() returning on requesting thread");
    EXPECT_GE(dispatching, 0);
    EXPECT_LT(dispatching, onMain);
    EXPECT_LT(onMain, returning);
}

TEST_F(KZSingletonTest, ParamSingletonInitialisedFromAWorkerIsBuiltOnTheMainThread)
{
    kztest::KZFakeClock clock;
    kztest::KZFrameDriver frames(clock);
    std::atomic<bool> done{false};
    P* fromWorker = nullptr;
    std::thread worker(
        [&]
        {
            fromWorker = P::initParamSingleton(std::string("cache"), 64);
            done = true;
        });
    while (!done) frames.step(0.1);
    worker.join();

    ASSERT_NE(fromWorker, nullptr);
    EXPECT_EQ(P::getInstance(), fromWorker);
    EXPECT_TRUE(fromWorker->mBuiltOnMainThread);
    EXPECT_EQ(fromWorker->mName, "cache");
    EXPECT_EQ(fromWorker->mSize, 64);
    const long dispatching = lineOf("singletontest::P::initParamSingleton() dispatching to main thread");
    const long onMain = lineOf("singletontest::P::initParamSingleton() on main thread");
    const long returning = lineOf("singletontest::P::initParamSingleton() returning on requesting thread");
    EXPECT_GE(dispatching, 0);
    EXPECT_LT(dispatching, onMain);
    EXPECT_LT(onMain, returning);
}

TEST(KZSingletonDeathTest, ConstructorsAskingForEachOtherAreFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            S<1>::sOnConstruct = [] { S<2>::getInstance(); };
            S<2>::sOnConstruct = [] { S<1>::getInstance(); };
            S<1>::getInstance();
        },
        kztest::exactFatalPattern("Tried to access singleton singletontest::S<1> from singleton constructor!"));
}

TEST(KZSingletonDeathTest, ParamSingletonMisuseIsFatal)
{
    struct Case
    {
        const char* what;
        std::function<void()> misuse;
        const char* message;
    };
    const Case cases[] = {
        {"looked up before initialisation", [] { Q::getInstance(); },
         "Uninitialized param singleton singletontest::Q"},
        {"initialised twice",
         []
         {
             Q::initParamSingleton(1);
             Q::initParamSingleton(2);
         },
         "Tried to initialize singleton singletontest::Q twice!"},
        {"looked up after deletion",
         []
         {
             Q::initParamSingleton(1);
             Q::deleteSingleton();
             Q::getInstance();
         },
         "Trying to access deleted param singleton singletontest::Q"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                kztest::installFatalHook();
                c.misuse();
            },
            kztest::exactFatalPattern(c.message));
    }
}
