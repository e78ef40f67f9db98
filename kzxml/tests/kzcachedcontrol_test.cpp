#include "kzcontrol.h"

#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzsdshow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using kztest::shown;
using P = KZControlVariable;

TEST(KZCachedControl, AHandleSeesEveryCommitAtOnce)
{
    KZControlGroup group("Global");
    group.declareF32("FarClip", 64.f, "Draw distance", P::PERSIST_NON_DEFAULT);
    const KZCachedControl<F32> farClip(group, "FarClip");
    EXPECT_EQ(64.f, farClip());

    group.setF32("FarClip", 128.f);
    EXPECT_EQ(128.f, farClip());
    group.getControl("FarClip")->setValue(KZSD(32.0), false);
    EXPECT_EQ(32.f, static_cast<F32>(farClip));
    group.getControl("FarClip")->resetToDefault(true);
    EXPECT_EQ(64.f, farClip());
    group.getControl("FarClip")->setDefaultValue(KZSD(16.0));
    EXPECT_EQ(16.f, farClip());
}

TEST(KZCachedControl, ARefusedValueLeavesTheHandleAsItWas)
{
    KZControlGroup group("Global");
    group.declareBOOL("Flag", false, "A flag");
    const KZCachedControl<bool> flag(group, "Flag");
    boost::signals2::scoped_connection refuse = group.getControl("Flag")->getValidateSignal().connect(
        [](KZControlVariable*, const KZSD&) { return false; });
    group.setBOOL("Flag", true);
    EXPECT_FALSE(flag());
}

TEST(KZCachedControl, HandlesOfOneGroupShareACacheAndEachGroupHasItsOwn)
{
    KZControlGroup global("Global");
    KZControlGroup perAccount("PerAccount");
    global.declareBOOL("ShowThing", true, "Global flag");
    perAccount.declareBOOL("ShowThing", false, "Per-account flag");

    std::optional<KZCachedControl<bool>> first(std::in_place, global, "ShowThing");
    const KZCachedControl<bool> second(global, "ShowThing", false);
    const KZCachedControl<bool> account(perAccount, "ShowThing");
    EXPECT_EQ(2u, KZControlCache<bool>::instanceCount());
    EXPECT_TRUE((*first)());
    EXPECT_TRUE(second());
    EXPECT_FALSE(account()) << "the per-account handle reads the per-account setting";

    perAccount.setBOOL("ShowThing", true);
    global.setBOOL("ShowThing", false);
    EXPECT_FALSE(second());
    EXPECT_TRUE(account());

    first.reset();
    EXPECT_EQ(2u, KZControlCache<bool>::instanceCount()) << "the second handle still holds the cache";
    EXPECT_FALSE(second());
}

TEST(KZCachedControl, TheCacheGoesWithItsLastHandle)
{
    KZControlGroup group("Global");
    group.declareS32("Count", 3, "c");
    {
        const KZCachedControl<S32> count(group, "Count");
        EXPECT_EQ(1u, KZControlCache<S32>::instanceCount());
    }
    EXPECT_EQ(0u, KZControlCache<S32>::instanceCount());
    group.setS32("Count", 4); // nothing listens any more
    EXPECT_EQ(4, group.getS32("Count"));
}

TEST(KZCachedControl, AHandleWithADefaultDeclaresAMissingSettingUnpersisted)
{
    KZControlGroup group("Global");
    const KZCachedControl<std::string> missing(group, "Greeting", std::string("hello"));
    const KZControlVariablePtr declared = group.getControl("Greeting");
    ASSERT_TRUE(declared);
    EXPECT_EQ(TYPE_STRING, declared->getType());
    EXPECT_EQ(P::PERSIST_NO, declared->getPersist());
    EXPECT_EQ("Declared In Code", declared->getComment());
    EXPECT_EQ("hello", missing());

    // One declared already keeps its own default and persist mode.
    group.declareControl("Vector", TYPE_VECTOR3, KZVector3(1.f, 2.f, 3.f).getValue(), "From the defaults",
                         P::PERSIST_ALWAYS);
    const KZCachedControl<KZVector3> present(group, "Vector", KZVector3(9.f, 9.f, 9.f), "Other comment");
    EXPECT_EQ(KZVector3(1.f, 2.f, 3.f), present());
    EXPECT_EQ(P::PERSIST_ALWAYS, group.getControl("Vector")->getPersist());
    EXPECT_EQ("From the defaults", group.getControl("Vector")->getComment());
}

TEST(KZCachedControl, AHandleOfAnotherTypeHoldsTheFallbackAndWarnsOnEveryChange)
{
    KZControlGroup group("Global");
    group.declareS32("Level", 2, "c");
    kztest::KZLogCapture capture;
    const KZCachedControl<F32> level(group, "Level");
    EXPECT_EQ(0.f, level());
    EXPECT_EQ(1u, capture.count("Invalid F32 value for Level: S32 i2"));

    group.setS32("Level", 3);
    EXPECT_EQ(0.f, level());
    EXPECT_EQ(1u, capture.count("Invalid F32 value for : S32 i3")) << "changes warn without the name";
}

TEST(KZCachedControl, TheCacheKeepsItsLastValueWhenTheGroupDropsTheSetting)
{
    KZControlGroup group("Global");
    group.declareU32("Size", 5, "c");
    const KZCachedControl<U32> size(group, "Size");
    group.cleanup();
    EXPECT_EQ(5u, size());
}

TEST(KZCachedControlDeathTest, AHandleWithoutADefaultForAMissingSettingIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZControlGroup group("Global");
            const KZCachedControl<bool> missing(group, "NotThere");
        },
        "FATAL: .*Control named NotThere not found\\.");
}
