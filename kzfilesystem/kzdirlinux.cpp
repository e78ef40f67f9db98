#include "kzdirlinux.h"

#include "kzfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The folder name of the client in every system folder. A literal, not a
    // std::string: the instance below is built during static initialisation.
    constexpr const char* kAppFolder = "kzviewer";
    // How far above the executable a build tree's source root may be.
    constexpr int kSourceRootSearchDepth = 8;

    std::string absoluteEnv(const char* name)
    {
        const char* value = std::getenv(name);
        if (!value || value[0] != '/') return std::string();
        return value;
    }

    std::string homeDir()
    {
        std::string home = absoluteEnv("HOME");
        if (!home.empty()) return home;
        std::vector<char> buffer(16384);
        struct passwd entry;
        struct passwd* result = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
            result->pw_dir && result->pw_dir[0] == '/')
            return result->pw_dir;
        return std::string();
    }

    // $name when it is an absolute path, else home + "/" + fallback (empty
    // without a home).
    std::string xdgDir(const char* name, const std::string& home, const char* fallback)
    {
        std::string dir = absoluteEnv(name);
        if (!dir.empty()) return dir;
        if (home.empty()) return std::string();
        return home + "/" + fallback;
    }

    // Creates every missing folder of the absolute path (0700); true when the
    // path is a folder afterwards.
    bool makeDirs(const std::string& path)
    {
        if (path.empty() || path[0] != '/') return false;
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        {
            ::mkdir(path.substr(0, slash).c_str(), 0700);
        }
        ::mkdir(path.c_str(), 0700);
        return KZFile::isdir(path);
    }

    // The source root of a build tree above the folder: the nearest ancestor
    // holding both CMakeLists.txt and a data folder; empty when none is.
    std::string findSourceRoot(const std::string& dir)
    {
        std::filesystem::path candidate(dir);
        for (int level = 0; level < kSourceRootSearchDepth && !candidate.empty(); ++level)
        {
            const std::string root = candidate.string();
            if (KZFile::isfile(root + "/CMakeLists.txt") && KZFile::isdir(root + "/data")) return root;
            if (candidate == candidate.parent_path()) break;
            candidate = candidate.parent_path();
        }
        return std::string();
    }
}

KZDirLinux::KZDirLinux() : KZDirLinux(readExecutablePath())
{
}

KZDirLinux::KZDirLinux(const std::string& executablePath)
{
    if (executablePath.empty()) return;

    mExecutablePathAndName = executablePath;
    mExecutableFilename = getBaseFileName(executablePath);
    mExecutableDir = getDirName(executablePath);

    const std::string sourceRoot = findSourceRoot(mExecutableDir);
    if (!sourceRoot.empty())
    {
        mAppRODataDir = sourceRoot + "/data";
        mSkinBaseDir = add(mAppRODataDir, "skins");
        KZ_INFOS() << "Running in dev checkout with mSkinBaseDir " << mSkinBaseDir << KZ_ENDL;
    }
    else
    {
        mAppRODataDir = mExecutableDir;
        mSkinBaseDir = add(mAppRODataDir, "skins");
    }

    const std::string home = homeDir();
    const std::string userDir = add(xdgDir("XDG_DATA_HOME", home, ".local/share"), kAppFolder);
    if (makeDirs(userDir))
    {
        mOSUserDir = userDir;
        for (const char* subdir : {"data", "logs", "browser_profile"})
            KZFile::mkdir(add(userDir, subdir), 0700);
    }
    mOSUserAppDir = mOSUserDir;

    const std::string settingsDir = add(xdgDir("XDG_CONFIG_HOME", home, ".config"), kAppFolder);
    if (makeDirs(settingsDir)) mUserSettingsDir = settingsDir;

    const std::string cacheHome = xdgDir("XDG_CACHE_HOME", home, ".cache");
    if (!cacheHome.empty())
    {
        mOSCacheDir = cacheHome;
        makeDirs(add(cacheHome, kAppFolder));
    }

    std::string tempBase = absoluteEnv("TMPDIR");
    if (tempBase.empty()) tempBase = "/tmp";
    const std::string tempDir = add(tempBase, std::string(kAppFolder) + "-" + std::to_string(::getuid()));
    if (makePrivateDir(tempDir))
    {
        mTempDir = tempDir;
    }
    else
    {
        // The usual name is taken by someone else: a fresh private folder.
        std::string fresh = tempDir + "-XXXXXX";
        if (::mkdtemp(fresh.data()))
            mTempDir = fresh;
        else
            KZ_WARNS("KZDir") << "No private temporary folder in '" << tempBase << "'" << KZ_ENDL;
    }

    mWorkingDir = getCurPath();
    mPluginDir = add(mExecutableDir, "plugins");
}

std::string KZDirLinux::readExecutablePath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

bool KZDirLinux::makePrivateDir(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) < 0 && errno != EEXIST)
    {
        const int errnum = errno;
        KZ_WARNS("KZDir") << "Couldn't create '" << path << "': " << std::strerror(errnum) << KZ_ENDL;
        return false;
    }
    struct stat status;
    if (::lstat(path.c_str(), &status) < 0)
    {
        const int errnum = errno;
        KZ_WARNS("KZDir") << "Couldn't examine '" << path << "': " << std::strerror(errnum) << KZ_ENDL;
        return false;
    }
    if (!S_ISDIR(status.st_mode))
    {
        KZ_WARNS("KZDir") << "Refusing '" << path << "': not a folder" << KZ_ENDL;
        return false;
    }
    if (status.st_uid != ::geteuid())
    {
        KZ_WARNS("KZDir") << "Refusing '" << path << "': owned by user " << status.st_uid << KZ_ENDL;
        return false;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) < 0)
    {
        KZ_WARNS("KZDir") << "Refusing '" << path << "': open to other users" << KZ_ENDL;
        return false;
    }
    return true;
}

void KZDirLinux::initAppDirs(const std::string& appName, const std::string& appReadOnlyDataDir)
{
    mAppName = appName;
    if (!appReadOnlyDataDir.empty())
    {
        mAppRODataDir = appReadOnlyDataDir;
        mSkinBaseDir = add(mAppRODataDir, "skins");
    }
    const std::string bundled = add(mAppRODataDir, "ca-bundle.crt");
    mCAFile = !mAppRODataDir.empty() && KZFile::isfile(bundled) ? bundled : SYSTEM_CA_FILE;
}

std::string KZDirLinux::getCurPath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

bool KZDirLinux::fileExists(const std::string& filename) const
{
    struct stat status;
    return ::stat(filename.c_str(), &status) == 0;
}

std::string KZDirLinux::getKZPluginLauncher()
{
    return mExecutableDir + mDirDelimiter + "kzplugin";
}

std::string KZDirLinux::getKZPluginFilename(const std::string& baseName)
{
    return mPluginDir + mDirDelimiter + baseName + ".so";
}

namespace
{
    KZDirLinux gDirUtil;
}

KZDir* gDirUtilp = &gDirUtil;
