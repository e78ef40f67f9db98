#include "kzdir.h"
#include "kzapr.h"
#include "kzdirlinux.h"

#include "kzlogcapture.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    void touch(const std::string& path)
    {
        std::ofstream(path) << "data";
    }

    // A folder to empty, and beside it (outside) a file and a folder that
    // links inside point to.
    class KZDirDeleteTest : public testing::Test
    {
    protected:
        KZDirDeleteTest()
        {
            fs::create_directory(inside());
            fs::create_directory(root.file("outside_dir"));
            touch(root.file("outside.xml"));
            touch(root.file("outside_dir/kept.xml"));
        }
        std::string inside(const std::string& name = std::string()) const
        {
            return name.empty() ? root.file("inside") : root.file("inside/" + name);
        }

        kztest::KZTempDir root;
    };

    TEST_F(KZDirDeleteTest, DeletesOnlyMatchingFilesAndKeepsFolders)
    {
        touch(inside("a.xml"));
        touch(inside("b.xml"));
        touch(inside("c.txt"));
        touch(inside(".hidden.xml"));
        fs::create_directory(inside("sub.xml"));
        touch(inside("sub.xml/deep.xml"));

        kztest::KZLogCapture log;
        EXPECT_EQ(gDirUtilp->deleteFilesInDir(inside(), "*.xml"), 3u);
        EXPECT_FALSE(fs::exists(inside("a.xml")));
        EXPECT_FALSE(fs::exists(inside("b.xml")));
        EXPECT_TRUE(fs::exists(inside("c.txt")));
        EXPECT_TRUE(fs::exists(inside(".hidden.xml")));
        EXPECT_TRUE(fs::exists(inside("sub.xml/deep.xml")));
        EXPECT_FALSE(log.contains("Problem removing"));
    }

    TEST_F(KZDirDeleteTest, LinksAreRemovedNeverFollowed)
    {
        fs::create_symlink(root.file("outside.xml"), inside("link.xml"));
        fs::create_symlink(root.file("outside_dir"), inside("dirlink.xml"));
        fs::create_symlink(root.file("gone.xml"), inside("dangling.xml"));

        EXPECT_EQ(gDirUtilp->deleteFilesInDir(inside(), "*.xml"), 3u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(inside("link.xml"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(inside("dangling.xml"))));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root.file("outside.xml"))));
        EXPECT_TRUE(fs::is_regular_file(root.file("outside_dir/kept.xml")));
    }

    TEST_F(KZDirDeleteTest, MaskStartingWithDelimiterWarnsAndMatchesNothing)
    {
        touch(inside("a.xml"));
        kztest::KZLogCapture log;
        EXPECT_EQ(gDirUtilp->deleteFilesInDir(inside(), "/a.xml"), 0u);
        EXPECT_EQ(gDirUtilp->deleteFilesInDir(inside(), "../outside.xml"), 0u);
        EXPECT_TRUE(log.contains("Invalid file mask: /a.xml"));
        EXPECT_TRUE(fs::exists(inside("a.xml")));
        EXPECT_TRUE(fs::exists(root.file("outside.xml")));
    }

    TEST_F(KZDirDeleteTest, DeleteDirAndContents)
    {
        struct Case
        {
            const char* what;
            std::vector<std::string> files; // created inside, "/" ending a folder
            U32 removed;
        };
        const Case cases[] = {
            {"empty folder, not counted", {}, 0},
            {"two files", {"a", "b"}, 3},
            {"nested", {"sub/", "sub/a", "b"}, 4},
        };
        for (const Case& c : cases)
        {
            fs::create_directory(inside());
            for (const std::string& f : c.files)
            {
                if (f.back() == '/') fs::create_directory(inside(f));
                else touch(inside(f));
            }
            EXPECT_EQ(gDirUtilp->deleteDirAndContents(inside()), c.removed) << c.what;
            EXPECT_FALSE(fs::exists(inside())) << c.what;
        }
        kztest::KZLogCapture log;
        EXPECT_EQ(gDirUtilp->deleteDirAndContents(inside()), 0u);
        EXPECT_TRUE(log.lines().empty());

        // A file goes too: uncounted when empty, as one entry otherwise.
        std::ofstream(inside()).flush();
        EXPECT_EQ(gDirUtilp->deleteDirAndContents(inside()), 0u);
        EXPECT_FALSE(fs::exists(inside()));
        touch(inside());
        EXPECT_EQ(gDirUtilp->deleteDirAndContents(inside()), 1u);
        EXPECT_FALSE(fs::exists(inside()));
    }

    TEST_F(KZDirDeleteTest, DeleteDirAndContentsFailureWarnsAndAnswersZero)
    {
        // A path below a file cannot even be looked at.
        touch(inside("file"));
        kztest::KZLogCapture log;
        EXPECT_EQ(gDirUtilp->deleteDirAndContents(inside("file/below")), 0u);
        EXPECT_EQ(log.count("Failed to delete " + inside("file/below") + " with error "), 1u);
        EXPECT_TRUE(fs::exists(inside("file")));
    }

    TEST_F(KZDirDeleteTest, DeleteDirAndContentsDoesNotFollowLinks)
    {
        fs::create_symlink(root.file("outside_dir"), inside("dirlink"));
        fs::create_symlink(root.file("outside.xml"), inside("filelink"));
        EXPECT_EQ(gDirUtilp->deleteDirAndContents(inside()), 3u);
        EXPECT_TRUE(fs::is_regular_file(root.file("outside_dir/kept.xml")));
        EXPECT_TRUE(fs::is_regular_file(root.file("outside.xml")));

        // A link given as the folder itself: only the link goes.
        fs::create_symlink(root.file("outside_dir"), root.file("alias"));
        EXPECT_EQ(gDirUtilp->deleteDirAndContents(root.file("alias")), 1u);
        EXPECT_TRUE(fs::is_regular_file(root.file("outside_dir/kept.xml")));
    }

    TEST_F(KZDirDeleteTest, GetFilesInDirListsRegularFilesOnly)
    {
        touch(inside("a"));
        touch(inside("b"));
        fs::create_directory(inside("sub"));
        fs::create_symlink(root.file("outside.xml"), inside("link"));
        std::vector<std::string> names = gDirUtilp->getFilesInDir(inside());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "link"}));
        EXPECT_TRUE(gDirUtilp->getFilesInDir(inside("missing")).empty());
        EXPECT_TRUE(gDirUtilp->getFilesInDir(inside("a")).empty());
    }

    TEST_F(KZDirDeleteTest, FindFile)
    {
        touch(inside("x.xml"));
        const std::string missing = root.file("missing");
        EXPECT_EQ(gDirUtilp->findFile("x.xml", missing, "", inside()), inside("x.xml"));
        EXPECT_EQ(gDirUtilp->findFile("", missing, inside(), root.path()), inside());
        EXPECT_EQ(gDirUtilp->findFile("y.xml", {missing, inside()}), "");
        EXPECT_EQ(gDirUtilp->findFile("x.xml", std::vector<std::string>{}), "");
    }

    // Removal that fails a set number of times per name (as a file held
    // open elsewhere would), and pauses that are recorded, not slept.
    class StubbornDir : public KZDirLinux
    {
    public:
        StubbornDir() : KZDirLinux("") {}

        mutable std::map<std::string, int> failuresLeft; // by base name
        mutable std::vector<std::string> attempts;
        mutable std::vector<std::chrono::milliseconds> pauses;

    protected:
        int removeFile(const std::string& path) const override
        {
            attempts.push_back(getBaseFileName(path));
            const auto found = failuresLeft.find(getBaseFileName(path));
            if (found != failuresLeft.end() && found->second > 0)
            {
                --found->second;
                return EBUSY;
            }
            return KZDirLinux::removeFile(path);
        }
        void pauseBeforeRetry(std::chrono::milliseconds pause) const override { pauses.push_back(pause); }
    };

    TEST_F(KZDirDeleteTest, ARemovalThatSucceedsOnRetryIsReported)
    {
        touch(inside("a.log"));
        StubbornDir dir;
        dir.failuresLeft["a.log"] = 2;
        kztest::KZLogCapture log;
        EXPECT_EQ(dir.deleteFilesInDir(inside(), "*.log"), 1u);
        EXPECT_FALSE(fs::exists(inside("a.log")));
        EXPECT_EQ(log.count("Problem removing " + inside("a.log") + " - errorcode: " + std::to_string(EBUSY) +
                            " attempt "),
                  2u);
        EXPECT_TRUE(log.contains("attempt 2"));
        EXPECT_EQ(log.count("Successfully removed " + inside("a.log")), 1u);
        EXPECT_EQ(dir.pauses, (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(100))));
    }

    TEST_F(KZDirDeleteTest, AFileThatResistsFiveAttemptsStopsTheWalk)
    {
        for (const char* name : {"a.log", "b.log", "c.log"}) touch(inside(name));
        StubbornDir dir;
        // Whichever name the system lists second resists; what comes after it
        // is left alone.
        std::vector<std::string> order;
        for (const auto& entry : fs::directory_iterator(inside())) order.push_back(entry.path().filename().string());
        ASSERT_EQ(order.size(), 3u);
        dir.failuresLeft[order[1]] = 100;

        kztest::KZLogCapture log;
        EXPECT_EQ(dir.deleteFilesInDir(inside(), "*.log"), 1u);
        EXPECT_EQ(log.count("Problem removing " + inside(order[1])), 5u);
        EXPECT_TRUE(log.contains(" attempt 5"));
        EXPECT_EQ(log.count("Failed to remove " + inside(order[1])), 1u);
        EXPECT_FALSE(log.contains("Successfully removed"));
        EXPECT_EQ(dir.pauses.size(), 4u);
        EXPECT_EQ(dir.attempts,
                  (std::vector<std::string>{order[0], order[1], order[1], order[1], order[1], order[1]}));
        EXPECT_FALSE(fs::exists(inside(order[0])));
        EXPECT_TRUE(fs::exists(inside(order[1])));
        EXPECT_TRUE(fs::exists(inside(order[2])));
    }

    // openDir through a fake launcher: never a real file browser.
    class KZOpenDirTest : public testing::Test
    {
    protected:
        KZOpenDirTest() : dir("")
        {
            dir.setLauncher(
                [this](const std::vector<std::string>& argv)
                {
                    launched.push_back(argv);
                    return launchSucceeds;
                });
        }

        KZDirLinux dir;
        std::vector<std::vector<std::string>> launched;
        bool launchSucceeds = true;
    };

    TEST_F(KZOpenDirTest, StartsXdgOpenOnTheEnclosingFolder)
    {
        const std::string cwd = fs::current_path().string();
        struct Case
        {
            const char* what;
            std::string path;
            std::string folder;
        };
        const Case cases[] = {
            {"a file", "/home/res/chat log.txt", "/home/res"},
            {"a folder given with a trailing delimiter", "/home/res/logs/", "/home/res"},
            {"steps are resolved", "/home/res/./logs/../x", "/home/res"},
            {"shell characters stay one argument", "/tmp/a;b $(x)/f'g", "/tmp/a;b $(x)"},
            {"a relative path becomes absolute, so never an option", "-rf/file", cwd + "/-rf"},
            {"a bare name", "--help", cwd},
            {"the root", "/", "/"},
        };
        for (const Case& c : cases)
        {
            launched.clear();
            kztest::KZLogCapture log;
            dir.openDir(c.path);
            ASSERT_EQ(launched.size(), 1u) << c.what;
            EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", c.folder})) << c.what;
            EXPECT_EQ(log.count("Opened file browser for: " + c.path), 1u) << c.what;
        }
    }

    TEST_F(KZOpenDirTest, FailuresAreWarnings)
    {
        kztest::KZLogCapture log;
        dir.openDir("");
        EXPECT_TRUE(launched.empty());
        EXPECT_EQ(log.count("Cannot open file browser: filepath is empty"), 1u);

        launchSucceeds = false;
        dir.openDir("/home/res/a.txt");
        EXPECT_EQ(launched.size(), 1u);
        EXPECT_EQ(log.count("Failed to open file browser for: /home/res/a.txt"), 1u);
        EXPECT_FALSE(log.contains("Opened file browser"));
    }

    TEST_F(KZOpenDirTest, SetLauncherAnswersThePreviousOne)
    {
        KZDir::launcher_t previous = dir.setLauncher(KZDir::launcher_t());
        ASSERT_TRUE(previous);
        EXPECT_TRUE(previous({"ignored"}));
        EXPECT_EQ(launched.size(), 1u);
        // The default launcher is back: a KZProcess, which fails for an empty
        // argument vector and for a program that does not exist.
        KZDir::launcher_t defaultLauncher = dir.setLauncher(previous);
        ASSERT_TRUE(defaultLauncher);
        kz_init_apr();
        kztest::KZLogCapture log;
        EXPECT_FALSE(defaultLauncher({}));
        EXPECT_FALSE(defaultLauncher({"/nonexistent/kz-no-such-program", "arg"}));
        EXPECT_TRUE(log.contains("kz-no-such-program"));
        kz_cleanup_apr();
    }
}
