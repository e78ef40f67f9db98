// Weak handles: references that read null once their target is gone.
//
//   class KZPanel : public KZHandleProvider<KZPanel> { ... };
//   KZHandle<KZPanel> handle = panel->getHandle();
//   ...
//   if (KZPanel* panel = handle.get()) ...   // null after the panel died
//
// The target's side (a KZRootHandle, usually inside a KZHandleProvider) points
// a small counted record, the tombstone, at the target and nulls it when the
// target dies; handles only share the tombstone, which lives as long as the
// last of them.
//
// Thread rule: the counts are not atomic and the target is read without a
// lock, so all handles of one target stay on one thread.
#pragma once

#include "kzpointer.h"
#include "kzrefcount.h"

#include <type_traits>

class KZTombStone : public KZRefCount
{
public:
    explicit KZTombStone(void* target = nullptr) : mTarget(target) {}

    void* getTarget() const { return mTarget; }
    void setTarget(void* target) { mTarget = target; }

private:
    ~KZTombStone() override = default;

    void* mTarget;
};

template <typename T>
class KZHandle
{
public:
    // Refers to nothing, through the per-type default tombstone.
    KZHandle() : mTombStone(getDefaultTombStone()) {}

    T* get() const
    {
        void* const target = mTombStone->getTarget();
        return target ? mRecover(target) : nullptr;
    }

    // Shared by every empty handle of T; lives until program exit.
    static const KZPointer<KZTombStone>& getDefaultTombStone()
    {
        static const KZPointer<KZTombStone> sDefaultTombStone(new KZTombStone());
        return sDefaultTombStone;
    }

protected:
    template <typename>
    friend class KZHandleProvider;

    template <typename Stored>
    static T* recover(void* target)
    {
        return static_cast<T*>(static_cast<Stored*>(target));
    }

    KZPointer<KZTombStone> mTombStone;
    // Turns the stored target back into a T*. The target is stored as the
    // object that handed the handle out, which for a handle typed as a
    // derived class is the base part holding the provider.
    T* (*mRecover)(void*) = &recover<T>;
};

// The target's own side: binding it, or its end, kills every handle taken
// from it so far.
template <typename T>
class KZRootHandle : public KZHandle<T>
{
public:
    KZRootHandle() = default;
    KZRootHandle(const KZRootHandle&) = delete;
    KZRootHandle& operator=(const KZRootHandle&) = delete;

    ~KZRootHandle() { this->mTombStone->setTarget(nullptr); }

    void bind(T* object)
    {
        if (this->mTombStone->getTarget() == object) return;
        this->mTombStone->setTarget(nullptr);
        this->mTombStone = new KZTombStone(object);
    }
};

// Mix-in that lets a T hand out handles to itself. The tombstone is made at
// the first request; a copied object gets handles of its own.
template <typename T>
class KZHandleProvider
{
public:
    KZHandle<T> getHandle()
    {
        mHandle.bind(self());
        return mHandle;
    }

    // A handle typed as a class derived from T.
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    KZHandle<U> getDerivedHandle()
    {
        mHandle.bind(self());
        KZHandle<U> handle;
        handle.mTombStone = mHandle.mTombStone;
        handle.mRecover = &KZHandle<U>::template recover<T>;
        return handle;
    }

protected:
    KZHandleProvider() = default;
    KZHandleProvider(const KZHandleProvider&) {}
    KZHandleProvider& operator=(const KZHandleProvider&) { return *this; }
    ~KZHandleProvider() = default;

private:
    T* self() { return static_cast<T*>(this); }

    KZRootHandle<T> mHandle;
};
