#include "kzworkerthread.h"

#include "kzapr.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // What happened to the test workers, in order, from any thread.
    class KZWorkLog
    {
    public:
        void add(const std::string& event)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEvents.push_back(event);
        }
        std::vector<std::string> events()
        {
            std::lock_guard<std::mutex> lock(mMutex);
            return mEvents;
        }

    private:
        std::mutex mMutex; // guards mEvents
        std::vector<std::string> mEvents;
    };

    // Holds doWork() until the test lets it go.
    struct KZWorkGate
    {
        std::latch started{1};
        std::latch release{1};
    };

    class KZTestWorker : public KZWorkerClass
    {
    public:
        KZTestWorker(KZWorkerThread* thread, KZWorkLog& log, KZWorkGate* gate = nullptr)
            : KZWorkerClass(thread, "test worker"), mLog(log), mGate(gate)
        {
        }
        ~KZTestWorker() override { mLog.add("deleted"); }

        bool doWork(S32 param) override
        {
            mWorkThread = KZThread::currentID();
            mLog.add("do " + std::to_string(param));
            if (mGate)
            {
                mGate->started.count_down();
                mGate->release.wait();
            }
            if (mScheduleDeleteWhileWorking) scheduleDelete();
            if (mNotReadyAnswers > 0)
            {
                --mNotReadyAnswers;
                return false;
            }
            return true;
        }
        void finishWork(S32 param, bool completed) override
        {
            mLog.add("finish " + std::to_string(param) + (completed ? " completed" : " aborted"));
        }

        KZThread::id_t mWorkThread;
        bool mScheduleDeleteWhileWorking = false;
        int mNotReadyAnswers = 0; // doWork() asks to run again this often first

    protected:
        void startWork(S32 param) override { mLog.add("start " + std::to_string(param)); }
        void endWork(S32 param, bool aborted) override
        {
            mLog.add("end " + std::to_string(param) + (aborted ? " aborted" : " completed"));
        }

    private:
        KZWorkLog& mLog;
        KZWorkGate* mGate;
    };

    using Events = std::vector<std::string>;

    // Polls as the owner would once a frame; false after a generous time.
    template <typename PREDICATE>
    bool waitFor(PREDICATE done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            KZThread::yield();
        }
        return true;
    }

    // A worker thread keeps a memory pool, so APR is up as in the client.
    class KZWorkerThreadTest : public testing::Test
    {
    protected:
        void SetUp() override { kz_init_apr(); }
        void TearDown() override { kz_cleanup_apr(); }
    };
}

TEST_F(KZWorkerThreadTest, WorkRunsOnTheWorkerThreadAndIsCollectedByTheOwner)
{
    KZWorkerThread thread("Decoder");
    KZWorkLog log;
    KZWorkGate gate;
    auto* worker = new KZTestWorker(&thread, log, &gate);

    worker->addWork(7);
    thread.update(0.f); // the owner's updates wake a sleeping thread
    gate.started.wait();
    EXPECT_TRUE(worker->haveWork());
    EXPECT_TRUE(worker->isWorking());
    EXPECT_FALSE(worker->checkWork()) << "still running";
    gate.release.count_down();
    ASSERT_TRUE(waitFor([&] { return worker->checkWork(); }));

    EXPECT_EQ(worker->mWorkThread, thread.getID());
    EXPECT_NE(worker->mWorkThread, KZThread::currentID());
    EXPECT_FALSE(worker->haveWork());
    EXPECT_FALSE(worker->isWorking());
    EXPECT_FALSE(worker->wasAborted());
    EXPECT_EQ(log.events(), (Events{"start 7", "do 7", "finish 7 completed", "end 7 completed"}));

    // The same object takes new work once the last was collected.
    worker->addWork(8);
    ASSERT_TRUE(waitFor([&] { return worker->checkWork(); }));
    worker->scheduleDelete();
    worker->scheduleDelete();
    thread.update(0.f);
    EXPECT_EQ(log.events(), (Events{"start 7", "do 7", "finish 7 completed", "end 7 completed", "start 8", "do 8",
                                    "finish 8 completed", "end 8 completed", "deleted"}));
}

// Without a thread of its own, update(0) only walks the delete list and a
// longer update runs the queue first: every step below is exact.
TEST_F(KZWorkerThreadTest, AScheduledObjectIsDeletedOnceItsWorkIsOver)
{
    struct Case
    {
        const char* name;
        std::function<void(KZWorkerThread&, KZTestWorker*, KZWorkLog&)> steps;
        Events events;
    };
    const Case cases[] = {
        {"never given work",
         [](KZWorkerThread& thread, KZTestWorker* worker, KZWorkLog&)
         {
             worker->scheduleDelete();
             thread.update(0.f);
         },
         {"deleted"}},
        {"deleted while queued: aborted when it comes up, never run",
         [](KZWorkerThread& thread, KZTestWorker* worker, KZWorkLog& log)
         {
             worker->addWork(1);
             worker->scheduleDelete();
             thread.update(0.f);
             EXPECT_EQ(log.events(), Events{"start 1"}) << "kept until its request comes up";
             EXPECT_TRUE(worker->getFlags(KZWorkerClass::WCF_ABORT_REQUESTED));
             thread.update(1000.f);
         },
         {"start 1", "finish 1 aborted", "deleted"}},
        {"deleted while running: the work finishes normally",
         [](KZWorkerThread& thread, KZTestWorker* worker, KZWorkLog&)
         {
             worker->mScheduleDeleteWhileWorking = true;
             worker->addWork(2);
             thread.update(1000.f);
         },
         {"start 2", "do 2", "finish 2 completed", "deleted"}},
        {"deleted after finishing, never collected",
         [](KZWorkerThread& thread, KZTestWorker* worker, KZWorkLog&)
         {
             worker->addWork(3);
             thread.update(1000.f);
             worker->scheduleDelete();
             thread.update(0.f);
         },
         {"start 3", "do 3", "finish 3 completed", "deleted"}},
        {"deleted after collection, scheduled twice",
         [](KZWorkerThread& thread, KZTestWorker* worker, KZWorkLog&)
         {
             worker->addWork(4);
             thread.update(1000.f);
             EXPECT_TRUE(worker->checkWork());
             worker->scheduleDelete();
             worker->scheduleDelete();
             thread.update(0.f);
         },
         {"start 4", "do 4", "finish 4 completed", "end 4 completed", "deleted"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KZWorkerThread thread("Inline", false);
        KZWorkLog log;
        c.steps(thread, new KZTestWorker(&thread, log), log);
        EXPECT_EQ(log.events(), c.events);
        thread.update(0.f);
        EXPECT_EQ(log.events(), c.events) << "deleted once";
    }
}

TEST_F(KZWorkerThreadTest, AnObjectDeletedWhileQueuedBehindOtherWorkIsAbortedThenDeleted)
{
    KZWorkerThread thread("Busy");
    KZWorkLog busyLog;
    KZWorkLog queuedLog;
    KZWorkGate gate;
    auto* busy = new KZTestWorker(&thread, busyLog, &gate);
    auto* queued = new KZTestWorker(&thread, queuedLog);
    busy->addWork(1);
    thread.update(0.f);
    gate.started.wait(); // the thread is held inside the first request
    queued->addWork(2);
    queued->scheduleDelete();
    thread.update(0.f);
    EXPECT_TRUE(queued->getFlags(KZWorkerClass::WCF_ABORT_REQUESTED));
    gate.release.count_down();

    // The queue runs in order: once the busy work is collected the aborted
    // request came up too, and the next update deletes its object.
    ASSERT_TRUE(waitFor([&] { return busy->checkWork(); }));
    ASSERT_TRUE(waitFor([&] { return queuedLog.events().size() >= 2; }));
    ASSERT_TRUE(waitFor(
        [&]
        {
            thread.update(0.f);
            return queuedLog.events().size() >= 3;
        }));
    EXPECT_EQ(queuedLog.events(), (Events{"start 2", "finish 2 aborted", "deleted"}));
    busy->scheduleDelete();
    thread.update(0.f);
    EXPECT_EQ(busyLog.events(), (Events{"start 1", "do 1", "finish 1 completed", "end 1 completed", "deleted"}));
}

TEST_F(KZWorkerThreadTest, DestroyingTheThreadAbortsQueuedWorkAndDeletesListedObjects)
{
    kztest::KZLogCapture capture;
    KZWorkLog log;
    {
        KZWorkerThread thread("Leaving", true, true); // paused: nothing runs
        auto* worker = new KZTestWorker(&thread, log);
        worker->addWork(5);
        worker->scheduleDelete();
    }
    EXPECT_EQ(log.events(), (Events{"start 5", "finish 5 aborted", "deleted"}));
    EXPECT_TRUE(capture.contains("~KZQueuedThread() called with unpocessed requests: 1"));
    EXPECT_TRUE(capture.contains("Worker Thread: Leaving destroyed with 1 entries in delete list."));
}

// Work that is not ready yet runs again later; the owner sees it unfinished
// until the run that finishes it.
TEST_F(KZWorkerThreadTest, WorkNotReadyRunsAgainUntilItFinishes)
{
    KZWorkerThread thread("Retrying", false);
    KZWorkLog log;
    auto* worker = new KZTestWorker(&thread, log);
    worker->mNotReadyAnswers = 2;
    worker->addWork(6);
    thread.update(0.f);
    EXPECT_FALSE(worker->checkWork()) << "not run yet";
    ASSERT_TRUE(waitFor(
        [&]
        {
            thread.update(1000.f);
            return worker->checkWork();
        }));
    EXPECT_EQ(log.events(), (Events{"start 6", "do 6", "do 6", "do 6", "finish 6 completed", "end 6 completed"}));
    worker->scheduleDelete();
    thread.update(0.f);
}

// A shut-down deletes the thread's requests: the object then drops its handle
// without collecting anything (while the thread runs, a handle to nothing is
// a broken invariant: see the death tests).
TEST_F(KZWorkerThreadTest, AHandleToNothingIsDroppedOnceTheThreadIsGone)
{
    KZWorkLog log;
    KZTestWorker* worker = nullptr;
    {
        KZWorkerThread thread("Gone", true, true); // paused: nothing runs
        worker = new KZTestWorker(&thread, log);
        worker->addWork(9);
        thread.shutdown();
        EXPECT_TRUE(worker->haveWork());
        EXPECT_TRUE(worker->checkWork()) << "the thread and its requests are gone";
        EXPECT_FALSE(worker->haveWork());
        worker->scheduleDelete();
    }
    EXPECT_EQ(log.events(), (Events{"start 9", "finish 9 aborted", "deleted"}));
}

TEST(KZWorkerThreadDeathTest, MisuseIsFatal)
{
    struct Case
    {
        const char* name;
        std::function<void()> misuse;
        std::string message;
    };
    const Case cases[] = {
        {"no worker thread", [] { KZWorkLog log; KZTestWorker worker(nullptr, log); },
         "KZWorkerClass() called with NULL workerthread: test worker"},
        {"work added twice",
         []
         {
             KZWorkerThread thread("Twice", false);
             KZWorkLog log;
             auto* worker = new KZTestWorker(&thread, log);
             worker->addWork(1);
             worker->addWork(2);
         },
         "ASSERT (!(mWorkFlags & (WCF_WORKING|WCF_HAVE_WORK)))"},
        {"request collected behind the object's back",
         []
         {
             KZWorkerThread thread("Collected");
             KZWorkLog log;
             auto* worker = new KZTestWorker(&thread, log);
             worker->addWork(1);
             thread.update(0.f);
             while (!worker->getFlags(KZWorkerClass::WCF_WORK_FINISHED)) KZThread::yield();
             thread.completeRequest(1); // the first and only handle
             worker->checkWork();
         },
         "ASSERT (workreq)"},
        {"checked as aborted without an abort",
         []
         {
             KZWorkerThread thread("Unaborted", false);
             KZWorkLog log;
             auto* worker = new KZTestWorker(&thread, log);
             worker->addWork(1);
             worker->checkWork(true);
         },
         "ASSERT (!aborting || (workreq->getFlags() & KZQueuedThread::FLAG_ABORT))"},
        {"deleted directly",
         []
         {
             KZWorkerThread thread("Direct", false);
             KZWorkLog log;
             delete new KZTestWorker(&thread, log);
         },
         "ASSERT (mWorkFlags & WCF_DELETE_REQUESTED)"},
        {"work added after shut-down",
         []
         {
             KZWorkerThread thread("Closed", false);
             thread.shutdown();
             KZWorkLog log;
             auto* worker = new KZTestWorker(&thread, log);
             worker->addWork(1);
         },
         "add called after KZWorkerThread::cleanupClass()"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                kztest::installFatalHook();
                kz_init_apr();
                c.misuse();
            },
            kztest::exactFatalPattern(c.message));
    }
}
