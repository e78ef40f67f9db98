#include "kzprocessorinfo.h"

#include "kzerror.h"
#include "kzfile.h"
#include "kzsdserialize.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <type_traits>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace
{
    using Impl = KZProcessorInfoImpl;
    using Registers = KZProcessorInfoLinuxImpl::Registers;
    using Facts = KZProcessorInfoLinuxImpl::Facts;

    constexpr const char* cpu_info_names[] = {
        "Processor Name", "Frequency", "Vendor", "Stepping", "Family", "Extended Family",
        "Model", "Extended Model", "Type", "Brand ID", "Family Name",
    };
    static_assert(std::size(cpu_info_names) == Impl::INFO_COUNT);

    constexpr const char* cpu_config_names[] = {
        "Max Supported CPUID level", "Max Supported Ext. CPUID level", "CLFLUSH cache line size",
        "APIC Physical ID", "Cache Line Size", "L2 Associativity", "Cache Size", "Feature Bits",
        "Ext. Feature Bits",
    };
    static_assert(std::size(cpu_config_names) == Impl::CONFIG_COUNT);

    // 0 to 31: bit n of the feature word; the rest are found by other means.
    constexpr const char* cpu_feature_names[] = {
        "x87 FPU On Chip", "Virtual-8086 Mode Enhancement", "Debugging Extensions",
        "Page Size Extensions", "Time Stamp Counter", "RDMSR and WRMSR Support",
        "Physical Address Extensions", "Machine Check Exception", "CMPXCHG8B Instruction",
        "APIC On Chip",
        "Unknown1", "SYSENTER and SYSEXIT", "Memory Type Range Registers", "PTE Global Bit",
        "Machine Check Architecture", "Conditional Move/Compare Instruction", "Page Attribute Table",
        "Page Size Extension", "Processor Serial Number", "CFLUSH Extension",
        "Unknown2", "Debug Store", "Thermal Monitor and Clock Ctrl", "MMX Technology",
        "FXSAVE/FXRSTOR", "SSE Extensions", "SSE2 Extensions", "Self Snoop",
        "Hyper-threading Technology", "Thermal Monitor", "Unknown4", "Pend. Brk. EN.",
        "SSE3 New Instructions", "MONITOR/MWAIT", "CPL Qualified Debug Store", "Thermal Monitor 2",
        "Altivec", "SSE3S Instructions", "SSE4.1 Instructions", "SSE4.2 Instructions",
        "SSE4a Instructions",
    };
    static_assert(std::size(cpu_feature_names) == Impl::FEATURE_COUNT);

    struct FamilyName
    {
        S32 family;
        const char* name;
    };

    // By family + extended family.
    constexpr FamilyName intel_family_names[] = {
        {3, "Intel i386"},
        {4, "Intel i486"},
        {5, "Intel Pentium"},
        {6, "Intel Pentium Pro/2/3, Core"},
        {7, "Intel Itanium (IA-64)"},
        {15, "Intel Pentium 4"},
        {16, "Intel Itanium 2 (IA-64)"},
    };

    // By family, or 15 + extended family when the family is 15.
    constexpr FamilyName amd_family_names[] = {
        {4, "AMD 80486/5x86"},
        {5, "AMD K5/K6"},
        {6, "AMD K7"},
        {15, "AMD K8"},
        {16, "AMD K8L"},
        {18, "AMD K10"},
        {20, "AMD Bobcat"},
        {21, "AMD Bulldozer"},
        {22, "AMD Jaguar"},
        {23, "AMD Zen/Zen+/Zen2"},
        {24, "AMD Hygon Dhyana"},
        {25, "AMD Zen 3"},
    };

    // Words of the cpuinfo "flags" line that name features outside the feature word.
    struct FlagFeature
    {
        std::string_view word;
        S32 feature;
    };
    constexpr FlagFeature flag_features[] = {
        {"pni", Impl::FEATURE_SSE3},
        {"ssse3", Impl::FEATURE_SSE3S},
        {"sse4_1", Impl::FEATURE_SSE41},
        {"sse4_2", Impl::FEATURE_SSE42},
        {"sse4a", Impl::FEATURE_SSE4A},
    };

    constexpr U32 LEAF_VENDOR = 0;
    constexpr U32 LEAF_SIGNATURE = 1;
    constexpr U32 LEAF_BRAND_FIRST = 0x80000002;
    constexpr U32 LEAF_BRAND_LAST = 0x80000004;
    constexpr U32 LEAF_L2_CACHE = 0x80000006;
    constexpr U32 cpuid_leaves_read[] = {LEAF_VENDOR, LEAF_SIGNATURE, 0x80000002, 0x80000003,
                                         0x80000004, LEAF_L2_CACHE};

    constexpr const char* SLASH_LINE = "//////////////////////////";

    std::string familyName(const std::string& vendor, S32 family, S32 extendedFamily)
    {
        std::span<const FamilyName> names;
        const char* vendorPrefix = nullptr;
        S32 composed = 0;
        if (vendor.starts_with("GenuineIntel"))
        {
            names = intel_family_names;
            vendorPrefix = "Intel";
            composed = family + extendedFamily;
        }
        else if (vendor.starts_with("AuthenticAMD"))
        {
            names = amd_family_names;
            vendorPrefix = "AMD";
            composed = family == 15 ? extendedFamily + 15 : family;
        }
        else
        {
            return "Unrecognized CPU vendor <" + vendor + ">";
        }
        for (const FamilyName& entry : names)
        {
            if (entry.family == composed) return entry.name;
        }
        std::ostringstream unknown;
        unknown << vendorPrefix << " <unknown 0x" << std::hex << composed << ">";
        return unknown.str();
    }

    U32 bits(U32 word, U32 lowest, U32 count)
    {
        return (word >> lowest) & ((1u << count) - 1u);
    }

    Registers leaf(const Facts& facts, U32 number)
    {
        const auto found = facts.cpuid.find(number);
        return found == facts.cpuid.end() ? Registers{} : found->second;
    }

    // The bytes of the registers, lowest byte first, up to the first NUL.
    std::string registerText(std::initializer_list<U32> words)
    {
        std::string text;
        for (U32 word : words)
        {
            for (U32 byte = 0; byte < 4; ++byte) text.push_back(static_cast<char>(bits(word, 8 * byte, 8)));
        }
        return text.substr(0, text.find('\0'));
    }

    std::string_view trimmed(std::string_view text)
    {
        constexpr std::string_view blanks = " \t\r\n";
        const size_t first = text.find_first_not_of(blanks);
        if (first == std::string_view::npos) return {};
        return text.substr(first, text.find_last_not_of(blanks) - first + 1);
    }

    // The non-negative number the text holds, optionally followed by the
    // suffix; 0 for anything else.
    template <class T>
    T numberOr0(std::string_view text, std::string_view suffix = {})
    {
        T value{};
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error != std::errc() || trimmed(std::string_view(stop, end - stop)) != suffix) return T{};
        if constexpr (std::is_floating_point_v<T>)
        {
            if (!std::isfinite(value)) return T{};
        }
        return value < T{} ? T{} : value;
    }

    // The lines of the first processor, up to the first empty line.
    std::string_view firstProcessorBlock(std::string_view text)
    {
        const size_t start = text.find_first_not_of('\n');
        if (start == std::string_view::npos) return {};
        const size_t end = text.find("\n\n", start);
        return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }

    // The value of the "key : value" line with the key; empty when there is none.
    std::string_view cpuInfoValue(std::string_view block, std::string_view key)
    {
        while (!block.empty())
        {
            const size_t lineEnd = block.find('\n');
            const std::string_view line = block.substr(0, lineEnd);
            block = lineEnd == std::string_view::npos ? std::string_view() : block.substr(lineEnd + 1);
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos && trimmed(line.substr(0, colon)) == key)
            {
                return trimmed(line.substr(colon + 1));
            }
        }
        return {};
    }

    // MHz: cpufreq's maximum when it holds one, else the first processor's
    // current clock, else 0.
    F64 frequencyMHz(const Facts& facts, std::string_view block)
    {
        const U64 maxKHz = numberOr0<U64>(trimmed(facts.maxFrequencyKHz));
        if (maxKHz > 0) return static_cast<F64>(maxKHz) / 1000.0;
        return numberOr0<F64>(cpuInfoValue(block, "cpu MHz"));
    }

    KZSD integer(U32 value)
    {
        return KZSD(static_cast<S32>(value));
    }

    void readCPUID(std::map<U32, Registers>& leaves)
    {
#if defined(__i386__) || defined(__x86_64__)
        const U32 maxBasic = __get_cpuid_max(0, nullptr);
        if (maxBasic == 0) return; // no CPUID instruction
        const U32 maxExtended = __get_cpuid_max(0x80000000, nullptr);
        for (U32 number : cpuid_leaves_read)
        {
            // Leaves past the maximum return another leaf's data on some processors.
            if (number > (number >= 0x80000000 ? maxExtended : maxBasic)) continue;
            Registers& registers = leaves[number];
            __cpuid(number, registers.eax, registers.ebx, registers.ecx, registers.edx);
        }
#else
        (void)leaves;
#endif
    }

    const KZProcessorInfoImpl& sharedImpl()
    {
        static const KZProcessorInfoLinuxImpl impl;
        return impl;
    }
}

// --- KZProcessorInfoImpl ---------------------------------------------------

KZProcessorInfoImpl::KZProcessorInfoImpl()
{
    mProcessorInfo["info"] = KZSD::emptyMap();
    mProcessorInfo["config"] = KZSD::emptyMap();
    mProcessorInfo["extension"] = KZSD::emptyMap();
}

KZProcessorInfoImpl::~KZProcessorInfoImpl() = default;

void KZProcessorInfoImpl::setInfo(EInfo kind, const KZSD& value)
{
    mProcessorInfo["info"][cpu_info_names[kind]] = value;
}

void KZProcessorInfoImpl::setConfig(EConfig kind, const KZSD& value)
{
    mProcessorInfo["config"][cpu_config_names[kind]] = value;
}

void KZProcessorInfoImpl::setExtension(S32 feature)
{
    KZ_ASSERT(feature >= 0 && feature < FEATURE_COUNT);
    mProcessorInfo["extension"][cpu_feature_names[feature]] = "true";
}

KZSD KZProcessorInfoImpl::getInfo(EInfo kind, const KZSD& defaultValue) const
{
    return getInfo(cpu_info_names[kind], defaultValue);
}

KZSD KZProcessorInfoImpl::getInfo(std::string_view name, const KZSD& defaultValue) const
{
    const KZSD* value = findInfo(name);
    return value ? *value : defaultValue;
}

const KZSD* KZProcessorInfoImpl::findInfo(std::string_view name) const
{
    const KZSD& info = mProcessorInfo["info"];
    return info.has(name) ? &info[name] : nullptr;
}

F64 KZProcessorInfoImpl::getCPUFrequency() const
{
    const KZSD* frequency = findInfo(cpu_info_names[INFO_FREQUENCY]);
    return frequency ? frequency->asReal() : 0.0;
}

bool KZProcessorInfoImpl::hasExtension(EFeature feature) const
{
    return mProcessorInfo["extension"].has(cpu_feature_names[feature]);
}

std::string KZProcessorInfoImpl::getCPUFamilyName() const
{
    const KZSD* name = findInfo(cpu_info_names[INFO_FAMILY_NAME]);
    return name ? name->asString() : "Unset family";
}

std::string KZProcessorInfoImpl::getCPUBrandName() const
{
    const KZSD* name = findInfo(cpu_info_names[INFO_PROCESSOR_NAME]);
    return name ? name->asString() : "Unset brand";
}

std::string KZProcessorInfoImpl::getCPUFeatureDescription() const
{
    std::ostringstream out;
    out << "\n\n";
    out << "// CPU General Information\n" << SLASH_LINE << "\n";
    out << "Processor Name: " << getCPUBrandName() << "\n";
    out << "Frequency: " << getCPUFrequency() << " MHz\n";
    const KZSD* vendor = findInfo(cpu_info_names[INFO_VENDOR]);
    out << "Vendor: " << (vendor ? vendor->asString() : "Unset vendor") << "\n";
    // Built once, so that no call copies or creates a value.
    static const KZSD zero(0);
    const auto infoOrZero = [&](EInfo kind) -> const KZSD& {
        const KZSD* value = findInfo(cpu_info_names[kind]);
        return value ? *value : zero;
    };
    out << "Family: " << getCPUFamilyName() << " (" << infoOrZero(INFO_FAMILY) << ")\n";
    out << "Extended family: " << infoOrZero(INFO_EXTENDED_FAMILY) << "\n";
    out << "Model: " << infoOrZero(INFO_MODEL) << "\n";
    out << "Extended model: " << infoOrZero(INFO_EXTENDED_MODEL) << "\n";
    out << "Type: " << infoOrZero(INFO_TYPE) << "\n";
    out << "Brand ID: " << infoOrZero(INFO_BRAND_ID) << "\n";

    out << "\n// CPU Configuration\n" << SLASH_LINE << "\n";
    const KZSD& config = mProcessorInfo["config"];
    for (auto entry = config.beginMap(); entry != config.endMap(); ++entry)
    {
        out << entry->first << " = " << entry->second << "\n";
    }

    out << "\n// CPU Extensions\n" << SLASH_LINE << "\n";
    const KZSD& extensions = mProcessorInfo["extension"];
    for (auto entry = extensions.beginMap(); entry != extensions.endMap(); ++entry)
    {
        out << "  " << entry->first << "\n";
    }
    return out.str();
}

// --- KZProcessorInfoLinuxImpl ----------------------------------------------

KZProcessorInfoLinuxImpl::Facts KZProcessorInfoLinuxImpl::readMachine(const std::string& cpuInfoPath,
                                                                      const std::string& maxFrequencyPath)
{
    Facts facts;
    readCPUID(facts.cpuid);
    if (std::optional<std::string> text = KZFile::getHead(cpuInfoPath, MAX_CPUINFO_BYTES))
    {
        facts.cpuInfo = std::move(*text);
    }
    else
    {
        KZ_WARNS("ProcessorInfo") << "Cannot read " << cpuInfoPath << KZ_ENDL;
    }
    // Often absent (virtual machines, no frequency driver): the cpuinfo clock serves then.
    facts.maxFrequencyKHz = KZFile::getHead(maxFrequencyPath, MAX_FREQUENCY_BYTES).value_or(std::string());
    return facts;
}

KZProcessorInfoLinuxImpl::KZProcessorInfoLinuxImpl(const Facts& facts)
{
    const Registers vendorLeaf = leaf(facts, LEAF_VENDOR);
    const Registers signature = leaf(facts, LEAF_SIGNATURE);
    const Registers l2Cache = leaf(facts, LEAF_L2_CACHE);
    const std::string_view block = firstProcessorBlock(facts.cpuInfo);

    std::string brand;
    for (U32 number = LEAF_BRAND_FIRST; number <= LEAF_BRAND_LAST; ++number)
    {
        const Registers part = leaf(facts, number);
        brand += registerText({part.eax, part.ebx, part.ecx, part.edx});
    }
    // Some processors right-align the brand text with leading blanks.
    setInfo(INFO_PROCESSOR_NAME, std::string(trimmed(brand)));

    std::string vendor = registerText({vendorLeaf.ebx, vendorLeaf.edx, vendorLeaf.ecx});
    if (vendor.empty()) vendor = "Apple";
    setInfo(INFO_VENDOR, vendor);

    const U32 family = bits(signature.eax, 8, 4);
    const U32 extendedFamily = bits(signature.eax, 20, 8);
    setInfo(INFO_STEPPING, integer(bits(signature.eax, 0, 4)));
    setInfo(INFO_MODEL, integer(bits(signature.eax, 4, 4)));
    setInfo(INFO_FAMILY, integer(family));
    setInfo(INFO_EXTENDED_FAMILY, integer(extendedFamily));
    setInfo(INFO_FAMILY_NAME,
            familyName(vendor, static_cast<S32>(family), static_cast<S32>(extendedFamily)));
    setInfo(INFO_EXTENDED_MODEL, integer(bits(signature.eax, 16, 4)));
    setInfo(INFO_BRAND_ID, integer(bits(signature.ebx, 0, 8)));
    setInfo(INFO_TYPE, 0);

    setConfig(CONFIG_CACHE_LINE_SIZE, integer(bits(l2Cache.ecx, 0, 8)));
    // The processor's encoded field (6 = 8-way, 8 = 16-way, 0xF = fully associative).
    setConfig(CONFIG_L2_ASSOCIATIVITY, integer(bits(l2Cache.ecx, 12, 4)));
    setConfig(CONFIG_CACHE_SIZE, numberOr0<S32>(cpuInfoValue(block, "cache size"), "KB"));

    setConfig(CONFIG_FEATURE_BITS, integer(signature.edx));
    for (S32 bit = 0; bit < 32; ++bit)
    {
        if (bits(signature.edx, bit, 1)) setExtension(bit);
    }
    setConfig(CONFIG_EXT_FEATURE_BITS, integer(signature.ecx));

    const std::string_view flags = cpuInfoValue(block, "flags");
    for (size_t start = flags.find_first_not_of(" \t"); start != std::string_view::npos;)
    {
        const size_t end = flags.find_first_of(" \t", start);
        const std::string_view word = flags.substr(start, end == std::string_view::npos ? end : end - start);
        for (const FlagFeature& entry : flag_features)
        {
            if (entry.word == word) setExtension(entry.feature);
        }
        start = flags.find_first_not_of(" \t", end);
    }

    setInfo(INFO_FREQUENCY, frequencyMHz(facts, block));
}

// --- KZProcessorInfo -------------------------------------------------------

KZProcessorInfo::KZProcessorInfo() : mImpl(&sharedImpl())
{
}

KZProcessorInfo::KZProcessorInfo(const KZProcessorInfoImpl& impl) : mImpl(&impl)
{
}

KZProcessorInfo::~KZProcessorInfo() = default;

F64 KZProcessorInfo::getCPUFrequency() const
{
    return mImpl->getCPUFrequency();
}

std::string KZProcessorInfo::getCPUFamilyName() const
{
    return mImpl->getCPUFamilyName();
}

std::string KZProcessorInfo::getCPUBrandName() const
{
    return mImpl->getCPUBrandName();
}

std::string KZProcessorInfo::getCPUFeatureDescription() const
{
    return mImpl->getCPUFeatureDescription();
}
