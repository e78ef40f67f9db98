// Records the largest single heap allocation made while a watch is alive, so
// that a test can show that a reader sized nothing from a length it was only
// told about. Needs the sanitizer runtime of the test builds; without it
// available() is false and largest() stays 0.
#pragma once

#include <cstddef>

namespace kztest
{
    class KZAllocationWatch
    {
    public:
        KZAllocationWatch();
        ~KZAllocationWatch();
        KZAllocationWatch(const KZAllocationWatch&) = delete;
        KZAllocationWatch& operator=(const KZAllocationWatch&) = delete;

        static bool available();
        // In bytes, since construction.
        size_t largest() const;
    };
}
