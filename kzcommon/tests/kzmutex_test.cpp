#include "kzmutex.h"

#include <gtest/gtest.h>

#include <latch>
#include <semaphore>
#include <thread>
#include <vector>

namespace
{
    // Tries the mutex from a fresh thread, giving the level straight back.
    bool trylockFromOtherThread(KZMutex& mutex)
    {
        bool locked = false;
        std::thread([&]
                    {
                        locked = mutex.trylock();
                        if (locked)
                        {
                            mutex.unlock();
                        }
                    })
            .join();
        return locked;
    }

    // Holds a mutex on its own thread until release() is called.
    class OtherHolder
    {
    public:
        explicit OtherHolder(KZMutex& mutex)
            : mThread([this, &mutex]
                      {
                          mutex.lock();
                          mHeld.count_down();
                          mRelease.acquire();
                          mutex.unlock();
                      })
        {
            mHeld.wait();
        }
        ~OtherHolder() { release(); }
        void release()
        {
            if (mThread.joinable())
            {
                mRelease.release();
                mThread.join();
            }
        }

    private:
        std::latch mHeld{1};
        std::binary_semaphore mRelease{0};
        std::thread mThread;
    };
}

TEST(KZMutexTest, LockedThreeTimesNeedsThreeUnlocks)
{
    KZMutex mutex;
    mutex.lock();
    mutex.lock();
    mutex.lock();
    EXPECT_TRUE(mutex.isSelfLocked());
    EXPECT_FALSE(trylockFromOtherThread(mutex));
    mutex.unlock();
    EXPECT_FALSE(trylockFromOtherThread(mutex));
    mutex.unlock();
    EXPECT_FALSE(trylockFromOtherThread(mutex));
    EXPECT_TRUE(mutex.isSelfLocked());
    mutex.unlock();
    EXPECT_FALSE(mutex.isSelfLocked());
    EXPECT_TRUE(trylockFromOtherThread(mutex));
}

TEST(KZMutexTest, IsLockedAnswersForOwnerOthersAndNobody)
{
    KZMutex mutex;
    EXPECT_FALSE(mutex.isLocked());

    mutex.lock();
    EXPECT_TRUE(mutex.isLocked()) << "the owner itself";
    mutex.unlock();
    EXPECT_FALSE(mutex.isLocked());

    OtherHolder holder(mutex);
    EXPECT_TRUE(mutex.isLocked()) << "held by another thread";
    EXPECT_FALSE(mutex.isSelfLocked());
    EXPECT_FALSE(mutex.trylock());
    holder.release();
    EXPECT_FALSE(mutex.isLocked());
}

TEST(KZMutexTest, TrylockOnOwnMutexTakesOneMoreLevel)
{
    KZMutex mutex;
    ASSERT_TRUE(mutex.trylock());
    ASSERT_TRUE(mutex.trylock());
    mutex.unlock();
    EXPECT_FALSE(trylockFromOtherThread(mutex));
    mutex.unlock();
    EXPECT_TRUE(trylockFromOtherThread(mutex));
}

TEST(KZMutexTest, HoldersOnNullMutexDoNothing)
{
    {
        KZMutexLock lock(nullptr);
    }
    KZMutexTrylock trylock(nullptr);
    EXPECT_FALSE(trylock.isLocked());
    KZScopedLock scoped(nullptr);
    EXPECT_FALSE(scoped.isLocked());
    scoped.unlock();
}

TEST(KZMutexTest, MutexLockHoldsForItsScope)
{
    KZMutex mutex;
    {
        KZMutexLock lock(&mutex);
        KZMutexLock again(&mutex);
        EXPECT_TRUE(mutex.isSelfLocked());
        EXPECT_FALSE(trylockFromOtherThread(mutex));
    }
    EXPECT_FALSE(mutex.isLocked());
}

TEST(KZMutexTest, TrylockHolderOnMutexOfAnotherThreadFailsAndUnlocksNothing)
{
    KZMutex mutex;
    OtherHolder holder(mutex);
    {
        KZMutexTrylock trylock(&mutex);
        EXPECT_FALSE(trylock.isLocked());
    }
    EXPECT_TRUE(mutex.isLocked()) << "the other thread still holds it";
    holder.release();
    EXPECT_FALSE(mutex.isLocked());
}

TEST(KZMutexTest, TrylockHolderOnOwnMutexGivesItsLevelBack)
{
    KZMutex mutex;
    mutex.lock();
    {
        KZMutexTrylock trylock(&mutex);
        EXPECT_TRUE(trylock.isLocked());
    }
    EXPECT_FALSE(trylockFromOtherThread(mutex)) << "the first level is still held";
    mutex.unlock();
    EXPECT_TRUE(trylockFromOtherThread(mutex));
}

TEST(KZMutexTest, ScopedLockReleasesOnceEarlyOrAtItsEnd)
{
    std::mutex mutex;
    {
        KZScopedLock lock(&mutex);
        EXPECT_TRUE(lock.isLocked());
    }
    ASSERT_TRUE(mutex.try_lock());
    mutex.unlock();
    {
        KZScopedLock lock(&mutex);
        lock.unlock();
        EXPECT_FALSE(lock.isLocked());
        ASSERT_TRUE(mutex.try_lock()) << "released early";
        // Still held here by this thread: the holder must not unlock it again.
    }
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock();
}

TEST(KZMutexTest, ExcludesOtherThreadsAcrossNestedLevels)
{
    KZMutex mutex;
    int counter = 0;
    constexpr int threadCount = 8;
    constexpr int rounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back([&]
                             {
                                 for (int i = 0; i < rounds; ++i)
                                 {
                                     KZMutexLock outer(&mutex);
                                     KZMutexLock inner(&mutex);
                                     const int seen = counter;
                                     counter = seen + 1;
                                 }
                             });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(counter, threadCount * rounds);
    EXPECT_FALSE(mutex.isLocked());
}
