#include "kzfilesystem.h"

#include "kzdir.h"
#include "kzdiskcache.h"
#include "kzfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The whole file; nothing when it cannot be opened or read, or is larger
    // than a cached file may be.
    std::optional<std::string> readAll(const std::string& path)
    {
        std::FILE* file = KZFile::fopen(path, "rb");
        if (!file) return std::nullopt;
        std::string contents;
        char block[16384];
        size_t got = 0;
        bool fits = true;
        while ((got = std::fread(block, 1, sizeof(block), file)) > 0)
        {
            contents.append(block, got);
            if (contents.size() > static_cast<size_t>(KZFileSystem::MAX_SIZE))
            {
                fits = false;
                break;
            }
        }
        const bool failed = std::ferror(file) != 0;
        KZFile::close(file);
        if (failed || !fits) return std::nullopt;
        return contents;
    }

    // Writes the contents to a new file beside the path, flushes it and
    // renames it over the path.
    bool replaceFile(const std::string& path, const std::string& contents)
    {
        // The name never matches the cache's pattern, so the purge leaves a
        // half-written file alone.
        std::string temporary = path + ".tmp-XXXXXX";
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0)
        {
            const int errnum = errno;
            KZ_WARNS("KZFileSystem") << "Couldn't create a temporary file beside '" << path << "': "
                                     << std::strerror(errnum) << KZ_ENDL;
            return false;
        }
        size_t written = 0;
        bool ok = true;
        while (written < contents.size())
        {
            const ssize_t result = ::write(fd, contents.data() + written, contents.size() - written);
            if (result < 0 && errno == EINTR) continue;
            if (result <= 0)
            {
                ok = false;
                break;
            }
            written += static_cast<size_t>(result);
        }
        ok = ok && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok)
        {
            const int errnum = errno;
            KZ_WARNS("KZFileSystem") << "Couldn't write '" << temporary << "': " << std::strerror(errnum) << KZ_ENDL;
        }
        if (!ok || KZFile::rename(temporary, path) != 0)
        {
            KZFile::remove(temporary, ENOENT);
            return false;
        }
        return true;
    }
}

KZFileSystem::KZFileSystem(const KZUUID& fileId, KZAssetType::EType fileType, S32 mode)
    : mFileType(fileType), mFileID(fileId), mMode(mode)
{
    if (mode == READ)
    {
        const std::string filePath = path();
        if (gDirUtilp->fileExists(filePath)) updateFileAccessTime(filePath);
    }
}

std::string KZFileSystem::path() const
{
    return KZDiskCache::metaDataToFilepath(mFileID, mFileType);
}

bool KZFileSystem::getExists(const KZUUID& fileId, KZAssetType::EType fileType)
{
    struct stat status;
    const std::string filePath = KZDiskCache::metaDataToFilepath(fileId, fileType);
    return ::stat(filePath.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size != 0;
}

S32 KZFileSystem::getFileSize(const KZUUID& fileId, KZAssetType::EType fileType)
{
    struct stat status;
    const std::string filePath = KZDiskCache::metaDataToFilepath(fileId, fileType);
    if (::stat(filePath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    return static_cast<S32>(status.st_size);
}

bool KZFileSystem::removeFile(const KZUUID& fileId, KZAssetType::EType fileType, int acceptedErrno)
{
    return KZFile::remove(KZDiskCache::metaDataToFilepath(fileId, fileType), acceptedErrno) == 0;
}

bool KZFileSystem::renameFile(const KZUUID& oldFileId, KZAssetType::EType oldFileType, const KZUUID& newFileId,
                              KZAssetType::EType newFileType)
{
    const std::string oldPath = KZDiskCache::metaDataToFilepath(oldFileId, oldFileType);
    const std::string newPath = KZDiskCache::metaDataToFilepath(newFileId, newFileType);
    if (KZFile::rename(oldPath, newPath) == 0) return true;
    const int errnum = errno;
    KZ_WARNS() << "Failed to rename " << oldFileId << " to " << newFileId << " reason: " << std::strerror(errnum)
               << KZ_ENDL;
    return false;
}

void KZFileSystem::updateFileAccessTime(const std::string& filePath)
{
    const S64 now = static_cast<S64>(std::time(nullptr));
    struct stat status;
    if (::stat(filePath.c_str(), &status) != 0)
    {
        const int errnum = errno;
        KZ_WARNS() << "Failed to read last write time for cache file " << filePath << ": " << std::strerror(errnum)
                   << KZ_ENDL;
        return;
    }
    if (now - static_cast<S64>(status.st_mtime) <= ACCESS_TIME_GRANULARITY_SECONDS) return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays
    times[1].tv_sec = static_cast<time_t>(now);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, filePath.c_str(), times, 0) != 0)
    {
        const int errnum = errno;
        KZ_WARNS() << "Failed to update last write time for cache file " << filePath << ": "
                   << std::strerror(errnum) << KZ_ENDL;
    }
}

bool KZFileSystem::read(U8* buffer, S32 bytes)
{
    std::FILE* file = KZFile::fopen(path(), "rb");
    if (!file) return false;
    size_t got = 0;
    if (bytes > 0 && std::fseek(file, mPosition, SEEK_SET) == 0)
        got = std::fread(buffer, 1, static_cast<size_t>(bytes), file);
    KZFile::close(file);
    mBytesRead = static_cast<S32>(got);
    mPosition += mBytesRead;
    return mBytesRead != 0;
}

bool KZFileSystem::eof()
{
    return mPosition >= getSize();
}

bool KZFileSystem::write(const U8* buffer, S32 bytes)
{
    if (bytes < 0 || (bytes > 0 && !buffer)) return false;
    const char* data = reinterpret_cast<const char*>(buffer);
    const size_t count = static_cast<size_t>(bytes);
    const std::string filePath = path();
    std::string contents;
    if (mMode == APPEND)
    {
        contents = readAll(filePath).value_or(std::string());
        if (contents.size() + count > static_cast<size_t>(MAX_SIZE)) return false;
        contents.append(data, count);
        if (!replaceFile(filePath, contents)) return false;
        mPosition = static_cast<S32>(contents.size());
        return true;
    }

    if (static_cast<S64>(mPosition) + bytes > MAX_SIZE) return false;
    if (mMode == READ_WRITE)
    {
        // An existing file is changed at the position (zeros fill a gap);
        // a missing one is made from the buffer alone.
        if (std::optional<std::string> existing = readAll(filePath))
        {
            contents = std::move(*existing);
            const size_t at = static_cast<size_t>(mPosition);
            if (contents.size() < at + count) contents.resize(at + count, '\0');
            contents.replace(at, count, data, count);
        }
        else
        {
            contents.assign(data, count);
        }
    }
    else
    {
        contents.assign(data, count);
    }
    if (!replaceFile(filePath, contents)) return false;
    mPosition += bytes;
    return true;
}

bool KZFileSystem::seek(S32 offset, S32 origin)
{
    const S64 target = static_cast<S64>(origin == -1 ? mPosition : origin) + offset;
    const S32 size = getSize();
    if (target > size)
    {
        KZ_WARNS() << "Attempt to seek past end of file" << KZ_ENDL;
        mPosition = size;
        return false;
    }
    if (target < 0)
    {
        KZ_WARNS() << "Attempt to seek past beginning of file" << KZ_ENDL;
        mPosition = 0;
        return false;
    }
    mPosition = static_cast<S32>(target);
    return true;
}

S32 KZFileSystem::getSize()
{
    return getFileSize(mFileID, mFileType);
}

bool KZFileSystem::rename(const KZUUID& newId, KZAssetType::EType newType)
{
    if (!renameFile(mFileID, mFileType, newId, newType)) return false;
    mFileID = newId;
    mFileType = newType;
    return true;
}

bool KZFileSystem::remove()
{
    return removeFile(mFileID, mFileType, 0);
}
