// Process-wide memory figures in kilobytes: what the process really uses, its
// resident size, the installed and the available physical memory, and a
// ceiling for the process's memory. updateMemoryInfo() refreshes them from
// the system and samples the process figure into "allocated_mem".
//
//   KZMemory::initMaxHeapSizeGB(maxHeapSetting);
//   KZMemory::updateMemoryInfo();
//   if (KZMemory::getAvailableMemKB() < needKB) ...
//
// Threads: any thread may refresh or read; each figure is atomic on its own,
// so a reader may see some figures of one refresh and some of another.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"
#include "kzsysteminfo.h"

#include <atomic>
#include <cstddef>
#include <string>

class KZMemory
{
    KZ_LOG_CLASS(KZMemory);

public:
    // The ceiling is gigabytes × 1024 × 1024 kilobytes, in single precision.
    static void initMaxHeapSizeGB(F32 gigabytes);
    // Installed and available memory from the system, the process figures
    // from its status file (kept as they were when it cannot be read); the
    // available figure is then capped by what the ceiling leaves the process,
    // which is 0 once the process uses more than the ceiling.
    static void updateMemoryInfo(const std::string& statusPath = KZMemoryInfo::STATUS_PATH,
                                 const std::string& meminfoPath = KZMemoryInfo::MEMINFO_PATH);
    // Four info lines in megabytes; refreshes first when asked to.
    static void logMemoryInfo(bool update = false);

    // The stored figures; none of these refreshes them.
    static U32 getAvailableMemKB() { return sAvailPhysicalMemInKB; }
    static U32 getMaxMemKB() { return sMaxPhysicalMemInKB; }
    static U32 getAllocatedMemKB() { return sAllocatedMemInKB; }

    // The resident size in bytes now; 0, with a warning, when it cannot be read.
    static U64 getCurrentRSS(const std::string& statusPath = KZMemoryInfo::STATUS_PATH);
    // Whether size bytes could be mapped, at exactly 'address' unless it is
    // null; the mapping is released at once. False for a size of 0.
    static bool tryToAlloc(void* address, size_t size);

private:
    static std::atomic<U32> sAvailPhysicalMemInKB; // capped by the ceiling
    static std::atomic<U32> sMaxPhysicalMemInKB;   // installed
    static std::atomic<U32> sMaxHeapSizeInKB;
    static std::atomic<U32> sAllocatedMemInKB;
    static std::atomic<U32> sAllocatedPageSizeInKB; // resident size
};
