#include "kzvolumemgr.h"

#include "kzvolume.h"

const F32 KZVolumeLODGroup::sDetailScales[NUM_LODS] = {1.f, 1.5f, 2.5f, 4.f};
const F32 KZVolumeLODGroup::sDetailThresholds[NUM_LODS] = {0.03f, 0.06f, 0.24f, 3.f};

KZVolumeLODGroup::KZVolumeLODGroup(const KZVolumeParams& params) : mParams(params)
{
}

KZVolumeLODGroup::~KZVolumeLODGroup()
{
    for (S32 i = 0; i < NUM_LODS; ++i)
    {
        KZ_ASSERT(mLODRefs[i] == 0);
    }
    for (S32 i = NUM_LODS - 1; i >= 0; --i)
        mLODVolumes[i] = nullptr;
}

KZVolume* KZVolumeLODGroup::refLOD(S32 detail)
{
    KZ_ASSERT(detail >= 0 && detail < NUM_LODS);
    ++mRefs;
    if (mLODVolumes[detail].isNull())
        mLODVolumes[detail] = new KZVolume(mParams, sDetailScales[detail], false, false);
    ++mLODRefs[detail];
    return mLODVolumes[detail].get();
}

bool KZVolumeLODGroup::derefLOD(KZVolume* volume)
{
    KZ_ASSERT(mRefs > 0);
    --mRefs;
    for (S32 i = 0; i < NUM_LODS; ++i)
    {
        if (mLODVolumes[i] == volume)
        {
            KZ_ASSERT(mLODRefs[i] > 0);
            --mLODRefs[i];
            return true;
        }
    }
    KZ_ERRS() << "Deref of non-matching LOD in volume LOD group" << KZ_ENDL;
    return false;
}

bool KZVolumeLODGroup::cleanupRefs()
{
    if (mRefs == 0)
        return true;
    KZ_WARNS() << "Volume group has remaining refs:" << mRefs << KZ_ENDL;
    mRefs = 0;
    for (S32 i = 0; i < NUM_LODS; ++i)
    {
        if (mLODRefs[i] > 0)
        {
            KZ_WARNS() << " LOD " << i << " refs = " << mLODRefs[i] << KZ_ENDL;
            mLODRefs[i] = 0;
            mLODVolumes[i] = nullptr;
        }
    }
    KZ_WARNS() << mParams << KZ_ENDL;
    return false;
}

S32 KZVolumeLODGroup::getDetailFromTan(F32 tanAngle)
{
    for (S32 detail = 0; detail < NUM_LODS - 1; ++detail)
    {
        if (tanAngle <= sDetailThresholds[detail])
            return detail;
    }
    return NUM_LODS - 1;
}

F32 KZVolumeLODGroup::getVolumeScaleFromDetail(S32 detail)
{
    KZ_ASSERT(detail >= 0 && detail < NUM_LODS);
    return sDetailScales[detail];
}

S32 KZVolumeLODGroup::getVolumeDetailFromScale(F32 scale)
{
    for (S32 detail = 0; detail < NUM_LODS - 1; ++detail)
    {
        if (scale < sDetailScales[detail + 1])
            return detail;
    }
    return NUM_LODS - 1;
}

KZVolumeMgr::KZVolumeMgr() = default;

KZVolumeMgr::~KZVolumeMgr()
{
    cleanup();
}

void KZVolumeMgr::useMutex()
{
    if (!mMutex)
        mMutex = std::make_unique<KZMutex>();
}

KZVolumeLODGroup* KZVolumeMgr::getGroup(const KZVolumeParams& params) const
{
    KZMutexLock lock(mMutex.get());
    const auto found = mGroups.find(&params);
    return found == mGroups.end() ? nullptr : found->second.get();
}

KZVolume* KZVolumeMgr::refVolume(const KZVolumeParams& params, S32 detail)
{
    KZMutexLock lock(mMutex.get());
    const auto found = mGroups.find(&params);
    KZVolumeLODGroup* group = found == mGroups.end() ? createNewGroup(params) : found->second.get();
    return group->refLOD(detail);
}

void KZVolumeMgr::unrefVolume(KZVolume* volume)
{
    if (!volume || volume->isUnique())
        return;

    KZMutexLock lock(mMutex.get());
    const auto found = mGroups.find(&volume->getParams());
    if (found == mGroups.end())
    {
        KZ_ERRS() << "Warning! Tried to cleanup unknown volume type! " << volume->getParams() << KZ_ENDL;
        return;
    }
    KZVolumeLODGroup& group = *found->second;
    group.derefLOD(volume);
    if (group.getNumRefs() == 0)
    {
        // The key points into the group: out of the map first.
        std::unique_ptr<KZVolumeLODGroup> emptied = std::move(found->second);
        mGroups.erase(found);
    }
}

KZVolumeLODGroup* KZVolumeMgr::createNewGroup(const KZVolumeParams& params)
{
    auto group = std::make_unique<KZVolumeLODGroup>(params);
    KZVolumeLODGroup* created = group.get();
    mGroups.emplace(&created->getParams(), std::move(group));
    return created;
}

bool KZVolumeMgr::cleanup()
{
    KZMutexLock lock(mMutex.get());
    bool clean = true;
    for (auto& entry : mGroups)
    {
        clean = entry.second->cleanupRefs() && clean;
        entry.second.reset();
    }
    mGroups.clear();
    return clean;
}
