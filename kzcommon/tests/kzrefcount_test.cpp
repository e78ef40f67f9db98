#include "kzrefcount.h"

#include "kzfatalhook.h"
#include "kzpointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    class Counted : public KZRefCount
    {
    public:
        explicit Counted(S32* countAtDeletion = nullptr) : mCountAtDeletion(countAtDeletion) {}
        ~Counted() override
        {
            if (mCountAtDeletion)
            {
                *mCountAtDeletion = getNumRefs();
            }
        }

    private:
        S32* mCountAtDeletion;
    };

    class Shared : public KZThreadSafeRefCount
    {
    public:
        explicit Shared(std::atomic<int>& deletions) : mDeletions(deletions) {}
        ~Shared() override { ++mDeletions; }

    private:
        std::atomic<int>& mDeletions;
    };

    class RecordingResponder : public KZResponder
    {
    public:
        RecordingResponder(int& calls, bool& deleted) : mCalls(calls), mDeleted(deleted) {}
        ~RecordingResponder() override { mDeleted = true; }
        void completed(bool success) override { mCalls += success ? 1 : 100; }

    private:
        int& mCalls;
        bool& mDeleted;
    };
}

TEST(KZRefCountTest, StartsUnreferenced)
{
    Counted counted;
    EXPECT_EQ(counted.getNumRefs(), 0);
}

TEST(KZRefCountTest, CopyStartsAtZeroAndAssignmentKeepsTheCount)
{
    KZPointer<Counted> source = new Counted;
    KZPointer<Counted> second = source;
    KZPointer<Counted> third = source;
    ASSERT_EQ(source->getNumRefs(), 3);

    Counted copy(*source);
    EXPECT_EQ(copy.getNumRefs(), 0);

    KZPointer<Counted> target = new Counted;
    *target = *source;
    EXPECT_EQ(target->getNumRefs(), 1);
    EXPECT_EQ(source->getNumRefs(), 3);
}

TEST(KZRefCountTest, LastUnrefMarksAndDeletes)
{
    S32 countAtDeletion = -1;
    const Counted* counted = new Counted(&countAtDeletion);
    counted->ref();
    counted->ref();
    EXPECT_EQ(counted->unref(), 1);
    EXPECT_EQ(countAtDeletion, -1);
    EXPECT_EQ(counted->unref(), 0);
    EXPECT_EQ(countAtDeletion, KZRefCount::RELEASED);
    EXPECT_EQ(KZRefCount::RELEASED, 1234567890);
}

TEST(KZRefCountTest, NeverReferencedObjectMayBeDeleted)
{
    delete new Counted;
}

TEST(KZRefCountDeathTest, DeletingAReferencedObjectIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            Counted* counted = new Counted;
            counted->ref();
            counted->ref();
            delete counted;
        },
        kztest::exactFatalPattern("deleting non-zero reference"));
}

TEST(KZThreadSafeRefCountTest, ConcurrentReferencesDeleteExactlyOnce)
{
    constexpr int threadCount = 8;
    constexpr int rounds = 20000;
    std::atomic<int> deletions = 0;
    {
        KZPointer<Shared> shared = new Shared(deletions);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
        {
            threads.emplace_back([&]
                                 {
                                     for (int i = 0; i < rounds; ++i)
                                     {
                                         KZPointer<Shared> copy = shared;
                                     }
                                 });
        }
        for (std::thread& thread : threads)
        {
            thread.join();
        }
        EXPECT_EQ(shared->getNumRefs(), 1);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(KZThreadSafeRefCountTest, LastReferenceDroppedOnAnotherThreadDeletes)
{
    std::atomic<int> deletions = 0;
    KZPointer<Shared> shared = new Shared(deletions);
    std::thread([moved = std::move(shared)]() mutable { moved = nullptr; }).join();
    EXPECT_EQ(deletions, 1);
}

TEST(KZThreadSafeRefCountDeathTest, DeletingAReferencedObjectIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            std::atomic<int> deletions = 0;
            Shared* shared = new Shared(deletions);
            shared->ref();
            shared->ref();
            delete shared;
        },
        kztest::exactFatalPattern("deleting referenced object mRef = 2"));
}

TEST(KZResponderTest, HeldByPointerAndDeletedWithTheLastOne)
{
    int calls = 0;
    bool deleted = false;
    {
        KZPointer<KZResponder> responder = new RecordingResponder(calls, deleted);
        KZPointer<KZResponder> another = responder;
        std::thread([responder] { responder->completed(true); }).join();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}
