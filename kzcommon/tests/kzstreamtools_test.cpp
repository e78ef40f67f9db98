#include "kzstreamtools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
    // Delivers its text in pieces of at most chunk bytes, failing each read
    // that ends a piece short (as a socket or a pipe can).
    class ChunkedBuf : public std::streambuf
    {
    public:
        ChunkedBuf(std::string text, size_t chunk) : text(std::move(text)), chunk(chunk) {}

    protected:
        std::streamsize xsgetn(char* out, std::streamsize count) override
        {
            const size_t n = std::min({static_cast<size_t>(count), chunk, text.size() - pos});
            text.copy(out, n, pos);
            pos += n;
            return static_cast<std::streamsize>(n);
        }
        int_type underflow() override { return traits_type::eof(); }

    private:
        std::string text;
        size_t chunk;
        size_t pos = 0;
    };
}

TEST(KZStreamTools, FullreadReturnsWhatAShortStreamHas)
{
    std::istringstream in(std::string(10, 'x'));
    char buffer[16] = {};
    EXPECT_EQ(fullread(in, buffer, 16), 10);
    EXPECT_EQ(std::string(buffer, 10), std::string(10, 'x'));
}

TEST(KZStreamTools, FullreadRetriesAfterShortReads)
{
    ChunkedBuf source("0123456789abcdef", 5);
    std::istream in(&source);
    char buffer[16] = {};
    EXPECT_EQ(fullread(in, buffer, 16), 16);
    EXPECT_EQ(std::string(buffer, 16), "0123456789abcdef");
}

TEST(KZStreamTools, FullreadOfNothing)
{
    std::istringstream in("");
    char buffer[4];
    EXPECT_EQ(fullread(in, buffer, 4), 0);
}

TEST(KZStreamTools, FullreadAppendGrowsWithTheBytesThatArrive)
{
    // A request far beyond the input: storage follows the ten real bytes.
    std::istringstream shortInput(std::string(10, 'x'));
    std::string text = "head";
    EXPECT_EQ(fullread_append(shortInput, text, S64(1) << 32), 10);
    EXPECT_EQ(text, "head" + std::string(10, 'x'));
    EXPECT_LT(text.capacity(), size_t(1) << 20);
    EXPECT_TRUE(shortInput.fail());

    // Across several growth steps and short reads, every byte in order.
    std::string big(300 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    ChunkedBuf source(big, 1000);
    std::istream in(&source);
    std::vector<U8> bytes;
    EXPECT_EQ(fullread_append(in, bytes, static_cast<S64>(big.size())), static_cast<S64>(big.size()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), big.begin(), big.end(),
                           [](U8 a, char b) { return a == static_cast<U8>(b); }));

    std::istringstream empty("");
    std::string nothing;
    EXPECT_EQ(fullread_append(empty, nothing, 0), 0);
    EXPECT_TRUE(nothing.empty());
}

TEST(KZStreamTools, LiteralExtraction)
{
    std::istringstream match("<?xml rest");
    EXPECT_TRUE(match >> "<?xml");
    std::string rest;
    match >> rest;
    EXPECT_EQ(rest, "rest");

    std::istringstream mismatch("<?xmx");
    EXPECT_FALSE(mismatch >> "<?xml");

    // Running out of input fails, even where the last character read repeats.
    std::istringstream shortInput("a");
    EXPECT_FALSE(shortInput >> "aa");

    std::istringstream empty("abc");
    EXPECT_TRUE(empty >> "");
    EXPECT_EQ(empty.get(), 'a');
}

TEST(KZStreamTools, CatStreambufReadsSourcesInOrder)
{
    std::stringbuf head("<? LLSD/Binary ?>");
    std::stringbuf empty("");
    std::stringbuf tail(std::string("\xFF tail", 6));
    cat_streambuf joined(&head, &empty, &tail);
    std::istream in(&joined);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, std::string("<? LLSD/Binary ?>\xFF tail", 23));
}

TEST(KZStreamTools, CatStreambufRefillsAcrossBufferBoundaries)
{
    std::stringbuf first("abcdefg");
    std::stringbuf second("hijkl");
    cat_streambuf joined({&first, &second}, 3);
    std::istream in(&joined);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "abcdefghijkl");
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

TEST(KZStreamTools, ReadFileIntoString)
{
    char path[] = "/tmp/kzstreamtools_testXXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string contents("line one\r\n\0binary\xFF", 19);
    {
        std::ofstream out(path, std::ios::binary);
        out << contents;
    }
    std::string read = "old";
    EXPECT_TRUE(_read_file_into_string(read, path));
    EXPECT_EQ(read, contents);
    std::remove(path);

    std::string untouched = "old";
    EXPECT_FALSE(_read_file_into_string(untouched, path));
    EXPECT_EQ(untouched, "old");
}
