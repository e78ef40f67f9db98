#include "kzmd5.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    struct Md5Case
    {
        const char* input;
        const char* hex;
    };

    // The test suite of RFC 1321, appendix A.5.
    constexpr Md5Case kRfcSuite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };

    std::string hexOf(const KZMD5& md5)
    {
        char hex[KZMD5::HEX_DIGEST_SIZE];
        md5.hex_digest(hex);
        return hex;
    }
}

TEST(KZMD5, RfcTestSuiteFromTheStringConstructor)
{
    for (const Md5Case& c : kRfcSuite)
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.hex, hexOf(KZMD5(c.input))) << '"' << c.input << '"';
        testing::internal::GetCapturedStderr();
    }
}

TEST(KZMD5, RfcTestSuiteFedByteByByte)
{
    for (const Md5Case& c : kRfcSuite)
    {
        const std::string input = c.input;
        if (input.empty()) continue;
        KZMD5 md5;
        for (char byte : input)
        {
            md5.update(std::string(1, byte));
        }
        md5.finalize();
        EXPECT_EQ(c.hex, hexOf(md5)) << '"' << c.input << '"';
    }
}

TEST(KZMD5, PaddingAroundTheBlockBoundary)
{
    // Lengths where the length field does or does not fit after the 0x80 byte.
    const struct
    {
        size_t length;
        const char* hex;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},
        {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"},
        {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const auto& c : cases)
    {
        KZMD5 md5;
        md5.update(std::string(c.length, 'a'));
        md5.finalize();
        EXPECT_EQ(c.hex, hexOf(md5)) << c.length << " bytes";
    }
}

TEST(KZMD5, RawDigestIsTheHexDigestAsBytes)
{
    KZMD5 md5("abc");
    U8 raw[KZMD5::DIGEST_BYTES];
    md5.raw_digest(raw);
    EXPECT_EQ(0x90, raw[0]);
    EXPECT_EQ(0x01, raw[1]);
    EXPECT_EQ(0x72, raw[15]);
}

TEST(KZMD5, MisuseIsReportedOnStandardError)
{
    testing::internal::CaptureStderr();
    KZMD5 empty("");
    EXPECT_EQ("KZMD5::update:  Invalid input!\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", hexOf(empty));

    KZMD5 open;
    char hex[KZMD5::HEX_DIGEST_SIZE] = "not touched";
    U8 raw[KZMD5::DIGEST_BYTES] = {0xAA};
    testing::internal::CaptureStderr();
    open.hex_digest(hex);
    open.raw_digest(raw);
    EXPECT_EQ("KZMD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n"
              "KZMD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ('\0', hex[0]);
    EXPECT_EQ(0, raw[0]);

    KZMD5 done("abc");
    testing::internal::CaptureStderr();
    done.update(std::string("more"));
    done.finalize();
    EXPECT_EQ("KZMD5::update:  Can't update a finalized digest!\n"
              "KZMD5::finalize:  Already finalized this digest!\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", hexOf(done));
}
