#include "kzaprfile.h"

#include "kzapr.h"
#include "kzaprfilepoolscope.h"
#include "kzvolatileaprpool.h"

#include <cerrno>

KZVolatileAPRPool* KZAPRFile::sAPRFilePoolp = nullptr;
std::atomic<void (*)()> KZAPRFile::sOutOfDiskSpaceCallback{nullptr};

namespace
{
    constexpr apr_off_t kMaxOffset = 0x7fffffff;
    const apr_status_t kTooLarge = APR_FROM_OS_ERROR(EFBIG);

    KZVolatileAPRPool& poolOrShared(KZVolatileAPRPool* pool)
    {
        KZVolatileAPRPool* chosen = pool ? pool : KZAPRFile::sAPRFilePoolp;
        // Without a pool APR has not been started (kz_init_apr).
        KZ_ASSERT(chosen != nullptr);
        return *chosen;
    }

    // One use of a volatile pool (null: the shared one) for the length of a
    // static operation.
    struct BorrowedPool
    {
        explicit BorrowedPool(KZVolatileAPRPool* pool)
            : volatilePool(poolOrShared(pool)), aprPool(scope.getVolatileAPRPool(&volatilePool))
        {
        }

        KZVolatileAPRPool& volatilePool;
        KZAPRFilePoolScope scope;
        apr_pool_t* aprPool;
    };

    apr_status_t openIn(apr_file_t** file, const std::string& filename, apr_int32_t flags,
                        KZVolatileAPRPool& volatilePool, apr_pool_t* pool)
    {
        KZVolatileAPRPool::AllocationLock lock(volatilePool);
        return apr_file_open(file, filename.c_str(), flags, APR_FPROT_OS_DEFAULT, pool);
    }

    apr_status_t closeIn(apr_file_t* file, KZVolatileAPRPool& volatilePool)
    {
        // Closing takes the file's clean-up off the pool.
        KZVolatileAPRPool::AllocationLock lock(volatilePool);
        return apr_file_close(file);
    }

    // The static open, with the pool's allocations serialised.
    apr_file_t* openLoudly(const std::string& filename, apr_int32_t flags, KZVolatileAPRPool& volatilePool,
                           apr_pool_t* pool)
    {
        KZVolatileAPRPool::AllocationLock lock(volatilePool);
        return KZAPRFile::open(filename, pool, flags);
    }
}

KZAPRFile::KZAPRFile(const std::string& filename, apr_int32_t flags, KZVolatileAPRPool* pool)
{
    open(filename, flags, pool);
}

KZAPRFile::~KZAPRFile()
{
    close();
}

apr_status_t KZAPRFile::open(const std::string& filename, apr_int32_t flags, KZVolatileAPRPool* pool, S32* sizep)
{
    KZ_ASSERT(!mFile);
    KZ_ASSERT(!mCurrentFilePoolp);
    mCurrentFilePoolp = &poolOrShared(pool);
    apr_pool_t* aprPool = mCurrentFilePoolp->getVolatileAPRPool();
    apr_status_t status = openIn(&mFile, filename, flags, *mCurrentFilePoolp, aprPool);
    if (status == APR_SUCCESS && sizep)
    {
        S32 size = 0;
        apr_off_t offset = 0;
        if (apr_file_seek(mFile, APR_END, &offset) == APR_SUCCESS)
        {
            if (offset > kMaxOffset)
            {
                // Its size could not be told to the caller.
                closeIn(mFile, *mCurrentFilePoolp);
                status = kTooLarge;
            }
            else
            {
                size = static_cast<S32>(offset);
                offset = 0;
                apr_file_seek(mFile, APR_SET, &offset);
            }
        }
        *sizep = size;
    }
    if (status != APR_SUCCESS)
    {
        mFile = nullptr;
        if (sizep) *sizep = 0;
        mCurrentFilePoolp->clearVolatileAPRPool();
        mCurrentFilePoolp = nullptr;
    }
    return status;
}

apr_status_t KZAPRFile::open(const std::string& filename, apr_int32_t flags, bool use_global_pool)
{
    KZ_ASSERT(!mFile);
    KZ_ASSERT(!mCurrentFilePoolp);
    KZ_ASSERT(use_global_pool);
    const apr_status_t status =
        apr_file_open(&mFile, filename.c_str(), flags, APR_FPROT_OS_DEFAULT, gAPRPoolp);
    if (status != APR_SUCCESS) mFile = nullptr;
    return status;
}

apr_status_t KZAPRFile::close()
{
    apr_status_t status = APR_SUCCESS;
    if (mFile)
    {
        status = mCurrentFilePoolp ? closeIn(mFile, *mCurrentFilePoolp) : apr_file_close(mFile);
        mFile = nullptr;
    }
    if (mCurrentFilePoolp)
    {
        mCurrentFilePoolp->clearVolatileAPRPool();
        mCurrentFilePoolp = nullptr;
    }
    return status;
}

S32 KZAPRFile::read(void* buf, S32 nbytes)
{
    if (!mFile)
    {
        KZ_WARNS() << "apr mFile is removed by somebody else. Can not read." << KZ_ENDL;
        return 0;
    }
    KZ_ASSERT(nbytes >= 0);
    apr_size_t sz = static_cast<apr_size_t>(nbytes);
    if (_kz_apr_warn_status(apr_file_read(mFile, buf, &sz), __FILE__, __LINE__)) return 0;
    KZ_ASSERT(sz <= 0x7fffffff);
    return static_cast<S32>(sz);
}

S32 KZAPRFile::write(const void* buf, S32 nbytes)
{
    if (!mFile)
    {
        KZ_WARNS() << "apr mFile is removed by somebody else. Can not write." << KZ_ENDL;
        return 0;
    }
    KZ_ASSERT(nbytes >= 0);
    apr_size_t sz = static_cast<apr_size_t>(nbytes);
    if (_kz_apr_warn_status(apr_file_write(mFile, buf, &sz), __FILE__, __LINE__)) return 0;
    KZ_ASSERT(sz <= 0x7fffffff);
    return static_cast<S32>(sz);
}

S32 KZAPRFile::seek(apr_seek_where_t where, S32 offset)
{
    return seek(mFile, where, offset);
}

S32 KZAPRFile::seek(apr_file_t* file, apr_seek_where_t where, S32 offset)
{
    if (!file) return -1;
    apr_off_t apr_offset = offset;
    if (offset < 0)
    {
        where = APR_END;
        apr_offset = 0;
    }
    if (_kz_apr_warn_status(apr_file_seek(file, where, &apr_offset), __FILE__, __LINE__)) return -1;
    if (apr_offset > kMaxOffset)
    {
        _kz_apr_warn_status(kTooLarge, __FILE__, __LINE__);
        return -1;
    }
    return static_cast<S32>(apr_offset);
}

apr_file_t* KZAPRFile::open(const std::string& filename, apr_pool_t* pool, apr_int32_t flags)
{
    apr_file_t* file = nullptr;
    const apr_status_t status = apr_file_open(&file, filename.c_str(), flags, APR_FPROT_OS_DEFAULT, pool);
    if (status == APR_SUCCESS) return file;
    _kz_apr_warn_status(status, __FILE__, __LINE__);
    KZ_WARNS("APR") << " Attempting to open filename: " << filename << KZ_ENDL;
    return nullptr;
}

S32 KZAPRFile::readEx(const std::string& filename, void* buf, S32 offset, S32 nbytes, KZVolatileAPRPool* pool)
{
    KZ_ASSERT(nbytes >= 0);
    BorrowedPool borrowed(pool);
    apr_file_t* file = openLoudly(filename, APR_FOPEN_READ | APR_FOPEN_BINARY, borrowed.volatilePool, borrowed.aprPool);
    if (!file) return 0;

    S32 result = 0;
    if (offset <= 0 || seek(file, APR_SET, offset) >= 0)
    {
        apr_size_t bytes_read = static_cast<apr_size_t>(nbytes);
        const apr_status_t status = apr_file_read(file, buf, &bytes_read);
        if (status != APR_SUCCESS)
        {
            KZ_WARNS("APR") << " Attempting to read filename: " << filename << KZ_ENDL;
            _kz_apr_warn_status(status, __FILE__, __LINE__);
        }
        else
        {
            KZ_ASSERT(bytes_read <= 0x7fffffff);
            result = static_cast<S32>(bytes_read);
        }
    }
    closeIn(file, borrowed.volatilePool);
    return result;
}

S32 KZAPRFile::writeEx(const std::string& filename, const void* buf, S32 offset, S32 nbytes,
                       KZVolatileAPRPool* pool)
{
    KZ_ASSERT(nbytes >= 0);
    // Without APR_FOPEN_TRUNCATE: the bytes after the written range stay.
    apr_int32_t flags = APR_FOPEN_WRITE | APR_FOPEN_CREATE | APR_FOPEN_BINARY;
    if (offset < 0) flags |= APR_FOPEN_APPEND;
    BorrowedPool borrowed(pool);
    apr_file_t* file = openLoudly(filename, flags, borrowed.volatilePool, borrowed.aprPool);
    if (!file) return 0;

    S32 result = 0;
    if (offset <= 0 || seek(file, APR_SET, offset) >= 0)
    {
        // Whole: a write cut short by a full disk would otherwise look like
        // success with fewer bytes, and the full disk would go unnoticed.
        apr_size_t bytes_written = 0;
        const apr_status_t status =
            apr_file_write_full(file, buf, static_cast<apr_size_t>(nbytes), &bytes_written);
        if (status != APR_SUCCESS)
        {
            KZ_WARNS("APR") << "Attempting to write filename: " << filename << KZ_ENDL;
            if (APR_STATUS_IS_ENOSPC(status) || status == APR_FROM_OS_ERROR(EDQUOT))
            {
                if (void (*callback)() = sOutOfDiskSpaceCallback.load()) callback();
            }
            _kz_apr_warn_status(status, __FILE__, __LINE__);
        }
        else
        {
            KZ_ASSERT(bytes_written <= 0x7fffffff);
            result = static_cast<S32>(bytes_written);
        }
    }
    closeIn(file, borrowed.volatilePool);
    return result;
}

bool KZAPRFile::remove(const std::string& filename, KZVolatileAPRPool* pool)
{
    BorrowedPool borrowed(pool);
    const apr_status_t status = apr_file_remove(filename.c_str(), borrowed.aprPool);
    if (status == APR_SUCCESS) return true;
    _kz_apr_warn_status(status, __FILE__, __LINE__);
    KZ_WARNS("APR") << " Attempting to remove filename: " << filename << KZ_ENDL;
    return false;
}

bool KZAPRFile::isExist(const std::string& filename, KZVolatileAPRPool* pool, apr_int32_t flags)
{
    BorrowedPool borrowed(pool);
    apr_file_t* file = nullptr;
    if (openIn(&file, filename, flags, borrowed.volatilePool, borrowed.aprPool) != APR_SUCCESS) return false;
    closeIn(file, borrowed.volatilePool);
    return true;
}

S32 KZAPRFile::size(const std::string& filename, KZVolatileAPRPool* pool)
{
    BorrowedPool borrowed(pool);
    apr_file_t* file = nullptr;
    if (openIn(&file, filename, APR_FOPEN_READ, borrowed.volatilePool, borrowed.aprPool) != APR_SUCCESS) return 0;
    S32 result = 0;
    apr_finfo_t info;
    if (apr_file_info_get(&info, APR_FINFO_SIZE, file) == APR_SUCCESS)
    {
        if (info.size > kMaxOffset) _kz_apr_warn_status(kTooLarge, __FILE__, __LINE__);
        else result = static_cast<S32>(info.size);
    }
    closeIn(file, borrowed.volatilePool);
    return result;
}

void KZAPRFile::setOutOfDiskSpaceCallback(void (*callback)())
{
    sOutOfDiskSpaceCallback = callback;
}
