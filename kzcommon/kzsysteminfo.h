// What the client reports about the machine it runs on: the operating system,
// the processor, installed and available memory with a map of memory
// statistics, a frame-rate watcher that logs each new low, and two gzip file
// helpers.
//
//   KZ_INFOS("AppInit") << *KZOSInfo::getInstance() << KZ_ENDL;
//   KZ_INFOS("AppInit") << gSysCPU << gSysMemory << KZ_ENDL;
//
// Facts come from uname, /etc/os-release, the processor information and the
// /proc files of this process and this machine; every file is read with a
// bound. A fact that cannot be read is left at its default or left out of the
// statistics map; nothing here is fatal.
//
// Threads: the globals are built before main; the rest is used from the main
// thread (FrameWatcher::tick runs on the "mainloop" pump).
#pragma once

#include "kzerror.h"
#include "kzprocessorinfo.h"
#include "kzsd.h"
#include "kzsingleton.h"
#include "kzstdtypes.h"
#include "kztimer.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

class KZOSInfo : public KZSingleton<KZOSInfo>
{
    KZSINGLETON(KZOSInfo);
    KZ_LOG_CLASS(KZOSInfo);

public:
    static constexpr const char* OS_RELEASE_PATH = "/etc/os-release";
    static constexpr size_t MAX_OS_RELEASE_BYTES = 64 * 1024;

    // The distribution's version and name from os-release text.
    struct Release
    {
        bool known = false; // VERSION_ID starts with a number
        S32 major = 0;
        S32 minor = 0;
        S32 build = 0;
        std::string prettyName;
    };
    // VERSION_ID as up to three dotted numbers and PRETTY_NAME, quoted or not.
    static Release parseOSRelease(std::string_view text);

    // "Linux <major>.<minor>.<build> <pretty name> <sysname> <release> <version> <machine>".
    const std::string& getOSString() const { return mOSString; }
    // "Linux <major>.<minor>.<build>", or "Unable to collect OS info".
    const std::string& getOSStringSimple() const { return mOSStringSimple; }
    // "<major>.<minor>.<build>".
    const std::string& getOSVersionString() const { return mOSVersionString; }
    S32 getOSBitness() const { return mOSBitness; }

private:
    S32 mMajorVer = 0;
    S32 mMinorVer = 0;
    S32 mBuild = 0;
    std::string mOSString;
    std::string mOSStringSimple;
    std::string mOSVersionString;
    S32 mOSBitness = 0;
};

std::ostream& operator<<(std::ostream& out, const KZOSInfo& info);

class KZCPUInfo
{
public:
    // This machine's processor.
    KZCPUInfo();
    explicit KZCPUInfo(const KZProcessorInfo& processor);

    bool hasSSE() const { return mHasSSE; }
    bool hasSSE2() const { return mHasSSE2; }
    bool hasAltivec() const { return mHasAltivec; }
    F64 getMHz() const { return mCPUMHz; }
    // The brand, with " (<MHz> MHz)" when the clock is plausible (200 to 10000, exclusive).
    std::string getCPUString() const { return mCPUString; }
    // "1", "2", "3", "3S", "4.1", "4.2", "4a" for the extensions present, in that order.
    const KZSD& getSSEVersions() const { return mSSEVersions; }
    // The processor's feature description, then one labelled line per fact.
    void stream(std::ostream& out) const;

private:
    bool mHasSSE = false;
    bool mHasSSE2 = false;
    bool mHasSSE3 = false;
    bool mHasSSE3S = false;
    bool mHasSSE41 = false;
    bool mHasSSE42 = false;
    bool mHasSSE4a = false;
    bool mHasAltivec = false;
    F64 mCPUMHz = 0.0;
    std::string mFamily;
    std::string mCPUString;
    KZSD mSSEVersions;
    std::string mFeatureDescription;
};

std::ostream& operator<<(std::ostream& out, const KZCPUInfo& info);

class KZMemoryInfo
{
    KZ_LOG_CLASS(KZMemoryInfo);

public:
    static constexpr const char* MEMINFO_PATH = "/proc/meminfo";
    static constexpr const char* VMSTAT_PATH = "/proc/vmstat";
    static constexpr const char* STATUS_PATH = "/proc/self/status";
    static constexpr size_t MAX_PROC_BYTES = 256 * 1024;

    // This moment's statistics.
    KZMemoryInfo();
    // Given statistics, not refreshed.
    explicit KZMemoryInfo(const KZSD& statsMap);

    KZMemoryInfo& refresh();
    // "timestamp" and 32-bit integer figures (larger ones held at the 32-bit
    // maximum). Machine figures from meminfo and vmstat, process figures from
    // getrusage and the status file; a group that cannot be read is warned
    // about and left out, and so is any figure the kernel does not give.
    static KZSD loadStatsMap(const std::string& meminfoPath = MEMINFO_PATH,
                             const std::string& vmstatPath = VMSTAT_PATH,
                             const std::string& statusPath = STATUS_PATH);
    // Installed memory; 0 when it cannot be read.
    static U64 getPhysicalMemoryKB(const std::string& meminfoPath = MEMINFO_PATH);
    // Memory available to new work, held at 4294967295 for larger amounts;
    // 4294967295 when it cannot be read.
    static void getAvailableMemoryKB(U32& availableKB, const std::string& meminfoPath = MEMINFO_PATH);
    // The process's resident size; nothing when it cannot be read.
    static std::optional<U64> getProcessResidentKB(const std::string& statusPath = STATUS_PATH);
    // One "<time> <mem> <key>: <value>" line per entry, keys right-aligned.
    void stream(std::ostream& out) const;

private:
    KZSD mStatsMap;
};

std::ostream& operator<<(std::ostream& out, const KZMemoryInfo& info);

// Logs the slowest frame rate of the last ten minutes, with the memory
// statistics, whenever a 20-second window sets a new low.
class FrameWatcher
{
    KZ_LOG_CLASS(FrameWatcher);

public:
    static constexpr F32 SAMPLE_SECONDS = 20.f;
    static constexpr size_t MAX_SAMPLES = 30;

    // Listens on the "mainloop" pump as "FrameWatcher"; one at a time.
    FrameWatcher();
    FrameWatcher(const FrameWatcher&) = delete;
    FrameWatcher& operator=(const FrameWatcher&) = delete;

    // Once per frame; the event is ignored and left to the other listeners.
    bool tick(const KZSD& event);

private:
    boost::signals2::scoped_connection mConnection;
    KZTimer mTimer;
    F32 mSampleStart = -1.f; // seconds of mTimer
    F32 mSampleEnd = 0.f;
    U32 mFrameCount = 0; // of the current window
    std::array<F32, MAX_SAMPLES> mSamples{}; // frames per second, a ring
    size_t mSampleCount = 0;
    size_t mNextSample = 0;
    F32 mSlowestRate = std::numeric_limits<F32>::max();
};

// Through "<destination>.t", renamed over the destination on success; a
// failure removes the temporary file and leaves the destination untouched.
bool gunzip_file(const std::string& source, const std::string& destination);
bool gzip_file(const std::string& source, const std::string& destination);

extern KZCPUInfo gSysCPU;
extern KZMemoryInfo gSysMemory;
