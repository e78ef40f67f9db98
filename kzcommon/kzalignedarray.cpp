#include "kzalignedarray.h"

#include <cstdint>
#include <new>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace
{
    constexpr size_t kCacheLine = 64;
    // How far ahead of the copy the large-block loop asks for lines.
    constexpr size_t kPrefetchDistance = 512;

    // A prefetch hint may name an address past the buffers; it never faults,
    // so the address is formed as an integer rather than a pointer.
    void prefetchNonTemporal(const void* base, size_t offset)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(base) + offset;
        _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_NTA);
    }

    void copy16(float*& dst, const float*& src)
    {
        _mm_store_ps(dst, _mm_load_ps(src));
        dst += 4;
        src += 4;
    }

    bool isAligned16(const void* pointer)
    {
        return (reinterpret_cast<std::uintptr_t>(pointer) & 15) == 0;
    }
}

namespace kzaligned
{
    void* allocate(size_t bytes, size_t alignment)
    {
        void* block = ::operator new(bytes, std::align_val_t(alignment), std::nothrow);
        if (!block)
            KZ_WARNS() << "Aligned allocation of " << bytes << " bytes failed" << KZ_ENDL;
        return block;
    }

    void release(void* block, size_t alignment)
    {
        if (block)
            ::operator delete(block, std::align_val_t(alignment));
    }

    void memcpyNonAliased16(void* target, const void* source, size_t bytes)
    {
        KZ_ASSERT(isAligned16(target) && isAligned16(source) && bytes % 16 == 0);
        auto* dst = static_cast<float*>(target);
        const auto* src = static_cast<const float*>(source);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(dst) + bytes;
        auto position = [&dst] { return reinterpret_cast<std::uintptr_t>(dst); };

        if (bytes > kCacheLine)
        {
            const std::uintptr_t firstLine = (position() + kCacheLine - 1) & ~std::uintptr_t(kCacheLine - 1);
            for (size_t line = 0; line < 4; ++line)
                prefetchNonTemporal(reinterpret_cast<const void*>(firstLine), line * kCacheLine);

            while (position() % kCacheLine != 0)
                copy16(dst, src);

            while (position() < end - kCacheLine)
            {
                prefetchNonTemporal(src, kPrefetchDistance);
                prefetchNonTemporal(dst, kPrefetchDistance);
                copy16(dst, src);
                copy16(dst, src);
                copy16(dst, src);
                copy16(dst, src);
            }
        }

        while (position() < end)
            copy16(dst, src);
    }

    void reportOutOfBounds(S64 index, U32 size)
    {
        KZ_ERRS() << "Out of bounds KZAlignedArray, requested: " << index << " size: " << size << KZ_ENDL;
    }
}
