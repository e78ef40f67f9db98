// Borrows a volatile pool for the lifetime of the scope: the static file
// helpers of KZAPRFile keep one on the stack, so that the pool is given back
// on every way out.
#pragma once

#include <apr_pools.h>

class KZVolatileAPRPool;

class KZAPRFilePoolScope
{
public:
    KZAPRFilePoolScope() = default;
    ~KZAPRFilePoolScope();
    KZAPRFilePoolScope(const KZAPRFilePoolScope&) = delete;
    KZAPRFilePoolScope& operator=(const KZAPRFilePoolScope&) = delete;

    // Takes a use of 'pool' (null: the shared file pool) and answers its APR
    // pool. Once per scope; a second call is fatal.
    apr_pool_t* getVolatileAPRPool(KZVolatileAPRPool* pool = nullptr);

private:
    KZVolatileAPRPool* mPool = nullptr;
    bool mInitialized = false;
};
