#include "kzmemory.h"

#include "kzlogcapture.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
    // Process and machine files with the given figures in kilobytes.
    struct FakeProc
    {
        FakeProc(U32 residentKB, U32 availableKB, U32 totalKB = 16000000)
        {
            std::ofstream(status) << "Name:\ttest\nVmRSS:\t" << residentKB << " kB\n";
            std::ofstream(meminfo) << "MemTotal: " << totalKB << " kB\nMemAvailable: " << availableKB << " kB\n";
        }

        kztest::KZTempDir dir;
        const std::string status = dir.file("status");
        const std::string meminfo = dir.file("meminfo");
    };
}

TEST(KZMemory, FiguresBeforeAnyUpdate)
{
    EXPECT_EQ(4294967295u, KZMemory::getAvailableMemKB());
    EXPECT_EQ(0u, KZMemory::getMaxMemKB());
    EXPECT_EQ(0u, KZMemory::getAllocatedMemKB());
}

TEST(KZMemory, AvailableMemoryIsCappedByWhatTheCeilingLeavesNeverWrapping)
{
    struct Case
    {
        const char* shows;
        F32 ceilingGB;
        U32 allocatedKB;
        U32 systemAvailableKB;
        U32 availableKB;
    };
    constexpr F32 k1000KB = 1000.f / (1024.f * 1024.f);
    const Case cases[] = {
        {"the ceiling leaves less than the system has", k1000KB, 400, 800, 600},
        {"the system has less than the ceiling leaves", k1000KB, 400, 500, 500},
        {"exactly at the ceiling", k1000KB, 1000, 800, 0},
        {"past the ceiling nothing is left", k1000KB, 1200, 800, 0},
        {"half a gigabyte is 524288 kilobytes", 0.5f, 24288, 600000, 500000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        KZMemory::initMaxHeapSizeGB(c.ceilingGB);
        FakeProc proc(c.allocatedKB, c.systemAvailableKB, 2000000);
        KZMemory::updateMemoryInfo(proc.status, proc.meminfo);
        EXPECT_EQ(c.availableKB, KZMemory::getAvailableMemKB());
        EXPECT_EQ(c.allocatedKB, KZMemory::getAllocatedMemKB());
        EXPECT_EQ(2000000u, KZMemory::getMaxMemKB());
    }
}

TEST(KZMemory, UnreadableProcessFiguresAreKeptAndWarnedAbout)
{
    KZMemory::initMaxHeapSizeGB(1.f);
    FakeProc proc(2048, 900000);
    KZMemory::updateMemoryInfo(proc.status, proc.meminfo);

    kztest::KZLogCapture capture;
    const std::string missing = proc.dir.file("missing");
    KZMemory::updateMemoryInfo(missing, proc.meminfo);
    EXPECT_EQ(1u, capture.count("KZMemory::updateMemoryInfo : Unable to read process memory from " + missing));
    EXPECT_EQ(2048u, KZMemory::getAllocatedMemKB());
    // Still capped by the kept figure: the ceiling leaves 1048576 - 2048.
    EXPECT_EQ(900000u, KZMemory::getAvailableMemKB());
}

TEST(KZMemory, LogMemoryInfoWritesTheStoredFiguresInMegabytes)
{
    FakeProc proc(2048, 3072, 8192);
    KZMemory::updateMemoryInfo(proc.status, proc.meminfo);

    kztest::KZLogCapture capture;
    KZMemory::logMemoryInfo(false);
    const std::vector<std::string> lines = capture.lines();
    const char* const expected[] = {
        "KZMemory::logMemoryInfo : Current allocated physical memory: 2.00 MB",
        "KZMemory::logMemoryInfo : Current allocated page size: 2.00 MB",
        "KZMemory::logMemoryInfo : Current available physical memory: 3.00 MB",
        "KZMemory::logMemoryInfo : Current max usable memory: 8.00 MB",
    };
    ASSERT_EQ(4u, lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_NE(std::string::npos, lines[i].find(" INFO ")) << lines[i];
        EXPECT_EQ(lines[i].size(), lines[i].find(expected[i]) + std::string(expected[i]).size()) << lines[i];
    }
}

TEST(KZMemory, CurrentRSSIsTheResidentSizeInBytes)
{
    FakeProc proc(3, 0);
    EXPECT_EQ(3072u, KZMemory::getCurrentRSS(proc.status));
    EXPECT_GT(KZMemory::getCurrentRSS(), 0u);

    kztest::KZLogCapture capture;
    EXPECT_EQ(0u, KZMemory::getCurrentRSS(proc.dir.file("missing")));
    EXPECT_EQ(1u, capture.count(" WARNING "));
}

TEST(KZMemory, TryToAllocReportsTheRealResult)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* held = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, held);
    void* const freed = static_cast<char*>(held) + page;
    ASSERT_EQ(0, ::munmap(freed, page));

    struct Case
    {
        const char* shows;
        void* address;
        size_t size;
        bool result;
    };
    const Case cases[] = {
        {"anywhere", nullptr, 4 * page, true},
        {"nothing", nullptr, 0, false},
        {"over a mapping of the process", held, page, false},
        {"where nothing is mapped", freed, page, true},
        {"more than the address space", nullptr, ~size_t(0) - page, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        EXPECT_EQ(c.result, KZMemory::tryToAlloc(c.address, c.size));
    }
    // The held page is untouched.
    *static_cast<volatile char*>(held) = 1;
    ::munmap(held, page);
}
