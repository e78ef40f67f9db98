#include "kzvolatileaprpool.h"

#include "kzapr.h"
#include "kzfatalhook.h"

#include <gtest/gtest.h>

namespace
{
    class KZVolatileAPRPoolTest : public testing::Test
    {
    protected:
        void SetUp() override { kz_init_apr(); }
        void TearDown() override { kz_cleanup_apr(); }
    };

    apr_status_t countCleanup(void* data)
    {
        ++*static_cast<int*>(data);
        return APR_SUCCESS;
    }

    // The counter goes up when the pool is cleared or destroyed.
    void watch(apr_pool_t* pool, int& counter)
    {
        apr_pool_cleanup_register(pool, &counter, countCleanup, apr_pool_cleanup_null);
    }

    // The pool as it stands, without counting a user.
    apr_pool_t* current(KZVolatileAPRPool& pool)
    {
        return pool.KZAPRPool::getAPRPool();
    }

    void useAndGiveBack(KZVolatileAPRPool& pool, int times)
    {
        for (int i = 0; i < times; ++i)
        {
            pool.getVolatileAPRPool();
            pool.clearVolatileAPRPool();
        }
    }
}

TEST_F(KZVolatileAPRPoolTest, ClearedWhenTheLastUserGivesItBack)
{
    KZVolatileAPRPool pool;
    apr_pool_t* first = pool.getVolatileAPRPool();
    EXPECT_EQ(first, pool.getVolatileAPRPool());
    int cleared = 0;
    watch(first, cleared);
    pool.clearVolatileAPRPool();
    EXPECT_EQ(0, cleared);
    pool.clearVolatileAPRPool();
    EXPECT_EQ(1, cleared);
    EXPECT_EQ(first, current(pool));
}

TEST_F(KZVolatileAPRPoolTest, DestroyedAfterMoreThan1024UsesAndMadeAgain)
{
    for (const bool isLocal : {true, false})
    {
        KZVolatileAPRPool pool(isLocal);
        // The second round shows that the count starts again after a release.
        for (int round = 0; round < 2; ++round)
        {
            useAndGiveBack(pool, 1024);
            EXPECT_NE(nullptr, current(pool)) << round;
            // The 1025th use, given back while another user holds the pool,
            // waits for that user.
            apr_pool_t* held = pool.getVolatileAPRPool();
            useAndGiveBack(pool, 1);
            EXPECT_EQ(held, current(pool));
            pool.clearVolatileAPRPool();
            EXPECT_EQ(nullptr, current(pool)) << round;
        }
        EXPECT_NE(nullptr, pool.getVolatileAPRPool());
        pool.clearVolatileAPRPool();
    }
}

TEST_F(KZVolatileAPRPoolTest, PoolsAreDestroyedWithTheObjectUnlessLeftToTheirParent)
{
    KZAPRPool parent;
    struct Case
    {
        const char* shows;
        apr_pool_t* parent;
        bool releasePoolFlag;
        int cleanupsAtDeletion;
    };
    const Case cases[] = {
        {"top level", nullptr, false, 1},
        {"child with the release flag", parent.getAPRPool(), true, 1},
        {"child without the release flag", parent.getAPRPool(), false, 0},
    };
    int leftToParent = 0;
    for (const Case& c : cases)
    {
        int cleanups = 0;
        {
            KZAPRPool pool(c.parent, 0, c.releasePoolFlag);
            EXPECT_EQ(APR_SUCCESS, pool.getStatus());
            watch(pool.getAPRPool(), c.cleanupsAtDeletion ? cleanups : leftToParent);
        }
        EXPECT_EQ(c.cleanupsAtDeletion, cleanups) << c.shows;
    }
    EXPECT_EQ(0, leftToParent);
    apr_pool_clear(parent.getAPRPool());
    EXPECT_EQ(1, leftToParent);
}

TEST(KZVolatileAPRPoolDeathTest, GivingBackAPoolNobodyHoldsIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            kz_init_apr();
            KZVolatileAPRPool pool(false);
            useAndGiveBack(pool, 1);
            pool.clearVolatileAPRPool();
        },
        kztest::exactFatalPattern("ASSERT (mNumActiveRef > 0)"));
}
