#include "kzdirlinux.h"

#include "kzlogcapture.h"
#include "kztestlayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

TEST(KZDirLinuxTest, FoldersFollowTheXDGVariablesOrTheirHomeDefaults)
{
    struct Case
    {
        const char* shows;
        bool xdg;
        std::optional<std::string> relativeXdg; // given to all three, to be ignored
        std::string userDir, settingsDir, cacheDir;
    };
    const std::vector<Case> cases = {
        {"XDG folders", true, std::nullopt, "data/kzviewer", "config/kzviewer", "cache/kzviewer"},
        {"home defaults", false, std::nullopt, "home/.local/share/kzviewer", "home/.config/kzviewer",
         "home/.cache/kzviewer"},
        {"relative XDG values count as unset", false, std::string("relative"), "home/.local/share/kzviewer",
         "home/.config/kzviewer", "home/.cache/kzviewer"},
    };
    for (const Case& c : cases)
    {
        kztest::KZTestLayout layout(c.xdg);
        if (c.relativeXdg)
        {
            for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
                layout.env.set(name, c.relativeXdg);
        }
        KZDirLinux dir(layout.executable());
        EXPECT_EQ(dir.getOSUserAppDir(), layout.root(c.userDir)) << c.shows;
        EXPECT_EQ(dir.getUserSettingsDir(), layout.root(c.settingsDir)) << c.shows;
        EXPECT_EQ(dir.getCacheDir(), layout.root(c.cacheDir)) << c.shows;
        for (const std::string& made :
             {c.userDir, c.userDir + "/logs", c.userDir + "/data", c.userDir + "/browser_profile", c.settingsDir,
              c.cacheDir})
        {
            EXPECT_TRUE(std::filesystem::is_directory(layout.root(made))) << c.shows << ": " << made;
        }
    }
}

TEST(KZDirLinuxTest, EveryLocationResolvesInsideTheTestFolders)
{
    kztest::KZTestLayout layout(false);
    KZDirLinux dir(layout.executable());
    dir.initAppDirs("kzviewer");
    dir.setBrixelUserDir("Jane Resident");
    dir.setChatLogsDir(dir.getOSUserAppDir());
    dir.setPerAccountChatLogsDir("Jane Resident");
    dir.setSkinFolder("default", "en");

    const std::string root = layout.root() + "/";
    // The crash-dump folder is the process's, made once: an earlier test in
    // this process may have made it elsewhere.
    const bool dumpMadeEarlier = dir.dumpDirExists();
    for (int location = KZ_PATH_NONE + 1; location < KZ_PATH_LAST; ++location)
    {
        if (location == 13 || location == KZ_PATH_HELP) continue; // no folder; relative
        if (location == KZ_PATH_DUMP && dumpMadeEarlier) continue;
        const std::string path = dir.getExpandedFilename(static_cast<EKZPath>(location), "f");
        EXPECT_EQ(path.compare(0, root.size(), root), 0) << EKZPathToString(static_cast<EKZPath>(location))
                                                          << " => " << path;
    }
}

TEST(KZDirLinuxTest, ExecutableAndInstalledData)
{
    kztest::KZTestLayout layout;
    KZDirLinux dir(layout.executable());
    const std::string bin = layout.root("app/bin");
    EXPECT_EQ(dir.getExecutablePathAndName(), layout.executable());
    EXPECT_EQ(dir.getExpandedFilename(KZ_PATH_EXECUTABLE, ""), bin + "/");
    EXPECT_EQ(dir.getAppRODataDir(), bin);
    EXPECT_EQ(dir.getSkinBaseDir(), bin + "/skins");
    EXPECT_EQ(dir.getKZPluginDir(), bin + "/plugins");
    EXPECT_EQ(dir.getKZPluginLauncher(), bin + "/kzplugin");
    EXPECT_EQ(dir.getKZPluginFilename("media_plugin_example"), bin + "/plugins/media_plugin_example.so");
    EXPECT_EQ(dir.getCurPath(), std::filesystem::current_path().string());
}

TEST(KZDirLinuxTest, TheRunningExecutableIsFound)
{
    KZDirLinux dir;
    EXPECT_EQ(dir.getExecutablePathAndName(), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_FALSE(dir.getTempDir().empty());
}

TEST(KZDirLinuxTest, NoExecutableLeavesEveryLocationEmpty)
{
    kztest::KZTestLayout layout;
    KZDirLinux dir("");
    EXPECT_EQ(dir.getAppRODataDir(), "");
    EXPECT_EQ(dir.getOSUserAppDir(), "");
    EXPECT_EQ(dir.getTempDir(), "");
    EXPECT_EQ(dir.getCacheDir(), "data");
}

TEST(KZDirLinuxTest, ABuildTreeReadsTheSourceTreesData)
{
    kztest::KZTestLayout layout;
    const std::string source = layout.root("src");
    std::filesystem::create_directories(source + "/data");
    std::filesystem::create_directories(source + "/build/test/newview");
    std::ofstream(source + "/CMakeLists.txt") << "project(x)\n";

    kztest::KZLogCapture capture;
    KZDirLinux dir(source + "/build/test/newview/kzviewer");
    EXPECT_EQ(dir.getAppRODataDir(), source + "/data");
    EXPECT_EQ(dir.getSkinBaseDir(), source + "/data/skins");
    EXPECT_TRUE(capture.contains("Running in dev checkout with mSkinBaseDir " + source + "/data/skins"));
}

TEST(KZDirLinuxTest, CertificateAuthorityFile)
{
    kztest::KZTestLayout layout;
    KZDirLinux dir(layout.executable());
    dir.initAppDirs("kzviewer");
    EXPECT_EQ(dir.getCAFile(), KZDirLinux::SYSTEM_CA_FILE);

    const std::string data = layout.root("shipped");
    std::filesystem::create_directories(data);
    std::ofstream(data + "/ca-bundle.crt") << "certificates";
    dir.initAppDirs("kzviewer", data);
    EXPECT_EQ(dir.getCAFile(), data + "/ca-bundle.crt");
    EXPECT_EQ(dir.getAppRODataDir(), data);
    EXPECT_EQ(dir.getSkinBaseDir(), data + "/skins");
}

TEST(KZDirLinuxTest, FileExistsForFilesAndFolders)
{
    kztest::KZTestLayout layout;
    KZDirLinux dir(layout.executable());
    std::ofstream(layout.root("file")) << "x";
    EXPECT_TRUE(dir.fileExists(layout.root("file")));
    EXPECT_TRUE(dir.fileExists(layout.root("home")));
    EXPECT_FALSE(dir.fileExists(layout.root("missing")));
}
