// KZAlignedArray: a growable array of SIMD records (16-byte vectors, or
// records made of them) in one block aligned to a cache line, the storage of
// the volume generator's profile, path and mesh points.
//
//   KZAlignedArray<KZVector4a, 64> points;
//   if (!points.resize(count)) ... // refused: the array is as it was
//
// Elements are copied as raw bytes and never constructed: elements added by
// resize() hold whatever the block held. A block that cannot be had (or would
// pass kMaxBytes) is never written through: push_back() and resize() then
// return false and leave the array unchanged.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"

#include <type_traits>
#include <utility>

namespace kzaligned
{
    // A block of the given size and alignment (a power of two, at least 16);
    // null, with a warning, when the allocation fails.
    void* allocate(size_t bytes, size_t alignment);
    void release(void* block, size_t alignment);

    // Copies bytes (a multiple of 16) between two 16-byte aligned buffers that
    // do not overlap, a whole register at a time; a copy of more than a cache
    // line first reaches a line boundary of the target, then moves a line per
    // step with the next lines prefetched past the caches.
    void memcpyNonAliased16(void* dst, const void* src, size_t bytes);

    // Logs the bad index at error level, which ends the process.
    void reportOutOfBounds(S64 index, U32 size);
}

template <class Element, size_t Alignment = 64>
class KZAlignedArray
{
    static_assert(sizeof(Element) % 16 == 0, "elements are copied 16 bytes at a time");
    static_assert(Alignment % alignof(Element) == 0 && Alignment >= 16 && (Alignment & (Alignment - 1)) == 0);
    static_assert(std::is_trivially_copyable_v<Element> && std::is_trivially_destructible_v<Element>);

public:
    // The largest block an array takes; counts derived from shape data stay
    // far below it, so a bigger request is refused like a failed allocation.
    static constexpr size_t kMaxBytes = size_t(1) << 30;

    KZAlignedArray() = default;
    ~KZAlignedArray() { kzaligned::release(mArray, Alignment); }
    KZAlignedArray(const KZAlignedArray&) = delete;
    KZAlignedArray& operator=(const KZAlignedArray&) = delete;

    // Appends a copy (which may be an element of this array). Full: the
    // capacity becomes 2 x capacity + 2.
    bool push_back(const Element& element)
    {
        if (mSize < mCapacity)
        {
            mArray[mSize++] = element;
            return true;
        }
        Element* old = mArray;
        if (!allocateBlock(2 * U64(mCapacity) + 2))
            return false;
        mArray[mSize] = element;
        ++mSize;
        kzaligned::release(old, Alignment);
        return true;
    }

    // Sets the size; growing past the capacity makes it count + 2 x the old
    // capacity. Shrinking keeps the block.
    bool resize(U32 count)
    {
        if (count > mCapacity)
        {
            Element* old = mArray;
            if (!allocateBlock(U64(count) + 2 * U64(mCapacity)))
                return false;
            kzaligned::release(old, Alignment);
        }
        mSize = count;
        return true;
    }

    Element& operator[](S64 index)
    {
        if (index < 0 || index >= S64(mSize))
            kzaligned::reportOutOfBounds(index, mSize);
        return mArray[index];
    }
    const Element& operator[](S64 index) const
    {
        if (index < 0 || index >= S64(mSize))
            kzaligned::reportOutOfBounds(index, mSize);
        return mArray[index];
    }

    Element* data() { return mArray; }
    const Element* data() const { return mArray; }
    U32 size() const { return mSize; }
    U32 capacity() const { return mCapacity; }
    bool empty() const { return mSize == 0; }

    Element* begin() { return mArray; }
    Element* end() { return mArray + mSize; }
    const Element* begin() const { return mArray; }
    const Element* end() const { return mArray + mSize; }

private:
    // Replaces the block by one of the given capacity holding the elements in
    // use; the caller releases the old block. False leaves everything as it was.
    bool allocateBlock(U64 capacity)
    {
        if (capacity > U64(U32(-1)) || capacity * sizeof(Element) > kMaxBytes)
        {
            KZ_WARNS() << "KZAlignedArray refused a block of " << capacity << " elements of "
                       << sizeof(Element) << " bytes" << KZ_ENDL;
            return false;
        }
        auto* block = static_cast<Element*>(kzaligned::allocate(capacity * sizeof(Element), Alignment));
        if (!block)
            return false;
        if (mSize > 0)
            kzaligned::memcpyNonAliased16(block, mArray, size_t(mSize) * sizeof(Element));
        mArray = block;
        mCapacity = U32(capacity);
        return true;
    }

    Element* mArray = nullptr;
    U32 mSize = 0;
    U32 mCapacity = 0;
};
