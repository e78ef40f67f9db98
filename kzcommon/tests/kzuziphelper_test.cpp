#include "kzallocationwatch.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdserialize.h"
#include "kzsdshow.h"
#include "kzsdutil.h"
#include "kzuziphelper.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <sstream>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;
using kztest::shown;

namespace
{
    enum class Wrapper
    {
        Zlib,
        Gzip
    };

    // Compresses zeroCount zeros after the given bytes, fed in pieces so that
    // the uncompressed whole never exists in memory.
    std::string compress(const std::string& bytes, Wrapper wrapper = Wrapper::Zlib, size_t zeroCount = 0)
    {
        z_stream stream{};
        const int windowBits = wrapper == Wrapper::Gzip ? 15 + 16 : 15;
        EXPECT_EQ(Z_OK, deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY));
        const std::vector<U8> zeros(1 << 20, 0);
        std::string output;
        std::vector<U8> chunk(1 << 16);
        auto feed = [&](const U8* data, size_t size, int flush)
        {
            stream.next_in = const_cast<U8*>(data);
            stream.avail_in = static_cast<uInt>(size);
            do
            {
                stream.next_out = chunk.data();
                stream.avail_out = static_cast<uInt>(chunk.size());
                deflate(&stream, flush);
                output.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
            } while (stream.avail_out == 0);
        };
        feed(reinterpret_cast<const U8*>(bytes.data()), bytes.size(), Z_NO_FLUSH);
        for (size_t left = zeroCount; left > 0;)
        {
            const size_t piece = std::min(left, zeros.size());
            feed(zeros.data(), piece, Z_NO_FLUSH);
            left -= piece;
        }
        feed(nullptr, 0, Z_FINISH);
        deflateEnd(&stream);
        return output;
    }

    std::string inflated(const std::string& block)
    {
        std::vector<U8> out(1 << 16);
        uLongf size = static_cast<uLongf>(out.size());
        EXPECT_EQ(Z_OK, uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(block.data()),
                                   static_cast<uLong>(block.size())));
        return std::string(reinterpret_cast<const char*>(out.data()), size);
    }

    std::string binaryForm(const KZSD& value)
    {
        std::ostringstream out;
        KZSDSerialize::toBinary(value, out);
        return out.str();
    }

    S32 unzip(KZSD& out, const std::string& block)
    {
        return KZUZipHelper::unzip_kzsd(out, reinterpret_cast<const U8*>(block.data()), static_cast<S32>(block.size()));
    }

    // 200 MiB of zeros, about 200 KiB compressed.
    const std::string& bomb(Wrapper wrapper)
    {
        if (wrapper == Wrapper::Zlib)
        {
            static const std::string zlibBomb = compress(std::string(), Wrapper::Zlib, size_t(200) << 20);
            return zlibBomb;
        }
        static const std::string gzipBomb = compress(std::string(), Wrapper::Gzip, size_t(200) << 20);
        return gzipBomb;
    }
}

TEST(KZUZipHelper, ZipOfSevenInflatesToItsBinaryForm)
{
    const std::string block = zip_kzsd(KZSD(7));
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(std::string("i\0\0\0\x07", 5), inflated(block));

    KZSD value;
    EXPECT_EQ(KZUZipHelper::ZR_OK, unzip(value, block));
    EXPECT_EQ(7, value.asInteger());
}

TEST(KZUZipHelper, ValuesRoundTripThroughBothForms)
{
    const KZSD value = mapOf({{"bytes", KZSD(KZSD::Binary(100000, 0x5A))},
                              {"list", arrayOf({1, 2.5, "three", KZSD()})},
                              {"id", KZUUID("6bc2b0b4-8d1f-4d54-9a43-1d7c8a5b2f10")}});
    const std::string block = zip_kzsd(value);
    ASSERT_FALSE(block.empty());
    EXPECT_LT(block.size(), 2000u);

    KZSD fromBytes;
    EXPECT_EQ(KZUZipHelper::ZR_OK, unzip(fromBytes, block));
    EXPECT_TRUE(kzsd_equals(value, fromBytes));

    std::istringstream in(block);
    KZSD fromStream;
    EXPECT_EQ(KZUZipHelper::ZR_OK, KZUZipHelper::unzip_kzsd(fromStream, in, static_cast<S32>(block.size())));
    EXPECT_TRUE(kzsd_equals(value, fromStream));

    // A size larger than the stream reads what is there; nothing is sized
    // from the declared count.
    std::istringstream shortStream(block);
    KZSD fromShortStream;
    kztest::KZAllocationWatch watch;
    EXPECT_EQ(KZUZipHelper::ZR_OK, KZUZipHelper::unzip_kzsd(fromShortStream, shortStream, 0x7FFFFFFF));
    EXPECT_LT(watch.largest(), size_t(1) << 20);
    EXPECT_TRUE(kzsd_equals(value, fromShortStream));
}

TEST(KZUZipHelper, ResultCodes)
{
    const std::string good = zip_kzsd(mapOf({{"a", KZSD(KZSD::Binary(5000, 1))}}));
    const struct
    {
        const char* shows;
        std::string block;
        S32 result;
        bool leftUndefined; // after a failed binary-form read
    } cases[] = {
        {"truncated input", good.substr(0, good.size() / 2), KZUZipHelper::ZR_BUFFER_ERROR, false},
        {"no input", std::string(), KZUZipHelper::ZR_BUFFER_ERROR, false},
        {"not zlib data", "this is not a zlib stream at all", KZUZipHelper::ZR_DATA_ERROR, false},
        {"a gzip wrapper", compress(binaryForm(KZSD(7)), Wrapper::Gzip), KZUZipHelper::ZR_DATA_ERROR, false},
        {"zlib of bytes that are no value", compress("hello, world"), KZUZipHelper::ZR_PARSE_ERROR, true},
        {"zlib of nothing", compress(std::string()), KZUZipHelper::ZR_PARSE_ERROR, false},
        {"the header alone (17 bytes) is read as it is", compress("<? KZSD/Binary ?>"),
         KZUZipHelper::ZR_PARSE_ERROR, true},
    };
    for (const auto& c : cases)
    {
        KZSD value("before");
        EXPECT_EQ(c.result, unzip(value, c.block)) << c.shows;
        if (c.result != KZUZipHelper::ZR_PARSE_ERROR)
        {
            EXPECT_EQ("before", value.asString()) << c.shows << ": a failure before the read leaves the value";
        }
        else if (c.leftUndefined)
        {
            EXPECT_TRUE(value.isUndefined()) << c.shows;
        }
    }
}

TEST(KZUZipHelper, DeprecatedHeaderLineIsSkipped)
{
    const KZSD value = mapOf({{"n", 7}, {"s", "text"}});
    // As KZSDSerialize::serialize writes it: the header, a line feed, the value.
    std::ostringstream withHeader;
    KZSDSerialize::serialize(value, withHeader, KZSDSerialize::SERIAL_BINARY);
    const struct
    {
        const char* shows;
        std::string inflatedBytes;
    } cases[] = {
        {"header line with its line feed", withHeader.str()},
        {"header directly followed by the value", "<? KZSD/Binary ?>" + binaryForm(value)},
        {"no header", binaryForm(value)},
    };
    for (const auto& c : cases)
    {
        KZSD back;
        EXPECT_EQ(KZUZipHelper::ZR_OK, unzip(back, compress(c.inflatedBytes))) << c.shows;
        EXPECT_TRUE(kzsd_equals(value, back)) << c.shows << ": " << shown(back);
    }
}

TEST(KZUZipHelper, StripDeprecatedHeader)
{
    const struct
    {
        const char* shows;
        std::string bytes;
        size_t skipped; // 0: returned unchanged
    } cases[] = {
        {"header and line feed", std::string("<? KZSD/Binary ?>\ni\0\0\0\x07", 23), 18},
        {"header without a line feed", std::string("<? KZSD/Binary ?>i\0\0\0\x07", 22), 17},
        {"18 bytes: header and line feed only", "<? KZSD/Binary ?>\n", 18},
        {"17 bytes: too short", "<? KZSD/Binary ?>", 0},
        {"another header", "<? KZSD/XML ?>\n<kzsd/>", 0},
        {"no header", std::string("i\0\0\0\x07", 5), 0},
    };
    for (const auto& c : cases)
    {
        const U8* bytes = reinterpret_cast<const U8*>(c.bytes.data());
        size_t size = c.bytes.size();
        size_t headerSize = 99;
        EXPECT_EQ(bytes + c.skipped, strip_deprecated_header(bytes, size, &headerSize)) << c.shows;
        EXPECT_EQ(c.bytes.size() - c.skipped, size) << c.shows;
        EXPECT_EQ(c.skipped ? c.skipped : 99u, headerSize) << c.shows;
    }
}

TEST(KZUZipHelper, InflatedSizeIsCapped)
{
    kztest::KZLogCapture capture;
    const std::string& block = bomb(Wrapper::Zlib);
    ASSERT_LT(block.size(), size_t(1) << 20);

    KZSD value("before");
    kztest::KZAllocationWatch watch;
    EXPECT_EQ(KZUZipHelper::ZR_SIZE_ERROR, unzip(value, block));
    EXPECT_LE(watch.largest(), KZUZipHelper::MAX_INFLATED_SIZE);
    EXPECT_EQ("before", value.asString());
    EXPECT_EQ(1u, capture.count("WARNING"));
    EXPECT_TRUE(capture.contains("Compressed KZSD block inflates past 67108864 bytes"));

    // A value of exactly the cap still reads: a Binary tag, its length, zeros.
    const size_t length = KZUZipHelper::MAX_INFLATED_SIZE - 5;
    const std::string tag = std::string("b") + static_cast<char>(length >> 24) + static_cast<char>(length >> 16) +
                            static_cast<char>(length >> 8) + static_cast<char>(length);
    KZSD back;
    EXPECT_EQ(KZUZipHelper::ZR_OK, unzip(back, compress(tag, Wrapper::Zlib, length)));
    EXPECT_EQ(length, back.asBinary().size());
}

TEST(KZUZipHelper, NavMeshAcceptsZlibAndGzip)
{
    std::string raw;
    for (int i = 0; i < 100000; ++i)
        raw += static_cast<char>(i * 7 % 251);
    for (const Wrapper wrapper : {Wrapper::Zlib, Wrapper::Gzip})
    {
        const std::string block = compress(raw, wrapper);
        std::istringstream in(block);
        bool valid = false;
        size_t size = 0;
        U8* bytes = unzip_kzsdNavMesh(valid, size, in, static_cast<S32>(block.size()));
        ASSERT_NE(nullptr, bytes);
        EXPECT_TRUE(valid);
        EXPECT_EQ(raw, std::string(reinterpret_cast<const char*>(bytes), size));
        std::free(bytes);
    }

    std::istringstream empty(compress(std::string()));
    bool valid = false;
    size_t size = 99;
    U8* bytes = unzip_kzsdNavMesh(valid, size, empty, static_cast<S32>(empty.str().size()));
    EXPECT_NE(nullptr, bytes) << "an empty mesh still has a block";
    EXPECT_TRUE(valid);
    EXPECT_EQ(0u, size);
    std::free(bytes);
}

TEST(KZUZipHelper, NavMeshFailuresAreClean)
{
    kztest::KZLogCapture capture;
    const std::string good = compress(std::string(50000, 'm'), Wrapper::Gzip);
    const struct
    {
        const char* shows;
        std::string block;
        S32 size;
        bool validAfter; // the flag starts true
        const char* warning;
    } cases[] = {
        {"no data", good, 0, true, "No data to unzip."},
        {"a negative size", good, -5, true, "No data to unzip."},
        {"truncated", good.substr(0, good.size() / 2), static_cast<S32>(good.size() / 2), false, nullptr},
        {"not compressed", "plain text, not compressed at all", 33, false, nullptr},
        {"inflates past the cap", bomb(Wrapper::Gzip), static_cast<S32>(bomb(Wrapper::Gzip).size()), false,
         "NavMesh block inflates past 134217728 bytes"},
    };
    for (const auto& c : cases)
    {
        capture.clear();
        std::istringstream in(c.block);
        bool valid = true;
        size_t size = 99;
        kztest::KZAllocationWatch watch;
        EXPECT_EQ(nullptr, unzip_kzsdNavMesh(valid, size, in, c.size)) << c.shows;
        EXPECT_LE(watch.largest(), MAX_NAVMESH_INFLATED_SIZE) << c.shows;
        EXPECT_EQ(c.validAfter, valid) << c.shows;
        EXPECT_EQ(99u, size) << c.shows;
        EXPECT_EQ(c.warning ? 1u : 0u, capture.count("WARNING")) << c.shows;
        if (c.warning)
        {
            EXPECT_TRUE(capture.contains(c.warning)) << c.shows;
        }
    }
}
