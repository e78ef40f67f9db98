// The cached file of one asset, named by its UUID and type (the file is the
// disk cache's, KZDiskCache::metaDataToFilepath). A handle holds no open
// file: each call opens, works at the handle's position and closes, so a
// handle is cheap, may outlive its file and sees what others wrote between
// calls.
//
//   KZFileSystem file(assetId, KZAssetType::AT_TEXTURE, KZFileSystem::APPEND);
//   file.write(data, size);
//
// Writes never change a file in place: the new contents go to a temporary
// file beside it, which is renamed over it, so a reader on another thread or
// the purge sees the old file or the new one, never half of one.
//
// Threads: any, one thread per handle at a time; the purge may delete a file
// between calls, after which reads fail and the size reads 0.
#pragma once

#include "kzassettype.h"
#include "kzerror.h"
#include "kzstdtypes.h"
#include "kzuuid.h"

#include <string>

class KZFileSystem
{
    KZ_LOG_CLASS(KZFileSystem);

public:
    static constexpr S32 READ = 1;
    static constexpr S32 WRITE = 2;      // each write replaces the whole file
    static constexpr S32 READ_WRITE = 3; // writes at the position, creating the file if missing
    static constexpr S32 APPEND = 6;     // writes at the end

    static constexpr S32 MAX_SIZE = 2147483647;
    // A file read less than this long after it last changed keeps its time.
    static constexpr S64 ACCESS_TIME_GRANULARITY_SECONDS = 3600;

    // In READ mode an existing file is marked as used (updateFileAccessTime).
    KZFileSystem(const KZUUID& fileId, KZAssetType::EType fileType, S32 mode = READ);

    // True for a regular file that is not empty.
    static bool getExists(const KZUUID& fileId, KZAssetType::EType fileType);
    // 0 when it is not a regular file.
    static S32 getFileSize(const KZUUID& fileId, KZAssetType::EType fileType);
    // True when the file was deleted. A failure with the accepted errno is
    // not logged (still false).
    static bool removeFile(const KZUUID& fileId, KZAssetType::EType fileType, int acceptedErrno = 0);
    // True when the file was renamed; a failure is logged.
    static bool renameFile(const KZUUID& oldFileId, KZAssetType::EType oldFileType, const KZUUID& newFileId,
                           KZAssetType::EType newFileType);
    // Sets the modification time to now when it is more than the granularity old.
    static void updateFileAccessTime(const std::string& filePath);

    // Up to bytes from the position, which advances by what was read; true
    // when at least one byte was. False, with nothing changed, when the file
    // cannot be opened.
    bool read(U8* buffer, S32 bytes);
    // What the last read that could open the file delivered.
    S32 getLastBytesRead() const { return mBytesRead; }
    bool eof();
    // False when the file could not be written.
    bool write(const U8* buffer, S32 bytes);
    // origin -1: from the position, otherwise from that absolute offset.
    // False (position clamped to the file) outside the file; the end is inside.
    bool seek(S32 offset, S32 origin = -1);
    S32 tell() const { return mPosition; }
    S32 getSize();
    S32 getMaxSize() const { return MAX_SIZE; }
    // The handle names the new asset only when the rename succeeded.
    bool rename(const KZUUID& newId, KZAssetType::EType newType);
    bool remove();

private:
    std::string path() const;

    KZAssetType::EType mFileType;
    KZUUID mFileID;
    S32 mPosition = 0;
    S32 mBytesRead = 0;
    S32 mMode;
};
