#include "kzrand.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace
{
    constexpr int kDraws = 20000;
}

TEST(KZRand, IntegerBounds)
{
    const struct
    {
        S32 bound;
        S32 lowest;
        S32 highest;
    } cases[] = {
        {1, 0, 0}, {0, 0, 0}, {10, 0, 9}, {-10, -9, 0}, {2, 0, 1},
    };
    for (const auto& c : cases)
    {
        std::set<S32> seen;
        for (int i = 0; i < kDraws; ++i)
        {
            const S32 value = kz_rand(c.bound);
            ASSERT_GE(value, c.lowest) << "bound " << c.bound;
            ASSERT_LE(value, c.highest) << "bound " << c.bound;
            seen.insert(value);
        }
        EXPECT_EQ(static_cast<size_t>(c.highest - c.lowest + 1), seen.size())
            << "bound " << c.bound << ": every value turns up";
    }
    for (int i = 0; i < kDraws; ++i)
    {
        const S32 value = kz_rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 2147483646);
    }
}

TEST(KZRand, FloatBounds)
{
    for (int i = 0; i < kDraws; ++i)
    {
        const F32 unit = kz_frand();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LT(unit, 1.0f);
        ASSERT_EQ(0.0f, kz_frand(0.0f));
        const F32 negative = kz_frand(-2.0f);
        ASSERT_GT(negative, -2.0f);
        ASSERT_LE(negative, 0.0f);
        const F32 positive = kz_frand(3.5f);
        ASSERT_GE(positive, 0.0f);
        ASSERT_LT(positive, 3.5f);
    }
}

TEST(KZRand, ValuesSpreadOverTheUnitInterval)
{
    int buckets[10] = {};
    for (int i = 0; i < kDraws; ++i)
    {
        ++buckets[static_cast<int>(kz_frand() * 10.0f)];
    }
    for (int count : buckets)
    {
        EXPECT_GT(count, kDraws / 10 / 2);
    }
}

TEST(KZRand, EachThreadHasItsOwnSeededGenerator)
{
    auto drawSequence = []
    {
        std::vector<S32> sequence;
        for (int i = 0; i < 16; ++i)
        {
            sequence.push_back(kz_rand());
        }
        return sequence;
    };
    std::vector<S32> first;
    std::vector<S32> second;
    // One after the other, so that neither thread could disturb the other's
    // draws: any difference comes from the seeds alone.
    std::thread([&] { first = drawSequence(); }).join();
    std::thread([&] { second = drawSequence(); }).join();
    ASSERT_EQ(16u, first.size());
    EXPECT_NE(first, second);
    EXPECT_NE(first, drawSequence()) << "the test thread has its own generator too";
}
