#include "xform.h"

#include "kzlogcapture.h"
#include "kzmathexpect.h"
#include "kzmatrix4a.h"
#include "kzvector4.h"
#include "kzvector4a.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using kztest::expectNear;

namespace
{
    const F32 kNaN = std::numeric_limits<F32>::quiet_NaN();
    const F32 kInf = std::numeric_limits<F32>::infinity();
}

TEST(KZXformTest, NonFiniteValuesAreReplacedAndStillMarkTheChange)
{
    struct Case
    {
        const char* name;
        std::function<void(KZXform&)> set;
        U32 bit;
        const char* message;
    };
    const Case cases[] = {
        {"position", [](KZXform& x) { x.setPosition(kNaN, 1.f, 2.f); }, KZXform::TRANSLATED,
         "Non Finite in KZXform::setPosition(KZVector3)"},
        {"rotation", [](KZXform& x) { x.setRotation(KZQuaternion(0.f, kInf, 0.f, 1.f)); }, KZXform::ROTATED,
         "Non Finite in KZXform::setRotation"},
        {"scale", [](KZXform& x) { x.setScale(KZVector3(kInf, 1.f, 1.f)); }, KZXform::SCALED,
         "Non Finite in KZXform::setScale"},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        KZXform xform;
        xform.setPosition(3.f, 4.f, 5.f);
        xform.setRotation(KZQuaternion(F_PI_BY_TWO, KZVector3(0.f, 0.f, 1.f)));
        xform.setScale(KZVector3(2.f, 2.f, 2.f));
        xform.clearChanged();
        capture.clear();

        c.set(xform);
        EXPECT_EQ(xform.getChanged(), c.bit) << c.name;
        ASSERT_EQ(capture.lines().size(), 1u) << c.name;
        EXPECT_EQ(capture.levels()[0], KZError::LEVEL_WARN) << c.name;
        EXPECT_TRUE(capture.contains(c.message)) << c.name;
        const bool position = c.bit == KZXform::TRANSLATED;
        const bool rotation = c.bit == KZXform::ROTATED;
        const bool scale = c.bit == KZXform::SCALED;
        EXPECT_EQ(xform.getPosition(), position ? KZVector3(0.f, 0.f, 0.f) : KZVector3(3.f, 4.f, 5.f)) << c.name;
        EXPECT_EQ(xform.getRotation().isIdentity(), rotation) << c.name;
        EXPECT_EQ(xform.getScale(), scale ? KZVector3(1.f, 1.f, 1.f) : KZVector3(2.f, 2.f, 2.f)) << c.name;
    }
}

TEST(KZXformTest, ChildWorldValuesFollowTheParent)
{
    struct Case
    {
        const char* name;
        bool scaleChildOffset;
        KZVector3 expected;
    };
    const Case cases[] = {
        {"offset unscaled", false, {10.f, 1.f, 0.f}},
        {"offset scaled by the parent", true, {10.f, 2.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        KZXformMatrix parent;
        parent.setPosition(10.f, 0.f, 0.f);
        parent.setRotation(KZQuaternion(F_PI_BY_TWO, KZVector3(0.f, 0.f, 1.f)));
        parent.setScale(KZVector3(2.f, 2.f, 2.f));
        parent.setScaleChildOffset(c.scaleChildOffset);
        parent.update();

        KZXformMatrix child;
        child.setParent(&parent);
        child.setPosition(1.f, 0.f, 0.f);
        child.setRotation(KZQuaternion(F_PI_BY_TWO, KZVector3(0.f, 0.f, 1.f)));
        child.update();
        expectNear(c.expected, child.getWorldPosition(), 1e-5f, c.name);
        // Own quarter turn then the parent's: a half turn about z.
        expectNear({-1.f, 0.f, 0.f}, KZVector3(1.f, 0.f, 0.f) * child.getWorldRotation(), 1e-5f, c.name);
        EXPECT_EQ(child.getRoot(), &parent);
        EXPECT_FALSE(child.isRoot());
        EXPECT_TRUE(parent.isRoot());
    }
}

TEST(KZXformTest, UpdateMatrixBoundsTheUnitCubeOnlyWhenMoved)
{
    KZXformMatrix xform;
    xform.setScale(KZVector3(2.f, 1.f, 1.f));
    xform.setPosition(0.f, 0.f, 5.f);
    xform.updateMatrix(true);
    EXPECT_EQ(xform.getMin(), KZVector3(-1.f, -0.5f, 4.5f));
    EXPECT_EQ(xform.getMax(), KZVector3(1.f, 0.5f, 5.5f));

    xform.clearChanged();
    xform.setPosition(0.f, 0.f, 50.f);
    xform.clearChanged();
    xform.updateMatrix(true);
    EXPECT_EQ(xform.getWorldMatrix().getTranslation(), KZVector3(0.f, 0.f, 50.f));
    EXPECT_EQ(xform.getMin(), KZVector3(-1.f, -0.5f, 4.5f));
    EXPECT_EQ(xform.getMax(), KZVector3(1.f, 0.5f, 5.5f));
}

TEST(KZXformTest, MatMulBoundBoxBoundsTheTurnedBox)
{
    const KZMatrix4a turn(KZMatrix4(KZQuaternion(F_PI / 4.f, KZVector3(0.f, 0.f, 1.f)), KZVector4(0.f, 0.f, 1.f, 1.f)));
    const KZVector4a box[2] = {KZVector4a(-1.f, -1.f, -1.f), KZVector4a(1.f, 1.f, 1.f)};
    KZVector4a bounds[2];
    matMulBoundBox(turn, box, bounds);
    expectNear({-1.41421f, -1.41421f, 0.f}, KZVector3(bounds[0]), 1e-5f, "min");
    expectNear({1.41421f, 1.41421f, 2.f}, KZVector3(bounds[1]), 1e-5f, "max");
}
