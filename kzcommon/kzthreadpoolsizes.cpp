#include "kzthreadpoolsizes.h"

#include <mutex>

// The setting belongs to the application's settings, which live above this
// library: the application installs the function that reads "ThreadPoolSizes"
// from group "Global" through its settings access, and tests install a fake.
namespace
{
    std::mutex sLookupMutex; // guards sLookup
    KZ::ThreadPoolSizesLookup sLookup;
}

void KZ::setThreadPoolSizesLookup(ThreadPoolSizesLookup lookup)
{
    std::lock_guard<std::mutex> lock(sLookupMutex);
    sLookup = std::move(lookup);
}

KZSD KZ::getThreadPoolSizes()
{
    ThreadPoolSizesLookup lookup;
    {
        std::lock_guard<std::mutex> lock(sLookupMutex);
        lookup = sLookup;
    }
    return lookup ? lookup() : KZSD();
}
