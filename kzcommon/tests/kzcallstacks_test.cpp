#include "kzcallstacks.h"
#include "kzlogcapture.h"

#include <gtest/gtest.h>

using KZError::KZCallStacks;
using KZError::KZUserWarningMsg;

TEST(KZCallStacks, BufferStartsAfreshAtItsLimit)
{
    KZCallStacks::clear();
    for (int i = 0; i < 600; ++i)
        KZCallStacks::push("func", i);
    const std::vector<std::string> crumbs = KZCallStacks::breadcrumbs();
    ASSERT_EQ(88u, crumbs.size());
    EXPECT_EQ("func line 512 ", crumbs.front());
    EXPECT_EQ("func line 599 ", crumbs.back());
    KZCallStacks::clear();
}

TEST(KZCallStacks, PrintListsNewestFirstBetweenBannersAndEmpties)
{
    kztest::KZLogCapture capture;
    KZCallStacks::clear();
    KZCallStacks::print();
    EXPECT_TRUE(capture.lines().empty()) << "nothing printed for an empty buffer";

    KZCallStacks::push("older", 1);
    KZCallStacks::push("newer", 2);
    KZCallStacks::print();
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" : " " ************* PRINT OUT KZ CALL STACKS ************* "));
    EXPECT_NE(std::string::npos, lines[1].find(" print : newer line 2 "));
    EXPECT_NE(std::string::npos, lines[2].find(" print : older line 1 "));
    EXPECT_NE(std::string::npos, lines[3].find(" *************** END OF KZ CALL STACKS *************** "));
    EXPECT_TRUE(KZCallStacks::breadcrumbs().empty());
}

TEST(KZUserWarningMsg, HandlerReceivesTitlesMessagesAndCodes)
{
    struct Call
    {
        std::string title;
        std::string message;
        int code;
    };
    std::vector<Call> calls;
    KZUserWarningMsg::setHandler(nullptr);
    KZUserWarningMsg::show("nobody listens", 0);
    KZUserWarningMsg::setHandler([&](const std::string& title, const std::string& message, int code)
                                 { calls.push_back({title, message, code}); });

    KZUserWarningMsg::setOutOfMemoryStrings("", "");
    KZUserWarningMsg::showOutOfMemory();
    EXPECT_TRUE(calls.empty()) << "no out-of-memory dialog before its strings are set";

    KZUserWarningMsg::show("plain", 7);
    KZUserWarningMsg::setOutOfMemoryStrings("Out of memory", "Closing");
    KZUserWarningMsg::showOutOfMemory();
    KZUserWarningMsg::showMissingFiles();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("", calls[0].title);
    EXPECT_EQ("plain", calls[0].message);
    EXPECT_EQ(7, calls[0].code);
    EXPECT_EQ("Out of memory", calls[1].title);
    EXPECT_EQ(1, calls[1].code);
    EXPECT_EQ("Missing Files", calls[2].title);
    EXPECT_EQ(0u, calls[2].message.find("Vantora viewer couldn't access some of the files it needs and will be "
                                        "closed.\n\nPlease reinstall viewer from  "));
    EXPECT_EQ(2, calls[2].code);
    KZUserWarningMsg::setHandler(nullptr);
    KZUserWarningMsg::setOutOfMemoryStrings("", "");
}
