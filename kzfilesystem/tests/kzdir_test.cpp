#include "kzdir.h"

#include "kzdirlinux.h"
#include "kzlogcapture.h"
#include "kztestlayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A directory service for the test layout, logged in as Jane Resident,
    // with chat logs in <root>/chat and the skin "dark" in French.
    class KZDirTest : public testing::Test
    {
    protected:
        KZDirTest() : dir(layout.executable())
        {
            dir.initAppDirs("kzviewer");
            dir.setBrixelUserDir("Jane Resident");
            dir.setChatLogsDir(layout.root("chat"));
            dir.setPerAccountChatLogsDir("Jane Resident");
            dir.setSkinFolder("dark", "fr");
        }

        kztest::KZTestLayout layout;
        KZDirLinux dir;
    };

    std::string uidText()
    {
        return std::to_string(::getuid());
    }
}

TEST_F(KZDirTest, ExpandedFilenames)
{
    const std::string root = layout.root();
    const std::string app = root + "/app/bin";
    const std::string user = root + "/data/kzviewer";
    struct Case
    {
        const char* shows;
        int location;
        std::string subdir1;
        std::string subdir2;
        std::string filename;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"settings in the XDG config folder", KZ_PATH_USER_SETTINGS, "", "", "settings.xml",
         root + "/config/kzviewer/settings.xml"},
        {"application settings beside the binary", KZ_PATH_APP_SETTINGS, "", "", "settings.xml",
         app + "/app_settings/settings.xml"},
        {"the account folder", KZ_PATH_PER_ZV_ACCOUNT, "", "", "x", user + "/jane_resident/x"},
        {"the XDG cache folder", KZ_PATH_CACHE, "", "", "x", root + "/cache/kzviewer/x"},
        {"character data", KZ_PATH_CHARACTER, "", "", "x", app + "/character/x"},
        {"help stays relative", KZ_PATH_HELP, "", "", "a", "help/a"},
        {"a folder path ends with the delimiter", KZ_PATH_LOGS, "", "", "", user + "/logs/"},
        {"the private temporary folder", KZ_PATH_TEMP, "", "", "x", root + "/tmp/kzviewer-" + uidText() + "/x"},
        {"the skin base", KZ_PATH_SKINS, "", "", "x", app + "/skins/x"},
        {"the current skin", KZ_PATH_TOP_SKIN, "", "", "x", app + "/skins/dark/x"},
        {"chat logs", KZ_PATH_CHAT_LOGS, "", "", "x", root + "/chat/x"},
        {"the account's chat logs", KZ_PATH_PER_ACCOUNT_CHAT_LOGS, "", "", "x", root + "/chat/jane_resident/x"},
        {"13 has no folder", 13, "", "", "x", "/x"},
        {"the user's skin", KZ_PATH_USER_SKIN, "", "", "x", user + "/skins/dark/x"},
        {"local assets", KZ_PATH_LOCAL_ASSETS, "", "", "x", app + "/local_assets/x"},
        {"the executable's folder", KZ_PATH_EXECUTABLE, "", "", "x", app + "/x"},
        {"the default skin", KZ_PATH_DEFAULT_SKIN, "", "", "x", app + "/skins/default/x"},
        {"fonts", KZ_PATH_FONTS, "", "", "x", app + "/fonts/x"},
        {"no location with a name", KZ_PATH_NONE, "", "", "x", "/x"},
        {"no location and no name", KZ_PATH_NONE, "", "", "", ""},
        {"the end marker has no folder", KZ_PATH_LAST, "", "", "x", "/x"},
        {"beyond the end", 25, "", "", "x", "/x"},
        {"both subdirectories", KZ_PATH_LOGS, "a", "b", "f", user + "/logs/a/b/f"},
        {"a subdirectory's leading delimiter is not doubled", KZ_PATH_LOGS, "", "/sub", "f", user + "/logs/sub/f"},
        {"a name's leading delimiter is kept", KZ_PATH_LOGS, "", "dir", "/f", user + "/logs/dir//f"},
        {"a step up that stays inside", KZ_PATH_LOGS, "a/..", "", "f", user + "/logs/a/../f"},
        {"three dots are a name", KZ_PATH_LOGS, "", "", "...", user + "/logs/..."},
        {"a name climbing out", KZ_PATH_LOGS, "", "", "../x", ""},
        {"a subdirectory climbing out", KZ_PATH_LOGS, "a/../..", "", "x", ""},
        {"out of the account into another", KZ_PATH_PER_ZV_ACCOUNT, "", "", "../other/x", ""},
        {"out of the account with two subdirectories", KZ_PATH_PER_ZV_ACCOUNT, "..", "..", "x", ""},
        {"a bare parent step", KZ_PATH_CACHE, "", "", "..", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(dir.getExpandedFilename(static_cast<EKZPath>(c.location), c.subdir1, c.subdir2, c.filename),
                  c.expected)
            << c.shows;
    }
}

TEST_F(KZDirTest, ShorterFormsPutTheSubdirectorySecond)
{
    EXPECT_EQ(dir.getExpandedFilename(KZ_PATH_LOGS, "sub", "f"), dir.getExpandedFilename(KZ_PATH_LOGS, "", "sub", "f"));
    EXPECT_EQ(dir.getExpandedFilename(KZ_PATH_LOGS, "f"), dir.getExpandedFilename(KZ_PATH_LOGS, "", "", "f"));
}

TEST_F(KZDirTest, EscapingAndEmptyPrefixesAreWarned)
{
    kztest::KZLogCapture capture;
    dir.getExpandedFilename(KZ_PATH_LOGS, "../x");
    EXPECT_TRUE(capture.contains("KZ_PATH_LOGS, '', '', '../x': leads outside its folder, refused"));
    dir.getExpandedFilename(KZ_PATH_NONE, "x");
    EXPECT_TRUE(capture.contains("KZ_PATH_NONE, '', '', 'x': prefix is empty, possible bad filename"));
}

TEST(KZDirLoginTest, AccountLocationsAreEmptyBeforeLogin)
{
    kztest::KZTestLayout layout;
    KZDirLinux dir(layout.executable());
    kztest::KZLogCapture capture;
    EXPECT_EQ(dir.getExpandedFilename(KZ_PATH_PER_ZV_ACCOUNT, "x"), "");
    EXPECT_TRUE(capture.contains("getBrixelUserDir() not yet set: KZ_PATH_PER_ZV_ACCOUNT, '', '', 'x' => ''"));
    EXPECT_EQ(dir.getExpandedFilename(KZ_PATH_PER_ACCOUNT_CHAT_LOGS, "x"), "");
    EXPECT_TRUE(capture.contains("Conversation log directory is not yet set"));
    EXPECT_EQ(dir.getUserName(), "undefined");
}

TEST(KZDirLoginTest, AccountFolderNames)
{
    struct Case
    {
        std::string login;
        std::string folder; // empty: refused
    };
    const std::vector<Case> cases = {
        {"Jane Resident", "jane_resident"},
        {"Two  Spaces", "two__spaces"},
        {"a/b", "a_b"},
        {"../../etc", ".._.._etc"},
        {"C:\\Evil*?", "c__evil__"},
        {std::string("x\0y", 3), "x_y"},
        {"tab\there", "tab_here"},
        {"...", "..."},
        {"..", ""},
        {".", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KZDir::accountDirName(c.login), c.folder) << c.login;
    }
}

TEST(KZDirLoginTest, AccountFoldersStayUnderTheUserFolder)
{
    kztest::KZTestLayout layout;
    KZDirLinux dir(layout.executable());
    dir.setChatLogsDir(layout.root("chat"));
    for (const std::string login : {"../../etc", "a/../../b", "/root"})
    {
        ASSERT_TRUE(dir.setBrixelUserDir(login));
        ASSERT_TRUE(dir.setPerAccountChatLogsDir(login));
        EXPECT_EQ(dir.getDirName(dir.getBrixelUserDir()), dir.getOSUserAppDir()) << login;
        EXPECT_EQ(dir.getDirName(dir.getPerAccountChatLogsDir()), layout.root("chat")) << login;
    }
}

TEST(KZDirLoginTest, UnusableNamesAreRefusedAndChangeNothing)
{
    kztest::KZTestLayout layout;
    KZDirLinux dir(layout.executable());
    dir.setChatLogsDir(layout.root("chat"));
    kztest::KZLogCapture capture;
    for (const std::string login : {"..", ".", ""})
    {
        EXPECT_FALSE(dir.setBrixelUserDir(login)) << login;
        EXPECT_FALSE(dir.setPerAccountChatLogsDir(login)) << login;
    }
    EXPECT_EQ(capture.count("Refusing account name"), 6u);
    EXPECT_EQ(dir.getExpandedFilename(KZ_PATH_PER_ZV_ACCOUNT, "x"), "");
    EXPECT_EQ(dir.getUserName(), "undefined");
}

TEST(KZDirLoginTest, ChatLogFolderNeedsAPath)
{
    kztest::KZTestLayout layout;
    KZDirLinux dir(layout.executable());
    dir.setChatLogsDir(layout.root("chat"));
    kztest::KZLogCapture capture;
    dir.setChatLogsDir("");
    EXPECT_TRUE(capture.contains("Invalid name for KZDir::setChatLogsDir"));
    EXPECT_EQ(dir.getChatLogsDir(), layout.root("chat"));
}

TEST(KZDirPathTest, Joining)
{
    KZDirLinux dir("");
    struct Case
    {
        std::string path, name, joined;
    };
    const std::vector<Case> cases = {
        {"a", "b", "a/b"}, {"a/", "/b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
        {"", "b", "b"},    {"a", "", "a"},      {"", "", ""},
    };
    for (const Case& c : cases)
    {
        std::string path = c.path;
        dir.append(path, c.name);
        EXPECT_EQ(path, c.joined) << c.path << " + " << c.name;
    }
    EXPECT_EQ(dir.add("a", "b/", "/c", std::string("d")), "a/b/c/d");
}

TEST(KZDirPathTest, NamePartsAndScrubbing)
{
    KZDirLinux dir("");
    struct Case
    {
        std::string path, base, baseStripped, dirName, extension;
    };
    const std::vector<Case> cases = {
        {"/a/b/Photo.JPG", "Photo.JPG", "Photo", "/a/b", "jpg"},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar", "", "gz"},
        {"home/.profile", ".profile", ".profile", "home", ""},
        {"dir.d/file", "file", "file", "dir.d", ""},
        {"name.", "name.", "name", "", ""},
        {"/x", "x", "x", "", ""},
        {"a.b.c", "a.b.c", "a.b", "", "c"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(dir.getBaseFileName(c.path), c.base) << c.path;
        EXPECT_EQ(dir.getBaseFileName(c.path, true), c.baseStripped) << c.path;
        EXPECT_EQ(dir.getDirName(c.path), c.dirName) << c.path;
        EXPECT_EQ(dir.getExtension(c.path), c.extension) << c.path;
    }
    EXPECT_EQ(KZDir::getScrubbedFileName("a:b/c?.txt"), "a_b_c_.txt");
    EXPECT_EQ(KZDir::getScrubbedFileName("\\/:*?\"<>| x"), "_________ x");
}

TEST(KZDirPathTest, LocationNames)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "KZ_PATH_NONE"},
        {12, "KZ_PATH_PER_ACCOUNT_CHAT_LOGS"},
        {13, "Invalid EKZPath value 13"},
        {19, "KZ_PATH_DUMP"},
        {20, "KZ_PATH_LAST"},
        {21, "Invalid EKZPath value 21"},
        {-1, "Invalid EKZPath value -1"},
    };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(EKZPathToString(static_cast<EKZPath>(value)), name);
}

TEST_F(KZDirTest, ChosenCacheFolder)
{
    const std::string fallback = layout.root("cache/kzviewer");
    const std::string chosen = layout.root("chosen");
    ASSERT_TRUE(dir.setCacheDir(chosen));
    EXPECT_EQ(dir.getCacheDir(), chosen);
    EXPECT_EQ(dir.getCacheDir(true), fallback);
    EXPECT_TRUE(std::filesystem::is_empty(chosen)) << "the probe is gone";

    std::ofstream(layout.root("file")) << "x";
    EXPECT_FALSE(dir.setCacheDir(layout.root("file/sub")));
    EXPECT_EQ(dir.getCacheDir(), chosen);

    EXPECT_TRUE(dir.setCacheDir(""));
    EXPECT_EQ(dir.getCacheDir(), fallback);
}

TEST_F(KZDirTest, TemporaryFilesAreNewAndPrivate)
{
    struct stat folder;
    ASSERT_EQ(::lstat(dir.getTempDir().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, ::geteuid());

    const std::string first = dir.getTempFilename();
    const std::string second = dir.getTempFilename();
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second})
    {
        struct stat file;
        ASSERT_EQ(::lstat(name.c_str(), &file), 0) << name;
        EXPECT_TRUE(S_ISREG(file.st_mode));
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        EXPECT_EQ(dir.getDirName(name), dir.getTempDir());
        EXPECT_EQ(dir.getExtension(name), "tmp");
    }
}

TEST(KZDirTempTest, SharedOrForeignTemporaryFoldersAreNotUsed)
{
    kztest::KZTestLayout layout;
    const std::string usual = layout.root("tmp/kzviewer-" + uidText());
    const std::string elsewhere = layout.root("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0777), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), usual.c_str()), 0);

    kztest::KZLogCapture capture;
    KZDirLinux dir(layout.executable());
    EXPECT_TRUE(capture.contains("not a folder"));
    EXPECT_NE(dir.getTempDir(), usual);
    EXPECT_EQ(dir.getDirName(dir.getTempDir()), layout.root("tmp"));
    struct stat folder;
    ASSERT_EQ(::lstat(dir.getTempDir().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(KZDirTempTest, AnOpenFolderOfOurOwnIsClosed)
{
    kztest::KZTestLayout layout;
    const std::string usual = layout.root("tmp/kzviewer-" + uidText());
    ASSERT_EQ(::mkdir(usual.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(usual.c_str(), 0777), 0);
    KZDirLinux dir(layout.executable());
    EXPECT_EQ(dir.getTempDir(), usual);
    struct stat folder;
    ASSERT_EQ(::lstat(usual.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(KZDirTest, DumpFolderIsMadeOnce)
{
    // The crash-dump folder is the process's; CTest runs each test in a
    // process of its own.
    if (dir.dumpDirExists()) GTEST_SKIP() << "an earlier test of this process made the crash-dump folder";
    const std::string first = dir.getDumpDir();
    EXPECT_TRUE(dir.dumpDirExists());
    EXPECT_EQ(dir.getDumpDir(), first);
    EXPECT_TRUE(std::filesystem::is_directory(first));
    EXPECT_EQ(dir.getDirName(first), layout.root("data/kzviewer/logs"));
    EXPECT_EQ(dir.getBaseFileName(first).substr(0, 5), "dump-");
    EXPECT_EQ(dir.getExpandedFilename(KZ_PATH_DUMP, "f"), first + "/f");
}

TEST_F(KZDirTest, DumpOfTheFolders)
{
    kztest::KZLogCapture capture;
    dir.dumpCurrentDirectories(KZError::LEVEL_WARN);
    EXPECT_EQ(capture.lines().size(), 15u);
    EXPECT_TRUE(capture.contains("Current Directories:"));
    EXPECT_TRUE(capture.contains("  BrixelUserDir:         " + layout.root("data/kzviewer/jane_resident")));
    EXPECT_TRUE(capture.contains("  CAFile:                " + std::string(KZDirLinux::SYSTEM_CA_FILE)));
    EXPECT_EQ(capture.count("AppInit"), 15u);
}
