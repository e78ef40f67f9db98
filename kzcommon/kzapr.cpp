#include "kzapr.h"

#include "kzaprfile.h"
#include "kzerror.h"
#include "kzvolatileaprpool.h"

#include <apr_general.h>

#include <memory>

apr_pool_t* gAPRPoolp = nullptr;
std::atomic<bool> gAPRInitialized{false};

namespace
{
    // Owns the pool KZAPRFile::sAPRFilePoolp points at.
    std::unique_ptr<KZVolatileAPRPool> sSharedFilePool;

    // APR calls this when a pool cannot get memory; the allocation then
    // answers null.
    int abortfunc(int retcode)
    {
        KZ_WARNS("APR") << "Allocation failure in apr pool with code " << retcode << KZ_ENDL;
        return 0;
    }
}

void kz_init_apr()
{
    apr_initialize();
    if (!gAPRPoolp)
    {
        _kz_apr_warn_status(apr_pool_create_ex(&gAPRPoolp, nullptr, abortfunc, nullptr), __FILE__, __LINE__);
    }
    if (!KZAPRFile::sAPRFilePoolp)
    {
        // Shared between threads, hence not local.
        sSharedFilePool = std::make_unique<KZVolatileAPRPool>(false);
        KZAPRFile::sAPRFilePoolp = sSharedFilePool.get();
    }
    gAPRInitialized = true;
}

bool kz_apr_is_initialized()
{
    return gAPRInitialized;
}

void kz_cleanup_apr()
{
    gAPRInitialized = false;
    KZ_DEBUGS("APR") << "Cleaning up APR" << KZ_ENDL;
    if (gAPRPoolp)
    {
        apr_pool_destroy(gAPRPoolp);
        gAPRPoolp = nullptr;
    }
    KZAPRFile::sAPRFilePoolp = nullptr;
    sSharedFilePool.reset();
    apr_terminate();
}

bool _kz_apr_warn_status(apr_status_t status, const char* file, int line)
{
    if (status == APR_SUCCESS) return false;
    char text[256];
    apr_strerror(status, text, sizeof(text));
    KZ_WARNS("APR") << "APR: " << file << ":" << line << " " << text << KZ_ENDL;
    return true;
}
