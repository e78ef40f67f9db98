// An APR pool that its users take and give back: when the last user gives it
// back the pool is cleared (its memory kept for the next users), and after
// more than 1024 uses it is destroyed instead, so that its memory goes back
// to the system; the next user then creates a new one.
//
//   apr_pool_t* pool = volatilePool.getVolatileAPRPool();
//   ... allocate from pool ...
//   volatilePool.clearVolatileAPRPool();   // exactly once per get
//
// A local pool belongs to one thread. A shared pool counts its users under
// its mutex; its users also hold an AllocationLock around every APR call that
// allocates from it, since an APR pool is not safe for two threads at once.
#pragma once

#include "kzaprpool.h"
#include "kzmutex.h"
#include "kzstdtypes.h"

#include <memory>
#include <mutex>

class KZVolatileAPRPool : public KZAPRPool
{
public:
    explicit KZVolatileAPRPool(bool isLocal = true, apr_pool_t* parent = nullptr, size_t maxSize = 0,
                               bool releasePoolFlag = true);

    // Counts a user, like getVolatileAPRPool().
    apr_pool_t* getAPRPool() override { return getVolatileAPRPool(); }
    // The pool, created again when it was released; counts one more user.
    apr_pool_t* getVolatileAPRPool();
    // Counts one user less. Giving back a pool nobody holds is fatal.
    void clearVolatileAPRPool();

    // Serialises the allocations of the users of a shared pool; does nothing
    // for a local pool. Never held across getVolatileAPRPool() or
    // clearVolatileAPRPool().
    class AllocationLock
    {
    public:
        explicit AllocationLock(KZVolatileAPRPool& pool) : mLock(pool.mMutexp.get()) {}

    private:
        KZScopedLock mLock;
    };

private:
    // Both guarded by mMutexp when there is one.
    S32 mNumActiveRef = 0; // users holding the pool now
    S32 mNumTotalRef = 0;  // uses since the pool was last released
    std::unique_ptr<std::mutex> mMutexp; // null for a local pool
};
