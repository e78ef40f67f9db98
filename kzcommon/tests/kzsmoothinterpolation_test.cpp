#include "kzsmoothinterpolation.h"

#include "kzfakeclock.h"
#include "kzframedriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    class KZSmoothInterpolationTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            KZSmoothInterpolation::sInterpolants.clear();
            // The fake clock restarted the frame time; the next update then
            // measures from here.
            KZSmoothInterpolation::updateInterpolants();
        }

        // One frame of the given length, then the update the idle step makes.
        void frame(F64 seconds)
        {
            frames.step(seconds);
            KZSmoothInterpolation::updateInterpolants();
        }

        static std::vector<F32> cachedTimeConstants()
        {
            std::vector<F32> timeConstants;
            for (const auto& interpolant : KZSmoothInterpolation::sInterpolants)
            {
                timeConstants.push_back(interpolant.mTimeConstant);
            }
            return timeConstants;
        }

        kztest::KZFakeClock clock;
        kztest::KZFrameDriver frames{clock};
    };
}

TEST_F(KZSmoothInterpolationTest, FactorHalvesTheDistanceEveryHalfLife)
{
    struct Case
    {
        const char* shows;
        F64 frameSeconds;
        F32 halfLife;
        F32 expected;
    };
    const Case cases[] = {
        {"one half-life per frame", 1.0, 1.f, 0.5f},
        {"short half-life, same ratio", 0.125, 0.125f, 0.5f},
        {"two half-lives leave a quarter", 2.0, 1.f, 0.75f},
        {"half a half-life", 0.5, 1.f, 1.f - std::sqrt(0.5f)},
        {"frames at 60 per second", 1.0 / 60.0, 0.25f, 1.f - exp2f(-1.f / 15.f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        frame(c.frameSeconds);
        EXPECT_NEAR(KZSmoothInterpolation::sTimeDelta, c.frameSeconds, 1e-6);
        EXPECT_NEAR(KZSmoothInterpolation::getInterpolant(c.halfLife, false), c.expected, 1e-6f);
    }
    EXPECT_TRUE(KZSmoothInterpolation::sInterpolants.empty());
}

TEST_F(KZSmoothInterpolationTest, ZeroHalfLifeJumpsAtOnceAndIsNeverCached)
{
    frame(0.1);
    EXPECT_EQ(KZSmoothInterpolation::getInterpolant(0.f, false), 1.f);
    EXPECT_EQ(KZSmoothInterpolation::getInterpolant(0.f, true), 1.f);
    EXPECT_TRUE(KZSmoothInterpolation::sInterpolants.empty());
}

TEST_F(KZSmoothInterpolationTest, CacheKeepsOneSortedEntryPerHalfLifeAndRefreshesItEachFrame)
{
    frame(1.0);
    EXPECT_FLOAT_EQ(KZSmoothInterpolation::getInterpolant(1.f), 0.5f);
    EXPECT_FLOAT_EQ(KZSmoothInterpolation::getInterpolant(2.f), 1.f - std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(KZSmoothInterpolation::getInterpolant(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(KZSmoothInterpolation::getInterpolant(1.f), 0.5f);
    EXPECT_EQ(cachedTimeConstants(), (std::vector<F32>{0.5f, 1.f, 2.f}));

    frame(2.0);
    EXPECT_FLOAT_EQ(KZSmoothInterpolation::sInterpolants[1].mFactor, 0.75f);
    EXPECT_FLOAT_EQ(KZSmoothInterpolation::getInterpolant(1.f), 0.75f);
    EXPECT_EQ(KZSmoothInterpolation::sInterpolants.size(), 3u);
}

TEST_F(KZSmoothInterpolationTest, SecondUpdateInTheSameFrameStopsEveryValue)
{
    frame(1.0);
    KZSmoothInterpolation::getInterpolant(1.f);
    KZSmoothInterpolation::updateInterpolants();
    EXPECT_EQ(KZSmoothInterpolation::sTimeDelta, 0.f);
    EXPECT_EQ(KZSmoothInterpolation::getInterpolant(1.f), 0.f);
    EXPECT_EQ(KZSmoothInterpolation::getInterpolant(3.f, false), 0.f);
}
