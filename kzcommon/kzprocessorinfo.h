// The processor the client runs on: brand and vendor, family, model and
// stepping, a family name, the clock frequency, cache configuration, the
// instruction-set extensions, and a text description for diagnostics.
//
//   KZProcessorInfo cpu;
//   if (cpu.hasSSE2()) ...
//   KZ_INFOS("AppInit") << cpu.getCPUFeatureDescription() << KZ_ENDL;
//
// KZProcessorInfo is a facade over one shared KZProcessorInfoLinuxImpl that
// the first facade built fills from this machine (CPUID, /proc/cpuinfo and
// cpufreq) and that never changes afterwards. Nothing here is fatal: a fact
// that cannot be read is left zero, empty or at its default.
//
// Threads: the shared implementation is built behind a function-local static
// and read-only afterwards, so facades may be used from any thread.
#pragma once

#include "kzsd.h"
#include "kzstdtypes.h"

#include <map>
#include <string>
#include <string_view>

// The facts about one processor, kept as one KZSD map of three maps:
//   "info"       general facts under the info names,
//   "config"     configuration values under the configuration names,
//   "extension"  one entry per supported feature, under its feature name,
//                with the value "true".
class KZProcessorInfoImpl
{
public:
    // Info kinds; the numbers index the info names.
    enum EInfo : S32
    {
        INFO_PROCESSOR_NAME = 0,
        INFO_FREQUENCY = 1, // MHz, a real
        INFO_VENDOR = 2,
        INFO_STEPPING = 3,
        INFO_FAMILY = 4,
        INFO_EXTENDED_FAMILY = 5,
        INFO_MODEL = 6,
        INFO_EXTENDED_MODEL = 7,
        INFO_TYPE = 8,
        INFO_BRAND_ID = 9,
        INFO_FAMILY_NAME = 10,
        INFO_COUNT
    };

    // Configuration kinds; the numbers index the configuration names.
    enum EConfig : S32
    {
        CONFIG_MAX_CPUID_LEVEL = 0,
        CONFIG_MAX_EXT_CPUID_LEVEL = 1,
        CONFIG_CLFLUSH_CACHE_LINE_SIZE = 2,
        CONFIG_APIC_PHYSICAL_ID = 3,
        CONFIG_CACHE_LINE_SIZE = 4, // bytes
        CONFIG_L2_ASSOCIATIVITY = 5,
        CONFIG_CACHE_SIZE = 6, // KB
        CONFIG_FEATURE_BITS = 7,
        CONFIG_EXT_FEATURE_BITS = 8,
        CONFIG_COUNT
    };

    // Features; the numbers index the feature names. Numbers 0 to 31 are the
    // bits of the feature word (CPUID leaf 1, EDX); only those the client asks
    // for by name are listed.
    enum EFeature : S32
    {
        FEATURE_SSE = 25,
        FEATURE_SSE2 = 26,
        FEATURE_SSE3 = 32,
        FEATURE_ALTIVEC = 36,
        FEATURE_SSE3S = 37,
        FEATURE_SSE41 = 38,
        FEATURE_SSE42 = 39,
        FEATURE_SSE4A = 40,
        FEATURE_COUNT
    };

    // Starts with the three maps empty.
    KZProcessorInfoImpl();
    virtual ~KZProcessorInfoImpl();

    // The multi-line diagnostic text: general information, then every
    // configuration entry and every extension, each group in key order.
    virtual std::string getCPUFeatureDescription() const;

    void setInfo(EInfo kind, const KZSD& value);
    void setConfig(EConfig kind, const KZSD& value);
    // The stored value, or the default when "info" lacks the key. The copy
    // shares the stored value's use count, so these are for one thread at a
    // time; the reads below copy no value and may run on many threads at once.
    KZSD getInfo(EInfo kind, const KZSD& defaultValue) const;
    KZSD getInfo(std::string_view name, const KZSD& defaultValue) const;

    // 0 when unknown.
    F64 getCPUFrequency() const;
    bool hasExtension(EFeature feature) const;
    // "Unset family" when absent.
    std::string getCPUFamilyName() const;
    // "Unset brand" when absent.
    std::string getCPUBrandName() const;

protected:
    // Marks the feature with the given number (0 to FEATURE_COUNT - 1) as supported.
    void setExtension(S32 feature);

private:
    // The stored value, or null.
    const KZSD* findInfo(std::string_view name) const;

    KZSD mProcessorInfo;
};

// Fills the facts from CPUID, the first processor's block of /proc/cpuinfo
// and cpu0's cpufreq maximum.
class KZProcessorInfoLinuxImpl : public KZProcessorInfoImpl
{
public:
    struct Registers
    {
        U32 eax = 0;
        U32 ebx = 0;
        U32 ecx = 0;
        U32 edx = 0;
    };

    // What the implementation is built from; tests make their own.
    struct Facts
    {
        // CPUID results by leaf; a leaf the processor does not have is absent
        // and reads as zeros. Used: 0 (vendor), 1 (signature and feature
        // words), 0x80000002 to 0x80000004 (brand text), 0x80000006 (cache).
        std::map<U32, Registers> cpuid;
        // Text of /proc/cpuinfo; only the first processor's block is read.
        std::string cpuInfo;
        // Text of cpufreq's cpuinfo_max_freq: the highest clock in kHz.
        std::string maxFrequencyKHz;
    };

    static constexpr size_t MAX_CPUINFO_BYTES = 1024 * 1024;
    static constexpr size_t MAX_FREQUENCY_BYTES = 64;
    static constexpr const char* CPUINFO_PATH = "/proc/cpuinfo";
    static constexpr const char* MAX_FREQUENCY_PATH = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";

    // This machine's facts: the CPUID leaves the processor has, at most
    // MAX_CPUINFO_BYTES of the cpuinfo file and MAX_FREQUENCY_BYTES of the
    // frequency file. A file that cannot be opened gives an empty text; an
    // unreadable cpuinfo file is logged as a warning.
    static Facts readMachine(const std::string& cpuInfoPath = CPUINFO_PATH,
                             const std::string& maxFrequencyPath = MAX_FREQUENCY_PATH);

    explicit KZProcessorInfoLinuxImpl(const Facts& facts = readMachine());
};

class KZProcessorInfo
{
public:
    // The processor this client runs on; the first one built gathers the facts.
    KZProcessorInfo();
    // A view of the given facts, which must outlive the facade.
    explicit KZProcessorInfo(const KZProcessorInfoImpl& impl);
    ~KZProcessorInfo();

    // The highest clock in MHz, or 0 when it could not be read: callers that
    // derive a rate from it must check for 0 before dividing.
    F64 getCPUFrequency() const;

    bool hasSSE() const { return mImpl->hasExtension(KZProcessorInfoImpl::FEATURE_SSE); }
    bool hasSSE2() const { return mImpl->hasExtension(KZProcessorInfoImpl::FEATURE_SSE2); }
    bool hasSSE3() const { return mImpl->hasExtension(KZProcessorInfoImpl::FEATURE_SSE3); }
    bool hasSSE3S() const { return mImpl->hasExtension(KZProcessorInfoImpl::FEATURE_SSE3S); }
    bool hasSSE41() const { return mImpl->hasExtension(KZProcessorInfoImpl::FEATURE_SSE41); }
    bool hasSSE42() const { return mImpl->hasExtension(KZProcessorInfoImpl::FEATURE_SSE42); }
    bool hasSSE4a() const { return mImpl->hasExtension(KZProcessorInfoImpl::FEATURE_SSE4A); }
    // False on every x86 processor.
    bool hasAltivec() const { return mImpl->hasExtension(KZProcessorInfoImpl::FEATURE_ALTIVEC); }

    std::string getCPUFamilyName() const;
    std::string getCPUBrandName() const;
    std::string getCPUFeatureDescription() const;

private:
    const KZProcessorInfoImpl* mImpl; // not owned
};
