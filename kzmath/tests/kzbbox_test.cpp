#include "kzbbox.h"
#include "kzbboxlocal.h"

#include "kzmathexpect.h"

#include <gtest/gtest.h>

using kztest::expectNear;

namespace
{
    const KZQuaternion kQuarterTurnZ(F_PI_BY_TWO, KZVector3(0.f, 0.f, 1.f));
}

TEST(KZBBoxTest, PointsGrowTheBoxAndTheFirstReplacesTheCorners)
{
    KZBBox box;
    box.addPointLocal(KZVector3(1.f, -2.f, 3.f));
    EXPECT_EQ(box.getMinLocal(), KZVector3(1.f, -2.f, 3.f));
    EXPECT_EQ(box.getMaxLocal(), KZVector3(1.f, -2.f, 3.f));
    box.addPointLocal(KZVector3(-1.f, 5.f, 3.5f));
    EXPECT_EQ(box.getMinLocal(), KZVector3(-1.f, -2.f, 3.f));
    EXPECT_EQ(box.getMaxLocal(), KZVector3(1.f, 5.f, 3.5f));

    KZBBox explicitCorners(KZVector3(), KZQuaternion(), KZVector3(-5.f, -5.f, -5.f), KZVector3(5.f, 5.f, 5.f));
    explicitCorners.addPointLocal(KZVector3(1.f, 1.f, 1.f));
    EXPECT_EQ(explicitCorners.getMinLocal(), KZVector3(1.f, 1.f, 1.f));
    EXPECT_EQ(explicitCorners.getMaxLocal(), KZVector3(1.f, 1.f, 1.f));
}

TEST(KZBBoxTest, AddingABoxConvertsItsCornersIntoThisFrame)
{
    const KZBBox other(KZVector3(10.f, 0.f, 0.f), kQuarterTurnZ, KZVector3(-1.f, -2.f, -3.f), KZVector3(1.f, 2.f, 3.f));

    KZBBox empty;
    empty.addBBoxAgent(other);
    EXPECT_EQ(empty.getPositionAgent(), other.getPositionAgent());
    EXPECT_EQ(empty.getRotation(), other.getRotation());
    expectNear(other.getMinLocal(), empty.getMinLocal(), 1e-5f, "min");
    expectNear(other.getMaxLocal(), empty.getMaxLocal(), 1e-5f, "max");

    // Into an unrotated box at the origin: the turned box spans x 8..12, y -1..1.
    KZBBox grown;
    grown.addPointLocal(KZVector3());
    grown.addBBoxAgent(other);
    expectNear({0.f, -1.f, -3.f}, grown.getMinLocal(), 1e-5f, "grown min");
    expectNear({12.f, 1.f, 3.f}, grown.getMaxLocal(), 1e-5f, "grown max");

    const KZBBox diamond(KZVector3(), KZQuaternion(F_PI / 4.f, KZVector3(0.f, 0.f, 1.f)), KZVector3(-1.f, -1.f, 0.f),
                         KZVector3(1.f, 1.f, 0.f));
    KZBBox cover;
    cover.addPointLocal(KZVector3());
    cover.addBBoxAgent(diamond);
    expectNear({-1.41421f, -1.41421f, 0.f}, cover.getMinLocal(), 1e-5f, "diamond min");
    expectNear({1.41421f, 1.41421f, 0.f}, cover.getMaxLocal(), 1e-5f, "diamond max");
}

TEST(KZBBoxTest, AxisAlignedBoxAlsoContainsThePosition)
{
    const KZBBox offCentre(KZVector3(5.f, 5.f, 5.f), KZQuaternion(), KZVector3(1.f, 1.f, 1.f), KZVector3(2.f, 2.f, 2.f));
    const KZBBox aligned = offCentre.getAxisAligned();
    EXPECT_EQ(aligned.getPositionAgent(), KZVector3(5.f, 5.f, 5.f));
    EXPECT_TRUE(aligned.getRotation().isIdentity());
    EXPECT_EQ(aligned.getMinLocal(), KZVector3(0.f, 0.f, 0.f));
    EXPECT_EQ(aligned.getMaxLocal(), KZVector3(2.f, 2.f, 2.f));

    const KZBBox turned(KZVector3(), kQuarterTurnZ, KZVector3(1.f, 0.f, 0.f), KZVector3(3.f, 1.f, 1.f));
    const KZBBox turnedAligned = turned.getAxisAligned();
    expectNear({-1.f, 0.f, 0.f}, turnedAligned.getMinLocal(), 1e-5f, "turned min");
    expectNear({0.f, 3.f, 1.f}, turnedAligned.getMaxLocal(), 1e-5f, "turned max");
}

TEST(KZBBoxTest, ConversionsAndContainment)
{
    const KZBBox box(KZVector3(10.f, 20.f, 30.f), kQuarterTurnZ, KZVector3(-1.f, -2.f, -3.f), KZVector3(1.f, 2.f, 3.f));
    expectNear({10.f, 21.f, 30.f}, box.localToAgent({1.f, 0.f, 0.f}), 1e-5f, "local to agent");
    expectNear({1.f, 0.f, 0.f}, box.agentToLocal({10.f, 21.f, 30.f}), 1e-5f, "agent to local");
    expectNear({0.f, 1.f, 0.f}, box.localToAgentBasis({1.f, 0.f, 0.f}), 1e-5f, "basis");
    expectNear({1.f, 0.f, 0.f}, box.agentToLocalBasis({0.f, 1.f, 0.f}), 1e-5f, "basis back");
    expectNear({10.f, 20.f, 30.f}, box.getCenterAgent(), 1e-5f, "centre");
    expectNear({12.f, 19.f, 27.f}, box.getMinAgent(), 1e-5f, "min agent");

    const KZBBox plain(KZVector3(1.f, 1.f, 1.f), KZQuaternion(), KZVector3(0.f, 0.f, 0.f), KZVector3(1.f, 1.f, 1.f));
    struct Case
    {
        const char* name;
        KZVector3 point;
        bool inside;
    };
    const Case cases[] = {
        {"centre", {1.5f, 1.5f, 1.5f}, true},
        {"on a face", {2.f, 1.5f, 1.5f}, true},
        {"on a corner", {1.f, 1.f, 1.f}, true},
        {"just outside in x", {2.001f, 1.5f, 1.5f}, false},
        {"just outside in z", {1.5f, 1.5f, 0.999f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plain.containsPointAgent(c.point), c.inside) << c.name;
    EXPECT_EQ(plain.getCenterAgent(), KZVector3(1.5f, 1.5f, 1.5f));
}

TEST(KZBBoxLocalTest, KeepsTheOriginItStartedWith)
{
    KZBBoxLocal box;
    box.addPoint(KZVector3(1.f, 2.f, 3.f));
    box.addPoint(KZVector3(4.f, 0.5f, 1.f));
    EXPECT_EQ(box.getMin(), KZVector3(0.f, 0.f, 0.f));
    EXPECT_EQ(box.getMax(), KZVector3(4.f, 2.f, 3.f));
    box.addPoint(KZVector3(-1.f, 0.f, 0.f));
    EXPECT_EQ(box.getMin(), KZVector3(-1.f, 0.f, 0.f));
}
