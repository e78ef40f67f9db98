#include "kzcontrol.h"

#include "kzcallstacks.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdserialize.h"
#include "kzsdshow.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

using kztest::arrayOf;
using kztest::mapOf;
using kztest::shown;
using P = KZControlVariable;

namespace
{
    void writeFile(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }


    void writeSettings(const std::string& path, const KZSD& settings)
    {
        std::ofstream out(path, std::ios::binary);
        KZSDSerialize::toPrettyXML(settings, out);
    }

    KZSD readSettings(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        KZSD settings;
        KZSDSerialize::fromXMLDocument(settings, in);
        return settings;
    }

    std::set<std::string> filesIn(const std::string& directory)
    {
        std::set<std::string> names;
        if (DIR* dir = ::opendir(directory.c_str()))
        {
            while (const dirent* entry = ::readdir(dir))
            {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.insert(name);
            }
            ::closedir(dir);
        }
        return names;
    }

    // One entry of a user settings file.
    KZSD entry(const char* type, const KZSD& value, const char* comment = "From a file")
    {
        return mapOf({{"Type", type}, {"Value", value}, {"Comment", comment}});
    }

    // Every type, declared as the code would.
    void declareAllTypes(KZControlGroup& group)
    {
        group.declareU32("AU32", 1, "c");
        group.declareS32("AS32", 1, "c");
        group.declareF32("AF32", 1.f, "c");
        group.declareBOOL("ABool", false, "c");
        group.declareControl("AString", TYPE_STRING, KZSD("a"), "c", P::PERSIST_NON_DEFAULT);
        group.declareControl("AVector3", TYPE_VECTOR3, arrayOf({0.0, 0.0, 0.0}), "c", P::PERSIST_NON_DEFAULT);
        group.declareControl("AVector3d", TYPE_VECTOR3D, arrayOf({0.0, 0.0, 0.0}), "c", P::PERSIST_NON_DEFAULT);
        group.declareControl("AQuaternion", TYPE_QUATERNION, arrayOf({0.0, 0.0, 0.0, 1.0}), "c",
                             P::PERSIST_NON_DEFAULT);
        group.declareRect("ARect", KZRect(), "c");
        group.declareControl("AColor4", TYPE_COLOR4, arrayOf({0.0, 0.0, 0.0, 1.0}), "c", P::PERSIST_NON_DEFAULT);
        group.declareControl("AColor3", TYPE_COLOR3, arrayOf({0.0, 0.0, 0.0}), "c", P::PERSIST_NON_DEFAULT);
        group.declareKZSD("AKZSD", KZSD(), "c");
        group.declareS32("Unchanged", 1, "c");
        group.declareS32("Transient", 1, "Not saved", P::PERSIST_NO);
    }

    class KZControlFileTest : public testing::Test
    {
    protected:
        kztest::KZTempDir mDirectory;
        std::string mFile = mDirectory.file("settings.xml");
    };
}

TEST_F(KZControlFileTest, SavedValuesOfEveryTypeRoundTrip)
{
    const KZSD values = mapOf({{"AU32", U32(4000000000u)},
                               {"AS32", -5},
                               {"AF32", 0.5},
                               {"ABool", true},
                               {"AString", "hello <world> & \"friends\""},
                               {"AVector3", arrayOf({1.0, 2.0, 3.0})},
                               {"AVector3d", arrayOf({1.25, 2.5, 1e10})},
                               {"AQuaternion", arrayOf({0.0, 1.0, 0.0, 0.0})},
                               {"ARect", arrayOf({1, 40, 30, 2})},
                               {"AColor4", arrayOf({0.25, 0.5, 0.75, 1.0})},
                               {"AColor3", arrayOf({0.25, 0.5, 0.75})},
                               {"AKZSD", mapOf({{"nested", arrayOf({1, "two"})}})}});
    {
        KZControlGroup group("Saving");
        declareAllTypes(group);
        for (auto value = values.beginMap(); value != values.endMap(); ++value)
        {
            group.getControl(value->first)->setValue(value->second, true);
        }
        group.getControl("Transient")->setValue(KZSD(9), true);
        EXPECT_EQ(values.size(), group.saveToFile(mFile, true));
    }

    const KZSD written = readSettings(mFile);
    EXPECT_EQ(values.size(), written.size()) << "unchanged and unpersisted settings are left out";
    EXPECT_EQ("{'Comment':'c','Type':'U32','Value':i-294967296}", shown(written["AU32"]))
        << "only the comment, type and saved value";
    EXPECT_EQ("Vector3D", written["AVector3d"]["Type"].asString());

    KZControlGroup group("Loading");
    declareAllTypes(group);
    EXPECT_EQ(values.size(), group.loadFromFile(mFile, false, true, false));
    for (auto value = values.beginMap(); value != values.endMap(); ++value)
    {
        const KZControlVariablePtr control = group.getControl(value->first);
        EXPECT_EQ(shown(value->second), shown(control->getSavedValue())) << value->first;
        EXPECT_EQ(2u, control->valueCount()) << value->first;
    }
    EXPECT_TRUE(group.getControl("Unchanged")->isAtDefault());
}

TEST_F(KZControlFileTest, SavingEveryPersistedSettingWritesDefaultsToo)
{
    KZControlGroup group("Saving");
    declareAllTypes(group);
    EXPECT_EQ(13u, group.saveToFile(mFile, false)) << "all but the unpersisted one";
    EXPECT_EQ("{'Comment':'c','Type':'S32','Value':i1}", shown(readSettings(mFile)["Unchanged"]));
}

TEST_F(KZControlFileTest, UnsavedValuesAreNeverWritten)
{
    KZControlGroup group("Saving");
    group.declareS32("Level", 1, "c");
    group.declareS32("Other", 1, "c");
    group.setS32("Level", 2);
    group.getControl("Level")->setValue(KZSD(3), false);
    group.getControl("Other")->setValue(KZSD(4), false);

    EXPECT_EQ(1u, group.saveToFile(mFile, true));
    EXPECT_EQ("{'Level':{'Comment':'c','Type':'S32','Value':i2}}", shown(readSettings(mFile)));
}

TEST_F(KZControlFileTest, UserFileValuesBecomeSavedOrUnsavedValues)
{
    writeSettings(mFile, mapOf({{"Level", entry("S32", 5)}, {"Quiet", entry("S32", 6)}}));
    KZControlGroup group("User");
    group.declareS32("Level", 1, "c");
    group.declareS32("Quiet", 1, "c", P::PERSIST_NO);
    group.setS32("Level", 2);

    EXPECT_EQ(2u, group.loadFromFile(mFile, false, false, false));
    EXPECT_EQ(5, group.getS32("Level"));
    EXPECT_EQ(1, group.getS32("Quiet")) << "an unpersisted setting ignores the file";

    const std::string saved = mDirectory.file("saved.xml");
    group.saveToFile(saved, true);
    EXPECT_EQ("{'Level':{'Comment':'c','Type':'S32','Value':i2}}", shown(readSettings(saved)))
        << "the earlier saved value, not the loaded one";

    group.loadFromFile(mFile, false, true, false);
    EXPECT_EQ(2u, group.getControl("Level")->valueCount());
    EXPECT_EQ("i5", shown(group.getControl("Level")->getSavedValue()));
}

TEST_F(KZControlFileTest, UnknownSettingsOfAnotherBuildSurviveASave)
{
    writeSettings(mFile, mapOf({{"FromNewerBuild", entry("F32", 2.5, "Something newer")}}));
    for (const char* groupName : {"Global", "PerAccount"})
    {
        kztest::KZLogCapture capture;
        KZControlGroup group(groupName);
        EXPECT_EQ(1u, group.loadFromFile(mFile, false, true, false));
        const KZControlVariablePtr control = group.getControl("FromNewerBuild");
        ASSERT_TRUE(control) << groupName;
        EXPECT_EQ(P::PERSIST_ALWAYS, control->getPersist());
        EXPECT_EQ(TYPE_F32, control->getType());
        EXPECT_EQ(std::string(groupName) == "Global",
                  capture.contains("preserving unrecognized Global settings variable FromNewerBuild"))
            << groupName;

        const std::string saved = mDirectory.file(std::string(groupName) + ".xml");
        EXPECT_EQ(1u, group.saveToFile(saved, true));
        EXPECT_EQ("{'FromNewerBuild':{'Comment':'Something newer','Type':'F32','Value':r2.5}}",
                  shown(readSettings(saved)))
            << groupName;
    }
}

TEST_F(KZControlFileTest, AnUnknownSettingWithoutCommentLivesForTheRunOnly)
{
    writeSettings(mFile, mapOf({{"NoComment", entry("S32", 3, "")}}));
    for (const bool allowNoComment : {false, true})
    {
        kztest::KZLogCapture capture;
        KZControlGroup group("Global");
        EXPECT_EQ(1u, group.loadFromFile(mFile, false, true, allowNoComment));
        const KZControlVariablePtr control = group.getControl("NoComment");
        ASSERT_TRUE(control);
        EXPECT_EQ(P::PERSIST_NO, control->getPersist());
        EXPECT_EQ("Comment not provided, setting won't persist", control->getComment());
        EXPECT_EQ(3, group.getS32("NoComment"));
        EXPECT_EQ(!allowNoComment,
                  capture.contains("Control NoComment is missing a comment value. Setting will be marked as "
                                   "PERSIST_NO"));
        EXPECT_FALSE(capture.contains("ERROR"));
        EXPECT_EQ(0u, group.saveToFile(mDirectory.file("out.xml"), true));
    }
}

TEST_F(KZControlFileTest, AnEntryOfAnUnknownTypeIsRejected)
{
    writeSettings(mFile, mapOf({{"Odd", entry("Matrix", 1)}, {"Fine", entry("S32", 2)}}));
    kztest::KZLogCapture capture;
    KZControlGroup group("Global");
    EXPECT_EQ(2u, group.loadFromFile(mFile, false, true, false)) << "every entry counts";
    EXPECT_FALSE(group.controlExists("Odd"));
    EXPECT_TRUE(capture.contains("Control Odd in " + mFile + " has the unknown type 'Matrix'; entry ignored."));
    EXPECT_EQ(1u, group.saveToFile(mDirectory.file("out.xml"), true));
}

TEST_F(KZControlFileTest, ADefaultsFileSetsDefaultsAndDeclaresNewSettings)
{
    writeSettings(mFile,
                  mapOf({{"Existing", mapOf({{"Type", "S32"},
                                             {"Value", 10},
                                             {"Comment", "Shipped comment"},
                                             {"Persist", 0},
                                             {"HideFromEditor", 1}})},
                         {"Fresh", mapOf({{"Type", "Boolean"}, {"Value", true}, {"Comment", "New"}})},
                         {"Internal", mapOf({{"Type", "String"}, {"Value", "x"}, {"Persist", 0}})}}));
    KZControlGroup group("Global");
    group.declareS32("Existing", 1, "Code comment");
    group.setS32("Existing", 2);

    EXPECT_EQ(3u, group.loadFromFile(mFile, true, true, false));
    const KZControlVariablePtr existing = group.getControl("Existing");
    EXPECT_EQ("i10", shown(existing->getDefault()));
    EXPECT_TRUE(existing->isAtDefault()) << "the stored values are dropped";
    EXPECT_EQ(P::PERSIST_NO, existing->getPersist());
    EXPECT_TRUE(existing->isHiddenFromEditor());
    EXPECT_EQ("Shipped comment", existing->getComment());

    const KZControlVariablePtr fresh = group.getControl("Fresh");
    EXPECT_EQ(P::PERSIST_NON_DEFAULT, fresh->getPersist());
    EXPECT_FALSE(fresh->isHiddenFromEditor());
    EXPECT_EQ(P::PERSIST_NO, group.getControl("Internal")->getPersist()) << "needs no comment";
}

TEST_F(KZControlFileTest, FilesThatHoldNoMapLoadNothing)
{
    writeSettings(mFile, arrayOf({1, 2}));
    kztest::KZLogCapture capture;
    KZControlGroup group("Global");
    EXPECT_EQ(0u, group.loadFromFile(mFile, false, true, false));
    EXPECT_FALSE(capture.contains("WARNING"));

    EXPECT_EQ(0u, group.saveToFile(mFile, true));
    EXPECT_TRUE(readSettings(mFile).isUndefined()) << "nothing qualified";
    EXPECT_EQ(0u, group.loadFromFile(mFile, false, true, false));
    EXPECT_FALSE(capture.contains("WARNING"));
}

TEST_F(KZControlFileTest, AMissingFileIsAWarning)
{
    kztest::KZLogCapture capture;
    KZControlGroup group("Global");
    EXPECT_EQ(0u, group.loadFromFile(mDirectory.file("none.xml"), false, true, false));
    EXPECT_TRUE(capture.contains("Cannot find file " + mDirectory.file("none.xml") + " to load."));
}

TEST_F(KZControlFileTest, AFailedSaveLeavesTheOldFileAndNoTemporary)
{
    KZControlGroup group("Global");
    group.declareS32("Level", 1, "c");
    group.setS32("Level", 2);

    // The target is a directory: the temporary is written, the rename fails.
    const std::string blocked = mDirectory.file("blocked");
    ASSERT_EQ(0, ::mkdir(blocked.c_str(), 0700));
    kztest::KZLogCapture capture;
    EXPECT_EQ(0u, group.saveToFile(blocked, true));
    EXPECT_TRUE(capture.contains("Unable to write settings file: " + blocked));
    EXPECT_EQ((std::set<std::string>{"blocked"}), filesIn(mDirectory.path()));

    // The folder does not exist: nothing can be opened.
    capture.clear();
    const std::string nowhere = mDirectory.file("missing/settings.xml");
    EXPECT_EQ(0u, group.saveToFile(nowhere, true));
    EXPECT_TRUE(capture.contains("Unable to open settings file: " + nowhere));

    // A successful save replaces the old content and its permissions stay;
    // only the target is left.
    writeFile(mFile, "old content");
    ASSERT_EQ(0, ::chmod(mFile.c_str(), 0640));
    EXPECT_EQ(1u, group.saveToFile(mFile, true));
    EXPECT_EQ("{'Level':{'Comment':'c','Type':'S32','Value':i2}}", shown(readSettings(mFile)));
    EXPECT_EQ((std::set<std::string>{"blocked", "settings.xml"}), filesIn(mDirectory.path()));
    struct stat saved{};
    ASSERT_EQ(0, ::stat(mFile.c_str(), &saved));
    EXPECT_EQ(0640u, saved.st_mode & 07777);
}

TEST_F(KZControlFileTest, TheOlderFormReadsValuesOfEveryType)
{
    writeFile(mFile, "<?xml version=\"1.0\"?>\n"
                     "<settings version=\"101\">\n"
                     "  <AU32 value=\"4000000000\"/>\n"
                     "  <AS32 value=\"-12\"/>\n"
                     "  <AF32 value=\"2.5\"/>\n"
                     "  <ABool value=\"TRUE\"/>\n"
                     "  <AString value=\"some text\"/>\n"
                     "  <AVector3 value=\"1 2 3\"/>\n"
                     "  <AVector3d value=\"4 5 6\"/>\n"
                     "  <AQuaternion value=\"0 0 0 2\"/>\n"
                     "  <ARect value=\"10 20 30 40\"/>\n"
                     "  <AColor4 value=\"0.1, 0.2, 0.3, 0.4\"/>\n"
                     "  <AColor3 value=\"0.5 0.6 0.7\"/>\n"
                     "  <AKZSD value=\"ignored\"/>\n"
                     "  <Undeclared value=\"1\"/>\n"
                     "</settings>\n");
    kztest::KZLogCapture capture;
    KZControlGroup group("Global");
    declareAllTypes(group);

    EXPECT_EQ(11u, group.loadFromFile(mFile, false, true, false)) << "structured data is not read or counted";
    EXPECT_TRUE(capture.contains("Unable to parse KZSD control file " + mFile + ". Trying Legacy Method."));
    EXPECT_TRUE(capture.contains("KZControlGroup::loadFromFile() : Trying to set \"Undeclared\", setting doesn't "
                                 "exist."));
    EXPECT_FALSE(group.controlExists("Undeclared"));

    EXPECT_EQ(4000000000u, group.getU32("AU32"));
    EXPECT_EQ(-12, group.getS32("AS32"));
    EXPECT_EQ(2.5f, group.getF32("AF32"));
    EXPECT_TRUE(group.getBOOL("ABool"));
    EXPECT_EQ("some text", group.getString("AString"));
    EXPECT_EQ(KZVector3(1.f, 2.f, 3.f), group.getVector3("AVector3"));
    EXPECT_EQ(KZVector3d(4.0, 5.0, 6.0), group.getVector3d("AVector3d"));
    EXPECT_EQ("[r0,r0,r0,r1]", shown(group.getControl("AQuaternion")->getValue())) << "read normalised";
    const KZRect rect = group.getRect("ARect");
    EXPECT_EQ(10, rect.mLeft);
    EXPECT_EQ(20, rect.mBottom);
    EXPECT_EQ(40, rect.mRight);
    EXPECT_EQ(60, rect.mTop);
    EXPECT_EQ(KZColor4(0.1f, 0.2f, 0.3f, 0.4f), group.getColor4("AColor4"));
    EXPECT_EQ(KZColor3(0.5f, 0.6f, 0.7f), group.getColor3("AColor3"));
    EXPECT_TRUE(group.getControl("AKZSD")->isAtDefault());
    EXPECT_EQ(2u, group.getControl("AS32")->valueCount()) << "stored as saved values";
}

TEST_F(KZControlFileTest, TheOlderFormGivesStartingValuesForMissingOrBadText)
{
    writeFile(mFile, "<settings version=\"101\">"
                     "<AU32/><AS32 value=\"many\"/><AF32 value=\"1e39\"/><ABool value=\"yes\"/><AString/>"
                     "<AVector3 value=\"1 2\"/><AQuaternion/><ARect value=\"5 6\"/><AColor4 value=\"red\"/>"
                     "</settings>");
    KZControlGroup group("Global");
    declareAllTypes(group);
    for (const char* name : {"AU32", "AS32", "ABool", "AString", "AVector3", "AQuaternion", "ARect", "AColor4"})
    {
        group.getControl(name)->setValue(group.getControl(name)->getValue(), true);
    }
    group.setS32("AS32", 7);
    group.setF32("AF32", 7.f);

    EXPECT_EQ(9u, group.loadFromFileLegacy(mFile, true, TYPE_STRING));
    EXPECT_EQ(0u, group.getU32("AU32"));
    EXPECT_EQ(0, group.getS32("AS32"));
    EXPECT_EQ(0.f, group.getF32("AF32")) << "beyond the largest float";
    EXPECT_FALSE(group.getBOOL("ABool"));
    EXPECT_EQ("", group.getString("AString"));
    EXPECT_EQ(KZVector3(), group.getVector3("AVector3"));
    EXPECT_EQ("[r0,r0,r0,r1]", shown(group.getControl("AQuaternion")->getValue()));
    EXPECT_EQ(KZRect(5, 6, 5, 6), group.getRect("ARect")) << "missing numbers read as 0";
    EXPECT_EQ(KZColor4(0.f, 0.f, 0.f, 1.f), group.getColor4("AColor4"));
}

TEST_F(KZControlFileTest, TheOlderFormCanDeclareWhatItNames)
{
    writeFile(mFile, "<x version=\"101\"><Tint value=\"0.5 0.5 0.5 1\"/></x>");
    KZControlGroup colours("Colours");
    EXPECT_EQ(1u, colours.loadFromFileLegacy(mFile, false, TYPE_COLOR4));
    const KZControlVariablePtr tint = colours.getControl("Tint");
    ASSERT_TRUE(tint);
    EXPECT_EQ(TYPE_COLOR4, tint->getType());
    EXPECT_EQ(P::PERSIST_NO, tint->getPersist());
    EXPECT_EQ("[r1,r1,r1,r1]", shown(tint->getDefault()));
    EXPECT_EQ("[r0.5,r0.5,r0.5,r1]", shown(tint->getValue()));

    KZControlGroup strings("Strings");
    EXPECT_EQ(1u, strings.loadFromFileLegacy(mFile, false, TYPE_STRING));
    EXPECT_EQ("0.5 0.5 0.5 1", strings.getString("Tint"));
}

TEST_F(KZControlFileTest, TheOlderFormRefusesOtherVersionsAndBrokenFiles)
{
    struct Case
    {
        const char* what;
        const char* text;
        std::string message;
    };
    const Case cases[] = {
        {"another version", "<settings version=\"100\"><AS32 value=\"3\"/></settings>",
         " does not appear to be a version 101 controls file"},
        {"no version", "<settings><AS32 value=\"3\"/></settings>", "No valid settings header found in control file "},
        {"not XML at all", "this is not XML", "Unable to open control file "},
        {"an empty file", "", "Unable to open control file "},
    };
    for (const Case& c : cases)
    {
        writeFile(mFile, c.text);
        kztest::KZLogCapture capture;
        KZControlGroup group("Global");
        group.declareS32("AS32", 1, "c");
        EXPECT_EQ(0u, group.loadFromFile(mFile, false, true, false)) << c.what;
        EXPECT_TRUE(capture.contains(c.message)) << c.what;
        EXPECT_TRUE(group.getControl("AS32")->isAtDefault()) << c.what;
    }
}

TEST(KZControlFileDeathTest, ADefaultsFileDisagreeingWithTheCodeOnATypeIsFatal)
{
    const kztest::KZTempDir directory;
    const std::string file = directory.file("defaults.xml");
    writeSettings(file, mapOf({{"Level", entry("F32", 1.0)}}));
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZControlGroup group("Global");
            group.declareS32("Level", 1, "c");
            group.loadFromFile(file, true, true, false);
        },
        kztest::exactFatalPattern("Mismatched type of control variable 'Level' found while loading '" + file +
                                  "'."));
}

TEST(KZControlFileDeathTest, ADefaultsFileEntryPersistedWithoutCommentIsFatal)
{
    const kztest::KZTempDir directory;
    const std::string file = directory.file("defaults.xml");
    writeSettings(file, mapOf({{"Broken", mapOf({{"Type", "S32"}, {"Value", 1}, {"Persist", 1}})}}));
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZError::KZUserWarningMsg::setHandler([](const std::string&, const std::string& message, int)
                                                  { std::cerr << "USER: " << message << std::endl; });
            KZControlGroup group("Global");
            group.loadFromFile(file, true, true, false);
        },
        "USER: Vantora failed to initialize settings\\. Setting Broken is invalid(.|\n)*FATAL: .*Must supply a "
        "comment for control Broken");
}
