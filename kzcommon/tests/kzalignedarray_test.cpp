#include "kzalignedarray.h"

#include "kzfatalhook.h"
#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
    struct alignas(16) Quad
    {
        float v[4];
    };

    Quad quad(float value)
    {
        return Quad{{value, value + 0.25f, value + 0.5f, value + 0.75f}};
    }

    bool sameQuad(const Quad& a, const Quad& b)
    {
        return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3];
    }

    bool lineAligned(const void* block)
    {
        return (reinterpret_cast<std::uintptr_t>(block) & 63) == 0;
    }
}

TEST(KZAlignedArray, AppendingGrowsToTwiceTheCapacityPlusTwo)
{
    KZAlignedArray<Quad, 64> array;
    EXPECT_EQ(nullptr, array.data());
    EXPECT_EQ(0u, array.capacity());

    // (elements after the append, capacity then)
    const struct
    {
        U32 size;
        U32 capacity;
    } steps[] = {{1, 2}, {2, 2}, {3, 6}, {6, 6}, {7, 14}, {14, 14}, {15, 30}, {100, 126}};
    U32 appended = 0;
    for (const auto& step : steps)
    {
        while (appended < step.size)
        {
            ASSERT_TRUE(array.push_back(quad(float(appended))));
            ++appended;
        }
        EXPECT_EQ(step.size, array.size());
        EXPECT_EQ(step.capacity, array.capacity()) << "after " << step.size;
        EXPECT_TRUE(lineAligned(array.data()));
    }
    // Every block change copied the elements over.
    for (U32 i = 0; i < array.size(); ++i)
        EXPECT_TRUE(sameQuad(quad(float(i)), array[i])) << i;
}

TEST(KZAlignedArray, AppendingOneOfItsOwnElementsWhileGrowing)
{
    KZAlignedArray<Quad, 64> array;
    array.push_back(quad(1.f));
    array.push_back(quad(2.f));
    ASSERT_EQ(array.size(), array.capacity());
    ASSERT_TRUE(array.push_back(array[0]));
    EXPECT_TRUE(sameQuad(quad(1.f), array[2]));
}

TEST(KZAlignedArray, ResizeTakesTheCountPlusTwiceTheOldCapacityAndNeverShrinksTheBlock)
{
    KZAlignedArray<Quad, 64> array;
    ASSERT_TRUE(array.resize(10));
    EXPECT_EQ(10u, array.size());
    EXPECT_EQ(10u, array.capacity());
    for (U32 i = 0; i < 10; ++i)
        array[i] = quad(float(i));

    ASSERT_TRUE(array.resize(11));
    EXPECT_EQ(31u, array.capacity());
    for (U32 i = 0; i < 10; ++i)
        EXPECT_TRUE(sameQuad(quad(float(i)), array[i])) << i;

    const Quad* block = array.data();
    ASSERT_TRUE(array.resize(0));
    EXPECT_EQ(0u, array.size());
    EXPECT_EQ(31u, array.capacity());
    EXPECT_EQ(block, array.data());
    ASSERT_TRUE(array.resize(31));
    EXPECT_EQ(block, array.data());
}

TEST(KZAlignedArray, ABlockPastTheLimitIsRefusedAndTheArrayKept)
{
    kztest::KZLogCapture log;
    KZAlignedArray<Quad, 64> array;
    array.push_back(quad(3.f));
    const Quad* block = array.data();

    const U32 tooMany = U32(KZAlignedArray<Quad, 64>::kMaxBytes / sizeof(Quad)) + 1;
    for (U32 count : {tooMany, U32(-1)})
    {
        EXPECT_FALSE(array.resize(count)) << count;
        EXPECT_EQ(1u, array.size());
        EXPECT_EQ(2u, array.capacity());
        EXPECT_EQ(block, array.data());
        EXPECT_TRUE(sameQuad(quad(3.f), array[0]));
    }
    EXPECT_EQ(2u, log.count("KZAlignedArray refused a block of "));
}

TEST(KZAlignedArrayDeathTest, AnIndexOutsideTheElementsInUseIsFatal)
{
    const struct
    {
        S64 index;
        U32 size;
        const char* message;
    } cases[] = {
        {0, 0, "Out of bounds KZAlignedArray, requested: 0 size: 0"},
        {3, 3, "Out of bounds KZAlignedArray, requested: 3 size: 3"},
        {-1, 3, "Out of bounds KZAlignedArray, requested: -1 size: 3"},
    };
    for (const auto& c : cases)
    {
        auto readOutside = [&c]
        {
            kztest::installFatalHook();
            KZAlignedArray<Quad, 64> array;
            array.resize(10);
            array.resize(c.size);
            const auto& constArray = array;
            (void)constArray[c.index];
        };
        EXPECT_DEATH(readOutside(), kztest::exactFatalPattern(c.message));
    }
}
