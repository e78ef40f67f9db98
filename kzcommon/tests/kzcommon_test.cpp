#include "kzcommon.h"

#include "kzapr.h"
#include "kzeventpumps.h"
#include "kztracethreadrecorder.h"
#include "kzworkqueue.h"

#include <gtest/gtest.h>

TEST(KZCommonTest, InitTwiceKeepsTheFirstStateAndCleanupUndoesIt)
{
    KZCommon::initClass();
    EXPECT_TRUE(KZCommon::sAprInitialized);
    KZTrace::ThreadRecorder* master = KZTrace::get_master_thread_recorder();
    ASSERT_NE(master, nullptr);
    KZCommon::initClass();
    EXPECT_EQ(KZTrace::get_master_thread_recorder(), master);

    // From here on "mainloop" closes when the application leaves running
    // (not tried here: the queue serves the other tests of this process).
    EXPECT_TRUE(KZEventPumps::getInstance()->obtain("KZApp").getListener("WorkQueue:mainloop").connected());

    KZCommon::cleanupClass();
    EXPECT_FALSE(KZEventPumps::getInstance()->obtain("KZApp").getListener("WorkQueue:mainloop").connected());
    EXPECT_FALSE(KZCommon::sAprInitialized);
    EXPECT_EQ(KZTrace::get_master_thread_recorder(), nullptr);
}

TEST(KZCommonUtilsTest, ComputeDifferenceSplitsAddedAndRemoved)
{
    const KZUUID a("00000000-0000-0000-0000-00000000000a");
    const KZUUID b("00000000-0000-0000-0000-00000000000b");
    const KZUUID c("00000000-0000-0000-0000-00000000000c");
    struct Case
    {
        const char* shows;
        std::vector<KZUUID> newIDs, oldIDs, added, removed;
    };
    const Case cases[] = {
        {"a duplicate beyond the other list's count is added once", {a, b, b}, {b, c}, {a, b}, {c}},
        {"equal lists in different orders", {c, a, b}, {b, c, a}, {}, {}},
        {"everything new", {b, a}, {}, {a, b}, {}},
    };
    for (const Case& each : cases)
    {
        std::vector<KZUUID> added{c};
        std::vector<KZUUID> removed{c};
        KZCommonUtils::computeDifference(each.newIDs, each.oldIDs, added, removed);
        EXPECT_EQ(added, each.added) << each.shows;
        EXPECT_EQ(removed, each.removed) << each.shows;
    }
}
