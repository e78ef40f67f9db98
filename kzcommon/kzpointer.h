// KZPointer: the intrusive smart pointer for KZRefCount and
// KZThreadSafeRefCount objects (anything with const ref() and unref()).
//
//   KZPointer<KZTexture> texture = new KZTexture(...);   // count 1
//   KZPointer<KZTexture> other = texture;                // count 2
//
// Assignment references the new object before releasing the old one, so
// assigning a pointer the object it already holds is safe.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

class KZPointerBase
{
public:
    // Called when releasing an object made its destructor assign a new object
    // to the very pointer releasing it. Does nothing: a place for a break point.
    static void wild_dtor(std::string_view message);
};

template <class Type>
class KZPointer : public KZPointerBase
{
public:
    using element_type = Type;

    KZPointer() noexcept = default;
    KZPointer(std::nullptr_t) noexcept {}
    KZPointer(Type* pointer) : mPointer(pointer) { ref(); }
    KZPointer(const KZPointer& other) : mPointer(other.mPointer) { ref(); }
    KZPointer(KZPointer&& other) noexcept : mPointer(std::exchange(other.mPointer, nullptr)) {}
    template <class Subclass>
    KZPointer(const KZPointer<Subclass>& other) : mPointer(other.get())
    {
        ref();
    }
    template <class Subclass>
    KZPointer(KZPointer<Subclass>&& other) noexcept : mPointer(other.release())
    {
    }

    ~KZPointer()
    {
        while (mPointer)
        {
            Type* released = std::exchange(mPointer, nullptr);
            released->unref();
            if (mPointer)
            {
                wild_dtor("Unreference did assignment to non-NULL because of destructor");
            }
        }
    }

    KZPointer& operator=(Type* pointer)
    {
        assign(pointer);
        return *this;
    }
    KZPointer& operator=(const KZPointer& other)
    {
        assign(other.mPointer);
        return *this;
    }
    template <class Subclass>
    KZPointer& operator=(const KZPointer<Subclass>& other)
    {
        assign(other.get());
        return *this;
    }
    KZPointer& operator=(KZPointer&& other) noexcept
    {
        if (this != &other)
        {
            replace(other.release());
        }
        return *this;
    }
    template <class Subclass>
    KZPointer& operator=(KZPointer<Subclass>&& other) noexcept
    {
        replace(other.release());
        return *this;
    }

    Type* get() const noexcept { return mPointer; }
    Type* operator->() const noexcept { return mPointer; }
    Type& operator*() const noexcept { return *mPointer; }
    explicit operator bool() const noexcept { return mPointer != nullptr; }
    bool isNull() const noexcept { return mPointer == nullptr; }
    bool notNull() const noexcept { return mPointer != nullptr; }

    template <class Other>
    bool operator==(const KZPointer<Other>& other) const noexcept
    {
        return mPointer == other.get();
    }
    bool operator==(const Type* pointer) const noexcept { return mPointer == pointer; }
    bool operator==(std::nullptr_t) const noexcept { return mPointer == nullptr; }
    template <class Other>
    std::strong_ordering operator<=>(const KZPointer<Other>& other) const noexcept
    {
        return std::compare_three_way()(mPointer, other.get());
    }

private:
    template <class>
    friend class KZPointer;

    // Hands the reference over, leaving this pointer null.
    Type* release() noexcept { return std::exchange(mPointer, nullptr); }

    void ref()
    {
        if (mPointer)
        {
            mPointer->ref();
        }
    }

    void assign(Type* pointer)
    {
        if (pointer)
        {
            pointer->ref();
        }
        replace(pointer);
    }

    // Stores an already referenced pointer, then releases the previous one.
    void replace(Type* pointer)
    {
        Type* previous = std::exchange(mPointer, pointer);
        if (previous)
        {
            previous->unref();
        }
    }

    Type* mPointer = nullptr;
};

template <class Type>
struct std::hash<KZPointer<Type>>
{
    size_t operator()(const KZPointer<Type>& pointer) const noexcept
    {
        return std::hash<Type*>()(pointer.get());
    }
};
