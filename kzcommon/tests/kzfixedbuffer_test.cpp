#include "kzfakeclock.h"
#include "kzfixedbuffer.h"
#include "kzlogcapture.h"

#include <gtest/gtest.h>

namespace
{
    std::vector<std::string> contents(const KZFixedBuffer& buffer)
    {
        std::vector<std::string> out;
        for (const KZWideString& line : buffer.mLines)
            out.push_back(wstring_to_utf8str(line));
        return out;
    }
}

TEST(KZFixedBuffer, KeepsTheNewestLinesUpToTheLimit)
{
    KZFixedBuffer buffer(3);
    for (const char* line : {"one", "two", "three", "four", "five"})
        buffer.addLine(line);
    EXPECT_EQ((std::vector<std::string>{"three", "four", "five"}), contents(buffer));
    EXPECT_EQ(3u, buffer.mLineTimes.size());
    EXPECT_EQ(3u, buffer.mLineLengths.size());
}

TEST(KZFixedBuffer, LoweringTheLimitLeavesRoomForTheNextLine)
{
    KZFixedBuffer buffer(10);
    for (const char* line : {"a", "b", "c", "d", "e"})
        buffer.addLine(line);
    buffer.setMaxLines(3);
    EXPECT_EQ((std::vector<std::string>{"d", "e"}), contents(buffer));
}

TEST(KZFixedBuffer, EmptyLineChangesNothing)
{
    KZFixedBuffer buffer(1);
    buffer.addLine("kept");
    buffer.addLine("");
    EXPECT_EQ((std::vector<std::string>{"kept"}), contents(buffer));
}

TEST(KZFixedBuffer, RecordsLengthsInCharactersAndArrivalTimes)
{
    kztest::KZFakeClock clock;
    KZFixedBuffer buffer(5);
    buffer.addLine("\xC3\xA9t\xC3\xA9");
    clock.advance(2.5);
    buffer.addLine("x");
    EXPECT_EQ(3, buffer.mLineLengths[0]);
    EXPECT_FLOAT_EQ(0.0f, buffer.mLineTimes[0]);
    EXPECT_FLOAT_EQ(2.5f, buffer.mLineTimes[1]);
    buffer.clear();
    EXPECT_TRUE(buffer.mLines.empty());
}

TEST(KZFixedBuffer, ReceivesLogLinesThroughItsRecorder)
{
    kztest::KZLogCapture capture;
    KZFixedBuffer console(10);
    KZError::logToFixedBuffer(&console);
    KZ_WARNS("Console") << "first\nsecond" << KZ_ENDL;
    KZError::logToFixedBuffer(nullptr);
    KZ_WARNS("Console") << "after removal" << KZ_ENDL;
    ASSERT_EQ(1u, console.mLines.size());
    const std::string line = wstring_to_utf8str(console.mLines[0]);
    EXPECT_EQ(std::string::npos, line.find("#Console#"));
    EXPECT_NE(std::string::npos, line.find(" : first\nsecond"));
}
