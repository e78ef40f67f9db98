#include "kzuuid.h"

#include "kzmd5.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/time.h>
#include <thread>
#include <vector>

namespace
{
    U64 uuidClockNow()
    {
        timeval now;
        gettimeofday(&now, nullptr);
        return static_cast<U64>(now.tv_sec) * 10000000ULL + static_cast<U64>(now.tv_usec) * 10ULL +
               122192928000000000ULL;
    }

    // The hardware addresses the kernel lists, as "xx:xx:xx:xx:xx:xx".
    std::set<std::string> sysfsAddresses()
    {
        std::set<std::string> addresses;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", error))
        {
            std::ifstream in(entry.path() / "address");
            std::string address;
            if (in >> address)
            {
                addresses.insert(address);
            }
        }
        return addresses;
    }
}

TEST(KZUUIDGeneration, HundredThousandIdsOnFourThreadsAreDistinct)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25000;
    std::vector<std::vector<KZUUID>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&made, t]
            {
                made[t].resize(kPerThread);
                for (KZUUID& id : made[t])
                {
                    id.generate();
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    std::set<KZUUID> distinct;
    for (const std::vector<KZUUID>& ids : made)
    {
        for (const KZUUID& id : ids)
        {
            EXPECT_TRUE(id.notNull());
            distinct.insert(id);
        }
    }
    EXPECT_EQ(static_cast<size_t>(kThreads * kPerThread), distinct.size());
}

TEST(KZUUIDGeneration, NewIdsCarryNoGuessableStructure)
{
    // Ids made back to back share no fixed bytes (a clock- or address-based
    // layout would repeat its node bytes and most of its time bytes).
    constexpr int kCount = 64;
    std::vector<KZUUID> ids(kCount);
    for (KZUUID& id : ids)
    {
        id.generate();
    }
    for (size_t byte = 0; byte < KZUUID::UUID_BYTES; ++byte)
    {
        std::set<U8> values;
        for (const KZUUID& id : ids)
        {
            values.insert(id.mData[byte]);
        }
        EXPECT_GT(values.size(), 16u) << "byte " << byte << " barely varies";
    }
}

TEST(KZUUIDGeneration, NameBasedIdsAreStableXxh3Hashes)
{
    const std::string name = "kzviewer";
    KZUUID generated;
    generated.generate(name);

    // The library's 128-bit hash, low half then high half, each least
    // significant byte first.
    const XXH128_hash_t hash = XXH3_128bits(name.data(), name.size());
    KZUUID expected;
    for (int i = 0; i < 8; ++i)
    {
        expected.mData[i] = static_cast<U8>(hash.low64 >> (8 * i));
        expected.mData[8 + i] = static_cast<U8>(hash.high64 >> (8 * i));
    }
    EXPECT_EQ(expected, generated);
    EXPECT_EQ("96e1c1a7-32ea-23b8-1b45-e0825925278b", generated.asString());
    EXPECT_EQ(generated, KZUUID::generateNewID(name));
    EXPECT_EQ(generated, KZUUID::generateNewID(name));
    EXPECT_NE(generated, KZUUID::generateNewID("kzviewer2"));
}

TEST(KZUUIDGeneration, GenerateNewIdOfEmptyTextIsFreshEachTime)
{
    const KZUUID first = KZUUID::generateNewID();
    const KZUUID second = KZUUID::generateNewID("");
    EXPECT_TRUE(first.notNull());
    EXPECT_NE(first, second);
}

TEST(KZUUIDGeneration, AssetIdIsTheMd5OfTransactionThenSession)
{
    const KZTransactionID transaction(KZUUID("11111111-2222-3333-4444-555555555555"));
    const KZUUID session("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");

    // md5 of the 32 bytes 11 11 11 11 22 22 33 33 44 44 55 x6 aa aa aa aa bb bb cc cc dd dd ee x6.
    EXPECT_EQ("a846b908-f8f7-2357-9307-266954f25d73", transaction.makeAssetID(session).asString());

    KZMD5 md5;
    md5.update(transaction.mData, 16);
    md5.update(session.mData, 16);
    md5.finalize();
    KZUUID expected;
    md5.raw_digest(expected.mData);
    EXPECT_EQ(expected, transaction.makeAssetID(session));
    EXPECT_NE(transaction.makeAssetID(session), transaction.makeAssetID(KZUUID::null));
}

TEST(KZUUIDGeneration, AssetIdOfNullTransactionIsNull)
{
    KZUUID session;
    session.generate();
    EXPECT_TRUE(KZTransactionID::tnull.makeAssetID(session).isNull());
    EXPECT_TRUE(KZTransactionID().makeAssetID(KZUUID::null).isNull());
}

TEST(KZUUIDGeneration, NodeIdIsAListedNonZeroEthernetAddress)
{
    unsigned char node[6] = {};
    const S32 found = KZUUID::getNodeID(node);
    ASSERT_GE(found, 0) << "the interface list is readable here";
    if (found == 0)
    {
        GTEST_SKIP() << "no Ethernet interface on this machine";
    }
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", node[0], node[1], node[2], node[3],
                  node[4], node[5]);
    EXPECT_NE("00:00:00:00:00:00", std::string(text));
    EXPECT_TRUE(sysfsAddresses().count(text)) << text;
}

TEST(KZUUIDGeneration, ClockReadsWallTimeInUuidUnits)
{
    const U64 before = uuidClockNow();
    uuid_time_t stamps[3000];
    for (uuid_time_t& stamp : stamps)
    {
        KZUUID::getCurrentTime(&stamp);
    }
    const U64 after = uuidClockNow();
    for (const uuid_time_t& stamp : stamps)
    {
        const U64 value = (static_cast<U64>(stamp.high) << 32) | stamp.low;
        EXPECT_GE(value, before);
        // At most 1024 counts are added to a reading.
        EXPECT_LE(value, after + 1024);
    }
}

TEST(KZUUIDGeneration, RandomSeedsDiffer)
{
    std::set<U32> seeds;
    for (int i = 0; i < 8; ++i)
    {
        seeds.insert(KZUUID::getRandomSeed());
    }
    EXPECT_GT(seeds.size(), 1u);
}
