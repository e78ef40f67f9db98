#include "kzsharedmutex.h"

#include "kzfatalhook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <semaphore>
#include <thread>

namespace
{
    // Gives other threads many chances to run, so that one that should be
    // blocked has had every chance to get through. Never needed for a test to
    // pass, only for it to catch a lock that lets a thread through too early.
    void letOthersRun()
    {
        for (int i = 0; i < 2000; ++i)
        {
            std::this_thread::yield();
        }
    }

    // A thread that takes the lock shared twice, then gives its levels back one
    // at a time on command.
    class SharedHolder
    {
    public:
        SharedHolder(KZSharedMutex& mutex, std::latch& allHeld)
            : mThread([this, &mutex, &allHeld]
                      {
                          mutex.lockShared();
                          mutex.lockShared();
                          allHeld.arrive_and_wait(); // both holders hold it at once
                          for (int level = 0; level < 2; ++level)
                          {
                              mRelease.acquire();
                              mutex.unlockShared();
                              mReleased.release();
                          }
                      })
        {
        }
        ~SharedHolder() { mThread.join(); }

        void releaseOneLevel()
        {
            mRelease.release();
            mReleased.acquire();
        }

    private:
        std::binary_semaphore mRelease{0};
        std::binary_semaphore mReleased{0};
        std::thread mThread;
    };
}

TEST(KZSharedMutexTest, SharedReentryCountsLevels)
{
    KZSharedMutex mutex;
    mutex.lockShared();
    mutex.lockShared();
    mutex.unlockShared();
    EXPECT_TRUE(mutex.isThreadLocked());
    mutex.unlockShared();
    EXPECT_FALSE(mutex.isLocked());
}

TEST(KZSharedMutexTest, ExclusiveHolderMayTakeItSharedAndStaysExclusive)
{
    KZSharedMutex mutex;
    mutex.lockExclusive();
    mutex.lockShared();
    mutex.lockExclusive();
    EXPECT_TRUE(mutex.isThreadLocked());

    std::atomic<bool> readerGotIn = false;
    std::thread reader([&]
                       {
                           mutex.lockShared();
                           readerGotIn = true;
                           mutex.unlockShared();
                       });
    mutex.unlockExclusive();
    letOthersRun();
    EXPECT_FALSE(readerGotIn);
    mutex.unlockShared();
    letOthersRun();
    EXPECT_FALSE(readerGotIn) << "one exclusive level is still held";
    EXPECT_TRUE(mutex.isThreadLocked());
    mutex.unlockExclusive();
    reader.join();
    EXPECT_TRUE(readerGotIn);
    EXPECT_FALSE(mutex.isLocked());
}

TEST(KZSharedMutexTest, ExclusiveWaitsForEverySharedLevelOfEveryHolder)
{
    KZSharedMutex mutex;
    std::latch allHeld(3);
    SharedHolder first(mutex, allHeld);
    SharedHolder second(mutex, allHeld);
    allHeld.arrive_and_wait();
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_FALSE(mutex.isThreadLocked());

    std::atomic<bool> writerGotIn = false;
    std::thread writer([&]
                       {
                           mutex.lockExclusive();
                           writerGotIn = true;
                           mutex.unlockExclusive();
                       });
    letOthersRun();
    EXPECT_FALSE(writerGotIn);
    first.releaseOneLevel();
    first.releaseOneLevel();
    letOthersRun();
    EXPECT_FALSE(writerGotIn) << "the second holder still holds two levels";
    second.releaseOneLevel();
    letOthersRun();
    EXPECT_FALSE(writerGotIn) << "the second holder still holds one level";
    second.releaseOneLevel();
    writer.join();
    EXPECT_TRUE(writerGotIn);
    EXPECT_FALSE(mutex.isLocked());
}

TEST(KZSharedMutexTest, UnlockWithoutHoldingIsIgnored)
{
    KZSharedMutex mutex;
    mutex.unlockShared();
    mutex.unlockExclusive();
    EXPECT_FALSE(mutex.isLocked());
    mutex.lockExclusive();
    mutex.unlockExclusive();
    EXPECT_FALSE(mutex.isLocked());
}

TEST(KZSharedMutexDeathTest, SharedHolderTakingItExclusiveIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZSharedMutex mutex;
            mutex.lockShared();
            mutex.lockExclusive();
        },
        kztest::exactFatalPattern(
            "ASSERT (!\"The current thread is already locked SHARED and can't be locked EXCLUSIVE\")"));
}
