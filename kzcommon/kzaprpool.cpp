#include "kzaprpool.h"

#include "kzapr.h"

#include <apr_allocator.h>

KZAPRPool::KZAPRPool(apr_pool_t* parent, size_t maxSize, bool releasePoolFlag)
    : mParent(parent), mMaxSize(maxSize), mReleasePoolFlag(releasePoolFlag)
{
    createAPRPool();
}

KZAPRPool::~KZAPRPool()
{
    releaseAPRPool();
}

void KZAPRPool::createAPRPool()
{
    mStatus = apr_pool_create(&mPool, mParent);
    if (_kz_apr_warn_status(mStatus, __FILE__, __LINE__))
    {
        mPool = nullptr;
        return;
    }
    if (mMaxSize > 0)
    {
        if (apr_allocator_t* allocator = apr_pool_allocator_get(mPool))
        {
            apr_allocator_max_free_set(allocator, mMaxSize);
        }
    }
}

void KZAPRPool::releaseAPRPool()
{
    if (mPool && (!mParent || mReleasePoolFlag))
    {
        apr_pool_destroy(mPool);
        mPool = nullptr;
    }
}
