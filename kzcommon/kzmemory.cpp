#include "kzmemory.h"

#include "kztrace.h"

#include <algorithm>
#include <limits>

#include <sys/mman.h>

std::atomic<U32> KZMemory::sAvailPhysicalMemInKB{std::numeric_limits<U32>::max()};
std::atomic<U32> KZMemory::sMaxPhysicalMemInKB{0};
std::atomic<U32> KZMemory::sMaxHeapSizeInKB{std::numeric_limits<U32>::max()};
std::atomic<U32> KZMemory::sAllocatedMemInKB{0};
std::atomic<U32> KZMemory::sAllocatedPageSizeInKB{0};

namespace
{
    KZTrace::SampleStatHandle<F64Megabytes> sAllocatedMem("allocated_mem", "active memory in use by application");
    // Registered for the stat views; nothing samples it yet.
    KZTrace::SampleStatHandle<F64Megabytes> sVirtualMem("virtual_mem", "virtual memory assigned to application");

    U32 clampedKB(U64 kilobytes)
    {
        return static_cast<U32>(std::min<U64>(kilobytes, std::numeric_limits<U32>::max()));
    }
}

void KZMemory::initMaxHeapSizeGB(F32 gigabytes)
{
    const F32 kilobytes = gigabytes * 1024.f * 1024.f;
    sMaxHeapSizeInKB = kilobytes <= 0.f                                             ? 0u
                       : kilobytes >= static_cast<F32>(std::numeric_limits<U32>::max()) ? std::numeric_limits<U32>::max()
                                                                                         : static_cast<U32>(kilobytes);
}

void KZMemory::updateMemoryInfo(const std::string& statusPath, const std::string& meminfoPath)
{
    sMaxPhysicalMemInKB = clampedKB(KZMemoryInfo::getPhysicalMemoryKB(meminfoPath));
    U32 available = 0;
    KZMemoryInfo::getAvailableMemoryKB(available, meminfoPath);

    // Linux has no count of freed-but-kept pages to take off the resident
    // size, so what the process uses is its resident size.
    if (const std::optional<U64> residentKB = KZMemoryInfo::getProcessResidentKB(statusPath))
    {
        sAllocatedPageSizeInKB = clampedKB(*residentKB);
        sAllocatedMemInKB = clampedKB(*residentKB);
    }
    else
    {
        KZ_WARNS() << "Unable to read process memory from " << statusPath << KZ_ENDL;
    }

    const U32 allocated = sAllocatedMemInKB;
    KZTrace::sample(sAllocatedMem, F64Kilobytes(allocated));

    // Past the ceiling nothing is left, rather than an unsigned wrap that
    // would leave the system's figure uncapped.
    const U32 ceiling = sMaxHeapSizeInKB;
    const U32 leftUnderCeiling = allocated < ceiling ? ceiling - allocated : 0u;
    sAvailPhysicalMemInKB = std::min(available, leftUnderCeiling);
}

void KZMemory::logMemoryInfo(bool update)
{
    if (update) updateMemoryInfo();
    KZ_INFOS() << kzformat("Current allocated physical memory: %.2f MB", sAllocatedMemInKB / 1024.0) << KZ_ENDL;
    KZ_INFOS() << kzformat("Current allocated page size: %.2f MB", sAllocatedPageSizeInKB / 1024.0) << KZ_ENDL;
    KZ_INFOS() << kzformat("Current available physical memory: %.2f MB", sAvailPhysicalMemInKB / 1024.0) << KZ_ENDL;
    KZ_INFOS() << kzformat("Current max usable memory: %.2f MB", sMaxPhysicalMemInKB / 1024.0) << KZ_ENDL;
}

U64 KZMemory::getCurrentRSS(const std::string& statusPath)
{
    const std::optional<U64> residentKB = KZMemoryInfo::getProcessResidentKB(statusPath);
    if (!residentKB)
    {
        KZ_WARNS() << "Unable to read process memory from " << statusPath << KZ_ENDL;
        return 0;
    }
    return std::min<U64>(*residentKB, std::numeric_limits<U64>::max() / 1024) * 1024;
}

bool KZMemory::tryToAlloc(void* address, size_t size)
{
    if (size == 0) return false;
    // At a given address only where nothing is mapped yet: never over a
    // mapping of the process.
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (address ? MAP_FIXED_NOREPLACE : 0);
    void* mapped = ::mmap(address, size, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapped == MAP_FAILED) return false;
    // Kernels before 4.17 take the flag as a hint and may map elsewhere.
    const bool placed = !address || mapped == address;
    ::munmap(mapped, size);
    return placed;
}
