#include "kzstringtable.h"

#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(KZStringTable, SameTextSamePointerUntilTheLastReferenceGoes)
{
    KZStringTable table(16);
    char buffer[] = "name";
    const char* first = table.addString(buffer);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, buffer) << "the table keeps a copy";
    EXPECT_STREQ(first, "name");

    EXPECT_EQ(table.addString(std::string("name")), first);
    EXPECT_EQ(table.checkStringEntry("name")->mCount, 2);
    EXPECT_EQ(table.uniqueEntries(), 1);

    table.removeString("name");
    EXPECT_EQ(table.checkString("name"), first);
    EXPECT_EQ(table.checkStringEntry("name")->mCount, 1);

    table.removeString("name");
    EXPECT_EQ(table.checkString("name"), nullptr);
    EXPECT_EQ(table.uniqueEntries(), 0);

    EXPECT_EQ(table.addStringEntry("name")->mCount, 1) << "a new entry after the old one went";
}

TEST(KZStringTable, CheckingNeverCounts)
{
    KZStringTable table(16);
    EXPECT_EQ(table.checkString("never added"), nullptr);
    EXPECT_EQ(table.checkString(std::string("never added")), nullptr);
    EXPECT_EQ(table.checkStringEntry("never added"), nullptr);

    KZStringTableEntry* entry = table.addStringEntry(std::string("kept"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table.checkString("kept"), entry->mString.c_str());
    EXPECT_EQ(entry->mCount, 1);
    table.removeString("kept");
    EXPECT_EQ(table.checkString("kept"), nullptr) << "one removal undoes one addition";
}

TEST(KZStringTable, NullAndUnknownTextsAreIgnoredQuietly)
{
    kztest::KZLogCapture log;
    KZStringTable table(1);
    EXPECT_EQ(table.addString(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(table.addStringEntry(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(table.checkString(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(table.checkStringEntry(nullptr), nullptr);
    table.removeString(nullptr);
    table.removeString("never added"); // into a bucket that has no chain yet

    table.addString("present");
    table.removeString("never added"); // through a chain without it
    EXPECT_EQ(table.checkStringEntry("present")->mCount, 1);
    EXPECT_EQ(table.uniqueEntries(), 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST(KZStringTable, BucketCountIsRoundedToAPowerOfTwo)
{
    const struct
    {
        S32 requested;
        S32 buckets;
    } cases[] = {
        {0, 4096}, {-5, 4096}, {1, 1}, {2, 2}, {3, 4}, {5, 4}, {6, 8}, {1000, 1024}, {1500, 1024}, {1600, 2048},
        {32768, 32768},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(KZStringTable(c.requested).bucketCount(), c.buckets) << "requested " << c.requested;
    }
    EXPECT_EQ(gStringTable.bucketCount(), 32768);
}

TEST(KZStringTable, OneBucketChainsEveryText)
{
    KZStringTable table(1);
    // Bytes of 0x80 and above go through the hash as well.
    const std::vector<std::string> texts = {"alpha", "beta", "gamma", "\xC3\xBC" "ber", "\xFF", ""};
    std::vector<const char*> stored;
    for (const auto& text : texts) stored.push_back(table.addString(text));
    EXPECT_EQ(table.uniqueEntries(), static_cast<S32>(texts.size()));

    table.removeString("gamma");
    for (size_t i = 0; i < texts.size(); ++i)
    {
        EXPECT_EQ(table.checkString(texts[i]), texts[i] == "gamma" ? nullptr : stored[i]) << i;
    }
}

TEST(KZStringTable, LongTextsAreInternedWhole)
{
    KZStringTable table(16);
    const std::string longText(300, 'x');
    std::string sameStart = longText;
    sameStart[280] = 'y';

    const char* first = table.addString(longText);
    EXPECT_EQ(std::string(first), longText) << "nothing is cut";
    EXPECT_EQ(table.addString(longText), first);
    const char* other = table.addString(sameStart);
    EXPECT_NE(other, first) << "texts that share their first 255 bytes stay apart";
    EXPECT_EQ(table.uniqueEntries(), 2);

    table.removeString(longText.c_str());
    table.removeString(longText.c_str());
    EXPECT_EQ(table.checkString(longText), nullptr);
    EXPECT_EQ(table.checkString(sameStart), other);
    EXPECT_EQ(table.uniqueEntries(), 1);
}
