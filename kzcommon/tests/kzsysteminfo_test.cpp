#include "kzsysteminfo.h"

#include "kzdate.h"
#include "kzeventpumps.h"
#include "kzfakeclock.h"
#include "kzfile.h"
#include "kzframedriver.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdserialize.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/utsname.h>

using kztest::mapOf;

namespace
{
    using LinuxImpl = KZProcessorInfoLinuxImpl;
    using Facts = LinuxImpl::Facts;

    constexpr U32 kSSEBit = 1u << 25;
    constexpr U32 kSSE2Bit = 1u << 26;

    // A processor with the brand, the cpufreq maximum and the cpuinfo flags.
    Facts processorFacts(const std::string& brand, const std::string& maxKHz, U32 featureWord = 0,
                         const std::string& flags = "")
    {
        Facts facts;
        char text[48] = {};
        std::memcpy(text, brand.data(), std::min(brand.size(), sizeof(text)));
        for (U32 part = 0; part < 3; ++part)
            std::memcpy(&facts.cpuid[0x80000002 + part], text + 16 * part, 16);
        facts.cpuid[1].edx = featureWord;
        facts.cpuInfo = "processor\t: 0\nflags\t\t: " + flags + "\n";
        facts.maxFrequencyKHz = maxKHz;
        return facts;
    }

    void writeFile(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    bool exists(const std::string& path)
    {
        return KZFile::isfile(path);
    }

    // The stream's lines without the time stamp that starts each.
    std::vector<std::string> memoryLines(const KZMemoryInfo& info)
    {
        std::ostringstream out;
        info.stream(out);
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        // "2024-05-01T12:00:00Z <mem> "
        constexpr size_t kPrefixSize = 27;
        for (std::string line; std::getline(in, line);)
        {
            const bool stamped = line.size() > kPrefixSize && line[10] == 'T' && line[19] == 'Z' &&
                                 line.compare(20, 7, " <mem> ") == 0;
            EXPECT_TRUE(stamped) << line;
            lines.push_back(stamped ? line.substr(kPrefixSize) : line);
        }
        return lines;
    }
}

TEST(KZCPUInfo, ProcessorStringShowsTheClockOnlyWhenItIsPlausible)
{
    struct Case
    {
        const char* maxKHz;
        const char* expected;
    };
    const Case cases[] = {
        {"200000", "Test CPU"},
        {"200001", "Test CPU (200.001 MHz)"},
        {"3500000", "Test CPU (3500 MHz)"},
        {"9999000", "Test CPU (9999 MHz)"},
        {"10000000", "Test CPU"},
        {"", "Test CPU"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxKHz);
        const LinuxImpl impl(processorFacts("  Test CPU ", c.maxKHz));
        const KZCPUInfo info{KZProcessorInfo(impl)};
        EXPECT_EQ(c.expected, info.getCPUString());
    }
}

TEST(KZCPUInfo, SSEVersionsFollowTheExtensionsInOrder)
{
    struct Case
    {
        const char* shows;
        U32 featureWord;
        const char* flags;
        std::vector<std::string> versions;
    };
    const Case cases[] = {
        {"none", 0, "", {}},
        {"every one", kSSEBit | kSSE2Bit, "pni ssse3 sse4_1 sse4_2 sse4a", {"1", "2", "3", "3S", "4.1", "4.2", "4a"}},
        {"some, flags out of order", kSSE2Bit, "sse4a pni sse4_1", {"2", "3", "4.1", "4a"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        const LinuxImpl impl(processorFacts("CPU", "", c.featureWord, c.flags));
        const KZCPUInfo info{KZProcessorInfo(impl)};
        const KZSD& versions = info.getSSEVersions();
        ASSERT_TRUE(versions.isArray());
        std::vector<std::string> got;
        for (auto it = versions.beginArray(); it != versions.endArray(); ++it)
            got.push_back(it->asString());
        EXPECT_EQ(c.versions, got);
        EXPECT_EQ((c.featureWord & kSSEBit) != 0, info.hasSSE());
        EXPECT_EQ((c.featureWord & kSSE2Bit) != 0, info.hasSSE2());
        EXPECT_FALSE(info.hasAltivec());
    }
}

TEST(KZCPUInfo, StreamWritesTheDescriptionThenTheLabelledFacts)
{
    const LinuxImpl impl(processorFacts("Test CPU", "3500000", kSSEBit | kSSE2Bit, "sse4_2"));
    const KZProcessorInfo processor(impl);
    const KZCPUInfo info(processor);
    EXPECT_DOUBLE_EQ(3500.0, info.getMHz());
    const std::string expected = processor.getCPUFeatureDescription() +
                                 "->mHasSSE:     1\n"
                                 "->mHasSSE2:    1\n"
                                 "->mHasSSE3:    0\n"
                                 "->mHasSSE3S:    0\n"
                                 "->mHasSSE41:    0\n"
                                 "->mHasSSE42:    1\n"
                                 "->mHasSSE4a:    0\n"
                                 "->mHasAltivec: 0\n"
                                 "->mCPUMHz:     3500\n"
                                 "->mCPUString:  Test CPU (3500 MHz)\n";
    std::ostringstream streamed;
    info.stream(streamed);
    EXPECT_EQ(expected, streamed.str());
    std::ostringstream shifted;
    shifted << info;
    EXPECT_EQ(expected, shifted.str());
}

TEST(KZMemoryInfo, StreamAlignsKeysAndFormatsEachKindOfValue)
{
    const KZSD stats = mapOf({
        {"Faults", 123},
        {"Pages free KB", -4567890},
        {"ratio", 2.36},
        {"timestamp", KZDate(1714564800.0)},
        {"name", "x"},
    });
    std::ostringstream notation;
    notation << KZSD("x");
    const std::vector<std::string> expected = {
        "       Faults:          123",
        "Pages free KB:     -4567890",
        "         name: " + notation.str(),
        "        ratio: 2.4",
        "    timestamp: 2024-05-01T12:00:00Z",
    };
    EXPECT_EQ(expected, memoryLines(KZMemoryInfo(stats)));
    EXPECT_TRUE(memoryLines(KZMemoryInfo(KZSD::emptyMap())).empty());

    // The stream's own formatting is left as it was.
    std::ostringstream out;
    KZMemoryInfo(stats).stream(out);
    out << 1.25;
    EXPECT_EQ("1.25", out.str().substr(out.str().size() - 4));
}

TEST(KZMemoryInfo, StatsMapHoldsTheLinuxFiguresAndNothingElse)
{
    kztest::KZTempDir dir;
    writeFile(dir.file("meminfo"), "MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    900 kB\n"
                                   "Active:           50 kB\nInactive:         25 kB\n");
    writeFile(dir.file("vmstat"), "pgactivate 7\npswpin 1\npswpout 2\npgfault 99999999999\n");
    writeFile(dir.file("status"), "Name:\ttest\nVmSize:\t     300 kB\nVmRSS:\t     200 kB\n");

    kztest::KZLogCapture capture;
    const KZSD stats = KZMemoryInfo::loadStatsMap(dir.file("meminfo"), dir.file("vmstat"), dir.file("status"));
    EXPECT_FALSE(capture.contains("Unable"));
    std::vector<std::string> keys;
    for (auto it = stats.beginMap(); it != stats.endMap(); ++it)
        keys.push_back(it->first);
    const std::vector<std::string> expectedKeys = {
        "Basic resident memory KB", "Basic virtual memory KB", "Faults",
        "Page reactivations",       "Page-ins",                "Page-outs",
        "Pages active KB",          "Pages free KB",           "Pages inactive KB",
        "Task context switch count", "Task page-ins",          "timestamp",
    };
    EXPECT_EQ(expectedKeys, keys);
    EXPECT_EQ(100, stats.get("Pages free KB").asInteger());
    EXPECT_EQ(50, stats.get("Pages active KB").asInteger());
    EXPECT_EQ(25, stats.get("Pages inactive KB").asInteger());
    EXPECT_EQ(7, stats.get("Page reactivations").asInteger());
    EXPECT_EQ(2147483647, stats.get("Faults").asInteger()) << "held at the maximum, not truncated";
    EXPECT_EQ(300, stats.get("Basic virtual memory KB").asInteger());
    EXPECT_EQ(200, stats.get("Basic resident memory KB").asInteger());
    EXPECT_TRUE(stats.get("timestamp").isDate());
    EXPECT_TRUE(stats.get("Task page-ins").isInteger());
}

TEST(KZMemoryInfo, UnreadableGroupsAreWarnedAboutAndLeftOut)
{
    kztest::KZTempDir dir;
    writeFile(dir.file("meminfo"), "MemFree: 100 kB\n");
    writeFile(dir.file("vmstat"), "pgfault 3\n");
    writeFile(dir.file("status"), "VmRSS: 200 kB\n");
    struct Case
    {
        const char* shows;
        const char* meminfo;
        const char* vmstat;
        const char* status;
        const char* warning;
        const char* missingKey;
        const char* presentKey;
    };
    const Case cases[] = {
        {"no meminfo", "absent", "vmstat", "status", "Unable to collect memory information", "Pages free KB",
         "Basic resident memory KB"},
        {"no vmstat", "meminfo", "absent", "status", "Unable to collect memory information", "Faults",
         "Basic resident memory KB"},
        {"no status", "meminfo", "vmstat", "absent", "Unable to collect task information", "Basic resident memory KB",
         "Pages free KB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        kztest::KZLogCapture capture;
        const KZSD stats = KZMemoryInfo::loadStatsMap(dir.file(c.meminfo), dir.file(c.vmstat), dir.file(c.status));
        EXPECT_EQ(1u, capture.count(std::string(" WARNING #KZMemoryInfo# ")));
        EXPECT_EQ(1u, capture.count(c.warning));
        EXPECT_FALSE(stats.has(c.missingKey));
        EXPECT_TRUE(stats.has(c.presentKey));
        EXPECT_TRUE(stats.has("Task page-ins"));
    }
}

TEST(KZMemoryInfo, AvailableMemoryIsHeldAtTheMaximumNeverWrapped)
{
    kztest::KZTempDir dir;
    struct Case
    {
        const char* shows;
        const char* meminfo; // null: no file
        U32 available;
        U64 physical;
    };
    const Case cases[] = {
        {"plain figures", "MemTotal: 16000000 kB\nMemAvailable:  123 kB\n", 123, 16000000},
        {"more than 32 bits hold", "MemTotal: 8000000000 kB\nMemAvailable: 5000000000 kB\n", 4294967295u,
         8000000000ull},
        {"no available figure", "MemFree: 5 kB\n", 4294967295u, 0},
        {"no file", nullptr, 4294967295u, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        const std::string path = dir.file("meminfo");
        std::remove(path.c_str());
        if (c.meminfo) writeFile(path, c.meminfo);
        U32 available = 7;
        KZMemoryInfo::getAvailableMemoryKB(available, path);
        EXPECT_EQ(c.available, available);
        EXPECT_EQ(c.physical, KZMemoryInfo::getPhysicalMemoryKB(path));
    }
}

TEST(KZMemoryInfo, ThisMachineHasMemoryAndTheProcessIsResident)
{
    EXPECT_GT(KZMemoryInfo::getPhysicalMemoryKB(), 0u);
    U32 available = 0;
    KZMemoryInfo::getAvailableMemoryKB(available);
    EXPECT_GT(available, 0u);
    EXPECT_GT(KZMemoryInfo::getProcessResidentKB().value_or(0), 0u);
    // The global was built before main and refreshes like any other.
    const std::vector<std::string> lines = memoryLines(gSysMemory.refresh());
    EXPECT_NE(lines.end(), std::find_if(lines.begin(), lines.end(), [](const std::string& line)
                                        { return line.find(" Basic resident memory KB: ") != std::string::npos; }));
}

TEST(KZOSInfo, OSReleaseGivesVersionAndName)
{
    struct Case
    {
        const char* shows;
        const char* text;
        bool known;
        S32 major;
        S32 minor;
        S32 build;
        const char* prettyName;
    };
    const Case cases[] = {
        {"quoted", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         true, 12, 0, 0, "Debian GNU/Linux 12 (bookworm)"},
        {"two parts", "VERSION_ID=\"22.04\"\nPRETTY_NAME=\"Ubuntu 22.04.4 LTS\"", true, 22, 4, 0, "Ubuntu 22.04.4 LTS"},
        {"unquoted, three parts", "VERSION_ID=3.19.1\nPRETTY_NAME='Alpine Linux v3.19'\n", true, 3, 19, 1,
         "Alpine Linux v3.19"},
        {"no version", "PRETTY_NAME=\"Arch Linux\"\nBUILD_ID=rolling\n", false, 0, 0, 0, "Arch Linux"},
        {"a version that is no number", "VERSION_ID=\"rolling\"\n", false, 0, 0, 0, ""},
        {"nothing", "", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        const KZOSInfo::Release release = KZOSInfo::parseOSRelease(c.text);
        EXPECT_EQ(c.known, release.known);
        EXPECT_EQ(c.major, release.major);
        EXPECT_EQ(c.minor, release.minor);
        EXPECT_EQ(c.build, release.build);
        EXPECT_EQ(c.prettyName, release.prettyName);
    }
}

TEST(KZOSInfo, StringsComeFromOSReleaseAndUname)
{
    kztest::KZLogCapture capture;
    const KZOSInfo& info = *KZOSInfo::getInstance();
    EXPECT_EQ(1u, capture.count(" INFO #KZOSInfo# "));
    EXPECT_EQ(1u, capture.count("KZOSInfo::KZOSInfo : OS bitness: 64"));
    EXPECT_EQ(64, info.getOSBitness());

    const KZOSInfo::Release release =
        KZOSInfo::parseOSRelease(KZFile::getHead(KZOSInfo::OS_RELEASE_PATH, 65536).value_or(""));
    const std::string version = std::to_string(release.major) + "." + std::to_string(release.minor) + "." +
                                std::to_string(release.build);
    EXPECT_EQ(version, info.getOSVersionString());
    EXPECT_EQ(release.known ? "Linux " + version : "Unable to collect OS info", info.getOSStringSimple());

    struct utsname names;
    ASSERT_EQ(0, ::uname(&names));
    std::string expected = info.getOSStringSimple();
    if (!release.prettyName.empty()) expected += " " + release.prettyName;
    expected += std::string(" ") + names.sysname + " " + names.release + " " + names.version + " " + names.machine;
    EXPECT_EQ(expected, info.getOSString());
    std::ostringstream out;
    out << info;
    EXPECT_EQ(expected, out.str());
}

TEST(FrameWatcher, LogsTheFirstWindowAndEachNewLowOnly)
{
    kztest::KZFakeClock clock;
    kztest::KZFrameDriver frames(clock);
    kztest::KZLogCapture capture;
    KZEventPump& mainloop = KZEventPumps::getInstance()->obtain("mainloop");
    frames.addFrameHook([&] { mainloop.post(KZSD()); });
    FrameWatcher watcher;
    const auto watcherLines = [&]
    {
        std::vector<std::string> lines = capture.lines();
        std::erase_if(lines, [](const std::string& line) { return line.find(" #FrameWatcher# ") == std::string::npos; });
        return lines;
    };

    // The first frame only starts a window.
    frames.step(0.25);
    EXPECT_TRUE(watcherLines().empty());
    // 80 frames in 20 seconds close the first window.
    frames.run(79, 0.25);
    EXPECT_TRUE(watcherLines().empty());
    frames.step(0.25);
    ASSERT_EQ(1u, watcherLines().size());
    const std::string first = watcherLines()[0];
    EXPECT_NE(std::string::npos, first.find(" INFO #FrameWatcher# ")) << first;
    EXPECT_NE(std::string::npos, first.find("FrameWatcher::tick :  initial framerate 4.0\\n")) << first;
    EXPECT_NE(std::string::npos, first.find(" <mem> ")) << first;

    // The same rate again is no new low.
    frames.run(80, 0.25);
    EXPECT_EQ(1u, watcherLines().size());
    // A faster window neither.
    frames.run(160, 0.125);
    EXPECT_EQ(1u, watcherLines().size());
    // A slower one is, and names the span of the windows before it.
    frames.run(40, 0.5);
    ASSERT_EQ(2u, watcherLines().size());
    EXPECT_NE(std::string::npos, watcherLines()[1].find(" slowest framerate for last 60 seconds 2.0\\n"))
        << watcherLines()[1];
}

TEST(GzipFile, RoundTripThroughTemporaryFiles)
{
    kztest::KZTempDir dir;
    std::string original;
    for (int i = 0; original.size() < 100000; ++i)
        original += "line " + std::to_string(i * 7919 % 1000003) + "\n";
    writeFile(dir.file("plain"), original);
    writeFile(dir.file("packed.gz"), "old contents");

    ASSERT_TRUE(gzip_file(dir.file("plain"), dir.file("packed.gz")));
    EXPECT_FALSE(exists(dir.file("packed.gz.t")));
    const std::string packed = KZFile::getContents(dir.file("packed.gz"));
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ('\x1f', packed[0]);
    EXPECT_EQ('\x8b', packed[1]);
    EXPECT_LT(packed.size(), original.size());

    ASSERT_TRUE(gunzip_file(dir.file("packed.gz"), dir.file("unpacked")));
    EXPECT_FALSE(exists(dir.file("unpacked.t")));
    EXPECT_EQ(original, KZFile::getContents(dir.file("unpacked")));
}

TEST(GzipFile, FailuresLeaveTheDestinationAndNoTemporaryFile)
{
    kztest::KZTempDir dir;
    writeFile(dir.file("plain"), std::string(50000, 'a') + "tail");
    ASSERT_TRUE(gzip_file(dir.file("plain"), dir.file("whole.gz")));
    const std::string whole = KZFile::getContents(dir.file("whole.gz"));
    writeFile(dir.file("truncated.gz"), whole.substr(0, whole.size() / 2));

    struct Case
    {
        const char* shows;
        bool (*function)(const std::string&, const std::string&);
        const char* source;
    };
    const Case cases[] = {
        {"gunzip of a missing source", gunzip_file, "missing.gz"},
        {"gunzip of a truncated stream", gunzip_file, "truncated.gz"},
        {"gzip of a missing source", gzip_file, "missing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        writeFile(dir.file("destination"), "kept");
        EXPECT_FALSE(c.function(dir.file(c.source), dir.file("destination")));
        EXPECT_EQ("kept", KZFile::getContents(dir.file("destination")));
        EXPECT_FALSE(exists(dir.file("destination.t")));
    }
}
