#include "kzthread.h"

#include "kzerror.h"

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

    std::vector<std::string> messages;
    KZError::RecorderPtr recorder = KZError::addGenericRecorder(
        [&](KZError::ELevel level, const std::string& message)
        {
            if (level == KZError::LEVEL_WARN)
            {
                messages.push_back(message);
            }
        });
    testing::internal::CaptureStderr();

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

    const std::string errorOutput = testing::internal::GetCapturedStderr();
    KZError::removeRecorder(recorder);

    EXPECT_FALSE(onMain);
    EXPECT_FALSE(asserted);
    const std::string expected = "Illegal execution from thread id " + idText(workerID) +
                                 " outside main thread " + idText(mainID);
    // Recorders get the line; a logging setup without recorders writes it to
    // standard error instead.
    bool logged = errorOutput.find(expected) != std::string::npos;
    for (const std::string& message : messages)
    {
        logged = logged || message.find(expected) != std::string::npos;
    }
    EXPECT_TRUE(logged) << "expected a warning containing: " << expected;
    EXPECT_TRUE(on_main_thread()) << "still running, still the main thread";
}
