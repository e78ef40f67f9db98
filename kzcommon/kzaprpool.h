// Owns one APR pool.
#pragma once

#include <apr_pools.h>

#include <cstddef>

class KZAPRPool
{
public:
    // A pool under 'parent' (null: top level). A non-zero maxSize caps the
    // free memory the pool's allocator keeps. A pool with a parent is
    // destroyed on release only when releasePoolFlag is set; otherwise its
    // parent's destruction takes it.
    explicit KZAPRPool(apr_pool_t* parent = nullptr, size_t maxSize = 0, bool releasePoolFlag = true);
    virtual ~KZAPRPool();
    KZAPRPool(const KZAPRPool&) = delete;
    KZAPRPool& operator=(const KZAPRPool&) = delete;

    // Null once released.
    virtual apr_pool_t* getAPRPool() { return mPool; }
    // Of the last creation.
    apr_status_t getStatus() const { return mStatus; }

protected:
    // Creates the pool (again, after a release); a failure is logged and
    // leaves it null.
    void createAPRPool();
    // Destroys the pool unless it is a child pool without the release flag.
    void releaseAPRPool();

    apr_pool_t* mPool = nullptr;
    apr_pool_t* mParent;
    size_t mMaxSize; // 0: no cap
    apr_status_t mStatus = APR_SUCCESS;
    bool mReleasePoolFlag;
};
