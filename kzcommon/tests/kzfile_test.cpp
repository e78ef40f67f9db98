#include "kzfile.h"

#include "kzlogcapture.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

TEST(KZFile, FopenOpensAndFailsQuietly)
{
    kztest::KZTempDir dir;
    kztest::KZLogCapture capture;
    EXPECT_EQ(nullptr, KZFile::fopen(dir.file("missing"), "rb"));
    EXPECT_TRUE(capture.lines().empty());

    std::FILE* file = KZFile::fopen(dir.file("new"), "wb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(3u, std::fwrite("abc", 1, 3, file));
    std::fclose(file);
    file = KZFile::fopen(dir.file("new"), "rb");
    ASSERT_NE(nullptr, file);
    char text[4] = {};
    EXPECT_EQ(3u, std::fread(text, 1, 3, file));
    std::fclose(file);
    EXPECT_STREQ("abc", text);
}
