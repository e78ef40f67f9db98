#include "kzcoordframe.h"
#include "kzlogcapture.h"
#include "kzmathexpect.h"
#include "kzmatrix3.h"
#include "kzmatrix4.h"
#include "kzquaternion.h"
#include "kzvector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using kztest::expectNear;

namespace
{
    const F32 kNaN = std::numeric_limits<F32>::quiet_NaN();
    const F32 kInf = std::numeric_limits<F32>::infinity();

    void expectReset(const KZCoordFrame& frame, const char* why)
    {
        EXPECT_EQ(frame.getOrigin(), KZVector3(0.f, 0.f, 0.f)) << why;
        EXPECT_EQ(frame.getXAxis(), KZVector3(1.f, 0.f, 0.f)) << why;
        EXPECT_EQ(frame.getYAxis(), KZVector3(0.f, 1.f, 0.f)) << why;
        EXPECT_EQ(frame.getZAxis(), KZVector3(0.f, 0.f, 1.f)) << why;
    }
}

TEST(KZCoordFrameTest, NonFiniteValuesResetTheFrameWithOneWarning)
{
    struct Case
    {
        const char* name;
        std::function<void(KZCoordFrame&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"origin NaN", [](KZCoordFrame& f) { f.setOrigin(kNaN, 0.f, 0.f); }, "Non Finite mOrigin"},
        {"origin infinite", [](KZCoordFrame& f) { f.setOrigin(KZVector3(0.f, kInf, 0.f)); },
         "Non Finite mOrigin"},
        {"axes NaN",
         [](KZCoordFrame& f) {
             f.setAxes(KZVector3(kNaN, 0.f, 0.f), KZVector3(0.f, 1.f, 0.f), KZVector3(0.f, 0.f, 1.f));
         },
         "Non Finite in KZCoordFrame "},
        {"axes from a NaN matrix",
         [](KZCoordFrame& f) {
             KZMatrix3 m;
             m.mMatrix[2][1] = kNaN;
             f.setAxes(m);
         },
         "Non Finite in KZCoordFrame "},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        KZCoordFrame frame;
        frame.setOrigin(3.f, 4.f, 5.f);
        frame.rotate(0.5f, 0.f, 0.f, 1.f);
        capture.clear();

        c.change(frame);
        expectReset(frame, c.name);
        ASSERT_EQ(capture.lines().size(), 1u) << c.name;
        EXPECT_EQ(capture.levels()[0], KZError::LEVEL_WARN) << c.name;
        EXPECT_EQ(capture.count(c.message), 1u) << c.name;
    }
}

TEST(KZCoordFrameTest, LookAtGivesTheExpectedAxes)
{
    struct Case
    {
        const char* name;
        KZVector3 origin;
        KZVector3 pointOfInterest;
        KZVector3 x, y, z;
    };
    const Case cases[] = {
        {"along x", {0.f, 0.f, 0.f}, {10.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}},
        {"along y", {1.f, 1.f, 1.f}, {1.f, 5.f, 1.f}, {0.f, 1.f, 0.f}, {-1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}},
        // left would vanish: at is nudged in x to find it, but stored unnudged
        {"straight up", {0.f, 0.f, 0.f}, {0.f, 0.f, 10.f}, {0.f, 0.f, 1.f}, {0.f, 1.f, 0.f}, {-1.f, 0.f, 0.f}},
        // zero at: finite, so accepted with zero forward and up axes
        {"at itself", {1.f, 2.f, 3.f}, {1.f, 2.f, 3.f}, {0.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        KZCoordFrame frame;
        frame.lookAt(c.origin, c.pointOfInterest);
        EXPECT_EQ(frame.getOrigin(), c.origin) << c.name;
        expectNear(c.x, frame.getXAxis(), 1e-5f, c.name);
        expectNear(c.y, frame.getYAxis(), 1e-5f, c.name);
        expectNear(c.z, frame.getZAxis(), 1e-5f, c.name);
        EXPECT_TRUE(capture.lines().empty()) << c.name;
    }
}

TEST(KZCoordFrameTest, LookDirWithNonFiniteAtLeavesTheAxesSilently)
{
    kztest::KZLogCapture capture;
    KZCoordFrame frame;
    frame.rotate(0.3f, 0.f, 0.f, 1.f);
    const KZVector3 x = frame.getXAxis();
    frame.lookDir(KZVector3(kNaN, 0.f, 0.f), KZVector3(0.f, 0.f, 1.f));
    EXPECT_EQ(frame.getXAxis(), x);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(KZCoordFrameTest, RotateAndTurnsKeepTheAxesOrthonormal)
{
    KZCoordFrame frame;
    frame.rotate(F_PI_BY_TWO, KZVector3(0.f, 0.f, 1.f));
    expectNear({0.f, 1.f, 0.f}, frame.getXAxis(), 1e-6f, "x");
    expectNear({-1.f, 0.f, 0.f}, frame.getYAxis(), 1e-6f, "y");
    expectNear({0.f, 0.f, 1.f}, frame.getZAxis(), 1e-6f, "z");

    KZCoordFrame turned;
    turned.yaw(F_PI_BY_TWO);
    expectNear({0.f, 1.f, 0.f}, turned.getXAxis(), 1e-6f, "yaw x");
    expectNear({-1.f, 0.f, 0.f}, turned.getYAxis(), 1e-6f, "yaw y");
    turned.resetAxes();
    turned.pitch(F_PI_BY_TWO);
    expectNear({0.f, 0.f, -1.f}, turned.getXAxis(), 1e-6f, "pitch x");
    expectNear({1.f, 0.f, 0.f}, turned.getZAxis(), 1e-6f, "pitch z");
}

TEST(KZCoordFrameTest, ConversionsBetweenFrameAndParent)
{
    KZCoordFrame frame;
    frame.setOrigin(5.f, 0.f, 0.f);
    KZMatrix4 toLocal;
    frame.getMatrixToLocal(toLocal);
    const KZVector4 local = KZVector4(6.f, 0.f, 0.f, 1.f) * toLocal;
    EXPECT_EQ(KZVector3(local), KZVector3(1.f, 0.f, 0.f));

    frame.rotate(F_PI_BY_TWO, 0.f, 0.f, 1.f);
    const KZVector3 p(2.f, 3.f, 4.f);
    expectNear(p, frame.rotateToLocal(frame.rotateToAbsolute(p)), 1e-6f, "round trip");
    expectNear({7.f, 3.f, 4.f}, frame.transformToAbsolute({3.f, -2.f, 4.f}), 1e-6f, "to absolute");

    frame.getMatrixToLocal(toLocal);
    expectNear({3.f, -2.f, 4.f}, KZVector3(KZVector4(7.f, 3.f, 4.f, 1.f) * toLocal), 1e-6f, "matrix to local");

    F32 gl[16];
    frame.getOpenGLTransform(gl);
    // Column-major: element (row, column) is gl[column * 4 + row].
    const F32 world[4] = {7.f, 3.f, 4.f, 1.f};
    for (int row = 0; row < 3; ++row)
    {
        F32 sum = 0.f;
        for (int column = 0; column < 4; ++column)
            sum += gl[column * 4 + row] * world[column];
        EXPECT_NEAR(sum, KZVector3(3.f, -2.f, 4.f).mV[row], 1e-6f) << row;
    }
    EXPECT_EQ(gl[15], 1.f);
}

TEST(KZCoordFrameTest, QuaternionHasTheAxesAsRows)
{
    KZCoordFrame frame;
    frame.rotate(0.7f, KZVector3(1.f, 2.f, 3.f) / KZVector3(1.f, 2.f, 3.f).length());
    const KZMatrix3 m = frame.getQuaternion().getMatrix3();
    expectNear(frame.getXAxis(), KZVector3(m.mMatrix[0]), 1e-5f, "x");
    expectNear(frame.getYAxis(), KZVector3(m.mMatrix[1]), 1e-5f, "y");
    expectNear(frame.getZAxis(), KZVector3(m.mMatrix[2]), 1e-5f, "z");
}
