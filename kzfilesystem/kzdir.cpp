#include "kzdir.h"

#include "kzdiriterator.h"
#include "kzfile.h"
#include "kzprocess.h"
#include "kzuuid.h"

#include <array>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

const std::string KZDir::XUI = "xui";
const std::string KZDir::TEXTURES = "textures";
const std::string KZDir::SKINBASE = "";

std::string KZDir::sDumpDir;

namespace
{
    // The folder inside the system's cache folder.
    const std::string kAppFolderName = "kzviewer";

    // Skin subdirectories whose files have no language folders.
    bool isUnlocalised(const std::string& subdir)
    {
        return subdir.empty() || subdir == KZDir::TEXTURES;
    }

    // A skin or language name is one plain folder name.
    bool isPlainFolderName(const std::string& name)
    {
        return name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos &&
               name != ".";
    }
}

std::string EKZPathToString(EKZPath location)
{
    static const std::map<int, std::string> sNames = {
        {KZ_PATH_NONE, "KZ_PATH_NONE"},
        {KZ_PATH_USER_SETTINGS, "KZ_PATH_USER_SETTINGS"},
        {KZ_PATH_APP_SETTINGS, "KZ_PATH_APP_SETTINGS"},
        {KZ_PATH_PER_ZV_ACCOUNT, "KZ_PATH_PER_ZV_ACCOUNT"},
        {KZ_PATH_CACHE, "KZ_PATH_CACHE"},
        {KZ_PATH_CHARACTER, "KZ_PATH_CHARACTER"},
        {KZ_PATH_HELP, "KZ_PATH_HELP"},
        {KZ_PATH_LOGS, "KZ_PATH_LOGS"},
        {KZ_PATH_TEMP, "KZ_PATH_TEMP"},
        {KZ_PATH_SKINS, "KZ_PATH_SKINS"},
        {KZ_PATH_TOP_SKIN, "KZ_PATH_TOP_SKIN"},
        {KZ_PATH_CHAT_LOGS, "KZ_PATH_CHAT_LOGS"},
        {KZ_PATH_PER_ACCOUNT_CHAT_LOGS, "KZ_PATH_PER_ACCOUNT_CHAT_LOGS"},
        {KZ_PATH_USER_SKIN, "KZ_PATH_USER_SKIN"},
        {KZ_PATH_LOCAL_ASSETS, "KZ_PATH_LOCAL_ASSETS"},
        {KZ_PATH_EXECUTABLE, "KZ_PATH_EXECUTABLE"},
        {KZ_PATH_DEFAULT_SKIN, "KZ_PATH_DEFAULT_SKIN"},
        {KZ_PATH_FONTS, "KZ_PATH_FONTS"},
        {KZ_PATH_DUMP, "KZ_PATH_DUMP"},
        {KZ_PATH_LAST, "KZ_PATH_LAST"},
    };
    const auto found = sNames.find(static_cast<int>(location));
    if (found != sNames.end()) return found->second;
    return "Invalid EKZPath value " + std::to_string(static_cast<int>(location));
}

KZDir::KZDir() = default;

KZDir::~KZDir() = default;

// --- Composition ---------------------------------------------------------

std::pair<bool, unsigned short> KZDir::needSep(const std::string& path, const std::string& name) const
{
    if (path.empty() || name.empty()) return {false, 0};
    const bool pathEnds = path.size() >= mDirDelimiter.size() &&
                          path.compare(path.size() - mDirDelimiter.size(), mDirDelimiter.size(), mDirDelimiter) == 0;
    const bool nameStarts = name.compare(0, mDirDelimiter.size(), mDirDelimiter) == 0;
    if (!pathEnds && !nameStarts) return {true, 0};
    if (pathEnds && nameStarts) return {false, static_cast<unsigned short>(mDirDelimiter.size())};
    return {false, 0};
}

void KZDir::append(std::string& path, const std::string& name) const
{
    const auto [separate, skip] = needSep(path, name);
    if (separate) path += mDirDelimiter;
    path.append(name, skip, std::string::npos);
}

bool KZDir::staysInside(std::string_view relativePath)
{
    long depth = 0;
    size_t start = 0;
    while (start <= relativePath.size())
    {
        size_t end = relativePath.find('/', start);
        if (end == std::string_view::npos) end = relativePath.size();
        const std::string_view step = relativePath.substr(start, end - start);
        if (step == "..")
        {
            if (--depth < 0) return false;
        }
        else if (!step.empty() && step != ".")
        {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

std::string KZDir::locationPrefix(EKZPath location) const
{
    switch (location)
    {
    case KZ_PATH_USER_SETTINGS: return mUserSettingsDir;
    case KZ_PATH_APP_SETTINGS: return add(mAppRODataDir, "app_settings");
    case KZ_PATH_PER_ZV_ACCOUNT: return mBrixelUserDir;
    case KZ_PATH_CACHE: return getCacheDir(false);
    case KZ_PATH_CHARACTER: return add(mAppRODataDir, "character");
    case KZ_PATH_HELP: return "help";
    case KZ_PATH_LOGS: return add(mOSUserAppDir, "logs");
    case KZ_PATH_TEMP: return mTempDir;
    case KZ_PATH_SKINS: return mSkinBaseDir;
    case KZ_PATH_TOP_SKIN: return mSkinDir;
    case KZ_PATH_CHAT_LOGS: return mChatLogsDir;
    case KZ_PATH_PER_ACCOUNT_CHAT_LOGS: return mPerAccountChatLogsDir;
    case KZ_PATH_USER_SKIN: return mUserSkinDir;
    case KZ_PATH_LOCAL_ASSETS: return add(mAppRODataDir, "local_assets");
    case KZ_PATH_EXECUTABLE: return mExecutableDir;
    case KZ_PATH_DEFAULT_SKIN: return mDefaultSkinDir;
    case KZ_PATH_FONTS: return add(mAppRODataDir, "fonts");
    case KZ_PATH_DUMP: return getDumpDir();
    default: return std::string();
    }
}

std::string KZDir::getExpandedFilename(EKZPath location, const std::string& filename) const
{
    return getExpandedFilename(location, std::string(), std::string(), filename);
}

std::string KZDir::getExpandedFilename(EKZPath location, const std::string& subdir, const std::string& filename) const
{
    return getExpandedFilename(location, std::string(), subdir, filename);
}

std::string KZDir::getExpandedFilename(EKZPath location, const std::string& subdir1, const std::string& subdir2,
                                       const std::string& filename) const
{
    const auto describe = [&]
    { return EKZPathToString(location) + ", '" + subdir1 + "', '" + subdir2 + "', '" + filename + "'"; };

    if (location == KZ_PATH_PER_ZV_ACCOUNT && mBrixelUserDir.empty())
    {
        KZ_DEBUGS("KZDir") << "getBrixelUserDir() not yet set: " << describe() << " => ''" << KZ_ENDL;
        return std::string();
    }
    if (location == KZ_PATH_PER_ACCOUNT_CHAT_LOGS && mPerAccountChatLogsDir.empty())
    {
        KZ_DEBUGS("KZDir") << "Conversation log directory is not yet set" << KZ_ENDL;
        return std::string();
    }
    if (!staysInside(add(std::string(), subdir1, subdir2) + mDirDelimiter + filename))
    {
        KZ_WARNS("KZDir") << describe() << ": leads outside its folder, refused" << KZ_ENDL;
        return std::string();
    }

    const std::string prefix = locationPrefix(location);
    if (prefix.empty())
    {
        KZ_WARNS() << describe() << ": prefix is empty, possible bad filename" << KZ_ENDL;
    }
    std::string expanded = add(prefix, subdir1, subdir2);
    if (expanded.empty() && filename.empty()) return std::string();
    // Always a delimiter before the name, even an empty one: callers append a
    // name to a folder path obtained this way.
    expanded += mDirDelimiter + filename;
    KZ_DEBUGS("KZDir") << describe() << " => '" << expanded << "'" << KZ_ENDL;
    return expanded;
}

// --- Folders -------------------------------------------------------------

const std::string& KZDir::getBrixelUserDir() const
{
    if (mBrixelUserDir.empty())
    {
        KZ_DEBUGS() << "getBrixelUserDir() called early, we don't have the user name yet - returning empty "
                       "string to caller"
                    << KZ_ENDL;
    }
    return mBrixelUserDir;
}

std::string KZDir::getCacheDir(bool useDefault) const
{
    if (!mCacheDir.empty() && !useDefault) return mCacheDir;
    if (!mOSCacheDir.empty()) return add(mOSCacheDir, kAppFolderName);
    if (!mOSUserAppDir.empty()) return add(mOSUserAppDir, "cache");
    return "data";
}

bool KZDir::setCacheDir(const std::string& path)
{
    if (path.empty())
    {
        mCacheDir.clear();
        return true;
    }
    KZFile::mkdir(path, 0700);
    // A probe under a fresh name, so that nothing already there is touched.
    std::string probe = add(path, "probe-XXXXXX");
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    KZFile::remove(probe);
    mCacheDir = path;
    return true;
}

std::string KZDir::accountDirName(std::string_view loginName)
{
    std::string name = getScrubbedFileName(loginName);
    for (char& c : name)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == ' ' || byte < 0x20 || byte == 0x7f)
            c = '_';
        else
            c = static_cast<char>(std::tolower(byte));
    }
    if (name == "." || name == "..") return std::string();
    return name;
}

bool KZDir::setBrixelUserDir(const std::string& loginName)
{
    const std::string dirName = accountDirName(loginName);
    if (dirName.empty())
    {
        KZ_WARNS("KZDir") << "Refusing account name '" << loginName << "' for KZDir::setBrixelUserDir" << KZ_ENDL;
        return false;
    }
    mBrixelUserDir = add(mOSUserAppDir, dirName);
    dumpCurrentDirectories(KZError::LEVEL_DEBUG);
    return true;
}

bool KZDir::setPerAccountChatLogsDir(const std::string& loginName)
{
    const std::string dirName = accountDirName(loginName);
    if (dirName.empty())
    {
        KZ_WARNS("KZDir") << "Refusing account name '" << loginName << "' for KZDir::setPerAccountChatLogsDir"
                          << KZ_ENDL;
        return false;
    }
    mUserName = dirName;
    updatePerAccountChatLogsDir();
    return true;
}

void KZDir::updatePerAccountChatLogsDir()
{
    mPerAccountChatLogsDir = add(mChatLogsDir, mUserName);
}

void KZDir::setChatLogsDir(const std::string& path)
{
    if (path.empty())
    {
        KZ_WARNS() << "Invalid name for KZDir::setChatLogsDir" << KZ_ENDL;
        return;
    }
    mChatLogsDir = path;
}

// --- Path strings --------------------------------------------------------

std::string KZDir::getBaseFileName(const std::string& path, bool stripExtension) const
{
    const size_t delimiter = path.rfind(mDirDelimiter);
    std::string base = delimiter == std::string::npos ? path : path.substr(delimiter + mDirDelimiter.size());
    if (stripExtension)
    {
        const size_t dot = base.rfind('.');
        if (dot != std::string::npos && dot != 0) base.erase(dot);
    }
    return base;
}

std::string KZDir::getDirName(const std::string& path) const
{
    const size_t delimiter = path.rfind(mDirDelimiter);
    if (delimiter == std::string::npos) return std::string();
    return path.substr(0, delimiter);
}

std::string KZDir::getExtension(const std::string& path) const
{
    if (path.empty()) return std::string();
    const std::string base = getBaseFileName(path);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::string();
    std::string extension = base.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string KZDir::getScrubbedFileName(std::string_view name)
{
    static constexpr std::string_view kIllegal = "\\/:*?\"<>|";
    std::string scrubbed(name);
    for (char& c : scrubbed)
    {
        if (kIllegal.find(c) != std::string_view::npos) c = '_';
    }
    return scrubbed;
}

std::string KZDir::getTempFilename() const
{
    if (mTempDir.empty())
    {
        KZ_WARNS("KZDir") << "No temporary folder: cannot make a temporary file" << KZ_ENDL;
        return std::string();
    }
    std::string name = add(mTempDir, "kz-XXXXXX.tmp");
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
    {
        const int errnum = errno;
        KZ_WARNS("KZDir") << "Couldn't create a temporary file in '" << mTempDir << "' (errno " << errnum << ")"
                          << KZ_ENDL;
        return std::string();
    }
    ::close(fd);
    return name;
}

// --- Crash dumps ---------------------------------------------------------

std::string KZDir::getDumpLogsDirPath(const std::string& filename)
{
    return gDirUtilp->getExpandedFilename(KZ_PATH_LOGS, "dump_logs", filename);
}

std::string KZDir::getDumpDir() const
{
    if (!sDumpDir.empty()) return sDumpDir;

    const std::string path =
        getExpandedFilename(KZ_PATH_LOGS, std::string()) + "dump-" + KZUUID::generateNewID().asString();
    struct stat status;
    if (KZFile::stat(path, &status, ENOENT) < 0)
    {
        const int errnum = errno;
        if (errnum != ENOENT)
        {
            KZ_WARNS("KZDir") << "Unable to stat: " << path << " errno = " << errnum << KZ_ENDL;
            return path;
        }
        if (KZFile::mkdir(path, 0700) < 0)
        {
            KZ_WARNS("KZDir") << "Unable to create directory: " << path << KZ_ENDL;
            return path;
        }
    }
    else if (!S_ISDIR(status.st_mode))
    {
        KZ_WARNS("KZDir") << "Data directory collision: " << path << KZ_ENDL;
        return path;
    }
    sDumpDir = path;
    return sDumpDir;
}

// --- Diagnostics ---------------------------------------------------------

void KZDir::dumpCurrentDirectories(KZError::ELevel level)
{
    const std::array<std::pair<const char*, std::string>, 14> lines = {{
        {"  CurPath:               ", getCurPath()},
        {"  AppName:               ", mAppName},
        {"  ExecutableFilename:    ", mExecutableFilename},
        {"  ExecutableDir:         ", mExecutableDir},
        {"  ExecutablePathAndName: ", mExecutablePathAndName},
        {"  WorkingDir:            ", mWorkingDir},
        {"  AppRODataDir:          ", mAppRODataDir},
        {"  OSUserDir:             ", mOSUserDir},
        {"  OSUserAppDir:          ", mOSUserAppDir},
        {"  BrixelUserDir:         ", mBrixelUserDir},
        {"  TempDir:               ", mTempDir},
        {"  CAFile:                ", mCAFile},
        {"  SkinBaseDir:           ", mSkinBaseDir},
        {"  SkinDir:               ", mSkinDir},
    }};
    KZ_VLOGS(level, false, "AppInit", "Directories") << "Current Directories:" << KZ_ENDL;
    for (const auto& [label, value] : lines)
    {
        KZ_VLOGS(level, false, "AppInit", "Directories") << label << value << KZ_ENDL;
    }
}

// --- Skins ---------------------------------------------------------------

void KZDir::setSkinFolder(const std::string& skinFolder, const std::string& language)
{
    KZ_DEBUGS("KZDir") << "Setting skin '" << skinFolder << "', language '" << language << "'" << KZ_ENDL;
    if (!isPlainFolderName(skinFolder) || !isPlainFolderName(language))
    {
        KZ_WARNS("KZDir") << "Refusing skin '" << skinFolder << "', language '" << language
                          << "': not plain folder names" << KZ_ENDL;
        return;
    }
    mSkinName = skinFolder;
    mLanguage = language;
    mSearchSkinDirs.clear();

    mDefaultSkinDir = add(mSkinBaseDir, "default");
    addSearchSkinDir(mDefaultSkinDir);
    mSkinDir = add(mSkinBaseDir, skinFolder);
    addSearchSkinDir(mSkinDir);

    const std::string userSkins = add(mOSUserAppDir, "skins");
    mUserDefaultSkinDir = add(userSkins, "default");
    mUserSkinDir = add(userSkins, skinFolder);
    addSearchSkinDir(mUserDefaultSkinDir);
    addSearchSkinDir(mUserSkinDir);
}

void KZDir::addSearchSkinDir(const std::string& skinDir)
{
    for (const std::string& known : mSearchSkinDirs)
    {
        if (known == skinDir) return;
    }
    KZ_DEBUGS("KZDir") << "search skin: '" << skinDir << "'" << KZ_ENDL;
    mSearchSkinDirs.push_back(skinDir);
}

void KZDir::walkSearchSkinDirs(const std::string& subdir, const std::vector<std::string>& langDirs,
                               const std::string& filename,
                               const std::function<void(const std::string&, const std::string&)>& function) const
{
    for (const std::string& skinDir : mSearchSkinDirs)
    {
        const std::string subdirPath = add(skinDir, subdir);
        for (const std::string& langDir : langDirs)
        {
            const std::string path = add(subdirPath, langDir, filename);
            if (fileExists(path)) function(langDir, path);
        }
    }
}

std::string KZDir::baseLanguage(const std::string& subdir) const
{
    std::lock_guard lock(mBaseLanguagesMutex);
    const auto known = mBaseLanguages.find(subdir);
    if (known != mBaseLanguages.end()) return known->second;

    std::string language;
    if (!isUnlocalised(subdir))
    {
        for (const char* candidate : {"en", "en-us"})
        {
            if (fileExists(add(mDefaultSkinDir, subdir, candidate)))
            {
                language = candidate;
                break;
            }
        }
    }
    mBaseLanguages.emplace(subdir, language);
    return language;
}

std::vector<std::string> KZDir::findSkinnedFilenames(const std::string& subdir, const std::string& filename,
                                                     ESkinConstraint constraint) const
{
    KZ_DEBUGS("KZDir") << "subdir '" << subdir << "', filename '" << filename << "', constraint "
                       << (constraint == CURRENT_SKIN ? "CURRENT_SKIN" : "ALL_SKINS") << KZ_ENDL;
    if (filename.find("..") != std::string::npos)
    {
        KZ_WARNS("KZDir") << "Ignoring potentially relative filename '" << filename << "'" << KZ_ENDL;
        return {};
    }
    if (subdir.find("..") != std::string::npos)
    {
        KZ_WARNS("KZDir") << "Ignoring potentially relative subdirectory '" << subdir << "'" << KZ_ENDL;
        return {};
    }

    const std::string base = baseLanguage(subdir);
    std::vector<std::string> langDirs;
    if (base.empty())
    {
        langDirs.emplace_back();
    }
    else
    {
        langDirs.push_back(base);
        if (mLanguage != base) langDirs.push_back(mLanguage);
    }

    std::vector<std::string> found;
    if (constraint == ALL_SKINS)
    {
        walkSearchSkinDirs(subdir, langDirs, filename,
                           [&](const std::string&, const std::string& path) { found.push_back(path); });
    }
    else
    {
        // The most specific skin wins within each language.
        std::map<std::string, std::string> lastPerLanguage;
        walkSearchSkinDirs(subdir, langDirs, filename,
                           [&](const std::string& langDir, const std::string& path)
                           { lastPerLanguage[langDir] = path; });
        for (const std::string& langDir : langDirs)
        {
            const auto kept = lastPerLanguage.find(langDir);
            if (kept != lastPerLanguage.end()) found.push_back(kept->second);
        }
    }

    std::string listed;
    for (const std::string& path : found)
    {
        if (!listed.empty()) listed += ", ";
        listed += "'" + path + "'";
    }
    KZ_DEBUGS("KZDir") << listed << KZ_ENDL;
    return found;
}

std::string KZDir::findSkinnedFilename(const std::string& subdir, const std::string& filename,
                                       ESkinConstraint constraint) const
{
    const std::vector<std::string> found = findSkinnedFilenames(subdir, filename, constraint);
    return found.empty() ? std::string() : found.back();
}

std::string KZDir::findSkinnedFilenameBaseLang(const std::string& subdir, const std::string& filename,
                                               ESkinConstraint constraint) const
{
    const std::vector<std::string> found = findSkinnedFilenames(subdir, filename, constraint);
    return found.empty() ? std::string() : found.front();
}

std::vector<std::string> KZDir::getFilesInDir(const std::string& dirname) const
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::is_directory(dirname, ec)) return names;
    for (fs::directory_iterator iter(dirname, ec), end; !ec && iter != end; iter.increment(ec))
    {
        std::error_code statusError;
        if (iter->is_regular_file(statusError)) names.push_back(iter->path().filename().string());
    }
    // A folder that fails part-way answers the names read so far.
    return names;
}

std::string KZDir::findFile(const std::string& filename, const std::vector<std::string>& searchPaths) const
{
    for (const std::string& dir : searchPaths)
    {
        if (dir.empty()) continue;
        const std::string candidate = filename.empty() ? dir : dir + mDirDelimiter + filename;
        if (fileExists(candidate)) return candidate;
    }
    return std::string();
}

std::string KZDir::findFile(const std::string& filename, const std::string& searchPath1,
                            const std::string& searchPath2, const std::string& searchPath3) const
{
    return findFile(filename, std::vector<std::string>{searchPath1, searchPath2, searchPath3});
}

U32 KZDir::deleteFilesInDir(const std::string& dirname, const std::string& mask)
{
    constexpr int kRemoveAttempts = 5;
    constexpr auto kRetryPause = std::chrono::milliseconds(100);

    if (!mask.empty() && mask.compare(0, mDirDelimiter.size(), mDirDelimiter) == 0)
    {
        // Names carry no delimiter, so such a mask matches nothing.
        KZ_WARNS() << "Invalid file mask: " << mask << KZ_ENDL;
    }

    U32 count = 0;
    KZDirIterator iter(dirname, mask);
    std::string name;
    while (iter.next(name))
    {
        // The name is one component listed in the folder, so the path stays
        // inside it; a link is unlinked, not followed.
        const std::string fullpath = add(dirname, name);
        if (!KZFile::isdir(fullpath))
        {
            for (int attempt = 1;; ++attempt)
            {
                const int error = removeFile(fullpath);
                if (error == 0)
                {
                    if (attempt > 1) KZ_WARNS() << "Successfully removed " << fullpath << KZ_ENDL;
                    break;
                }
                KZ_WARNS() << "Problem removing " << fullpath << " - errorcode: " << error << " attempt " << attempt
                           << KZ_ENDL;
                if (attempt == kRemoveAttempts)
                {
                    KZ_WARNS() << "Failed to remove " << fullpath << KZ_ENDL;
                    return count;
                }
                pauseBeforeRetry(kRetryPause);
            }
        }
        ++count;
    }
    return count;
}

int KZDir::removeFile(const std::string& path) const
{
    if (KZFile::remove(path) == 0) return 0;
    // Never 0 for a failure, whatever the C library left in errno.
    return errno != 0 ? errno : EIO;
}

void KZDir::pauseBeforeRetry(std::chrono::milliseconds pause) const
{
    std::this_thread::sleep_for(pause);
}

U32 KZDir::deleteDirAndContents(const std::string& dirname)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The entry itself, so that a link is judged (and removed) as a link.
    const fs::file_status status = fs::symlink_status(dirname, ec);
    // Nothing there is an answer; any other failure to look is not.
    if (ec == std::errc::no_such_file_or_directory) return 0;

    U32 removed = 0;
    if (!ec)
    {
        if (fs::is_symlink(status))
        {
            removed = fs::remove(dirname, ec) ? 1 : 0;
        }
        else if (fs::is_empty(dirname, ec))
        {
            // An empty folder or file goes without being counted.
            if (!ec) fs::remove(dirname, ec);
        }
        else if (!ec)
        {
            const std::uintmax_t count = fs::remove_all(dirname, ec);
            if (!ec) removed = static_cast<U32>(count);
        }
    }
    if (ec)
    {
        KZ_WARNS() << "Failed to delete " << dirname << " with error " << ec.message() << KZ_ENDL;
        return 0;
    }
    return removed;
}

namespace
{
    // The default launcher: a child process left to run on its own (a file
    // browser outlives the call, and may outlive the client).
    bool launchDetached(const std::vector<std::string>& argv)
    {
        if (argv.empty()) return false;
        KZProcess::Params params;
        params.executable = argv.front();
        params.args.assign(argv.begin() + 1, argv.end());
        params.autokill = false;
        return KZProcess::create(params) != nullptr;
    }

    // The folder that holds the path, absolute: a path handed to the file
    // browser can then never be read as one of its options.
    std::string enclosingFolder(const std::string& path)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path full = fs::absolute(fs::path(path), ec);
        if (ec) full = fs::path(path); // no working folder: stays relative
        full = full.lexically_normal();
        // "a/b/" names the folder b, whose own folder is a.
        if (!full.has_filename()) full = full.parent_path();
        const std::string folder = full.parent_path().string();
        if (folder.empty()) return ".";
        return folder.front() == '/' ? folder : "./" + folder;
    }
}

KZDir::launcher_t KZDir::setLauncher(launcher_t launcher)
{
    launcher_t previous = std::move(mLauncher);
    mLauncher = std::move(launcher);
    if (!previous) previous = launchDetached;
    return previous;
}

void KZDir::openDir(const std::string& path)
{
    if (path.empty())
    {
        KZ_WARNS() << "Cannot open file browser: filepath is empty" << KZ_ENDL;
        return;
    }
    // xdg-open cannot select an item, so it shows the item's folder. It takes
    // no "--" before its argument: the folder is absolute instead.
    const std::vector<std::string> argv{"xdg-open", enclosingFolder(path)};
    const bool started = mLauncher ? mLauncher(argv) : launchDetached(argv);
    if (started)
    {
        KZ_INFOS() << "Opened file browser for: " << path << KZ_ENDL;
    }
    else
    {
        KZ_WARNS() << "Failed to open file browser for: " << path << KZ_ENDL;
    }
}
