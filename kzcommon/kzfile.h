// File-system access that goes through one place: static functions over the
// system's file calls, taking UTF-8 paths. None of them throws.
//
// A failed call is logged (tag "KZFile") as
//   Couldn't <operation> '<path>' (errno <n>): <text of the error>
// except for the one error number the caller passes as accepted, which lets
// a caller probe or clean up without noise (usually ENOENT):
//
//   KZFile::remove(stalePath, ENOENT);   // quiet when it is already gone
//
// Any thread, except tmpdir() (see there).
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include <sys/stat.h>

class KZFile
{
public:
    // getContents() refuses files larger than this rather than hold them in
    // memory; its users read settings, logging and XML files.
    static constexpr size_t MAX_CONTENTS_SIZE = 256u * 1024u * 1024u;

    // 0, also when the entry exists already (whatever it is); -1 on failure.
    static int mkdir(const std::string& dirname, int perms = 0700);
    // These four return the system call's result (0 or -1), with errno left
    // as the call set it. An accepted errno of 0 accepts nothing.
    static int rmdir(const std::string& dirname, int acceptedErrno = 0);
    static int remove(const std::string& filename, int acceptedErrno = 0);
    // One rename call: nothing else is tried when it fails (across file
    // systems, say).
    static int rename(const std::string& filename, const std::string& newname, int acceptedErrno = 0);
    static int stat(const std::string& filename, struct stat* filestatus, int acceptedErrno = 0);

    // False for a missing path (quietly) and for every other kind of entry.
    static bool isdir(const std::string& filename);
    static bool isfile(const std::string& filename);

    // The C library's fopen; null on failure, nothing logged (callers decide
    // whether a missing file matters).
    static std::FILE* fopen(const std::string& path, const char* mode);
    // fclose's result; 0 for a null stream.
    static int close(std::FILE* file);

    // The whole file; empty when it cannot be opened or read or is larger
    // than MAX_CONTENTS_SIZE.
    static std::string getContents(const std::string& filename);
    // At most maxBytes from the start of the file, for files whose size says
    // nothing (/proc) or that need only a bounded look; nullopt when it
    // cannot be opened, nothing logged.
    static std::optional<std::string> getHead(const std::string& filename, size_t maxBytes);

    // Copies through a temporary file beside the destination that is flushed
    // and renamed over it, so a failed copy leaves the old destination as it
    // was and a reader never sees half a file. An existing destination keeps
    // its permission bits.
    static bool copy(const std::string& from, const std::string& to);

    // $TMPDIR, or "/tmp/", always ending in '/'. Read once, on the first call.
    static const char* tmpdir();
};
