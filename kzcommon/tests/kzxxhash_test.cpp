#include "kzxxhash.h"

#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <string>
#include <vector>

namespace
{
    // Inputs around the library's internal sizes: empty, tiny, the short-input
    // branches (16, 128, 240 bytes), and several stripes and blocks.
    std::vector<std::string> sampleInputs()
    {
        std::vector<std::string> inputs = {"", "a", "abc", std::string(16, 'x'), std::string(129, 'y'),
                                           std::string(240, 'z')};
        for (size_t size : {241u, 1024u, 4096u, 100000u})
        {
            std::string bytes(size, '\0');
            for (size_t i = 0; i < size; ++i)
            {
                bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
            }
            inputs.push_back(bytes);
        }
        return inputs;
    }

    // The library's 128-bit value laid out by hand: low half then high half,
    // each least significant byte first.
    KZUUID expectedUUID(const std::string& bytes)
    {
        const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
        KZUUID uuid;
        for (int i = 0; i < 8; ++i)
        {
            uuid.mData[i] = static_cast<U8>(hash.low64 >> (8 * i));
            uuid.mData[8 + i] = static_cast<U8>(hash.high64 >> (8 * i));
        }
        return uuid;
    }

    // Feeds the bytes in uneven pieces, so that pieces straddle the library's
    // buffer boundaries.
    template <typename Digest>
    void feedInPieces(Digest& digest, const std::string& bytes)
    {
        size_t done = 0;
        for (size_t piece = 1; done < bytes.size(); piece = piece * 3 + 1)
        {
            const size_t take = std::min(piece, bytes.size() - done);
            digest.update(bytes.data() + done, take);
            done += take;
        }
    }
}

TEST(VQXXH64, AgreesWithTheLibraryOneShotHash)
{
    for (const std::string& input : sampleInputs())
    {
        const U64 reference = XXH3_64bits(input.data(), input.size());
        VQXXH64 whole;
        whole.update(input);
        VQXXH64 pieces;
        feedInPieces(pieces, input);
        EXPECT_EQ(reference, whole.digest()) << "size " << input.size();
        EXPECT_EQ(reference, pieces.digest()) << "size " << input.size();
        EXPECT_EQ(reference, VQXXH64::digest(input.data(), input.size())) << "size " << input.size();
        pieces.finalize();
        EXPECT_EQ(reference, pieces.digest()) << "size " << input.size();
    }
}

TEST(VQXXH64, EmptyInputGivesThePublishedValue)
{
    VQXXH64 fresh;
    EXPECT_EQ(0x2D06800538D394C2ULL, fresh.digest());
    EXPECT_EQ(0x2D06800538D394C2ULL, VQXXH64::digest(nullptr, 0));
}

TEST(VQXXH64, DigestWhileFeedingDoesNotDisturbTheStream)
{
    VQXXH64 digest;
    digest.update("ab", 2);
    EXPECT_EQ(XXH3_64bits("ab", 2), digest.digest());
    digest.update("c", 1);
    EXPECT_EQ(XXH3_64bits("abc", 3), digest.digest());
}

TEST(VQXXH64, MisuseAfterFinalizeOnlyWarns)
{
    kztest::KZLogCapture capture;
    VQXXH64 digest;
    digest.update(std::string("abc"));
    digest.finalize();
    digest.update(std::string("more"));
    EXPECT_EQ(1u, capture.count("Cannot update a finalized digest !"));
    EXPECT_EQ(XXH3_64bits("abc", 3), digest.digest());
    digest.finalize();
    EXPECT_EQ(1u, capture.count("Already finalized !"));
    EXPECT_EQ(XXH3_64bits("abc", 3), digest.digest());
    EXPECT_TRUE(capture.contains("WARNING"));
    EXPECT_TRUE(capture.contains("VQXXH64")) << "warnings carry the class";
}

TEST(VQXXH128, AgreesWithTheLibraryOneShotHash)
{
    for (const std::string& input : sampleInputs())
    {
        const KZUUID reference = expectedUUID(input);
        VQXXH128 whole;
        whole.update(input);
        VQXXH128 pieces;
        feedInPieces(pieces, input);
        EXPECT_EQ(reference, whole.digest()) << "size " << input.size();
        EXPECT_EQ(reference, pieces.digest()) << "size " << input.size();
        EXPECT_EQ(reference, VQXXH128::digest(input.data(), input.size())) << "size " << input.size();
        KZUUID out;
        VQXXH128::digest(out, input);
        EXPECT_EQ(reference, out) << "size " << input.size();
    }
}

TEST(VQXXH128, DigestRefreshesAsInputArrives)
{
    VQXXH128 digest;
    EXPECT_EQ(expectedUUID(""), digest.digest());
    digest.update("a", 1);
    digest.update("b", 1);
    digest.update(std::string("c"));
    EXPECT_EQ(expectedUUID("abc"), digest.digest());
    digest.update("d", 1);
    EXPECT_EQ(expectedUUID("abcd"), digest.digest());
}

TEST(VQXXH128, ByteOrderIsLowHalfThenHighHalfLittleEndian)
{
    // Pinned: XXH3-128 of "kzviewer" is high 8b27255982e0451b, low b823ea32a7c1e196.
    EXPECT_EQ("96e1c1a7-32ea-23b8-1b45-e0825925278b", VQXXH128::digest("kzviewer", 8).asString());
}
