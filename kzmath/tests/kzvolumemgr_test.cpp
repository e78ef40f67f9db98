// The volume manager: sharing volumes by shape and level, releasing groups,
// clean-up with references left, and the level-of-detail tables.
#include "kzvolumemgr.h"

#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzvolume.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
    KZVolumeParams hollowBox()
    {
        KZVolumeParams params;
        params.setHollow(0.5f);
        return params;
    }

    std::string textOf(const KZVolumeParams& params)
    {
        std::ostringstream out;
        out << params;
        return out.str();
    }
}

TEST(KZVolumeMgr, EqualShapesShareOneVolumePerLevel)
{
    KZVolumeMgr manager;
    const KZVolumeParams shape = hollowBox();
    const KZVolumeParams sameShape = hollowBox();
    const KZPointer<KZVolume> first = manager.refVolume(shape, 1);
    const KZPointer<KZVolume> second = manager.refVolume(sameShape, 1);
    const KZPointer<KZVolume> finer = manager.refVolume(shape, 3);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, finer);
    EXPECT_EQ(1.5f, first->getDetail());
    EXPECT_EQ(4.f, finer->getDetail());
    EXPECT_EQ(shape, first->getParams());

    const KZVolumeLODGroup* group = manager.getGroup(sameShape);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(3, group->getNumRefs());
    EXPECT_EQ(2, group->getNumLODRefs(1));
    EXPECT_EQ(1, group->getNumLODRefs(3));
    EXPECT_EQ(nullptr, manager.getGroup(KZVolumeParams()));

    manager.unrefVolume(first.get());
    manager.unrefVolume(second.get());
    manager.unrefVolume(finer.get());
    EXPECT_TRUE(manager.cleanup());
}

TEST(KZVolumeMgr, ALevelStaysCachedWhileTheGroupLives)
{
    KZVolumeMgr manager;
    const KZVolumeParams shape = hollowBox();
    const KZPointer<KZVolume> keeper = manager.refVolume(shape, 0);
    KZVolume* level2 = manager.refVolume(shape, 2);
    manager.unrefVolume(level2);
    EXPECT_EQ(0, manager.getGroup(shape)->getNumLODRefs(2));
    EXPECT_EQ(level2, manager.refVolume(shape, 2));
    manager.unrefVolume(level2);
    manager.unrefVolume(keeper.get());
}

TEST(KZVolumeMgr, TheLastReleaseRemovesTheGroup)
{
    KZVolumeMgr manager;
    const KZVolumeParams shape = hollowBox();
    const KZPointer<KZVolume> old = manager.refVolume(shape, 1);
    manager.unrefVolume(old.get());
    EXPECT_EQ(nullptr, manager.getGroup(shape));
    // The object's own reference keeps the volume; the shape is generated
    // anew for the next user.
    EXPECT_EQ(1, old->getNumRefs());
    const KZPointer<KZVolume> regenerated = manager.refVolume(shape, 1);
    EXPECT_NE(old, regenerated);
    EXPECT_EQ(old->getMesh().size(), regenerated->getMesh().size());
    manager.unrefVolume(regenerated.get());
    EXPECT_TRUE(manager.cleanup());
}

TEST(KZVolumeMgr, GroupsPeekedAtDirectlyKeepTheirBalance)
{
    KZVolumeMgr manager;
    const KZVolumeParams shape = hollowBox();
    const KZPointer<KZVolume> used = manager.refVolume(shape, 1);
    KZVolumeLODGroup* group = manager.getGroup(shape);
    ASSERT_NE(nullptr, group);
    KZVolume* other = group->refLOD(2);
    EXPECT_EQ(2, group->getNumRefs());
    EXPECT_TRUE(group->derefLOD(other));
    EXPECT_EQ(1, group->getNumRefs());
    manager.unrefVolume(used.get());
    EXPECT_EQ(nullptr, manager.getGroup(shape));
}

TEST(KZVolumeMgr, UniqueVolumesAreNotManaged)
{
    KZVolumeMgr manager;
    const KZPointer<KZVolume> unique = new KZVolume(hollowBox(), 1.f, false, true);
    manager.unrefVolume(unique.get());
    EXPECT_EQ(nullptr, manager.getGroup(hollowBox()));
    EXPECT_TRUE(manager.cleanup());
}

TEST(KZVolumeMgr, CleanupDropsOutstandingReferencesWithWarnings)
{
    kztest::KZLogCapture log;
    KZVolumeMgr manager;
    EXPECT_TRUE(manager.cleanup());

    const KZVolumeParams shape = hollowBox();
    const KZPointer<KZVolume> a = manager.refVolume(shape, 1);
    const KZPointer<KZVolume> b = manager.refVolume(shape, 1);
    EXPECT_FALSE(manager.cleanup());
    EXPECT_EQ(nullptr, manager.getGroup(shape));
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("Volume group has remaining refs:2"));
    EXPECT_NE(std::string::npos, lines[1].find(" LOD 1 refs = 2"));
    EXPECT_NE(std::string::npos, lines[2].find(textOf(shape)));
    for (KZError::ELevel level : log.levels())
        EXPECT_EQ(KZError::LEVEL_WARN, level);
    // The volumes outlive the group through their users' references.
    EXPECT_EQ(2, a->getNumRefs());
    EXPECT_TRUE(manager.cleanup());
}

TEST(KZVolumeMgr, SharedBetweenThreadsUnderTheMutex)
{
    KZVolumeMgr manager;
    manager.useMutex();
    manager.useMutex();
    const KZVolumeParams shape = hollowBox();
    const KZPointer<KZVolume> keeper = manager.refVolume(shape, 0);
    auto work = [&manager, &shape]
    {
        for (int i = 0; i < 200; ++i)
        {
            KZVolume* volume = manager.refVolume(shape, 0);
            manager.unrefVolume(volume);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(work);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, manager.getGroup(shape)->getNumRefs());
    manager.unrefVolume(keeper.get());
    EXPECT_TRUE(manager.cleanup());
}

TEST(KZVolumeLODGroup, DetailFromScreenSize)
{
    const struct
    {
        F32 measure;
        S32 detail;
    } cases[] = {{0.f, 0},   {0.03f, 0}, {0.0301f, 1}, {0.06f, 1},    {0.0601f, 2},
                 {0.24f, 2}, {0.25f, 3}, {100.f, 3},   {std::nanf(""), 3}};
    for (const auto& c : cases)
        EXPECT_EQ(c.detail, KZVolumeLODGroup::getDetailFromTan(c.measure)) << c.measure;
    EXPECT_EQ(0x3cf5c28fu, std::bit_cast<U32>(KZVolumeLODGroup::sDetailThresholds[0]));
    EXPECT_EQ(0x3d75c28fu, std::bit_cast<U32>(KZVolumeLODGroup::sDetailThresholds[1]));
    EXPECT_EQ(0x3e75c28fu, std::bit_cast<U32>(KZVolumeLODGroup::sDetailThresholds[2]));
}

TEST(KZVolumeLODGroup, DetailAndScaleConvertBothWays)
{
    const struct
    {
        F32 scale;
        S32 detail;
    } cases[] = {{1.f, 0}, {1.4f, 0}, {1.5f, 1}, {2.4f, 1}, {2.5f, 2}, {3.99f, 2}, {4.f, 3}, {10.f, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(c.detail, KZVolumeLODGroup::getVolumeDetailFromScale(c.scale)) << c.scale;
    const F32 scales[4] = {1.f, 1.5f, 2.5f, 4.f};
    for (S32 detail = 0; detail < 4; ++detail)
    {
        EXPECT_EQ(scales[detail], KZVolumeLODGroup::getVolumeScaleFromDetail(detail));
        EXPECT_EQ(detail,
                  KZVolumeLODGroup::getVolumeDetailFromScale(KZVolumeLODGroup::getVolumeScaleFromDetail(detail)));
    }
}

TEST(KZVolumeMgrDeathTest, UnbalancedReferencesAreFatal)
{
    const struct
    {
        const char* what;
        void (*run)();
        std::string message;
    } cases[] = {
        {"release of a shared volume whose shape has no group",
         []
         {
             KZVolumeMgr manager;
             const KZPointer<KZVolume> stray = new KZVolume(hollowBox(), 1.f);
             manager.unrefVolume(stray.get());
         },
         "Warning! Tried to cleanup unknown volume type! " + textOf(hollowBox())},
        {"a volume of another group",
         []
         {
             KZVolumeLODGroup group(hollowBox());
             const KZPointer<KZVolume> held = group.refLOD(0);
             const KZPointer<KZVolume> stray = new KZVolume(hollowBox(), 1.f);
             group.derefLOD(stray.get());
         },
         "Deref of non-matching LOD in volume LOD group"},
        {"more releases than references",
         []
         {
             KZVolumeLODGroup group(hollowBox());
             const KZPointer<KZVolume> stray = new KZVolume(hollowBox(), 1.f);
             group.derefLOD(stray.get());
         },
         "ASSERT (mRefs > 0)"},
        {"a level released more than taken",
         []
         {
             KZVolumeLODGroup group(hollowBox());
             KZVolume* level0 = group.refLOD(0);
             group.refLOD(1);
             group.derefLOD(level0);
             group.derefLOD(level0);
         },
         "ASSERT (mLODRefs[i] > 0)"},
        {"a group destroyed while referenced",
         []
         {
             KZVolumeLODGroup group(hollowBox());
             group.refLOD(2);
         },
         "ASSERT (mLODRefs[i] == 0)"},
        {"a level outside 0 to 3",
         []
         {
             KZVolumeLODGroup group(hollowBox());
             group.refLOD(4);
         },
         "ASSERT (detail >= 0 && detail < NUM_LODS)"},
    };
    for (const auto& c : cases)
    {
        auto run = [&c]
        {
            kztest::installFatalHook();
            c.run();
        };
        EXPECT_DEATH(run(), kztest::exactFatalPattern(c.message)) << c.what;
    }
}
