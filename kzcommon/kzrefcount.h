// Intrusive reference counts, held through KZPointer.
//
// KZRefCount is for objects used by one thread at a time; KZThreadSafeRefCount
// counts atomically for objects shared between threads. Either way the object
// deletes itself when its last reference goes, and deleting one that is still
// referenced is fatal.
#pragma once

#include "kzstdtypes.h"

#include <atomic>

class KZRefCount
{
public:
    // Written into the count just before the last unref() deletes the object,
    // so that the destructor can tell that deletion from a stray delete.
    static constexpr S32 RELEASED = 1234567890;

    KZRefCount() = default;
    // The count belongs to the object, never to its value: a copy starts
    // unreferenced and assignment keeps the target's count.
    KZRefCount(const KZRefCount&) {}
    KZRefCount& operator=(const KZRefCount&) { return *this; }

    void ref() const { ++mRef; }

    // Returns the count left; 0 when this call deleted the object.
    S32 unref() const
    {
        if (--mRef == 0)
        {
            mRef = RELEASED;
            delete this;
            return 0;
        }
        return mRef;
    }

    S32 getNumRefs() const { return mRef; }

protected:
    // Use unref(); deleting directly is only for objects never referenced.
    virtual ~KZRefCount();

private:
    mutable S32 mRef = 0;
};

class KZThreadSafeRefCount
{
public:
    KZThreadSafeRefCount() = default;
    // As for KZRefCount, the count is never copied.
    KZThreadSafeRefCount(const KZThreadSafeRefCount&) {}
    KZThreadSafeRefCount& operator=(const KZThreadSafeRefCount&) { return *this; }

    void ref() const { ++mRef; }

    // The thread whose decrement reaches 0 deletes the object; returns the
    // count left.
    S32 unref() const
    {
        const S32 left = --mRef;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }

    S32 getNumRefs() const { return mRef; }

protected:
    virtual ~KZThreadSafeRefCount();

private:
    mutable std::atomic<S32> mRef = 0;
};

// Callback of an asynchronous request, held by reference from any thread.
class KZResponder : public KZThreadSafeRefCount
{
protected:
    ~KZResponder() override;

public:
    virtual void completed(bool success) = 0;
};
