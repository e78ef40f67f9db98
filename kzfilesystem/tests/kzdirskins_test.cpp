#include "kzdir.h"

#include "kzdirlinux.h"
#include "kzlogcapture.h"
#include "kztestlayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    // Skins under <root>/ro/skins; the user's under <root>/data/kzviewer/skins.
    class KZDirSkinsTest : public testing::Test
    {
    protected:
        KZDirSkinsTest() : dir(layout.executable()) { dir.initAppDirs("kzviewer", layout.root("ro")); }

        std::string base(const std::string& path) const { return layout.root("ro/skins/" + path); }
        std::string user(const std::string& path) const { return layout.root("data/kzviewer/skins/" + path); }

        static std::string make(const std::string& path)
        {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << "x";
            return path;
        }

        kztest::KZTestLayout layout;
        KZDirLinux dir;
    };

    using Paths = std::vector<std::string>;
}

TEST_F(KZDirSkinsTest, SearchFoldersFromLeastToMostSpecific)
{
    kztest::KZLogCapture capture;
    dir.setSkinFolder("dark", "fr");
    for (const std::string& skinDir : {base("default"), base("dark"), user("default"), user("dark")})
        EXPECT_TRUE(capture.contains("search skin: '" + skinDir + "'")) << skinDir;
    EXPECT_EQ(dir.getSkinDir(), base("dark"));
    EXPECT_EQ(dir.getSkinFolder(), "dark");
    EXPECT_EQ(dir.getLanguage(), "fr");

    capture.clear();
    dir.setSkinFolder("default", "en");
    EXPECT_EQ(capture.count("search skin: "), 2u);
}

TEST_F(KZDirSkinsTest, DefaultSkinFindsTheUsersCopyOrBoth)
{
    dir.setSkinFolder("default", "en");
    const std::string shipped = make(base("default/xui/en/strings.xml"));
    const std::string own = make(user("default/xui/en/strings.xml"));
    EXPECT_EQ(dir.findSkinnedFilenames(KZDir::XUI, "strings.xml", KZDir::CURRENT_SKIN), Paths{own});
    EXPECT_EQ(dir.findSkinnedFilenames(KZDir::XUI, "strings.xml", KZDir::ALL_SKINS), (Paths{shipped, own}));
}

TEST_F(KZDirSkinsTest, BaseLanguageThenCurrentLanguage)
{
    dir.setSkinFolder("dark", "fr");
    const std::string english = make(base("default/xui/en/panel.xml"));
    const std::string french = make(base("dark/xui/fr/panel.xml"));
    EXPECT_EQ(dir.findSkinnedFilenames(KZDir::XUI, "panel.xml"), (Paths{english, french}));
    EXPECT_EQ(dir.findSkinnedFilename(KZDir::XUI, "panel.xml"), french);
    EXPECT_EQ(dir.findSkinnedFilenameBaseLang(KZDir::XUI, "panel.xml"), english);
    EXPECT_EQ(dir.findSkinnedFilename(KZDir::XUI, "missing.xml"), "");
}

TEST_F(KZDirSkinsTest, AllSkinsVisitSearchFoldersThenLanguages)
{
    dir.setSkinFolder("dark", "fr");
    const Paths expected = {
        make(base("default/xui/en/menu.xml")), make(base("default/xui/fr/menu.xml")),
        make(base("dark/xui/en/menu.xml")),    make(user("default/xui/fr/menu.xml")),
        make(user("dark/xui/en/menu.xml")),    make(user("dark/xui/fr/menu.xml")),
    };
    EXPECT_EQ(dir.findSkinnedFilenames(KZDir::XUI, "menu.xml", KZDir::ALL_SKINS), expected);
    EXPECT_EQ(dir.findSkinnedFilenames(KZDir::XUI, "menu.xml", KZDir::CURRENT_SKIN),
              (Paths{user("dark/xui/en/menu.xml"), user("dark/xui/fr/menu.xml")}));
}

TEST_F(KZDirSkinsTest, BaseLanguages)
{
    dir.setSkinFolder("dark", "fr");
    struct Case
    {
        const char* shows;
        std::string subdir;
        std::vector<std::string> files; // made, under the default skin
        Paths expected;                 // CURRENT_SKIN
    };
    const std::vector<Case> cases = {
        {"en-us when the default skin has no en", "html", {"default/html/en-us/page.html"},
         {base("default/html/en-us/page.html")}},
        {"textures have no language folders", KZDir::TEXTURES, {"default/textures/page.html"},
         {base("default/textures/page.html")}},
        {"the top of a skin has none either", KZDir::SKINBASE, {"default/page.html"}, {base("default/page.html")}},
        {"a subdirectory without en folders", "plain", {"default/plain/page.html"}, {base("default/plain/page.html")}},
    };
    for (const Case& c : cases)
    {
        for (const std::string& file : c.files)
            make(base(file));
        EXPECT_EQ(dir.findSkinnedFilenames(c.subdir, "page.html"), c.expected) << c.shows;
    }
}

TEST_F(KZDirSkinsTest, LanguageEqualToTheBaseIsSearchedOnce)
{
    dir.setSkinFolder("dark", "en");
    make(base("default/xui/en/a.xml"));
    const std::string mine = make(base("dark/xui/en/a.xml"));
    EXPECT_EQ(dir.findSkinnedFilenames(KZDir::XUI, "a.xml"), Paths{mine});
}

TEST_F(KZDirSkinsTest, NothingIsFoundBeforeASkinIsSet)
{
    make(base("default/xui/en/a.xml"));
    EXPECT_TRUE(dir.findSkinnedFilenames(KZDir::XUI, "a.xml", KZDir::ALL_SKINS).empty());
}

TEST_F(KZDirSkinsTest, NamesWithTwoDotsAreRefused)
{
    dir.setSkinFolder("default", "en");
    make(base("default/xui/en/a.xml"));
    make(base("default/secret.xml"));
    struct Case
    {
        std::string subdir, filename, warning;
    };
    const std::vector<Case> cases = {
        {KZDir::XUI, "../../secret.xml", "Ignoring potentially relative filename '../../secret.xml'"},
        {KZDir::XUI, "a..xml", "Ignoring potentially relative filename 'a..xml'"},
        {"xui/en/..", "a.xml", "Ignoring potentially relative subdirectory 'xui/en/..'"},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        EXPECT_TRUE(dir.findSkinnedFilenames(c.subdir, c.filename, KZDir::ALL_SKINS).empty()) << c.filename;
        EXPECT_EQ(capture.count(c.warning), 1u) << c.filename;
    }
}

TEST_F(KZDirSkinsTest, SkinAndLanguageMustBePlainFolderNames)
{
    dir.setSkinFolder("dark", "fr");
    for (const auto& [skin, language] : std::vector<std::pair<std::string, std::string>>{
             {"../../x", "fr"}, {"dark", "../en"}, {"a/b", "fr"}, {".", "fr"}})
    {
        kztest::KZLogCapture capture;
        dir.setSkinFolder(skin, language);
        EXPECT_TRUE(capture.contains("not plain folder names")) << skin << " " << language;
        EXPECT_EQ(dir.getSkinFolder(), "dark");
        EXPECT_EQ(dir.getLanguage(), "fr");
    }
}
