#include "kzmemorystream.h"

#include <gtest/gtest.h>

TEST(KZMemoryStream, ReadsTheBlockInPlaceThenEnds)
{
    const U8 block[] = {0x01, 0xFF, 0x7F};
    KZMemoryStream stream(block, 3);
    EXPECT_EQ(0x01, stream.get());
    EXPECT_EQ(0xFF, stream.get()) << "high bytes are not end of file";
    EXPECT_EQ(0x7F, stream.get());
    EXPECT_EQ(std::char_traits<char>::eof(), stream.get());
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(0xFF, block[1]);
}

TEST(KZMemoryStream, EmptyBlockIsAtEndAtOnce)
{
    KZMemoryStream stream(nullptr, 0);
    EXPECT_EQ(std::char_traits<char>::eof(), stream.peek());
}
