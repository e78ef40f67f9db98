#include "kzdiriterator.h"

#include "kzdir.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    void touch(const std::string& path, const std::string& content = "x")
    {
        std::ofstream(path) << content;
    }

    std::set<std::string> listAll(const std::string& dir, const std::string& mask)
    {
        std::set<std::string> names;
        KZDirIterator iter(dir, mask);
        std::string name;
        while (iter.next(name)) names.insert(name);
        EXPECT_TRUE(name.empty());
        EXPECT_FALSE(iter.next(name)); // stays exhausted
        return names;
    }

    TEST(KZDirIteratorTest, GlobTranslation)
    {
        struct Case
        {
            const char* what;
            const char* mask;
            const char* regex;
        };
        const Case cases[] = {
            {"leading star skips dot names", "*.xml", "[^.].*\\.xml"},
            {"inner star", "floater_*.xml", "floater_.*\\.xml"},
            {"brace group", "*.{bmp,png}", "[^.].*\\.(bmp|png)"},
            {"dots escaped", "conversation.log.backup*", "conversation\\.log\\.backup.*"},
            {"negated set", "[!a]*", "[^a].*"},
            {"escaped question mark", "\\?", "\\?"},
            {"escaped star, dot and brace mean themselves", "a\\*\\.\\{", "a\\*\\.\\{"},
            {"comma outside a group", "a,b", "a,b"},
            {"regex specials escaped", "a+b(c)$^|", "a\\+b\\(c\\)\\$\\^\\|"},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(KZDirIterator::globToRegex(c.mask), c.regex) << c.what;
        }
    }

    TEST(KZDirIteratorDeathTest, UnbalancedBracesAreFatal)
    {
        struct Case
        {
            const char* mask;
            const char* message;
        };
        const Case cases[] = {
            {"a}", "glob_to_regex: Closing brace without an equivalent opening brace: a}"},
            {"\\{x}", "glob_to_regex: Closing brace without an equivalent opening brace: \\{x}"},
            {"*.{a,b", "glob_to_regex: Unterminated brace expression: *.{a,b"},
        };
        for (const Case& c : cases)
        {
            EXPECT_DEATH(
                {
                    kztest::installFatalHook();
                    KZDirIterator::globToRegex(c.mask);
                },
                kztest::exactFatalPattern(c.message))
                << c.mask;
        }
    }

    TEST(KZDirIteratorTest, ListsMatchingNames)
    {
        kztest::KZTempDir dir;
        for (const char* name : {"a.xml", ".hidden.xml", "A.XML", "a.xml.bak", "floater_.xml", "floater_x.xml", "b",
                                 "?", "img.png", "img.bmp", "conversation.log.backup1"})
        {
            touch(dir.file(name));
        }
        fs::create_directory(dir.file("sub.xml"));

        struct Case
        {
            const char* what;
            const char* mask;
            std::set<std::string> names;
        };
        const Case cases[] = {
            {"star suffix, whole name, case-sensitive, folders included", "*.xml",
             {"a.xml", "floater_.xml", "floater_x.xml", "sub.xml"}},
            {"star may be empty", "floater_*.xml", {"floater_.xml", "floater_x.xml"}},
            {"question mark is one character", "?", {"b", "?"}},
            {"escaped question mark is literal", "\\?", {"?"}},
            {"negated set", "[!a.?]*",
             {"A.XML", "floater_.xml", "floater_x.xml", "b", "?", "img.png", "img.bmp", "conversation.log.backup1",
              "sub.xml"}},
            {"alternatives", "*.{bmp,png}", {"img.bmp", "img.png"}},
            {"dots are literal", "conversation.log.backup*", {"conversation.log.backup1"}},
            {"exact upper case", "A.XML", {"A.XML"}},
            {"nothing matches", "*.txt", {}},
            {"delimiter never matches", "/a.xml", {}},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(listAll(dir.path(), c.mask), c.names) << c.what << " (" << c.mask << ")";
        }
    }

    TEST(KZDirIteratorTest, BadInputYieldsNothingWithWarnings)
    {
        kztest::KZTempDir dir;
        touch(dir.file("a"));
        struct Case
        {
            const char* what;
            std::string dir;
            const char* mask;
            const char* warning;
        };
        const Case cases[] = {
            {"missing folder", dir.file("missing"), "*", "Invalid path: \""},
            {"a file, not a folder", dir.file("a"), "*", "Invalid path: \""},
            {"bad expression", dir.path(), "[a", "is not a valid regular expression: "},
        };
        for (const Case& c : cases)
        {
            kztest::KZLogCapture log;
            KZDirIterator iter(c.dir, c.mask);
            EXPECT_EQ(log.count(c.warning), 1u) << c.what;
            std::string name = "stale";
            EXPECT_FALSE(iter.next(name)) << c.what;
            EXPECT_TRUE(name.empty()) << c.what;
            EXPECT_FALSE(iter.next(name)) << c.what;
            EXPECT_EQ(log.count("The iterator is not correctly initialized."), 2u) << c.what;
        }
    }
}
