#include "kzcontrol.h"

#include "kzcallstacks.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;
using kztest::shown;

namespace
{
    KZControlVariablePtr makeVariable(e_control_type type, const KZSD& initial,
                                      KZControlVariable::ePersist persist = KZControlVariable::PERSIST_NON_DEFAULT)
    {
        return new KZControlVariable("TestSetting", type, initial, "A setting for tests", persist);
    }

    // The values list, default first.
    std::vector<std::string> valuesOf(const KZControlVariable& control)
    {
        std::vector<std::string> values;
        values.push_back(shown(control.getDefault()));
        if (control.valueCount() > 1) values.push_back(shown(control.getSavedValue()));
        if (control.valueCount() > 2) values.push_back(shown(control.getValue()));
        return values;
    }

    // Records every commit as "new<-previous".
    class CommitRecorder
    {
    public:
        explicit CommitRecorder(KZControlVariable& control)
            : mConnection(control.getCommitSignal().connect(
                  [this](KZControlVariable*, const KZSD& value, const KZSD& previous)
                  { mCommits.push_back(shown(value) + "<-" + shown(previous)); }))
        {
        }

        std::vector<std::string> mCommits;

    private:
        boost::signals2::scoped_connection mConnection;
    };
}

TEST(KZControlVariable, ProposedValuesAreNormalisedByTheSettingsType)
{
    struct Case
    {
        const char* what;
        e_control_type type;
        KZSD initial; // unequal to the proposed value, so that it is stored
        KZSD proposed;
        std::string stored;
    };
    const Case cases[] = {
        {"a boolean word becomes a boolean", TYPE_BOOLEAN, KZSD(false), KZSD("True"), "1"},
        {"a trimmed false word", TYPE_BOOLEAN, KZSD(true), KZSD(" f "), "0"},
        {"an unrecognised word is false", TYPE_BOOLEAN, KZSD(true), KZSD("yes"), "0"},
        {"an integer is kept as it is", TYPE_BOOLEAN, KZSD(false), KZSD(1), "i1"},
        {"notation text becomes its value", TYPE_KZSD, KZSD(), KZSD("{'a':i1}"), "{'a':i1}"},
        {"text that does not parse stays text", TYPE_KZSD, KZSD(), KZSD("{not notation"), "'{not notation'"},
        {"an integer for an F32 stays an integer", TYPE_F32, KZSD(0.0), KZSD(3), "i3"},
        {"strings for other types are not converted", TYPE_S32, KZSD(0), KZSD("12"), "'12'"},
    };
    for (const Case& c : cases)
    {
        const KZControlVariablePtr control = makeVariable(c.type, c.initial);
        EXPECT_EQ(c.stored, shown(control->getComparableValue(c.proposed))) << c.what;
        control->setValue(c.proposed, true);
        EXPECT_EQ(c.stored, shown(control->getValue())) << c.what;
    }
}

TEST(KZControlVariable, TheValuesListMovesThroughDefaultSavedAndUnsaved)
{
    struct Step
    {
        S32 value;
        bool saved;
        std::vector<std::string> values; // afterwards, default first
        bool fires;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a saved value equal to the default leaves only the default",
         {{5, true, {"i5"}, false}}},
        {"a saved value after another one fires on the way back",
         {{7, true, {"i5", "i7"}, true}, {5, true, {"i5"}, true}}},
        {"an unsaved value on the default copies the default as the saved value",
         {{9, false, {"i5", "i5", "i9"}, true}}},
        {"a saved value drops the unsaved one",
         {{9, false, {"i5", "i5", "i9"}, true}, {8, true, {"i5", "i8"}, true}}},
        {"a saved value equal to the default after an unsaved one",
         {{9, false, {"i5", "i5", "i9"}, true}, {5, true, {"i5"}, true}}},
        {"an unsaved value equal to the current one changes nothing",
         {{9, false, {"i5", "i5", "i9"}, true}, {9, false, {"i5", "i5", "i9"}, false}}},
        {"a second unsaved value replaces the first and keeps the saved one",
         {{7, true, {"i5", "i7"}, true}, {9, false, {"i5", "i7", "i9"}, true}, {3, false, {"i5", "i7", "i3"}, true}}},
        {"an unsaved value equal to the saved one on a saved setting changes nothing",
         {{7, true, {"i5", "i7"}, true}, {7, false, {"i5", "i7"}, false}}},
    };
    for (const Case& c : cases)
    {
        const KZControlVariablePtr control = makeVariable(TYPE_S32, KZSD(5));
        CommitRecorder recorder(*control);
        for (const Step& step : c.steps)
        {
            recorder.mCommits.clear();
            control->setValue(KZSD(step.value), step.saved);
            EXPECT_EQ(step.values, valuesOf(*control)) << c.what << ", setting " << step.value;
            EXPECT_EQ(step.fires, !recorder.mCommits.empty()) << c.what << ", setting " << step.value;
        }
    }
}

TEST(KZControlVariable, CommitsCarryTheNewAndThePreviousValue)
{
    const KZControlVariablePtr control = makeVariable(TYPE_F32, KZSD(1.5));
    CommitRecorder recorder(*control);
    KZControlVariable* seen = nullptr;
    boost::signals2::scoped_connection second =
        control->getCommitSignal().connect([&seen](KZControlVariable* variable, const KZSD&, const KZSD&)
                                           { seen = variable; });

    control->setValue(KZSD(2.5), true);
    control->setValue(KZSD(2.5), true);
    control->setValue(KZSD(3.0), false);

    EXPECT_EQ((std::vector<std::string>{"r2.5<-r1.5", "r3<-r2.5"}), recorder.mCommits);
    EXPECT_EQ(control.get(), seen);
}

TEST(KZControlVariable, OneRefusingValidatorBlocksTheValueButEveryValidatorRuns)
{
    const KZControlVariablePtr control = makeVariable(TYPE_S32, KZSD(0));
    CommitRecorder recorder(*control);
    std::vector<std::string> asked;
    std::vector<boost::signals2::scoped_connection> connections;
    for (const bool answer : {true, false, true})
    {
        connections.emplace_back(control->getValidateSignal().connect(
            [&asked, answer](KZControlVariable*, const KZSD& proposed)
            {
                asked.push_back(shown(proposed));
                return answer;
            }));
    }

    control->setValue(KZSD("12"), true);

    // Validators see the value as proposed, before normalisation.
    EXPECT_EQ((std::vector<std::string>{"'12'", "'12'", "'12'"}), asked);
    EXPECT_EQ("i0", shown(control->getValue()));
    EXPECT_TRUE(control->isAtDefault());
    EXPECT_TRUE(recorder.mCommits.empty());

    connections[1].disconnect();
    control->setValue(KZSD(4), true);
    EXPECT_EQ("i4", shown(control->getValue()));
    EXPECT_EQ((std::vector<std::string>{"i4<-i0"}), recorder.mCommits);
}

TEST(KZControlVariable, ResetToDefaultFiresOnlyWhenAsked)
{
    const KZControlVariablePtr control = makeVariable(TYPE_S32, KZSD(1));
    CommitRecorder recorder(*control);

    control->resetToDefault(true);
    EXPECT_EQ((std::vector<std::string>{"i1<-i1"}), recorder.mCommits) << "fires even when nothing changed";

    control->setValue(KZSD(2), true);
    control->setValue(KZSD(3), false);
    recorder.mCommits.clear();
    control->resetToDefault(false);
    EXPECT_EQ((std::vector<std::string>{"i1"}), valuesOf(*control));
    EXPECT_TRUE(recorder.mCommits.empty());
}

TEST(KZControlVariable, SetDefaultValueDropsStoredValuesWithoutValidation)
{
    const KZControlVariablePtr control = makeVariable(TYPE_BOOLEAN, KZSD(false));
    CommitRecorder recorder(*control);
    bool validated = false;
    boost::signals2::scoped_connection refuse = control->getValidateSignal().connect(
        [&validated](KZControlVariable*, const KZSD&)
        {
            validated = true;
            return false;
        });

    control->setDefaultValue(KZSD("TRUE"));
    EXPECT_FALSE(validated);
    EXPECT_EQ((std::vector<std::string>{"1"}), valuesOf(*control)) << "normalised";
    EXPECT_EQ((std::vector<std::string>{"1<-0"}), recorder.mCommits);

    recorder.mCommits.clear();
    control->setDefaultValue(KZSD(true));
    EXPECT_TRUE(recorder.mCommits.empty()) << "an equal default is no change";
}

TEST(KZControlVariable, ValuesCompareUnderTheSettingsType)
{
    const F64 nan = std::numeric_limits<F64>::quiet_NaN();
    struct Case
    {
        const char* what;
        e_control_type type;
        KZSD a;
        KZSD b;
        bool equal;
    };
    const Case cases[] = {
        {"integers by value", TYPE_S32, KZSD(3), KZSD("3"), true},
        {"unsigned by bits", TYPE_U32, KZSD(U32(4000000000u)), KZSD(S32(-294967296)), true},
        {"reals exactly", TYPE_F32, KZSD(0.1), KZSD(F64(F32(0.1))), false},
        {"a NaN real is unequal to itself", TYPE_F32, KZSD(nan), KZSD(nan), false},
        {"booleans by truth", TYPE_BOOLEAN, KZSD(2), KZSD(true), true},
        {"strings byte for byte", TYPE_STRING, KZSD("a"), KZSD("A"), false},
        {"vectors element by element", TYPE_VECTOR3, arrayOf({1.0, 2.0, 3.0}), arrayOf({1, 2, 3}), true},
        {"a vector missing an element reads it as 0", TYPE_VECTOR3D, arrayOf({1.0, 2.0}), arrayOf({1.0, 2.0, 0.0}),
         true},
        {"quaternions as floats", TYPE_QUATERNION, arrayOf({0.0, 0.0, 0.0, 1.0}),
         arrayOf({0.0, 0.0, 1e-50, 1.0}), true},
        {"rectangles as integers", TYPE_RECT, arrayOf({1, 2, 3, 4}), arrayOf({1, 2, 3, 5}), false},
        {"colours as floats", TYPE_COLOR4, arrayOf({0.5, 0.5, 0.5, 1.0}), arrayOf({0.5, 0.5, 0.5, 1.0}), true},
        {"a NaN colour channel is unequal", TYPE_COLOR3, arrayOf({nan, 0.0, 0.0}), arrayOf({nan, 0.0, 0.0}),
         false},
        {"structured data never compares equal", TYPE_KZSD, KZSD(1), KZSD(1), false},
    };
    for (const Case& c : cases)
    {
        const KZControlVariablePtr control = makeVariable(c.type, KZSD());
        EXPECT_EQ(c.equal, control->kzsd_compare(c.a, c.b)) << c.what;
    }
}

TEST(KZControlVariable, AStructuredDataSettingStoresAndFiresOnEverySet)
{
    const KZControlVariablePtr control = makeVariable(TYPE_KZSD, mapOf({{"a", 1}}));
    CommitRecorder recorder(*control);
    control->setValue(mapOf({{"a", 1}}), true);
    control->setValue(mapOf({{"a", 1}}), true);
    EXPECT_EQ(2u, recorder.mCommits.size());
    EXPECT_EQ(2u, control->valueCount());
}

TEST(KZControlVariable, ShouldSaveFollowsThePersistModeAndTheSavedValue)
{
    using P = KZControlVariable;
    struct Case
    {
        const char* what;
        P::ePersist persist;
        std::vector<std::pair<S32, bool>> sets; // value, as saved
        bool onlyChanged;
        bool allSettings;
    };
    const Case cases[] = {
        {"never persisted", P::PERSIST_NO, {{3, true}}, false, false},
        {"always persisted, at default", P::PERSIST_ALWAYS, {}, true, true},
        {"at default", P::PERSIST_NON_DEFAULT, {}, false, true},
        {"saved value differs", P::PERSIST_NON_DEFAULT, {{3, true}}, true, true},
        {"changed only for the run", P::PERSIST_NON_DEFAULT, {{3, false}}, false, true},
        {"saved then unsaved", P::PERSIST_NON_DEFAULT, {{3, true}, {4, false}}, true, true},
    };
    for (const Case& c : cases)
    {
        const KZControlVariablePtr control = makeVariable(TYPE_S32, KZSD(1), c.persist);
        for (const auto& [value, saved] : c.sets)
        {
            control->setValue(KZSD(value), saved);
        }
        EXPECT_EQ(c.onlyChanged, control->shouldSave(true)) << c.what;
        EXPECT_EQ(c.allSettings, control->shouldSave(false)) << c.what;
    }

    // A structured-data setting with a saved value always counts as changed.
    const KZControlVariablePtr structured = makeVariable(TYPE_KZSD, KZSD(1));
    structured->setValue(KZSD(1), true);
    EXPECT_TRUE(structured->shouldSave(true));
}

TEST(KZControlVariableDeathTest, APersistedSettingWithoutCommentIsFatalAfterTellingTheUser)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZError::KZUserWarningMsg::setHandler([](const std::string&, const std::string& message, int code)
                                                  { std::cerr << "USER(" << code << "): " << message << std::endl; });
            KZControlVariablePtr control =
                new KZControlVariable("Broken", TYPE_S32, KZSD(1), "", KZControlVariable::PERSIST_NON_DEFAULT);
        },
        "USER\\(-1\\): Vantora failed to initialize settings\\. Setting Broken is invalid\\. Either settings' "
        "files were supplied incorrectly or default files were corrupted\\.\n\nPlease reinstall viewer from "
        "https://[^ ]+ and contact https://[^ ]+ if issue persists after reinstall\\.\n"
        "(.|\n)*FATAL: .*Must supply a comment for control Broken");
}

TEST(KZControlVariable, ASettingThatIsNeverPersistedNeedsNoComment)
{
    kztest::KZLogCapture capture;
    const KZControlVariablePtr control =
        new KZControlVariable("Quiet", TYPE_S32, KZSD(1), "", KZControlVariable::PERSIST_NO);
    EXPECT_EQ("i1", shown(control->getValue()));
    EXPECT_TRUE(capture.lines().empty());
}
