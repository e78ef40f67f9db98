#include "kzthread.h"

#include "kzerror.h"
#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
    std::string idText(KZThread::id_t id)
    {
        std::ostringstream out;
        out << id;
        return out.str();
    }

    KZThread::id_t idOfNewThread()
    {
        KZThread::id_t id;
        std::thread([&] { id = KZThread::currentID(); }).join();
        return id;
    }
}

TEST(KZThreadTest, CurrentIDNamesTheCallingThread)
{
    const KZThread::id_t here = KZThread::currentID();
    EXPECT_NE(here, KZThread::id_t()) << "a default id means no thread";
    EXPECT_EQ(here, KZThread::currentID());
    EXPECT_NE(here, idOfNewThread());
}

TEST(KZThreadTest, AssertMainThreadOffTheMainThreadWarnsAndGoesOn)
{
    // The first call fixes the main thread: make it here, on the main thread.
    ASSERT_TRUE(on_main_thread());
    ASSERT_TRUE(assert_main_thread());
    const KZThread::id_t mainID = KZThread::currentID();

    kztest::KZLogCapture capture;

    bool onMain = true;
    bool asserted = true;
    KZThread::id_t workerID;
    std::thread([&]
                {
                    workerID = KZThread::currentID();
                    onMain = on_main_thread();
                    asserted = assert_main_thread();
                })
        .join();


    EXPECT_FALSE(onMain);
    EXPECT_FALSE(asserted);
    const std::string expected = "Illegal execution from thread id " + idText(workerID) +
                                 " outside main thread " + idText(mainID);
    EXPECT_EQ(1u, capture.count(" WARNING # ")) << "one warning";
    EXPECT_EQ(1u, capture.count(expected));
    EXPECT_TRUE(on_main_thread()) << "still running, still the main thread";
}
