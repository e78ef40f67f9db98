#include "kzvolatileaprpool.h"

#include "kzerror.h"

namespace
{
    // Uses after which the pool is destroyed rather than cleared.
    constexpr S32 kMaxUsesBeforeRelease = 1024;
}

KZVolatileAPRPool::KZVolatileAPRPool(bool isLocal, apr_pool_t* parent, size_t maxSize, bool releasePoolFlag)
    : KZAPRPool(parent, maxSize, releasePoolFlag)
{
    if (!isLocal) mMutexp = std::make_unique<std::mutex>();
}

apr_pool_t* KZVolatileAPRPool::getVolatileAPRPool()
{
    KZScopedLock lock(mMutexp.get());
    ++mNumActiveRef;
    ++mNumTotalRef;
    if (!mPool) createAPRPool();
    return mPool;
}

void KZVolatileAPRPool::clearVolatileAPRPool()
{
    KZScopedLock lock(mMutexp.get());
    KZ_ASSERT(mNumActiveRef > 0);
    if (--mNumActiveRef > 0) return;
    if (mNumTotalRef > kMaxUsesBeforeRelease)
    {
        mNumTotalRef = 0;
        releaseAPRPool();
    }
    else if (mPool)
    {
        apr_pool_clear(mPool);
    }
}
