// The volume manager: objects of equal shape share one generated volume per
// level of detail instead of generating the geometry each. One group per
// distinct shape lazily creates and caches a volume per level and counts
// who holds them. It also holds the tables between screen size, detail level
// and a volume's tessellation scale.
//
// Levels of detail: 0 (coarsest) to 3 (finest).
#pragma once

#include "kzmutex.h"
#include "kzpointer.h"
#include "kzvolumeparams.h"

#include <map>
#include <memory>

class KZVolume;

class KZVolumeLODGroup
{
public:
    KZ_LOG_CLASS(KZVolumeLODGroup);

    static constexpr S32 NUM_LODS = 4;
    // The tessellation scale of each level, the detail a volume is built with.
    static const F32 sDetailScales[NUM_LODS];
    // The screen-size measure up to which each level is chosen (the last
    // entry is not read).
    static const F32 sDetailThresholds[NUM_LODS];

    explicit KZVolumeLODGroup(const KZVolumeParams& params);
    // Every level must be unreferenced; the cached volumes are released,
    // level 3 first.
    ~KZVolumeLODGroup();
    KZVolumeLODGroup(const KZVolumeLODGroup&) = delete;
    KZVolumeLODGroup& operator=(const KZVolumeLODGroup&) = delete;

    // Counts one reference to the level (0 to 3), creating its volume on
    // first use.
    KZVolume* refLOD(S32 detail);
    // Gives back one reference to the level whose volume it is; the volume
    // stays cached.
    bool derefLOD(KZVolume* volume);
    // Drops outstanding references, with warnings, and the volumes of the
    // levels that had them; true when there were none.
    bool cleanupRefs();

    // The level for an object's size over its distance (scaled by the
    // caller's level-of-detail factors): thresholds 0.03, 0.06 and 0.24,
    // each inclusive; NaN gives the finest.
    static S32 getDetailFromTan(F32 tanAngle);
    static F32 getVolumeScaleFromDetail(S32 detail);
    // The level a volume of this scale was built at.
    static S32 getVolumeDetailFromScale(F32 scale);

    const KZVolumeParams& getParams() const { return mParams; }
    S32 getNumRefs() const { return mRefs; }
    S32 getNumLODRefs(S32 detail) const { return mLODRefs[detail]; }

private:
    // The manager's map key points at this copy.
    const KZVolumeParams mParams;
    S32 mRefs = 0;
    S32 mLODRefs[NUM_LODS] = {};
    KZPointer<KZVolume> mLODVolumes[NUM_LODS];
};

class KZVolumeMgr
{
public:
    KZ_LOG_CLASS(KZVolumeMgr);

    KZVolumeMgr();
    // Cleans up (the result ignored).
    virtual ~KZVolumeMgr();
    KZVolumeMgr(const KZVolumeMgr&) = delete;
    KZVolumeMgr& operator=(const KZVolumeMgr&) = delete;

    // The group of the shape, or null; creates nothing.
    virtual KZVolumeLODGroup* getGroup(const KZVolumeParams& params) const;
    // The shared volume of the shape at the level (0 to 3), created as
    // needed; counts one reference, which unrefVolume gives back. The caller
    // holds its own KZPointer as well.
    virtual KZVolume* refVolume(const KZVolumeParams& params, S32 detail);
    // Gives back a reference from refVolume; the group goes with its last
    // one. Unique volumes are not managed and are ignored.
    virtual void unrefVolume(KZVolume* volume);

    // From then on every manager operation holds the mutex; once is enough.
    void useMutex();
    // Releases everything; true when no group still had references.
    bool cleanup();

protected:
    virtual KZVolumeLODGroup* createNewGroup(const KZVolumeParams& params);

private:
    // Keyed by the group's own copy of the parameters.
    using GroupMap =
        std::map<const KZVolumeParams*, std::unique_ptr<KZVolumeLODGroup>, KZVolumeParams::compare>;

    // Guards mGroups once useMutex has run.
    std::unique_ptr<KZMutex> mMutex;
    GroupMap mGroups;
};
