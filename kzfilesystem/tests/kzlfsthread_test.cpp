#include "kzlfsthread.h"

#include "kzapr.h"
#include "kzfatalhook.h"
#include "kzworkqueue.h"
#include "kzlogcapture.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // Records each completed() call; waits for them without sleeping.
    class RecordingResponder : public KZLFSThread::Responder
    {
    public:
        void completed(S32 bytes) override
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mCalls.push_back(bytes);
            mChanged.notify_all();
        }

        // The calls once there are at least 'count' of them. While it waits
        // it pumps the thread as the frame loop does (a thread that went idle
        // before a request came is woken by the owner's update); after a
        // generous span it gives up with what it has rather than hang.
        std::vector<S32> waitFor(size_t count)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            std::unique_lock<std::mutex> lock(mMutex);
            while (mCalls.size() < count && std::chrono::steady_clock::now() < deadline)
            {
                if (mChanged.wait_for(lock, std::chrono::milliseconds(10), [&] { return mCalls.size() >= count; }))
                    break;
                lock.unlock();
                if (KZLFSThread::sLocal) KZLFSThread::updateClass(0);
                lock.lock();
            }
            return mCalls;
        }

    private:
        std::mutex mMutex; // guards mCalls
        std::condition_variable mChanged;
        std::vector<S32> mCalls;
    };

    std::string contentsOf(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    class KZLFSThreadTest : public testing::Test
    {
    protected:
        void SetUp() override { kz_init_apr(); }
        void TearDown() override
        {
            if (KZLFSThread::sLocal) KZLFSThread::cleanupClass();
            kz_cleanup_apr();
        }

        kztest::KZTempDir dir;
    };

    TEST_F(KZLFSThreadTest, WritesByRequestAndReportsBytes)
    {
        struct Case
        {
            const char* what;
            const char* existing; // null: no file beforehand
            std::string path;     // relative to the temporary folder
            S32 offset;
            std::string data;
            S32 expectedBytes;
            const char* expectedContents; // null: no file afterwards
            const char* warning;          // null: none
        };
        const Case cases[] = {
            {"new file", nullptr, "new.bin", 0, "hello", 5, "hello", nullptr},
            {"offset 0 keeps the tail", "0123456789", "over.bin", 0, "abc", 3, "abc3456789", nullptr},
            {"inner offset", "0123456789", "mid.bin", 4, "XY", 2, "0123XY6789", nullptr},
            {"negative offset appends", "0123", "app.bin", -1, "45", 2, "012345", nullptr},
            {"missing folder", nullptr, "missing/x.bin", 0, "abc", 0, nullptr, "KZLFS: Unable to write file: /"},
            {"no bytes", "keep", "empty.bin", 0, "", 0, "keep", "KZLFSThread: Request with numbytes = 0"},
        };
        KZLFSThread::initClass(true);
        for (const Case& c : cases)
        {
            const std::string path = dir.file(c.path);
            if (c.existing) std::ofstream(path, std::ios::binary) << c.existing;
            kztest::KZLogCapture log;
            std::vector<U8> buffer(c.data.begin(), c.data.end());
            KZPointer<RecordingResponder> responder = new RecordingResponder;
            const U32 handle = KZLFSThread::sLocal->write(path, buffer.data(), c.offset,
                                                          static_cast<S32>(buffer.size()), responder.get());
            EXPECT_NE(handle, 0u) << c.what;
            EXPECT_EQ(responder->waitFor(1), std::vector<S32>{c.expectedBytes}) << c.what;
            if (c.expectedContents)
            {
                EXPECT_EQ(contentsOf(path), c.expectedContents) << c.what;
            }
            else
            {
                EXPECT_FALSE(std::ifstream(path).good()) << c.what;
            }
            if (c.warning)
            {
                EXPECT_TRUE(log.contains(c.warning)) << c.what;
            }
        }
    }

    TEST_F(KZLFSThreadTest, WriteWithoutResponderRunsInOrder)
    {
        KZLFSThread::initClass(true);
        const std::string path = dir.file("quiet.bin");
        U8 first[] = {'a', 'b'};
        U8 second[] = {'c'};
        KZLFSThread::sLocal->write(path, first, 0, 2, nullptr);
        KZPointer<RecordingResponder> responder = new RecordingResponder;
        KZLFSThread::sLocal->write(path, second, -1, 1, responder.get());
        EXPECT_EQ(responder->waitFor(1), std::vector<S32>{1});
        EXPECT_EQ(contentsOf(path), "abc");
    }

    TEST_F(KZLFSThreadTest, UnthreadedRunsOnUpdateAndCleanupFinishesTheRest)
    {
        KZLFSThread::initClass(false);
        const std::string path = dir.file("pumped.bin");
        U8 data[] = {'x', 'y', 'z'};
        KZPointer<RecordingResponder> responder = new RecordingResponder;
        KZLFSThread::sLocal->write(path, data, 0, 3, responder.get());
        EXPECT_EQ(contentsOf(path), ""); // nothing happens before the frame pumps it
        EXPECT_EQ(KZLFSThread::updateClass(1000), 0);
        EXPECT_EQ(responder->waitFor(1), std::vector<S32>{3});

        // Without a thread of its own nothing ever runs elsewhere: what is
        // still queued at shut-down is written there, not lost.
        KZPointer<RecordingResponder> pending = new RecordingResponder;
        KZLFSThread::sLocal->write(path, data, -1, 3, pending.get());
        KZLFSThread::sLocal->write(path, data, -1, 3, pending.get());
        KZLFSThread::cleanupClass();
        EXPECT_EQ(KZLFSThread::sLocal, nullptr);
        EXPECT_EQ(pending->waitFor(2), (std::vector<S32>{3, 3}));
        EXPECT_EQ(contentsOf(path), "xyzxyzxyz");
    }

    TEST_F(KZLFSThreadTest, ShutdownAbortsWhatIsStillQueued)
    {
        KZLFSThread::initClass(true);
        // Holds the worker busy until the thread is marked as quitting, so
        // that the writes behind it are still queued then.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        ASSERT_TRUE(KZ::WorkQueue::getInstance("LFS")->post([released] { released.wait(); }));

        const std::string path = dir.file("dropped.bin");
        U8 data[] = {'x', 'y', 'z'};
        KZPointer<RecordingResponder> dropped = new RecordingResponder;
        KZLFSThread::sLocal->write(path, data, 0, 3, dropped.get());
        KZLFSThread::sLocal->write(path, data, -1, 3, nullptr);
        KZLFSThread::sLocal->write(path, data, -1, 3, dropped.get());

        KZLFSThread::sLocal->setQuitting();
        release.set_value();
        KZLFSThread::cleanupClass();
        EXPECT_EQ(dropped->waitFor(2), (std::vector<S32>{0, 0}));
        EXPECT_FALSE(std::ifstream(path).good());
    }

    TEST(KZLFSThreadDeathTest, WriteAfterShutdownBeganIsFatal)
    {
        EXPECT_DEATH(
            {
                kztest::installFatalHook();
                kz_init_apr();
                KZLFSThread::initClass(true);
                KZLFSThread::sLocal->setQuitting();
                U8 byte = 0;
                KZLFSThread::sLocal->write("/nowhere", &byte, 0, 1, nullptr);
            },
            kztest::exactFatalPattern("KZLFSThread::read called after KZLFSThread::cleanupClass()"));
    }

    TEST(KZLFSThreadDeathTest, UnknownOperationIsFatal)
    {
        EXPECT_DEATH(
            {
                kztest::installFatalHook();
                kz_init_apr();
                KZLFSThread thread(false);
                U8 byte = 0;
                KZLFSThread::Request request(&thread, 1, KZLFSThread::OPERATION_NONE, "/nowhere", &byte, 0, 1,
                                             nullptr);
                request.processRequest();
            },
            kztest::exactFatalPattern("KZLFSThread::unknown operation: 0"));
    }

    TEST(KZLFSThreadDeathTest, DeletingAQueuedRequestIsFatal)
    {
        EXPECT_DEATH(
            {
                kztest::installFatalHook();
                kz_init_apr();
                KZLFSThread thread(false);
                U8 byte = 0;
                auto* request = new KZLFSThread::Request(&thread, 1, KZLFSThread::OPERATION_WRITE, "/nowhere",
                                                         &byte, 0, 1, nullptr);
                request->setStatus(KZQueuedThread::STATUS_QUEUED);
                request->deleteRequest();
            },
            kztest::exactFatalPattern("Attempt to delete a queued KZLFSThread::Request!"));
    }
}
