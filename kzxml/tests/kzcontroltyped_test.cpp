#include "kzcontrol.h"

#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using kztest::arrayOf;
using kztest::shown;
using P = KZControlVariable;

namespace
{
    class KZControlTypedTest : public testing::Test
    {
    protected:
        KZControlTypedTest()
        {
            mGroup.declareU32("AU32", 4000000000u, "c");
            mGroup.declareS32("AS32", 5, "c");
            mGroup.declareF32("AF32", 0.25f, "c");
            mGroup.declareBOOL("ABool", true, "c");
            mGroup.declareControl("AString", TYPE_STRING, KZSD("text"), "c", P::PERSIST_NON_DEFAULT);
            mGroup.declareControl("AVector3", TYPE_VECTOR3, arrayOf({1.0, 2.0, 3.0}), "c", P::PERSIST_NON_DEFAULT);
            mGroup.declareControl("AVector3d", TYPE_VECTOR3D, arrayOf({1.5, 2.5, 3.5}), "c", P::PERSIST_NON_DEFAULT);
            mGroup.declareRect("ARect", KZRect(1, 4, 3, 2), "c");
            mGroup.declareControl("AColor4", TYPE_COLOR4, arrayOf({0.1, 0.2, 0.3, 0.4}), "c", P::PERSIST_NON_DEFAULT);
            mGroup.declareControl("AColor3", TYPE_COLOR3, arrayOf({0.5, 0.6, 0.7}), "c", P::PERSIST_NON_DEFAULT);
            mGroup.declareKZSD("AKZSD", arrayOf({"x"}), "c");
        }

        KZControlGroup mGroup{"Typed"};
    };
}

TEST_F(KZControlTypedTest, EachTypeReadsAndWritesThroughItsNamedForms)
{
    kztest::KZLogCapture capture;
    EXPECT_EQ(4000000000u, mGroup.getU32("AU32"));
    EXPECT_EQ(5, mGroup.getS32("AS32"));
    EXPECT_EQ(0.25f, mGroup.getF32("AF32"));
    EXPECT_TRUE(mGroup.getBOOL("ABool"));
    EXPECT_EQ("text", mGroup.getString("AString"));
    EXPECT_EQ(KZVector3(1.f, 2.f, 3.f), mGroup.getVector3("AVector3"));
    EXPECT_EQ(KZVector3d(1.5, 2.5, 3.5), mGroup.getVector3d("AVector3d"));
    EXPECT_EQ(KZRect(1, 4, 3, 2), mGroup.getRect("ARect"));
    EXPECT_EQ(KZColor4(0.1f, 0.2f, 0.3f, 0.4f), mGroup.getColor4("AColor4"));
    EXPECT_EQ(KZColor3(0.5f, 0.6f, 0.7f), mGroup.getColor3("AColor3"));
    EXPECT_EQ("['x']", shown(mGroup.getKZSD("AKZSD")));

    mGroup.setU32("AU32", 3000000000u);
    mGroup.setS32("AS32", -7);
    mGroup.setF32("AF32", 1.75f);
    mGroup.setBOOL("ABool", false);
    mGroup.setString("AString", "other");
    mGroup.setVector3("AVector3", KZVector3(4.f, 5.f, 6.f));
    mGroup.setVector3d("AVector3d", KZVector3d(7.0, 8.0, 9.0));
    mGroup.setRect("ARect", KZRect(5, 8, 7, 6));
    mGroup.setKZSD("AKZSD", arrayOf({"y"}));

    EXPECT_EQ(3000000000u, mGroup.getU32("AU32"));
    EXPECT_EQ(-7, mGroup.getS32("AS32"));
    EXPECT_EQ(1.75f, mGroup.getF32("AF32"));
    EXPECT_FALSE(mGroup.getBOOL("ABool"));
    EXPECT_EQ("other", mGroup.getString("AString"));
    EXPECT_EQ(KZVector3(4.f, 5.f, 6.f), mGroup.getVector3("AVector3"));
    EXPECT_EQ(KZVector3d(7.0, 8.0, 9.0), mGroup.getVector3d("AVector3d"));
    EXPECT_EQ(KZRect(5, 8, 7, 6), mGroup.getRect("ARect"));
    EXPECT_EQ("['y']", shown(mGroup.getKZSD("AKZSD")));
    EXPECT_TRUE(capture.lines().empty());

    // Typed writes store saved values.
    EXPECT_EQ("r1.75", shown(mGroup.getControl("AF32")->getSavedValue()));
    EXPECT_EQ("i-1294967296", shown(mGroup.getControl("AU32")->getSavedValue()));
}

TEST_F(KZControlTypedTest, ReadingUnderAnotherTypeWarnsAndGivesTheFallback)
{
    struct Case
    {
        const char* what;
        std::function<std::string()> read; // the result, printed
        std::string result;
        std::string warning;
    };
    const Case cases[] = {
        {"F32 of an S32", [this] { return std::to_string(mGroup.getF32("AS32")); }, "0.000000",
         "Invalid F32 value for AS32: S32 i5"},
        {"S32 of a U32", [this] { return std::to_string(mGroup.getS32("AU32")); }, "0",
         "Invalid S32 value for AU32: U32 i-294967296"},
        {"U32 of an S32", [this] { return std::to_string(mGroup.getU32("AS32")); }, "0",
         "Invalid U32 value for AS32: S32 i5"},
        {"bool of an F32", [this] { return std::to_string(mGroup.getBOOL("AF32")); }, "0",
         "Invalid bool value for AF32: F32 r0.25"},
        {"string of a bool", [this] { return mGroup.getString("ABool"); }, "",
         "Invalid string value for ABool: Boolean 1"},
        {"vector of a vector of doubles", [this] { return shown(mGroup.getVector3("AVector3d").getValue()); },
         "[r0,r0,r0]", "Invalid KZVector3 value for AVector3d: Vector3D [r1.5,r2.5,r3.5]"},
        {"vector of doubles of a vector", [this] { return shown(mGroup.getVector3d("AVector3").getValue()); },
         "[r0,r0,r0]", "Invalid KZVector3d value for AVector3: Vector3 [r1,r2,r3]"},
        {"rectangle of a string", [this] { return shown(mGroup.getRect("AString").getValue()); }, "[i0,i0,i0,i0]",
         "Invalid rect value for AString: String 'text'"},
        {"colour of three of a colour of four", [this] { return shown(mGroup.getColor3("AColor4").getValue()); },
         "[r1,r1,r1]", "Invalid KZColor3 value for AColor4: Color4"},
        {"colour of four of a colour of three", [this] { return shown(mGroup.getColor4("AColor3").getValue()); },
         "[r1,r1,r1,r1]", "Control AColor3 not a color"},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        EXPECT_EQ(c.result, c.read()) << c.what;
        EXPECT_EQ(1u, capture.count(c.warning)) << c.what;
        EXPECT_TRUE(capture.contains("ControlErrors")) << c.what;
    }
}

TEST_F(KZControlTypedTest, AnUnsignedSettingKeepsItsBitsInTheSignedInteger)
{
    mGroup.setU32("AU32", 4000000000u);
    EXPECT_EQ("i-294967296", shown(mGroup.getControl("AU32")->getValue()));
    EXPECT_EQ(4000000000u, mGroup.getU32("AU32"));
}

TEST_F(KZControlTypedTest, StructuredDataReadsAnySettingAsItIs)
{
    kztest::KZLogCapture capture;
    EXPECT_EQ("r0.25", shown(mGroup.getKZSD("AF32")));
    EXPECT_EQ("[i1,i4,i3,i2]", shown(mGroup.getKZSD("ARect")));
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(KZControlTypedTest, AnOutOfRangeColourChannelIsReportedButKept)
{
    struct Case
    {
        KZSD value;
        const char* warning; // of the first channel out of range only
    };
    const Case cases[] = {
        {arrayOf({1.5, 0.0, -1.0, 1.0}), "Color AColor4 red value out of range: { 1.5, 0, -1, 1 }"},
        {arrayOf({0.0, 2.0, 0.0, 1.0}), "Color AColor4 green value out of range: { 0, 2, 0, 1 }"},
        {arrayOf({0.0, 0.0, -0.5, 1.0}), "Color AColor4 blue value out of range: { 0, 0, -0.5, 1 }"},
        {arrayOf({0.0, 0.0, 0.0, 1.25}), "Color AColor4 alpha value out of range: { 0, 0, 0, 1.25 }"},
    };
    for (const Case& c : cases)
    {
        mGroup.getControl("AColor4")->setValue(c.value, true);
        kztest::KZLogCapture capture;
        const KZColor4 color = mGroup.getColor4("AColor4");
        EXPECT_EQ(shown(c.value), shown(color.getValue())) << "not clamped";
        EXPECT_EQ(1u, capture.lines().size());
        EXPECT_TRUE(capture.contains(c.warning)) << c.warning;
        EXPECT_TRUE(capture.contains("Settings")) << c.warning;
    }
}

TEST_F(KZControlTypedTest, AMissingSettingReadsAsEmptyWithAWarning)
{
    kztest::KZLogCapture capture;
    EXPECT_EQ(0u, mGroup.getU32("Nope"));
    EXPECT_EQ("", mGroup.getString("Nope"));
    EXPECT_EQ(KZColor4(0.f, 0.f, 0.f, 1.f), mGroup.getColor4("Nope"));
    EXPECT_EQ(KZColor3(0.f, 0.f, 0.f), mGroup.getColor3("Nope"));
    EXPECT_EQ(KZRect(), mGroup.getRect("Nope"));
    EXPECT_TRUE(mGroup.getKZSD("Nope").isUndefined());
    EXPECT_EQ(6u, capture.count("Control Nope not found."));
}

TEST_F(KZControlTypedTest, WritingAMissingSettingOrUnderAnotherTypeIsRefused)
{
    kztest::KZLogCapture capture;
    mGroup.setBOOL("Nope", true);
    EXPECT_FALSE(mGroup.controlExists("Nope")) << "nothing is created";
    EXPECT_TRUE(capture.contains("Invalid control Nope"));

    mGroup.setU32("AS32", 9);
    mGroup.setF32("ABool", 1.f);
    EXPECT_EQ(5, mGroup.getS32("AS32"));
    EXPECT_TRUE(mGroup.getBOOL("ABool"));
    EXPECT_TRUE(capture.contains("Invalid control AS32"));
    EXPECT_TRUE(capture.contains("Invalid control ABool"));
}

TEST(KZControlConversions, ValueTypesMapToTheirSettingTypes)
{
    EXPECT_EQ(TYPE_U32, get_control_type<U32>());
    EXPECT_EQ(TYPE_S32, get_control_type<S32>());
    EXPECT_EQ(TYPE_F32, get_control_type<F32>());
    EXPECT_EQ(TYPE_BOOLEAN, get_control_type<bool>());
    EXPECT_EQ(TYPE_STRING, get_control_type<std::string>());
    EXPECT_EQ(TYPE_VECTOR3, get_control_type<KZVector3>());
    EXPECT_EQ(TYPE_VECTOR3D, get_control_type<KZVector3d>());
    EXPECT_EQ(TYPE_QUATERNION, get_control_type<KZQuaternion>());
    EXPECT_EQ(TYPE_RECT, get_control_type<KZRect>());
    EXPECT_EQ(TYPE_COLOR4, get_control_type<KZColor4>());
    EXPECT_EQ(TYPE_COLOR3, get_control_type<KZColor3>());
    EXPECT_EQ(TYPE_KZSD, get_control_type<KZSD>());
    EXPECT_EQ(TYPE_COUNT, get_control_type<double>());

    EXPECT_EQ("[r0,r0,r0,r1]", shown(convert_to_kzsd(KZQuaternion())));
    EXPECT_EQ("r0.5", shown(convert_to_kzsd(0.5f)));
}
