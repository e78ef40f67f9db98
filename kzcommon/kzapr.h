// The portable runtime (APR): its start and end with the root pool, and the
// standard warning for a failed APR status that every APR caller uses:
//
//   const apr_status_t status = apr_file_remove(path, pool);
//   if (_kz_apr_warn_status(status, __FILE__, __LINE__)) return false;
//
// kz_init_apr() and kz_cleanup_apr() run on the main thread at start and exit.
#pragma once

#include <apr_errno.h>
#include <apr_pools.h>

#include <atomic>

// The root pool; null outside kz_init_apr() .. kz_cleanup_apr(). Other parts
// create their pools under it.
extern apr_pool_t* gAPRPoolp;
extern std::atomic<bool> gAPRInitialized;

// Starts APR, then creates the root pool and the shared file pool
// (KZAPRFile::sAPRFilePoolp) unless they exist. May be called again: APR is
// started once more and the pools are kept.
void kz_init_apr();
bool kz_apr_is_initialized();
// Destroys both pools, then ends APR.
void kz_cleanup_apr();

// False for APR_SUCCESS. Otherwise logs a warning (tag "APR")
//   APR: <file>:<line> <APR's text for the status>
// and answers true. Callers pass their own __FILE__ and __LINE__.
bool _kz_apr_warn_status(apr_status_t status, const char* file, int line);
