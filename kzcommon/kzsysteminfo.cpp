#include "kzsysteminfo.h"

#include "kzdate.h"
#include "kzeventpumps.h"
#include "kzfile.h"
#include "kzsdserialize.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

#include <sys/resource.h>
#include <sys/utsname.h>

// Built before main, in this order.
KZCPUInfo gSysCPU;
KZMemoryInfo gSysMemory;

namespace
{
    constexpr size_t kGzipBlockSize = 32768;

    std::string_view trimmed(std::string_view text)
    {
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) return {};
        const size_t last = text.find_last_not_of(" \t\r\n");
        return text.substr(first, last - first + 1);
    }

    // The lines of a /proc file, "Name: 123 kB" or "name 123", as name and
    // number. A number too large for 64 bits is held at the maximum; a line
    // without a number is left out.
    using ProcFields = std::map<std::string, U64, std::less<>>;
    ProcFields parseProcFields(std::string_view text)
    {
        ProcFields fields;
        while (!text.empty())
        {
            const size_t lineEnd = text.find('\n');
            std::string_view line = text.substr(0, lineEnd);
            text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);

            const size_t nameEnd = line.find_first_of(": \t");
            if (nameEnd == 0 || nameEnd == std::string_view::npos) continue;
            const std::string_view name = line.substr(0, nameEnd);
            const std::string_view rest = trimmed(line.substr(nameEnd + (line[nameEnd] == ':' ? 1 : 0)));
            U64 value = 0;
            const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            if (end == rest.data()) continue;
            if (error == std::errc::result_out_of_range) value = std::numeric_limits<U64>::max();
            fields.emplace(name, value);
        }
        return fields;
    }

    std::optional<ProcFields> readProcFields(const std::string& path)
    {
        std::optional<std::string> text = KZFile::getHead(path, KZMemoryInfo::MAX_PROC_BYTES);
        if (!text) return std::nullopt;
        return parseProcFields(*text);
    }

    std::optional<U64> field(const ProcFields& fields, std::string_view name)
    {
        const auto it = fields.find(name);
        if (it == fields.end()) return std::nullopt;
        return it->second;
    }

    KZSD clampedInteger(U64 value)
    {
        return KZSD(static_cast<S32>(std::min<U64>(value, std::numeric_limits<S32>::max())));
    }

    // Statistics map keys and where their figures come from. Figures of the
    // other platform's map that Linux has no counterpart for are not listed.
    struct StatSource
    {
        const char* key;
        const char* field;
    };
    constexpr StatSource kMeminfoStats[] = {
        {"Pages free KB", "MemFree"},
        {"Pages active KB", "Active"},
        {"Pages inactive KB", "Inactive"},
    };
    constexpr StatSource kVmstatStats[] = {
        {"Page reactivations", "pgactivate"},
        {"Page-ins", "pswpin"},
        {"Page-outs", "pswpout"},
        {"Faults", "pgfault"},
    };
    constexpr StatSource kStatusStats[] = {
        {"Basic virtual memory KB", "VmSize"},
        {"Basic resident memory KB", "VmRSS"},
        {"Basic max resident memory KB", "VmHWM"},
    };

    template <size_t N>
    void addStats(KZSD& map, const ProcFields& fields, const StatSource (&sources)[N])
    {
        for (const StatSource& source : sources)
        {
            if (const std::optional<U64> value = field(fields, source.field))
                map[source.key] = clampedInteger(*value);
        }
    }

    // "1", "2.3" or "22.04.1" into up to three numbers; false when it does not
    // start with one.
    bool parseVersion(std::string_view text, S32 (&parts)[3])
    {
        size_t count = 0;
        while (count < 3 && !text.empty())
        {
            S32 value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (end == text.data() || error != std::errc()) break;
            parts[count++] = value;
            text.remove_prefix(static_cast<size_t>(end - text.data()));
            if (text.empty() || text.front() != '.') break;
            text.remove_prefix(1);
        }
        return count > 0;
    }

    std::string_view unquoted(std::string_view value)
    {
        value = trimmed(value);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            return value.substr(1, value.size() - 2);
        return value;
    }

    void removeQuietly(const std::string& path)
    {
        KZFile::remove(path, ENOENT);
    }
}

KZOSInfo::Release KZOSInfo::parseOSRelease(std::string_view text)
{
    Release release;
    while (!text.empty())
    {
        const size_t lineEnd = text.find('\n');
        const std::string_view line = text.substr(0, lineEnd);
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = trimmed(line.substr(0, equals));
        const std::string_view value = unquoted(line.substr(equals + 1));
        if (name == "PRETTY_NAME")
        {
            release.prettyName = value;
        }
        else if (name == "VERSION_ID")
        {
            S32 parts[3] = {0, 0, 0};
            release.known = parseVersion(value, parts);
            release.major = parts[0];
            release.minor = parts[1];
            release.build = parts[2];
        }
    }
    return release;
}

KZOSInfo::KZOSInfo()
{
    const Release release =
        parseOSRelease(KZFile::getHead(OS_RELEASE_PATH, MAX_OS_RELEASE_BYTES).value_or(std::string()));
    mMajorVer = release.major;
    mMinorVer = release.minor;
    mBuild = release.build;
    mOSVersionString = std::to_string(mMajorVer) + "." + std::to_string(mMinorVer) + "." + std::to_string(mBuild);
    mOSStringSimple = release.known ? "Linux " + mOSVersionString : "Unable to collect OS info";

    mOSString = mOSStringSimple;
    if (!release.prettyName.empty()) mOSString += " " + release.prettyName;
    struct utsname names;
    if (::uname(&names) == 0)
    {
        mOSString += std::string(" ") + names.sysname + " " + names.release + " " + names.version + " " +
                     names.machine;
    }

    mOSBitness = 64;
    KZ_INFOS("KZOSInfo") << "OS bitness: " << mOSBitness << KZ_ENDL;
}

std::ostream& operator<<(std::ostream& out, const KZOSInfo& info)
{
    return out << info.getOSString();
}

KZCPUInfo::KZCPUInfo() : KZCPUInfo(KZProcessorInfo())
{
}

KZCPUInfo::KZCPUInfo(const KZProcessorInfo& processor)
    : mHasSSE(processor.hasSSE()), mHasSSE2(processor.hasSSE2()), mHasSSE3(processor.hasSSE3()),
      mHasSSE3S(processor.hasSSE3S()), mHasSSE41(processor.hasSSE41()), mHasSSE42(processor.hasSSE42()),
      mHasSSE4a(processor.hasSSE4a()), mHasAltivec(processor.hasAltivec()), mCPUMHz(processor.getCPUFrequency()),
      mFamily(processor.getCPUFamilyName()), mSSEVersions(KZSD::emptyArray()),
      mFeatureDescription(processor.getCPUFeatureDescription())
{
    std::ostringstream text;
    text << processor.getCPUBrandName();
    // Outside this range the clock reading is not believable.
    if (mCPUMHz > 200 && mCPUMHz < 10000) text << " (" << mCPUMHz << " MHz)";
    mCPUString = trimmed(text.str());

    const std::pair<bool, const char*> versions[] = {
        {mHasSSE, "1"},     {mHasSSE2, "2"},     {mHasSSE3, "3"},     {mHasSSE3S, "3S"},
        {mHasSSE41, "4.1"}, {mHasSSE42, "4.2"}, {mHasSSE4a, "4a"},
    };
    for (const auto& [present, name] : versions)
    {
        if (present) mSSEVersions.append(name);
    }
}

void KZCPUInfo::stream(std::ostream& out) const
{
    out << mFeatureDescription;
    out << "->mHasSSE:     " << static_cast<U32>(mHasSSE) << "\n";
    out << "->mHasSSE2:    " << static_cast<U32>(mHasSSE2) << "\n";
    out << "->mHasSSE3:    " << static_cast<U32>(mHasSSE3) << "\n";
    out << "->mHasSSE3S:    " << static_cast<U32>(mHasSSE3S) << "\n";
    out << "->mHasSSE41:    " << static_cast<U32>(mHasSSE41) << "\n";
    out << "->mHasSSE42:    " << static_cast<U32>(mHasSSE42) << "\n";
    out << "->mHasSSE4a:    " << static_cast<U32>(mHasSSE4a) << "\n";
    out << "->mHasAltivec: " << static_cast<U32>(mHasAltivec) << "\n";
    out << "->mCPUMHz:     " << mCPUMHz << "\n";
    out << "->mCPUString:  " << mCPUString << "\n";
}

std::ostream& operator<<(std::ostream& out, const KZCPUInfo& info)
{
    info.stream(out);
    return out;
}

KZMemoryInfo::KZMemoryInfo()
{
    refresh();
}

KZMemoryInfo::KZMemoryInfo(const KZSD& statsMap) : mStatsMap(statsMap)
{
}

KZMemoryInfo& KZMemoryInfo::refresh()
{
    mStatsMap = loadStatsMap();
    std::ostringstream pretty;
    KZSDSerialize::toPrettyXML(mStatsMap, pretty);
    KZ_DEBUGS("KZMemoryInfo") << "Populated mStatsMap:\n" << pretty.str() << KZ_ENDL;
    return *this;
}

KZSD KZMemoryInfo::loadStatsMap(const std::string& meminfoPath, const std::string& vmstatPath,
                                const std::string& statusPath)
{
    KZSD stats = KZSD::emptyMap();
    stats["timestamp"] = KZDate::now();

    const std::optional<ProcFields> meminfo = readProcFields(meminfoPath);
    const std::optional<ProcFields> vmstat = readProcFields(vmstatPath);
    if (meminfo && vmstat)
    {
        addStats(stats, *meminfo, kMeminfoStats);
        addStats(stats, *vmstat, kVmstatStats);
    }
    else
    {
        KZ_WARNS("KZMemoryInfo") << "Unable to collect memory information" << KZ_ENDL;
    }

    struct rusage usage;
    if (::getrusage(RUSAGE_SELF, &usage) == 0)
    {
        stats["Task page-ins"] = clampedInteger(static_cast<U64>(usage.ru_majflt));
        stats["Task context switch count"] =
            clampedInteger(static_cast<U64>(usage.ru_nvcsw) + static_cast<U64>(usage.ru_nivcsw));
    }
    else
    {
        KZ_WARNS("KZMemoryInfo") << "Unable to collect task information" << KZ_ENDL;
    }

    if (const std::optional<ProcFields> status = readProcFields(statusPath))
    {
        addStats(stats, *status, kStatusStats);
    }
    else
    {
        KZ_WARNS("KZMemoryInfo") << "Unable to collect task information" << KZ_ENDL;
    }
    return stats;
}

U64 KZMemoryInfo::getPhysicalMemoryKB(const std::string& meminfoPath)
{
    const std::optional<ProcFields> meminfo = readProcFields(meminfoPath);
    return meminfo ? field(*meminfo, "MemTotal").value_or(0) : 0;
}

void KZMemoryInfo::getAvailableMemoryKB(U32& availableKB, const std::string& meminfoPath)
{
    constexpr U32 kUnknown = std::numeric_limits<U32>::max();
    const std::optional<ProcFields> meminfo = readProcFields(meminfoPath);
    const std::optional<U64> available = meminfo ? field(*meminfo, "MemAvailable") : std::nullopt;
    // Held at the maximum rather than wrapped, which would understate it.
    availableKB = available ? static_cast<U32>(std::min<U64>(*available, kUnknown)) : kUnknown;
}

std::optional<U64> KZMemoryInfo::getProcessResidentKB(const std::string& statusPath)
{
    const std::optional<ProcFields> status = readProcFields(statusPath);
    return status ? field(*status, "VmRSS") : std::nullopt;
}

void KZMemoryInfo::stream(std::ostream& out) const
{
    const std::string prefix = KZError::utcTime() + " <mem> ";
    size_t keyWidth = 0;
    for (auto it = mStatsMap.beginMap(); it != mStatsMap.endMap(); ++it)
        keyWidth = std::max(keyWidth, it->first.size() + 1);

    for (auto it = mStatsMap.beginMap(); it != mStatsMap.endMap(); ++it)
    {
        const KZSD& value = it->second;
        out << prefix << std::setw(static_cast<int>(keyWidth)) << std::right << (it->first + ":") << " ";
        if (value.isInteger())
        {
            out << std::setw(12) << std::right << value.asInteger();
        }
        else if (value.isReal())
        {
            const std::ios_base::fmtflags flags = out.flags();
            const std::streamsize precision = out.precision();
            out << std::fixed << std::setprecision(1) << value.asReal();
            out.flags(flags);
            out.precision(precision);
        }
        else if (value.isDate())
        {
            out << value.asDate().asString();
        }
        else
        {
            out << value;
        }
        out << "\n";
    }
}

std::ostream& operator<<(std::ostream& out, const KZMemoryInfo& info)
{
    info.stream(out);
    return out;
}

FrameWatcher::FrameWatcher()
{
    mConnection = KZEventPumps::getInstance()->obtain("mainloop").listen(
        "FrameWatcher", [this](const KZSD& event) { return tick(event); });
    mTimer.reset();
}

bool FrameWatcher::tick(const KZSD&)
{
    const F32 now = mTimer.getElapsedTimeF32();
    ++mFrameCount;
    if (now < mSampleEnd) return false;

    const U32 frames = mFrameCount;
    const F32 previousStart = mSampleStart;
    mFrameCount = 0;
    mSampleStart = now;
    mSampleEnd = now + SAMPLE_SECONDS;
    if (previousStart < 0.f) return false; // the first window only starts here

    const F32 rate = static_cast<F32>(frames) / (now - previousStart);
    const size_t heldBefore = mSampleCount;
    mSamples[mNextSample] = rate;
    mNextSample = (mNextSample + 1) % MAX_SAMPLES;
    mSampleCount = std::min(mSampleCount + 1, MAX_SAMPLES);
    const F32 slowestBefore = mSlowestRate;
    mSlowestRate = *std::min_element(mSamples.begin(), mSamples.begin() + static_cast<std::ptrdiff_t>(mSampleCount));
    if (!(rate < slowestBefore)) return false;

    std::ostringstream text;
    text << " ";
    if (heldBefore == 0)
        text << "initial framerate ";
    else
        text << "slowest framerate for last " << static_cast<S32>(heldBefore * SAMPLE_SECONDS) << " seconds ";
    text << std::fixed << std::setprecision(1) << rate << "\n";
    KZMemoryInfo().stream(text);
    KZ_INFOS("FrameWatcher") << text.str() << KZ_ENDL;
    return false;
}

bool gunzip_file(const std::string& source, const std::string& destination)
{
    const std::string temporary = destination + ".t";
    gzFile in = ::gzopen(source.c_str(), "rb");
    if (!in) return false;
    std::FILE* out = KZFile::fopen(temporary, "wb");
    if (!out)
    {
        ::gzclose(in);
        return false;
    }

    bool ok = true;
    std::unique_ptr<char[]> buffer(new char[kGzipBlockSize]);
    for (;;)
    {
        const int got = ::gzread(in, buffer.get(), kGzipBlockSize);
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0) break;
        const size_t written = std::fwrite(buffer.get(), 1, static_cast<size_t>(got), out);
        if (written < static_cast<size_t>(got))
        {
            KZ_WARNS() << "Short write on " << temporary << ": Wrote " << written << " of " << got << " bytes."
                       << KZ_ENDL;
            ok = false;
            break;
        }
    }
    // A stream that stopped short of its end is a failure too.
    int error = Z_OK;
    ::gzerror(in, &error);
    ok = ok && (error == Z_OK || error == Z_STREAM_END);
    ::gzclose(in);
    ok = KZFile::close(out) == 0 && ok;
    if (ok && KZFile::rename(temporary, destination) == 0) return true;
    removeQuietly(temporary);
    return false;
}

bool gzip_file(const std::string& source, const std::string& destination)
{
    const std::string temporary = destination + ".t";
    gzFile out = ::gzopen(temporary.c_str(), "wb");
    if (!out) return false;
    std::FILE* in = KZFile::fopen(source, "rb");
    if (!in)
    {
        ::gzclose(out);
        removeQuietly(temporary);
        return false;
    }

    bool ok = true;
    std::unique_ptr<char[]> buffer(new char[kGzipBlockSize]);
    for (;;)
    {
        const size_t got = std::fread(buffer.get(), 1, kGzipBlockSize, in);
        if (got == 0)
        {
            if (std::ferror(in))
            {
                KZ_WARNS() << "Error reading " << source << KZ_ENDL;
                ok = false;
            }
            break;
        }
        if (::gzwrite(out, buffer.get(), static_cast<unsigned>(got)) <= 0)
        {
            int error = Z_OK;
            KZ_WARNS() << "gzwrite failed: " << ::gzerror(out, &error) << KZ_ENDL;
            ok = false;
            break;
        }
    }
    KZFile::close(in);
    // Closing writes the last compressed block, so it can fail too.
    ok = ::gzclose(out) == Z_OK && ok;
    if (ok && KZFile::rename(temporary, destination) == 0) return true;
    removeQuietly(temporary);
    return false;
}
