// Where the client's files live: the one authority on the application, user,
// cache, log, chat-log, temporary and skin folders, reached through gDirUtilp.
//
//   const std::string settings =
//       gDirUtilp->getExpandedFilename(KZ_PATH_USER_SETTINGS, "settings.xml");
//   gDirUtilp->findSkinnedFilename(KZDir::XUI, "strings.xml");
//
// KZDir computes paths; the platform subclass fills the folders that come from
// the system and creates the per-user ones. Names that come from outside
// (login names, file names handed to getExpandedFilename and the skin search)
// never lead out of the folder they are meant for: a composition that would
// climb above its base answers an empty path and logs a warning.
//
// Threads: configured on the main thread during start-up and login; the const
// operations may be called from any thread while no setter runs.
#pragma once

#include "kzerror.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Location codes of getExpandedFilename. The numbers are fixed.
enum EKZPath
{
    KZ_PATH_NONE = 0,
    KZ_PATH_USER_SETTINGS = 1,
    KZ_PATH_APP_SETTINGS = 2,
    KZ_PATH_PER_ZV_ACCOUNT = 3,
    KZ_PATH_CACHE = 4,
    KZ_PATH_CHARACTER = 5,
    KZ_PATH_HELP = 6,
    KZ_PATH_LOGS = 7,
    KZ_PATH_TEMP = 8,
    KZ_PATH_SKINS = 9,
    KZ_PATH_TOP_SKIN = 10,
    KZ_PATH_CHAT_LOGS = 11,
    KZ_PATH_PER_ACCOUNT_CHAT_LOGS = 12,
    // 13 is not used.
    KZ_PATH_USER_SKIN = 14,
    KZ_PATH_LOCAL_ASSETS = 15,
    KZ_PATH_EXECUTABLE = 16,
    KZ_PATH_DEFAULT_SKIN = 17,
    KZ_PATH_FONTS = 18,
    KZ_PATH_DUMP = 19,
    KZ_PATH_LAST = 20
};

// The name of a location for log lines ("KZ_PATH_LOGS"), or
// "Invalid EKZPath value <n>" for a number without a name.
std::string EKZPathToString(EKZPath location);

class KZDir
{
    KZ_LOG_CLASS(KZDir);

public:
    // Subdirectories of a skin.
    static const std::string XUI;      // "xui": layouts and string tables
    static const std::string TEXTURES; // "textures"
    static const std::string SKINBASE; // "": the top of a skin

    enum ESkinConstraint
    {
        CURRENT_SKIN = 0, // the most specific variant per language
        ALL_SKINS = 1     // every variant, least specific first
    };

    KZDir();
    virtual ~KZDir();
    KZDir(const KZDir&) = delete;
    KZDir& operator=(const KZDir&) = delete;

    // Application name, and a read-only data folder that replaces the one
    // found at start-up when not empty; sets the certificate-authority file.
    virtual void initAppDirs(const std::string& appName, const std::string& appReadOnlyDataDir = std::string()) = 0;
    virtual std::string getCurPath() = 0;
    // True for anything at the path, folders included.
    virtual bool fileExists(const std::string& filename) const = 0;
    virtual std::string getKZPluginLauncher() = 0;
    virtual std::string getKZPluginFilename(const std::string& baseName) = 0;

    // A non-empty path becomes the chat-log folder; the per-account one is
    // recomputed by updatePerAccountChatLogsDir, not here.
    virtual void setChatLogsDir(const std::string& path);
    // The account folders are named after the login name (accountDirName);
    // false, with a warning and nothing changed, for a name that gives no
    // usable folder name.
    virtual bool setPerAccountChatLogsDir(const std::string& loginName);
    virtual bool setBrixelUserDir(const std::string& loginName);
    virtual void setSkinFolder(const std::string& skinFolder, const std::string& language);
    virtual std::string getSkinFolder() const { return mSkinName; }
    virtual std::string getLanguage() const { return mLanguage; }
    // Empty: back to the system's cache folder. Otherwise the folder is
    // created (0700) and must take a probe file; false, and the old folder
    // kept, when it does not.
    virtual bool setCacheDir(const std::string& path);
    virtual void updatePerAccountChatLogsDir();
    // Every folder, one log line each, at the level (tags "AppInit", "Directories").
    virtual void dumpCurrentDirectories(KZError::ELevel level = KZError::LEVEL_DEBUG);

    // The location's folder, then the subdirectories, then a delimiter and the
    // file name. An empty file name gives the folder with a trailing
    // delimiter. Empty when the location needs a login that has not happened
    // yet, and when the subdirectories and file name would climb out of it.
    std::string getExpandedFilename(EKZPath location, const std::string& filename) const;
    std::string getExpandedFilename(EKZPath location, const std::string& subdir, const std::string& filename) const;
    std::string getExpandedFilename(EKZPath location, const std::string& subdir1, const std::string& subdir2,
                                    const std::string& filename) const;

    // Joins with one delimiter between (see needSep); an empty side adds nothing.
    void append(std::string& path, const std::string& name) const;
    template <typename... Names>
    std::string add(std::string path, const Names&... names) const
    {
        (append(path, std::string(names)), ...);
        return path;
    }
    // Whether a delimiter goes between path and name, and how many leading
    // characters of the name to drop (a delimiter on both sides).
    std::pair<bool, unsigned short> needSep(const std::string& path, const std::string& name) const;
    const std::string& getDirDelimiter() const { return mDirDelimiter; }

    const std::string& getExecutablePathAndName() const { return mExecutablePathAndName; }
    const std::string& getAppRODataDir() const { return mAppRODataDir; }
    const std::string& getOSUserAppDir() const { return mOSUserAppDir; }
    const std::string& getUserSettingsDir() const { return mUserSettingsDir; }
    const std::string& getBrixelUserDir() const;
    const std::string& getPerAccountChatLogsDir() const { return mPerAccountChatLogsDir; }
    const std::string& getChatLogsDir() const { return mChatLogsDir; }
    const std::string& getCAFile() const { return mCAFile; }
    const std::string& getTempDir() const { return mTempDir; }
    const std::string& getSkinDir() const { return mSkinDir; }
    std::string getSkinBaseDir() const { return mSkinBaseDir; }
    const std::string& getKZPluginDir() const { return mPluginDir; }
    const std::string& getUserName() const { return mUserName; }
    // The chosen cache folder, or with useDefault (or none chosen) the
    // system's cache folder + "kzviewer".
    std::string getCacheDir(bool useDefault = false) const;

    // After the last delimiter; with stripExtension also before the last dot
    // (unless that dot starts the name).
    std::string getBaseFileName(const std::string& path, bool stripExtension = false) const;
    // Before the last delimiter; empty without one and when it comes first.
    std::string getDirName(const std::string& path) const;
    // The lower-cased text after the last dot of the base name.
    std::string getExtension(const std::string& path) const;

    // Creates a new empty file (0600, never one that exists) in the private
    // temporary folder and answers its path; empty, with a warning, when that
    // fails. The caller owns the file.
    std::string getTempFilename() const;

    // The nine characters \ / : * ? " < > | each replaced by '_'.
    static std::string getScrubbedFileName(std::string_view name);
    // The folder name of an account: lower-cased, spaces as '_', scrubbed,
    // control characters as '_'. Empty for a name that gives no folder name
    // of its own (empty, "." or "..").
    static std::string accountDirName(std::string_view loginName);
    // False when a relative path would climb above where it starts
    // ("a/../.." or "../x"); "." steps and empty steps do not count.
    static bool staysInside(std::string_view relativePath);

    // Listing and emptying folders. Names are last components, in the order
    // the system lists the folder.
    //
    // The regular files of a folder (links followed); empty when it is not a
    // folder or cannot be read.
    std::vector<std::string> getFilesInDir(const std::string& dirname) const;
    // The first search folder (empty ones skipped) + delimiter + filename
    // that exists, or with an empty filename the first existing folder;
    // empty when none does.
    std::string findFile(const std::string& filename, const std::vector<std::string>& searchPaths) const;
    std::string findFile(const std::string& filename, const std::string& searchPath1,
                         const std::string& searchPath2, const std::string& searchPath3) const;
    // Deletes the entries of the folder matching the mask (KZDirIterator)
    // that are not folders (a link to a folder counts as a folder); other
    // links are removed themselves, never what they point to. Answers the
    // entries handled, folders left in place included. A file that resists
    // five attempts, 100 ms apart, stops the walk.
    virtual U32 deleteFilesInDir(const std::string& dirname, const std::string& mask);
    // Deletes the folder (or file) and everything in it without following
    // links. Answers the number of entries removed, the folder itself
    // included, but 0 for an empty folder or file, for nothing there and on
    // failure.
    U32 deleteDirAndContents(const std::string& dirname);

    // Shows the folder holding the path in the desktop's file browser
    // (xdg-open on that folder); nothing is waited for.
    void openDir(const std::string& path);
    // Starts a helper program from an argument vector (program first; no
    // shell) and answers whether it started. openDir goes through it.
    using launcher_t = std::function<bool(const std::vector<std::string>& argv)>;
    // Replaces the launcher and answers the one before; an empty one restores
    // the default, which starts a KZProcess that is left running on its own.
    launcher_t setLauncher(launcher_t launcher);

    // The logs folder's "dump_logs" subfolder + filename.
    static std::string getDumpLogsDirPath(const std::string& filename = std::string());
    // Logs folder + "dump-<uuid>", created on the first call; the same path
    // afterwards. A folder that cannot be made is logged and tried again,
    // under a new name, on the next call.
    std::string getDumpDir() const;
    bool dumpDirExists() const { return !sDumpDir.empty(); }

    // Skins: the existing variants of a file across the search folders
    // (base default, base current, user default, user current) and the
    // subdirectory's base language and the current language. Empty for a
    // file name or subdirectory containing "..".
    std::vector<std::string> findSkinnedFilenames(const std::string& subdir, const std::string& filename,
                                                  ESkinConstraint constraint = CURRENT_SKIN) const;
    // The last of findSkinnedFilenames, or empty.
    std::string findSkinnedFilename(const std::string& subdir, const std::string& filename,
                                    ESkinConstraint constraint = CURRENT_SKIN) const;
    // The first of findSkinnedFilenames, or empty.
    std::string findSkinnedFilenameBaseLang(const std::string& subdir, const std::string& filename,
                                            ESkinConstraint constraint = CURRENT_SKIN) const;
    // Calls function(language directory, full path) for each existing file,
    // search folders in order, languages in order within each.
    void walkSearchSkinDirs(const std::string& subdir, const std::vector<std::string>& langDirs,
                            const std::string& filename,
                            const std::function<void(const std::string&, const std::string&)>& function) const;
    void addSearchSkinDir(const std::string& skinDir);

protected:
    std::string mAppName;
    std::string mExecutablePathAndName;
    std::string mExecutableFilename;
    std::string mExecutableDir;
    std::string mWorkingDir;
    std::string mAppRODataDir;
    std::string mOSUserDir;
    std::string mOSUserAppDir;
    // Settings of the user's own, outside any account.
    std::string mUserSettingsDir;
    std::string mBrixelUserDir;
    std::string mPerAccountChatLogsDir;
    std::string mChatLogsDir;
    std::string mCAFile;
    std::string mTempDir;
    std::string mCacheDir;
    std::string mOSCacheDir;
    std::string mDirDelimiter = "/";
    std::string mSkinName;
    std::string mSkinBaseDir;
    std::string mDefaultSkinDir;
    std::string mSkinDir;
    std::string mUserDefaultSkinDir;
    std::string mUserSkinDir;
    std::vector<std::string> mSearchSkinDirs;
    std::string mLanguage = "en";
    std::string mPluginDir;
    std::string mUserName = "undefined";

    // The crash-dump folder, set by the first getDumpDir that could make it.
    static std::string sDumpDir;

    // One removal attempt of deleteFilesInDir: 0, or the error number of the
    // failure (logged by KZFile).
    virtual int removeFile(const std::string& path) const;
    // deleteFilesInDir's wait between two attempts on one file.
    virtual void pauseBeforeRetry(std::chrono::milliseconds pause) const;

private:
    // The folder a location starts from (empty for none).
    std::string locationPrefix(EKZPath location) const;
    // The base language of a skin subdirectory ("en", "en-us" or empty),
    // probed once per subdirectory.
    std::string baseLanguage(const std::string& subdir) const;

    // Subdirectory to its base language, filled on demand and never re-probed.
    mutable std::mutex mBaseLanguagesMutex; // guards mBaseLanguages
    mutable std::map<std::string, std::string> mBaseLanguages;

    // Main thread, like openDir.
    launcher_t mLauncher;
};

// The process's one directory service, built during static initialisation.
extern KZDir* gDirUtilp;
