#include "kzcrc.h"

#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
    const U8* bytesOf(const std::string& text)
    {
        return reinterpret_cast<const U8*>(text.data());
    }

    std::vector<U8> patternBytes(size_t size)
    {
        std::vector<U8> bytes(size);
        for (size_t i = 0; i < size; ++i)
        {
            bytes[i] = static_cast<U8>(i * 7 + 3);
        }
        return bytes;
    }

    void writeFile(const std::string& path, const void* data, size_t size)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
}

TEST(KZCRC, StandardCheckValue)
{
    KZCRC crc;
    crc.update(bytesOf("123456789"), 9);
    EXPECT_EQ(0xCBF43926u, crc.getCRC());
}

TEST(KZCRC, NothingFedGivesZero)
{
    KZCRC crc;
    crc.update(bytesOf(""), 0);
    EXPECT_EQ(0u, crc.getCRC());
}

TEST(KZCRC, PiecesChainLikeOneRun)
{
    KZCRC crc;
    crc.update(bytesOf("1234"), 4);
    crc.update(bytesOf("56789"), 5);
    EXPECT_EQ(0xCBF43926u, crc.getCRC());
}

TEST(KZCRC, FileContentIsFedWhole)
{
    kztest::KZTempDir dir;
    // Larger than one read piece, so the content arrives in several reads.
    const std::vector<U8> bytes = patternBytes(200000);
    writeFile(dir.file("big.bin"), bytes.data(), bytes.size());
    KZCRC fromFile;
    fromFile.update(dir.file("big.bin"));
    EXPECT_EQ(0xDEFA9E47u, fromFile.getCRC()) << "zlib's crc32 of the same bytes";

    writeFile(dir.file("check.txt"), "123456789", 9);
    KZCRC check;
    check.update(dir.file("check.txt"));
    EXPECT_EQ(0xCBF43926u, check.getCRC());
}

TEST(KZCRC, MissingOrEmptyFileLeavesTheRegisterAlone)
{
    kztest::KZTempDir dir;
    kztest::KZLogCapture capture;
    writeFile(dir.file("empty"), "", 0);
    KZCRC crc;
    crc.update(bytesOf("123456789"), 9);
    crc.update(dir.file("missing"));
    crc.update(dir.file("empty"));
    crc.update(dir.path()); // a directory opens but cannot be read
    EXPECT_EQ(0xCBF43926u, crc.getCRC());
    EXPECT_FALSE(capture.contains("ERROR"));
}

TEST(KZCRCDeathTest, EmptyFileNameIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZCRC crc;
            crc.update(std::string());
        },
        "FATAL: .*No filename specified");
}
