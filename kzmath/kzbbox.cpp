#include "kzbbox.h"

#include <algorithm>

KZBBox::KZBBox(const KZVector3& position, const KZQuaternion& rotation, const KZVector3& minLocal,
               const KZVector3& maxLocal)
    : mMinLocal(minLocal), mMaxLocal(maxLocal), mPosAgent(position), mRotation(rotation)
{
}

void KZBBox::addPointLocal(const KZVector3& p)
{
    if (mEmpty)
    {
        mMinLocal = p;
        mMaxLocal = p;
        mEmpty = false;
        return;
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        mMinLocal.mV[axis] = std::min(mMinLocal.mV[axis], p.mV[axis]);
        mMaxLocal.mV[axis] = std::max(mMaxLocal.mV[axis], p.mV[axis]);
    }
}

void KZBBox::addBBoxAgent(const KZBBox& other)
{
    if (mEmpty)
    {
        mPosAgent = other.mPosAgent;
        mRotation = other.mRotation;
        mMinLocal.clear();
        mMaxLocal.clear();
    }
    const KZQuaternion inverse = ~mRotation;
    // Corner order: z varies fastest, then y, then x.
    for (int corner = 0; corner < 8; ++corner)
    {
        const KZVector3 local((corner & 4 ? other.mMaxLocal : other.mMinLocal).mV[VX],
                              (corner & 2 ? other.mMaxLocal : other.mMinLocal).mV[VY],
                              (corner & 1 ? other.mMaxLocal : other.mMinLocal).mV[VZ]);
        const KZVector3 agent = local * other.mRotation + other.mPosAgent;
        addPointLocal((agent - mPosAgent) * inverse);
    }
}

KZBBox KZBBox::getAxisAligned() const
{
    KZBBox aligned(mPosAgent, KZQuaternion(), KZVector3(), KZVector3());
    aligned.addPointLocal(aligned.agentToLocal(mPosAgent));
    aligned.addBBoxAgent(*this);
    return aligned;
}

KZVector3 KZBBox::localToAgent(const KZVector3& v) const
{
    return v * mRotation + mPosAgent;
}

KZVector3 KZBBox::agentToLocal(const KZVector3& v) const
{
    return (v - mPosAgent) * ~mRotation;
}

KZVector3 KZBBox::localToAgentBasis(const KZVector3& v) const
{
    return v * mRotation;
}

KZVector3 KZBBox::agentToLocalBasis(const KZVector3& v) const
{
    return v * ~mRotation;
}

bool KZBBox::containsPointAgent(const KZVector3& p) const
{
    const KZVector3 local = agentToLocal(p);
    for (int axis = 0; axis < 3; ++axis)
    {
        if (local.mV[axis] < mMinLocal.mV[axis] || local.mV[axis] > mMaxLocal.mV[axis])
            return false;
    }
    return true;
}

KZVector3 KZBBox::getCenterAgent() const
{
    return localToAgent(mMinLocal + (mMaxLocal - mMinLocal) * 0.5f);
}
