#include "kzcontrol.h"

#include "kzfakeclock.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::shown;
using P = KZControlVariable;

namespace
{
    std::string readFile(const std::string& path)
    {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    class NameCollector : public KZControlGroup::ApplyFunctor
    {
    public:
        void apply(const std::string& name, KZControlVariable* control) override
        {
            mSeen[name] = control ? control->getName() : std::string("(null)");
        }
        std::map<std::string, std::string> mSeen;
    };

    // Sets KZ_SETTINGS_PROFILE for the groups built while it lives.
    class ProfilingEnvironment
    {
    public:
        explicit ProfilingEnvironment(const char* value) { ::setenv("KZ_SETTINGS_PROFILE", value, 1); }
        ~ProfilingEnvironment() { ::unsetenv("KZ_SETTINGS_PROFILE"); }
    };
}

TEST(KZControlGroup, GroupsAreFoundByNameWhileTheyLive)
{
    {
        KZControlGroup group("TestGroupA");
        EXPECT_EQ(&group, KZControlGroup::getInstance("TestGroupA").get());
        EXPECT_EQ("TestGroupA", group.getKey());
    }
    EXPECT_FALSE(KZControlGroup::getInstance("TestGroupA"));
}

TEST(KZControlGroupDeathTest, ASecondGroupOfTheSameNameIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZControlGroup first("Twice");
            KZControlGroup second("Twice");
        },
        "FATAL: .*KZControlGroup instance with key 'Twice' already exists!");
}

TEST(KZControlGroup, DeclaredSettingsAreLookedUpByName)
{
    KZControlGroup group("TestGroup");
    KZControlVariable* declared = group.declareU32("Count", 7, "How many", P::PERSIST_ALWAYS);
    ASSERT_NE(nullptr, declared);
    EXPECT_EQ(declared, group.getControl("Count").get());
    EXPECT_TRUE(group.controlExists("Count"));
    EXPECT_FALSE(group.controlExists("count")) << "names are case-sensitive";
    EXPECT_FALSE(group.getControl("Missing"));
    EXPECT_EQ(P::PERSIST_ALWAYS, declared->getPersist());
    EXPECT_FALSE(declared->isHiddenFromEditor());
}

TEST(KZControlGroup, TypedDeclarationsStoreTheStructuredForm)
{
    KZControlGroup group("TestGroup");
    struct Case
    {
        KZControlVariable* control;
        e_control_type type;
        std::string value;
    };
    const Case cases[] = {
        {group.declareU32("U", 4000000000u, "c"), TYPE_U32, "i-294967296"},
        {group.declareS32("S", -3, "c"), TYPE_S32, "i-3"},
        {group.declareF32("F", 0.5f, "c"), TYPE_F32, "r0.5"},
        {group.declareBOOL("B", true, "c"), TYPE_BOOLEAN, "1"},
        {group.declareRect("R", KZRect(1, 4, 3, 2), "c"), TYPE_RECT, "[i1,i4,i3,i2]"},
        {group.declareKZSD("K", arrayOf({"x"}), "c"), TYPE_KZSD, "['x']"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, c.control->getType()) << c.control->getName();
        EXPECT_EQ(c.value, shown(c.control->getValue())) << c.control->getName();
    }
}

TEST(KZControlGroup, ARepeatedDeclarationMovesTheDefaultAndKeepsTheLoadedValue)
{
    kztest::KZLogCapture capture;
    KZControlGroup group("TestGroup");
    // As a settings file would have created it before the code declares it.
    KZControlVariable* loaded = group.declareControl("Level", TYPE_S32, KZSD(10), "From a file", P::PERSIST_ALWAYS);
    loaded->setValue(KZSD(12), false);

    KZControlVariable* declared = group.declareS32("Level", 3, "Declared", P::PERSIST_NON_DEFAULT);
    EXPECT_EQ(loaded, declared);
    EXPECT_EQ("i3", shown(declared->getDefault()));
    EXPECT_EQ("i12", shown(declared->getSavedValue())) << "the unsaved value became the saved one";
    EXPECT_EQ(2u, declared->valueCount());
    EXPECT_FALSE(capture.contains("already exists"));

    KZControlVariable* asFloat = group.declareF32("Level", 3.f, "Declared again");
    EXPECT_EQ(loaded, asFloat) << "the S32 variable is returned";
    EXPECT_EQ(TYPE_S32, asFloat->getType());
    EXPECT_TRUE(capture.contains("Control named Level already exists, ignoring new declaration."));

    capture.clear();
    group.declareS32("Level", 99, "Not persisted", P::PERSIST_NO);
    EXPECT_EQ("i3", shown(declared->getDefault()));
    EXPECT_TRUE(capture.contains("Control named Level already exists, ignoring new declaration."));
}

TEST(KZControlGroup, SnapshotsLeaveOutStringsAndOptionallyDefaults)
{
    KZControlGroup group("TestGroup");
    group.declareControl("Name", TYPE_STRING, KZSD("text"), "c", P::PERSIST_ALWAYS);
    EXPECT_EQ("[]", shown(group.asKZSD(false))) << "strings only: an empty array";

    group.declareS32("Untouched", 1, "c");
    group.declareS32("Changed", 1, "c");
    group.setS32("Changed", 2);
    group.setString("Name", "other");
    EXPECT_EQ("{'Changed':i2,'Untouched':i1}", shown(group.asKZSD(false)));
    EXPECT_EQ("{'Changed':i2}", shown(group.asKZSD(true)));
}

TEST(KZControlGroup, ApplyToAllVisitsEverySetting)
{
    KZControlGroup group("TestGroup");
    group.declareS32("One", 1, "c");
    group.declareBOOL("Two", false, "c");
    NameCollector collector;
    group.applyToAll(&collector);
    EXPECT_EQ((std::map<std::string, std::string>{{"One", "One"}, {"Two", "Two"}}), collector.mSeen);
}

TEST(KZControlGroup, CleanupDropsTheGroupsReferencesOnly)
{
    KZControlGroup group("TestGroup");
    group.declareS32("Kept", 1, "c");
    const KZControlVariablePtr held = group.getControl("Kept");
    group.cleanup();
    EXPECT_FALSE(group.controlExists("Kept"));
    EXPECT_EQ("Kept", held->getName()) << "a variable referenced elsewhere survives";
}

TEST(KZControlGroup, TypeNamesConvertExactly)
{
    for (S32 type = TYPE_U32; type < TYPE_COUNT; ++type)
    {
        const std::string name = KZControlGroup::typeEnumToString(static_cast<e_control_type>(type));
        EXPECT_EQ(type, KZControlGroup::typeStringToEnum(name)) << name;
    }
    EXPECT_EQ("Vector3D", KZControlGroup::typeEnumToString(TYPE_VECTOR3D));
    EXPECT_EQ("KZSD", KZControlGroup::typeEnumToString(TYPE_KZSD));
    for (const char* other : {"", "boolean", "u32", "Vector3d", "Color4 ", "Unknown"})
    {
        EXPECT_EQ(TYPE_INVALID, KZControlGroup::typeStringToEnum(other)) << "'" << other << "'";
    }
}

TEST(KZControlGroup, AccessesAreCountedOnlyWhenProfiling)
{
    kztest::KZTempDir directory;
    KZControlGroup::setProfileDirectory(directory.path());
    kztest::KZFakeClock clock;
    {
        KZControlGroup quiet("Quiet");
        EXPECT_FALSE(quiet.isProfiling());
        quiet.declareS32("Read", 1, "c");
        for (int i = 0; i < 100; ++i) quiet.getS32("Read");
    }
    EXPECT_FALSE(std::ifstream(directory.file("settings_profile.log")).is_open());

    const ProfilingEnvironment environment("");
    KZControlGroup profiled("Profiled");
    EXPECT_TRUE(profiled.isProfiling()) << "an empty value still turns profiling on";
}

TEST(KZControlGroup, TheSettingsProfileListsSettingsReadMoreThanOncePerSecond)
{
    kztest::KZTempDir directory;
    KZControlGroup::setProfileDirectory(directory.path());
    kztest::KZFakeClock clock;
    const ProfilingEnvironment environment("1");
    KZControlGroup group("Profiled");
    // Declaring counts one lookup each.
    group.declareS32("Often", 1, "c");
    group.declareS32("Sometimes", 1, "c");
    group.declareS32("Rarely", 1, "c");
    const std::pair<const char*, int> reads[] = {{"Often", 89}, {"Sometimes", 59}, {"Rarely", 58}};
    for (const auto& [name, count] : reads)
    {
        for (int i = 0; i < count; ++i) group.getS32(name);
    }
    clock.advance(30.0);

    group.cleanup();
    EXPECT_EQ("Runtime (seconds): 30\n\n No. accesses   Avg. accesses/sec  Name\n"
              "           90              3       Often\n"
              "           60              2       Sometimes\n",
              readFile(directory.file("settings_profile.log")));

    // The counts start afresh; a later clean-up replaces the file.
    group.declareS32("Again", 1, "c");
    for (int i = 0; i < 399; ++i) group.getS32("Again");
    clock.advance(10.0);
    group.cleanup();
    EXPECT_EQ("Runtime (seconds): 40\n\n No. accesses   Avg. accesses/sec  Name\n"
              "          400             10       Again\n",
              readFile(directory.file("settings_profile.log")));
}

TEST(KZControlGroup, AnUnwritableProfileIsAWarningAndTheGroupStillEmpties)
{
    kztest::KZTempDir directory;
    KZControlGroup::setProfileDirectory(directory.file("missing"));
    kztest::KZFakeClock clock;
    const ProfilingEnvironment environment("1");
    kztest::KZLogCapture capture;
    KZControlGroup group("Profiled");
    group.declareS32("Read", 1, "c");
    group.cleanup();
    EXPECT_TRUE(capture.contains("WARNING"));
    EXPECT_TRUE(capture.contains("Error opening settings_profile.log"));
    EXPECT_FALSE(group.controlExists("Read"));
}
