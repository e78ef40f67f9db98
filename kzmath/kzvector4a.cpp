#include "kzvector4a.h"

#include "kzerror.h"

#include <cstdint>
#include <ostream>

constinit const KZVector4a KZ_V4A_ZERO(0.f);
constinit const KZVector4a KZ_V4A_EPSILON = F_APPROXIMATELY_ZERO_4A;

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

    void copy16(F32*& dst, const F32*& src)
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

void KZVector4a::memcpyNonAliased16(F32* dst, const F32* src, size_t bytes)
{
    KZ_ASSERT(isAligned16(dst) && isAligned16(src) && bytes % 16 == 0);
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

std::ostream& operator<<(std::ostream& out, const KZVector4a& v)
{
    return out << "(" << v[VX] << ", " << v[VY] << ", " << v[VZ] << ", " << v[VW] << ")";
}
