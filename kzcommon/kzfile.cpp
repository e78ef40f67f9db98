#include "kzfile.h"

#include "kzerror.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    constexpr size_t kErrorTextSize = 256;
    constexpr size_t kCopyBlockSize = 16384;

    // The text of the XSI strerror_r, which answers a status.
    [[maybe_unused]] std::string message_from(int errnum, const char* buffer, int result)
    {
        // Older C libraries answer -1 and set errno; newer ones answer the error.
        const int failure = result == -1 ? errno : result;
        if (failure == 0) return buffer;
        std::ostringstream out;
        if (failure == EINVAL)
        {
            out << "unknown errno " << errnum;
        }
        else if (failure == ERANGE)
        {
            out << "strerror_r() can't explain errno " << errnum << " (" << kErrorTextSize
                << "-byte buffer too small)";
        }
        else
        {
            out << "strerror_r() can't explain errno " << errnum << " (error " << failure << ")";
        }
        return out.str();
    }

    // The GNU strerror_r answers the text itself, which may not be the buffer.
    [[maybe_unused]] std::string message_from(int, const char*, const char* result)
    {
        return result;
    }

    std::string strerr(int errnum)
    {
        char buffer[kErrorTextSize] = {};
        return message_from(errnum, buffer, strerror_r(errnum, buffer, sizeof(buffer)));
    }

    // Logs a failed call (a negative result) unless errno is the accepted one;
    // answers the result unchanged.
    int warnif(const std::string& operation, const std::string& path, int result, int acceptedErrno)
    {
        const int errnum = errno;
        if (result < 0 && errnum != acceptedErrno)
        {
            KZ_WARNS("KZFile") << "Couldn't " << operation << " '" << path << "' (errno " << errnum
                               << "): " << strerr(errnum) << KZ_ENDL;
        }
        // Callers read errno after a failure; logging must not change it.
        errno = errnum;
        return result;
    }

    void warnTooLarge(const std::string& path)
    {
        KZ_WARNS("KZFile") << "Couldn't read '" << path << "': larger than " << KZFile::MAX_CONTENTS_SIZE
                           << " bytes" << KZ_ENDL;
    }

    // Creates a new file beside 'path' for writing, never one that exists
    // already; null when that fails. An existing 'path' lends its permission
    // bits, so that replacing it does not widen who may read it.
    std::FILE* createTemporaryBeside(const std::string& path, std::string& temporary)
    {
        static std::atomic<unsigned> sCounter{0};
        const std::string stem = path + "." + std::to_string(::getpid()) + "-";
        int fd = -1;
        // A name that is taken (left over from a crash) moves on to the next.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
        {
            temporary = stem + std::to_string(sCounter++) + ".tmp";
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0)
        {
            warnif("create", temporary, -1, 0);
            return nullptr;
        }
        struct stat existing;
        if (::stat(path.c_str(), &existing) == 0)
        {
            warnif("chmod", temporary, ::fchmod(fd, existing.st_mode & 07777), 0);
        }
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file)
        {
            warnif("fdopen", temporary, -1, 0);
            ::close(fd);
            ::unlink(temporary.c_str());
        }
        return file;
    }

    // Copies the whole stream; false (after a warning) when reading or
    // writing fails.
    bool copyStream(std::FILE* in, std::FILE* out, const std::string& from)
    {
        char buffer[kCopyBlockSize];
        for (;;)
        {
            const size_t got = std::fread(buffer, 1, sizeof(buffer), in);
            if (got == 0)
            {
                // The end, unless the read failed (a directory, an I/O error).
                if (!std::ferror(in)) return true;
                warnif("read", from, -1, 0);
                return false;
            }
            if (std::fwrite(buffer, 1, got, out) != got)
            {
                KZ_WARNS("KZFile") << "Short write" << KZ_ENDL;
                return false;
            }
        }
    }
}

int KZFile::mkdir(const std::string& dirname, int perms)
{
    const int result = ::mkdir(dirname.c_str(), static_cast<mode_t>(perms));
    if (result < 0 && errno == EEXIST) return 0;
    return warnif("mkdir", dirname, result, 0);
}

int KZFile::rmdir(const std::string& dirname, int acceptedErrno)
{
    return warnif("rmdir", dirname, ::rmdir(dirname.c_str()), acceptedErrno);
}

int KZFile::remove(const std::string& filename, int acceptedErrno)
{
    return warnif("remove", filename, std::remove(filename.c_str()), acceptedErrno);
}

int KZFile::rename(const std::string& filename, const std::string& newname, int acceptedErrno)
{
    return warnif("rename to '" + newname + "' from", filename, std::rename(filename.c_str(), newname.c_str()),
                  acceptedErrno);
}

int KZFile::stat(const std::string& filename, struct stat* filestatus, int acceptedErrno)
{
    return warnif("stat", filename, ::stat(filename.c_str(), filestatus), acceptedErrno);
}

bool KZFile::isdir(const std::string& filename)
{
    struct stat status;
    if (warnif("getattr", filename, ::stat(filename.c_str(), &status), ENOENT) < 0) return false;
    return S_ISDIR(status.st_mode);
}

bool KZFile::isfile(const std::string& filename)
{
    struct stat status;
    if (warnif("getattr", filename, ::stat(filename.c_str(), &status), ENOENT) < 0) return false;
    return S_ISREG(status.st_mode);
}

std::FILE* KZFile::fopen(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

int KZFile::close(std::FILE* file)
{
    return file ? std::fclose(file) : 0;
}

std::optional<std::string> KZFile::getHead(const std::string& filename, size_t maxBytes)
{
    std::FILE* file = fopen(filename, "rb");
    if (!file) return std::nullopt;
    std::string text;
    char buffer[4096];
    while (text.size() < maxBytes)
    {
        const size_t wanted = std::min(sizeof(buffer), maxBytes - text.size());
        const size_t got = std::fread(buffer, 1, wanted, file);
        text.append(buffer, got);
        if (got < wanted) break;
    }
    close(file);
    return text;
}

std::string KZFile::getContents(const std::string& filename)
{
    std::FILE* file = fopen(filename, "rb");
    if (!file) return std::string();

    // The size the file claims is only a hint: it may grow while it is read,
    // and some entries (directories, devices) claim sizes they do not have.
    struct stat status;
    if (::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<unsigned long long>(status.st_size) > MAX_CONTENTS_SIZE)
    {
        warnTooLarge(filename);
        close(file);
        return std::string();
    }

    std::string contents;
    char buffer[kCopyBlockSize];
    bool tooLarge = false;
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
    {
        if (contents.size() + got > MAX_CONTENTS_SIZE)
        {
            tooLarge = true;
            break;
        }
        contents.append(buffer, got);
    }
    if (tooLarge)
    {
        warnTooLarge(filename);
        contents.clear();
    }
    else if (std::ferror(file))
    {
        warnif("read", filename, -1, 0);
        contents.clear();
    }
    close(file);
    return contents;
}

bool KZFile::copy(const std::string& from, const std::string& to)
{
    std::FILE* in = fopen(from, "rb");
    if (!in) return false;
    std::string temporary;
    std::FILE* out = createTemporaryBeside(to, temporary);
    if (!out)
    {
        close(in);
        return false;
    }

    bool copied = copyStream(in, out, from);
    close(in);
    // Buffered bytes may fail only now (a full disk), and the rename must not
    // publish data the disk does not hold yet.
    if (copied && (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0))
    {
        warnif("write", temporary, -1, 0);
        copied = false;
    }
    if (close(out) != 0 && copied)
    {
        warnif("write", temporary, -1, 0);
        copied = false;
    }
    if (copied && rename(temporary, to) == 0) return true;
    remove(temporary, ENOENT);
    return false;
}

const char* KZFile::tmpdir()
{
    static const std::string sTmpDir = []
    {
        const char* value = std::getenv("TMPDIR");
        std::string dir = value ? value : "/tmp/";
        if (dir.empty() || dir.back() != '/') dir += '/';
        return dir;
    }();
    return sTmpDir.c_str();
}
