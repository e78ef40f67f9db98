// Files over APR: a file object that holds a use of a volatile pool while it
// is open, and static helpers that do one whole operation on a named file
// (read or write at an offset, remove, test, size) in a pool borrowed for its
// duration.
//
//   char header[64];
//   const S32 got = KZAPRFile::readEx(path, header, 0, sizeof(header));
//   KZAPRFile::writeEx(path, record, -1, recordSize);   // appends
//
// Sizes, positions and byte counts are 32-bit: a file or a position beyond
// 0x7fffffff is refused as too large (EFBIG). Failures are logged (tag "APR")
// and turned into neutral results: 0 bytes, -1 positions, false, null.
// Flags and whence values are APR's (APR_FOPEN_READ, APR_SET...).
//
// Without a pool argument the shared file pool sAPRFilePoolp is used, which
// any thread may use; a pool passed in must be shared or belong to the
// calling thread.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"

#include <apr_file_io.h>

#include <atomic>
#include <string>

class KZVolatileAPRPool;

class KZAPRFile
{
public:
    KZ_LOG_CLASS(KZAPRFile);

    KZAPRFile() = default;
    // Opens at once; see open().
    KZAPRFile(const std::string& filename, apr_int32_t flags, KZVolatileAPRPool* pool = nullptr);
    ~KZAPRFile();
    KZAPRFile(const KZAPRFile&) = delete;
    KZAPRFile& operator=(const KZAPRFile&) = delete;

    // Opens with APR's default permissions in a use of the volatile pool
    // (null: the shared one), which is held until close(). With sizep, the
    // size goes there (0 on failure) and the position stays at the start.
    // Opening a file object that is open is fatal.
    apr_status_t open(const std::string& filename, apr_int32_t flags, KZVolatileAPRPool* pool = nullptr,
                      S32* sizep = nullptr);
    // Opens in the root pool gAPRPoolp, for files kept until the end of the
    // program; use_global_pool must be true.
    apr_status_t open(const std::string& filename, apr_int32_t flags, bool use_global_pool);
    // APR_SUCCESS when nothing was open.
    apr_status_t close();

    // Bytes read or written; 0 on failure, the end of the file included.
    S32 read(void* buf, S32 nbytes);
    S32 write(const void* buf, S32 nbytes);
    // The new position, or -1. A negative offset goes to the end, whatever
    // 'where' says.
    S32 seek(apr_seek_where_t where, S32 offset);

    static S32 seek(apr_file_t* file, apr_seek_where_t where, S32 offset);
    // Null, after a warning, on failure.
    static apr_file_t* open(const std::string& filename, apr_pool_t* pool, apr_int32_t flags);

    // Reads up to nbytes from 'offset' (from the start when it is not above
    // 0): past the end it reads what is there; at or beyond the end it reads
    // nothing and warns.
    static S32 readEx(const std::string& filename, void* buf, S32 offset, S32 nbytes,
                      KZVolatileAPRPool* pool = nullptr);
    // Writes nbytes at 'offset', creating the file when missing and keeping
    // the bytes after the written range; a negative offset appends. A disk
    // or quota found full is also told to the out-of-disk-space callback.
    static S32 writeEx(const std::string& filename, const void* buf, S32 offset, S32 nbytes,
                       KZVolatileAPRPool* pool = nullptr);
    static bool remove(const std::string& filename, KZVolatileAPRPool* pool = nullptr);
    // These two log nothing: a missing file is an answer, not a failure.
    static bool isExist(const std::string& filename, KZVolatileAPRPool* pool = nullptr,
                        apr_int32_t flags = APR_FOPEN_READ);
    static S32 size(const std::string& filename, KZVolatileAPRPool* pool = nullptr);

    // The application installs its out-of-disk-space notice here at start-up;
    // writeEx calls it on the writing thread. Null: none.
    static void setOutOfDiskSpaceCallback(void (*callback)());

    // The shared file pool, owned by kz_init_apr() .. kz_cleanup_apr().
    static KZVolatileAPRPool* sAPRFilePoolp;

private:
    apr_file_t* mFile = nullptr;
    KZVolatileAPRPool* mCurrentFilePoolp = nullptr; // held while open

    static std::atomic<void (*)()> sOutOfDiskSpaceCallback;
};
