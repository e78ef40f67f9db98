#include "kzlivefile.h"

#include "kzeventtimer.h"
#include "kzfakeclock.h"
#include "kzframedriver.h"
#include "kzlogcapture.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace
{
    // An arbitrary modification time, in seconds since the epoch.
    constexpr time_t kMTime = 1700000000;

    // Writes the file and gives it an explicit modification time, so that
    // tests never wait for the file system's clock.
    void writeWithMTime(const std::string& path, time_t seconds, long nanoseconds = 0)
    {
        std::ofstream(path, std::ios::trunc) << "contents";
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
    }

    class CountingLiveFile : public KZLiveFile
    {
    public:
        CountingLiveFile(const std::string& path, F32 period) : KZLiveFile(path, period) {}

        int mLoads = 0;
        int mChanges = 0;
        bool mLoadWorks = true;

    protected:
        bool loadFile() override
        {
            ++mLoads;
            return mLoadWorks;
        }
        void changed() override { ++mChanges; }
    };

    class KZLiveFileTest : public testing::Test
    {
    protected:
        void TearDown() override { EXPECT_EQ(0u, KZEventTimer::instanceCount()); }

        kztest::KZFakeClock clock;
        kztest::KZFrameDriver frames{clock};
        kztest::KZTempDir dir;
        const std::string path = dir.file("watched.xml");
    };
}

TEST_F(KZLiveFileTest, OnTheEventTimerReportsCreatedUpdatedAndDeletedOnceEach)
{
    kztest::KZLogCapture capture;
    CountingLiveFile file(path, 1.f);
    file.addToEventTimer();
    const std::string quoted = "'" + path + "'";

    frames.run(5, 0.5);
    EXPECT_EQ(0, file.mLoads);

    writeWithMTime(path, kMTime);
    frames.run(5, 0.5);
    EXPECT_EQ(1, file.mLoads);
    EXPECT_EQ(1u, capture.count("detected created file " + quoted));

    writeWithMTime(path, kMTime + 10);
    frames.run(5, 0.5);
    EXPECT_EQ(2, file.mLoads);
    EXPECT_EQ(1u, capture.count("detected updated file " + quoted));

    ASSERT_EQ(0, std::remove(path.c_str()));
    frames.run(5, 0.5);
    EXPECT_EQ(3, file.mLoads);
    EXPECT_EQ(1u, capture.count("detected deleted file " + quoted));

    EXPECT_EQ(3, file.mChanges);
    EXPECT_EQ(3u, capture.count(" INFO "));
    EXPECT_EQ(3u, capture.count("detected file change " + quoted));
    // Reappearing is a creation again.
    writeWithMTime(path, kMTime + 5);
    frames.run(3, 0.5);
    EXPECT_EQ(4, file.mLoads);
    EXPECT_EQ(2u, capture.count("detected created file " + quoted));
}

TEST_F(KZLiveFileTest, FirstCheckLooksAtOnceAndLaterOnesWaitForThePeriod)
{
    CountingLiveFile absent(dir.file("absent"), 1.f);
    EXPECT_FALSE(absent.checkAndReload());
    EXPECT_EQ(0, absent.mLoads);

    writeWithMTime(path, kMTime);
    CountingLiveFile file(path, 1.f);
    EXPECT_EQ(path, file.filename());
    EXPECT_TRUE(file.checkAndReload());
    EXPECT_EQ(1, file.mChanges);

    writeWithMTime(path, kMTime + 1);
    frames.step(0.9);
    EXPECT_FALSE(file.checkAndReload());
    // The check within the period did not restart it.
    frames.step(0.2);
    EXPECT_TRUE(file.checkAndReload());
    EXPECT_EQ(2, file.mLoads);
    frames.step(1.5);
    EXPECT_FALSE(file.checkAndReload());
    EXPECT_EQ(2, file.mLoads);
}

TEST_F(KZLiveFileTest, ChangeWithinTheSameSecondIsNotSeen)
{
    writeWithMTime(path, kMTime, 100);
    CountingLiveFile file(path, 1.f);
    EXPECT_TRUE(file.checkAndReload());
    writeWithMTime(path, kMTime, 900000000);
    frames.step(2.0);
    EXPECT_FALSE(file.checkAndReload());
    EXPECT_EQ(1, file.mLoads);
}

TEST_F(KZLiveFileTest, FailedLoadIsRetriedAtEveryLaterCheckUntilItWorks)
{
    writeWithMTime(path, kMTime);
    CountingLiveFile file(path, 1.f);
    file.mLoadWorks = false;
    EXPECT_FALSE(file.checkAndReload());
    for (int check = 2; check <= 4; ++check)
    {
        frames.step(1.5);
        EXPECT_FALSE(file.checkAndReload());
        EXPECT_EQ(check, file.mLoads);
    }
    EXPECT_EQ(0, file.mChanges);

    file.mLoadWorks = true;
    frames.step(1.5);
    EXPECT_TRUE(file.checkAndReload());
    EXPECT_EQ(1, file.mChanges);
    frames.step(1.5);
    EXPECT_FALSE(file.checkAndReload());
    EXPECT_EQ(5, file.mLoads);
}

TEST_F(KZLiveFileTest, DeletionIsLoadedOnceThenQuietUntilTheFileReturns)
{
    writeWithMTime(path, kMTime);
    CountingLiveFile file(path, 1.f);
    EXPECT_TRUE(file.checkAndReload());
    ASSERT_EQ(0, std::remove(path.c_str()));
    frames.step(1.5);
    EXPECT_TRUE(file.checkAndReload());
    for (int i = 0; i < 3; ++i)
    {
        frames.step(1.5);
        EXPECT_FALSE(file.checkAndReload());
    }
    EXPECT_EQ(2, file.mLoads);
    // Back with an older time than the one loaded: still a creation.
    writeWithMTime(path, kMTime - 100);
    frames.step(1.5);
    EXPECT_TRUE(file.checkAndReload());
    EXPECT_EQ(3, file.mLoads);
}

TEST_F(KZLiveFileTest, DestroyingTheLiveFileTakesItsTimerOff)
{
    writeWithMTime(path, kMTime);
    {
        CountingLiveFile file(path, 1.f);
        file.addToEventTimer();
        EXPECT_EQ(1u, KZEventTimer::instanceCount());
    }
    EXPECT_EQ(0u, KZEventTimer::instanceCount());
    frames.run(3, 1.0);
}
