#include "kzaprfilepoolscope.h"

#include "kzaprfile.h"
#include "kzerror.h"
#include "kzvolatileaprpool.h"

KZAPRFilePoolScope::~KZAPRFilePoolScope()
{
    if (mInitialized) mPool->clearVolatileAPRPool();
}

apr_pool_t* KZAPRFilePoolScope::getVolatileAPRPool(KZVolatileAPRPool* pool)
{
    if (mInitialized)
    {
        KZ_ERRS() << "KZAPRFilePoolScope is not supposed to be initialized twice" << KZ_ENDL;
    }
    if (!mPool) mPool = pool ? pool : KZAPRFile::sAPRFilePoolp;
    // Without a pool APR has not been started (kz_init_apr).
    KZ_ASSERT(mPool != nullptr);
    mInitialized = true;
    return mPool->getVolatileAPRPool();
}
