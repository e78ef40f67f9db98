#include "kzprocessorinfo.h"

#include "kzlogcapture.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
    using LinuxImpl = KZProcessorInfoLinuxImpl;
    using Registers = LinuxImpl::Registers;
    using Facts = LinuxImpl::Facts;

    // Leaf 0 as the processor returns it: the vendor text in EBX, EDX, ECX.
    Registers vendorLeaf(const std::string& vendor)
    {
        char text[12] = {};
        std::memcpy(text, vendor.data(), std::min(vendor.size(), sizeof(text)));
        Registers leaf;
        leaf.eax = 1;
        std::memcpy(&leaf.ebx, text, 4);
        std::memcpy(&leaf.edx, text + 4, 4);
        std::memcpy(&leaf.ecx, text + 8, 4);
        return leaf;
    }

    // Leaf 1's EAX.
    U32 signature(U32 family, U32 extendedFamily, U32 model = 0, U32 extendedModel = 0, U32 stepping = 0)
    {
        return stepping | model << 4 | family << 8 | extendedModel << 16 | extendedFamily << 20;
    }

    // Leaves 0x80000002 to 0x80000004 holding the text.
    void setBrand(Facts& facts, const std::string& brand)
    {
        char text[48] = {};
        std::memcpy(text, brand.data(), std::min(brand.size(), sizeof(text)));
        for (U32 part = 0; part < 3; ++part)
        {
            std::memcpy(&facts.cpuid[0x80000002 + part], text + 16 * part, 16);
        }
    }

    Facts cpuInfoFacts(const std::string& cpuInfo, const std::string& maxFrequencyKHz = "")
    {
        Facts facts;
        facts.cpuInfo = cpuInfo;
        facts.maxFrequencyKHz = maxFrequencyKHz;
        return facts;
    }

    void writeFile(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
}

TEST(KZProcessorInfo, FamilyNameFollowsVendorAndFamily)
{
    struct Case
    {
        const char* shows;
        const char* vendor; // empty: no leaf 0
        U32 family;
        U32 extendedFamily;
        const char* expectedVendor;
        const char* expectedName;
    };
    const Case cases[] = {
        {"Intel adds the extended family", "GenuineIntel", 6, 0, "GenuineIntel", "Intel Pentium Pro/2/3, Core"},
        {"Intel family 15", "GenuineIntel", 15, 0, "GenuineIntel", "Intel Pentium 4"},
        {"Intel 15 + 1", "GenuineIntel", 15, 1, "GenuineIntel", "Intel Itanium 2 (IA-64)"},
        {"Intel sum not in the table", "GenuineIntel", 15, 4, "GenuineIntel", "Intel <unknown 0x13>"},
        {"AMD 15 + 8", "AuthenticAMD", 15, 8, "AuthenticAMD", "AMD Zen/Zen+/Zen2"},
        {"AMD 15 + 10", "AuthenticAMD", 15, 10, "AuthenticAMD", "AMD Zen 3"},
        {"AMD family 15 alone", "AuthenticAMD", 15, 0, "AuthenticAMD", "AMD K8"},
        {"AMD 6 ignores the extended family", "AuthenticAMD", 6, 8, "AuthenticAMD", "AMD K7"},
        {"AMD unknown in lower-case hexadecimal", "AuthenticAMD", 15, 11, "AuthenticAMD", "AMD <unknown 0x1a>"},
        {"another vendor", "CyrixInstead", 5, 0, "CyrixInstead", "Unrecognized CPU vendor <CyrixInstead>"},
        {"Hygon is not AMD", "HygonGenuine", 15, 9, "HygonGenuine", "Unrecognized CPU vendor <HygonGenuine>"},
        {"no vendor text", "", 6, 0, "Apple", "Unrecognized CPU vendor <Apple>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        Facts facts;
        if (*c.vendor) facts.cpuid[0] = vendorLeaf(c.vendor);
        facts.cpuid[1].eax = signature(c.family, c.extendedFamily);
        const LinuxImpl impl(facts);
        EXPECT_EQ(impl.getInfo(KZProcessorInfoImpl::INFO_VENDOR, KZSD()).asString(), c.expectedVendor);
        EXPECT_EQ(impl.getInfo("Family", KZSD()).asInteger(), static_cast<S32>(c.family));
        EXPECT_EQ(impl.getInfo("Extended Family", KZSD()).asInteger(), static_cast<S32>(c.extendedFamily));
        EXPECT_EQ(KZProcessorInfo(impl).getCPUFamilyName(), c.expectedName);
    }
}

TEST(KZProcessorInfo, FeatureDescriptionShowsEveryFactInKeyOrder)
{
    Facts facts;
    facts.cpuid[0] = vendorLeaf("GenuineIntel");
    facts.cpuid[1] = {signature(6, 0, 0xE, 0x9, 3), 0x00100807, 0x00000201, 0x06000001};
    facts.cpuid[0x80000006].ecx = 256u << 16 | 6u << 12 | 64u;
    setBrand(facts, "   Test CPU @ 3.00GHz");
    facts.cpuInfo = "processor\t: 0\n"
                    "flags\t\t: fpu sse sse2 pni ssse3\n"
                    "cache size\t: 8192 KB\n"
                    "cpu MHz\t\t: 2400.000\n"
                    "\n"
                    "processor\t: 1\n"
                    "flags\t\t: fpu sse sse2 sse4_1\n";
    facts.maxFrequencyKHz = "3000000\n";

    EXPECT_EQ(KZProcessorInfo(LinuxImpl(facts)).getCPUFeatureDescription(),
              "\n\n"
              "// CPU General Information\n"
              "//////////////////////////\n"
              "Processor Name: Test CPU @ 3.00GHz\n"
              "Frequency: 3000 MHz\n"
              "Vendor: GenuineIntel\n"
              "Family: Intel Pentium Pro/2/3, Core (i6)\n"
              "Extended family: i0\n"
              "Model: i14\n"
              "Extended model: i9\n"
              "Type: i0\n"
              "Brand ID: i7\n"
              "\n"
              "// CPU Configuration\n"
              "//////////////////////////\n"
              "Cache Line Size = i64\n"
              "Cache Size = i8192\n"
              "Ext. Feature Bits = i513\n"
              "Feature Bits = i100663297\n"
              "L2 Associativity = i6\n"
              "\n"
              "// CPU Extensions\n"
              "//////////////////////////\n"
              "  SSE Extensions\n"
              "  SSE2 Extensions\n"
              "  SSE3 New Instructions\n"
              "  SSE3S Instructions\n"
              "  x87 FPU On Chip\n");
}

TEST(KZProcessorInfo, EmptyImplementationGivesTheDefaults)
{
    const KZProcessorInfoImpl impl;
    const KZProcessorInfo info(impl);
    EXPECT_EQ(info.getCPUBrandName(), "Unset brand");
    EXPECT_EQ(info.getCPUFamilyName(), "Unset family");
    EXPECT_EQ(info.getCPUFrequency(), 0.0);
    EXPECT_FALSE(info.hasSSE());
    EXPECT_EQ(impl.getInfo("Vendor", "fallback").asString(), "fallback");
    EXPECT_EQ(info.getCPUFeatureDescription(),
              "\n\n"
              "// CPU General Information\n"
              "//////////////////////////\n"
              "Processor Name: Unset brand\n"
              "Frequency: 0 MHz\n"
              "Vendor: Unset vendor\n"
              "Family: Unset family (i0)\n"
              "Extended family: i0\n"
              "Model: i0\n"
              "Extended model: i0\n"
              "Type: i0\n"
              "Brand ID: i0\n"
              "\n"
              "// CPU Configuration\n"
              "//////////////////////////\n"
              "\n"
              "// CPU Extensions\n"
              "//////////////////////////\n");
}

TEST(KZProcessorInfo, FlagsAreMatchedAsWholeWordsOfTheFirstProcessor)
{
    struct Case
    {
        const char* shows;
        const char* cpuInfo;
        bool sse3;
        bool sse3s;
        bool sse41;
        bool sse42;
        bool sse4a;
    };
    const Case cases[] = {
        {"SSSE3 does not also count as SSE3", "flags\t: fpu ssse3 sse4_1\n", false, true, true, false, false},
        {"pni is SSE3", "flags\t: pni\n", true, false, false, false, false},
        {"all five, tab-separated", "flags\t: sse4a\tsse4_2 pni ssse3 sse4_1\n", true, true, true, true, true},
        {"parts of words count for nothing", "flags\t: pnix xssse3 sse4_1_ sse4 sse4a2\n", false, false, false, false, false},
        {"upper case is another word", "flags\t: PNI SSSE3\n", false, false, false, false, false},
        {"another key holding the words", "bugs\t: pni ssse3\n", false, false, false, false, false},
        {"only the first processor's block",
         "processor\t: 0\nflags\t: pni\n\nprocessor\t: 1\nflags\t: pni ssse3 sse4_1 sse4_2 sse4a\n",
         true, false, false, false, false},
        {"leading empty lines do not end the block", "\n\nflags\t: sse4_2\n\nflags\t: pni\n", false, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        const LinuxImpl impl(cpuInfoFacts(c.cpuInfo));
        const KZProcessorInfo info(impl);
        EXPECT_EQ(info.hasSSE3(), c.sse3);
        EXPECT_EQ(info.hasSSE3S(), c.sse3s);
        EXPECT_EQ(info.hasSSE41(), c.sse41);
        EXPECT_EQ(info.hasSSE42(), c.sse42);
        EXPECT_EQ(info.hasSSE4a(), c.sse4a);
        EXPECT_FALSE(info.hasAltivec());
    }
}

TEST(KZProcessorInfo, FeatureWordBitsNameTheirFeatures)
{
    struct Case
    {
        const char* shows;
        U32 edx;
        bool sse;
        bool sse2;
    };
    const Case cases[] = {
        {"bit 25 is SSE", 1u << 25, true, false},
        {"bit 26 is SSE2", 1u << 26, false, true},
        {"other bits are neither", ~(3u << 25), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        Facts facts;
        facts.cpuid[1].edx = c.edx;
        const LinuxImpl impl(facts);
        EXPECT_EQ(KZProcessorInfo(impl).hasSSE(), c.sse);
        EXPECT_EQ(KZProcessorInfo(impl).hasSSE2(), c.sse2);
    }
}

TEST(KZProcessorInfo, FrequencyFallsBackToTheCpuinfoClockThenZero)
{
    struct Case
    {
        const char* shows;
        const char* maxFrequencyKHz;
        const char* cpuInfo;
        F64 expectedMHz;
    };
    const Case cases[] = {
        {"cpufreq maximum in kHz", "3600000\n", "cpu MHz\t: 2596.130\n", 3600.0},
        {"no cpufreq file", "", "cpu MHz\t: 2596.130\n", 2596.13},
        {"cpufreq reports 0", "0\n", "cpu MHz\t: 1800.5\n", 1800.5},
        {"cpufreq text is no number", "unknown\n", "cpu MHz\t: 1800\n", 1800.0},
        {"cpufreq number with trailing text", "3600000 kHz\n", "cpu MHz\t: 1800\n", 1800.0},
        {"nothing readable", "", "", 0.0},
        {"negative clock", "", "cpu MHz\t: -5\n", 0.0},
        {"not a number", "", "cpu MHz\t: nan\n", 0.0},
        {"infinite", "", "cpu MHz\t: inf\n", 0.0},
        {"only the second processor has a clock", "", "processor\t: 0\n\ncpu MHz\t: 1800\n", 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        const LinuxImpl impl(cpuInfoFacts(c.cpuInfo, c.maxFrequencyKHz));
        EXPECT_DOUBLE_EQ(KZProcessorInfo(impl).getCPUFrequency(), c.expectedMHz);
        EXPECT_TRUE(impl.getInfo("Frequency", KZSD()).isReal());
    }
}

TEST(KZProcessorInfo, CacheSizeIsReadInKilobytes)
{
    struct Case
    {
        const char* shows;
        const char* cpuInfo;
        const char* expectedLine;
    };
    const Case cases[] = {
        {"kilobytes", "cache size\t: 512 KB\n", "\nCache Size = i512\n"},
        {"another unit", "cache size\t: 512 MB\n", "\nCache Size = i0\n"},
        {"beyond an integer", "cache size\t: 99999999999 KB\n", "\nCache Size = i0\n"},
        {"absent", "processor\t: 0\n", "\nCache Size = i0\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        const std::string description = LinuxImpl(cpuInfoFacts(c.cpuInfo)).getCPUFeatureDescription();
        EXPECT_NE(description.find(c.expectedLine), std::string::npos) << description;
    }
}

TEST(KZProcessorInfo, NothingReadableLeavesZerosAndEmptyTexts)
{
    const LinuxImpl impl{Facts()};
    const KZProcessorInfo info(impl);
    EXPECT_EQ(info.getCPUBrandName(), "");
    EXPECT_EQ(info.getCPUFrequency(), 0.0);
    EXPECT_FALSE(info.hasSSE());
    EXPECT_FALSE(info.hasSSE3());
    EXPECT_EQ(impl.getInfo("Stepping", KZSD()).asInteger(), 0);
    EXPECT_TRUE(impl.getInfo("Type", KZSD()).isInteger());
    const std::string description = info.getCPUFeatureDescription();
    EXPECT_NE(description.find("Feature Bits = i0\nL2 Associativity = i0\n\n// CPU Extensions\n"
                               "//////////////////////////\n"),
              std::string::npos)
        << description;
    EXPECT_TRUE(description.ends_with("// CPU Extensions\n//////////////////////////\n"));
}

TEST(KZProcessorInfo, ReadingTheMachineIsBounded)
{
    kztest::KZTempDir dir;
    writeFile(dir.file("cpuinfo"), "flags\t: pni\n" + std::string(LinuxImpl::MAX_CPUINFO_BYTES, 'x'));
    writeFile(dir.file("max_freq"), std::string(200, '9'));

    kztest::KZLogCapture log;
    const Facts facts = LinuxImpl::readMachine(dir.file("cpuinfo"), dir.file("max_freq"));
    EXPECT_EQ(facts.cpuInfo.size(), LinuxImpl::MAX_CPUINFO_BYTES);
    EXPECT_TRUE(facts.cpuInfo.starts_with("flags\t: pni\nxxx"));
    EXPECT_EQ(facts.maxFrequencyKHz.size(), LinuxImpl::MAX_FREQUENCY_BYTES);
    EXPECT_EQ(log.lines().size(), 0u);
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_TRUE(facts.cpuid.contains(0));
    EXPECT_TRUE(facts.cpuid.contains(1));
#endif
    // 64 nines overflow every integer: no frequency, and nothing else to fall back on.
    EXPECT_EQ(LinuxImpl(facts).getCPUFrequency(), 0.0);
}

TEST(KZProcessorInfo, MissingFilesGiveEmptyTextsAndOneWarning)
{
    kztest::KZTempDir dir;
    kztest::KZLogCapture log;
    const Facts facts = LinuxImpl::readMachine(dir.file("no-cpuinfo"), dir.file("no-max-freq"));
    EXPECT_EQ(facts.cpuInfo, "");
    EXPECT_EQ(facts.maxFrequencyKHz, "");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.levels()[0], KZError::LEVEL_WARN);
    EXPECT_TRUE(log.contains("Cannot read " + dir.file("no-cpuinfo")));
}

TEST(KZProcessorInfo, ThisMachineHasABrandAndSSE2)
{
    const KZProcessorInfo info;
    EXPECT_FALSE(info.getCPUBrandName().empty());
    EXPECT_NE(info.getCPUBrandName(), "Unset brand");
    EXPECT_TRUE(info.hasSSE2());
    EXPECT_FALSE(info.hasAltivec());
    EXPECT_GE(info.getCPUFrequency(), 0.0);
    // Every facade reads the same facts.
    EXPECT_EQ(KZProcessorInfo().getCPUFeatureDescription(), info.getCPUFeatureDescription());
}
