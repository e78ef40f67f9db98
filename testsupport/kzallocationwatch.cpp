#include "kzallocationwatch.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                          void (*freeHook)(const volatile void*));
#endif

namespace
{
    std::atomic<bool> sWatching{false};
    std::atomic<size_t> sLargest{0};

    [[maybe_unused]] void onMalloc(const volatile void*, size_t size)
    {
        if (!sWatching.load(std::memory_order_relaxed)) return;
        size_t seen = sLargest.load(std::memory_order_relaxed);
        while (size > seen && !sLargest.compare_exchange_weak(seen, size, std::memory_order_relaxed))
        {
        }
    }

    [[maybe_unused]] void onFree(const volatile void*) {}

    bool installHooks()
    {
#if defined(__SANITIZE_ADDRESS__)
        // The runtime keeps hooks for the life of the process; install once.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) > 0;
        return installed;
#else
        return false;
#endif
    }
}

namespace kztest
{
    KZAllocationWatch::KZAllocationWatch()
    {
        installHooks();
        sLargest.store(0);
        sWatching.store(true);
    }

    KZAllocationWatch::~KZAllocationWatch() { sWatching.store(false); }

    bool KZAllocationWatch::available() { return installHooks(); }

    size_t KZAllocationWatch::largest() const { return sLargest.load(); }
}
