#include "xform.h"

#include "kzerror.h"
#include "kzmatrix4a.h"
#include "kzvector4a.h"

#include <cmath>

KZXform::KZXform() = default;

KZXform::~KZXform() = default;

void KZXform::warn(const char* text) const
{
    KZ_WARNS() << text << KZ_ENDL;
}

KZXform* KZXform::getRoot()
{
    KZXform* node = this;
    while (node->mParent)
        node = node->mParent;
    return node;
}

void KZXform::setPosition(const KZVector3& position)
{
    mChanged |= TRANSLATED;
    if (position.isFinite())
        mPosition = position;
    else
    {
        mPosition.clear();
        warn("Non Finite in KZXform::setPosition(KZVector3)");
    }
}

void KZXform::setRotation(const KZQuaternion& rotation)
{
    mChanged |= ROTATED;
    if (rotation.isFinite())
        mRotation = rotation;
    else
    {
        mRotation.loadIdentity();
        warn("Non Finite in KZXform::setRotation");
    }
}

void KZXform::setScale(const KZVector3& scale)
{
    mChanged |= SCALED;
    if (scale.isFinite())
        mScale = scale;
    else
    {
        mScale.set(1.f, 1.f, 1.f);
        warn("Non Finite in KZXform::setScale");
    }
}

void KZXformMatrix::update()
{
    mWorldPosition = mPosition;
    if (mParent)
    {
        if (mParent->getScaleChildOffset())
            mWorldPosition.scaleVec(mParent->getScale());
        mWorldPosition = mWorldPosition * mParent->getWorldRotation() + mParent->getWorldPosition();
        mWorldRotation = mRotation * mParent->getWorldRotation();
    }
    else
    {
        mWorldRotation = mRotation;
    }
}

void KZXformMatrix::updateMatrix(bool updateBounds)
{
    update();
    mWorldMatrix.initAll(mScale, mWorldRotation, mWorldPosition);
    if (updateBounds && (mChanged & MOVED))
    {
        KZVector3 half;
        for (int row = 0; row < 3; ++row)
        {
            for (int axis = 0; axis < 3; ++axis)
                half.mV[axis] += std::fabs(mWorldMatrix.mMatrix[row][axis]);
        }
        half *= 0.5f;
        const KZVector3 translation = mWorldMatrix.getTranslation();
        mMin = translation - half;
        mMax = translation + half;
    }
}

void matMulBoundBox(const KZMatrix4a& mat, const KZVector4a* inMinMax, KZVector4a* outMinMax)
{
    KZVector4a low;
    KZVector4a high;
    for (int corner = 0; corner < 8; ++corner)
    {
        const KZVector4a point(inMinMax[corner & 1][VX], inMinMax[(corner >> 1) & 1][VY],
                               inMinMax[(corner >> 2) & 1][VZ], 0.f);
        const KZVector4a moved = mat.affineTransform(point);
        low = corner == 0 ? moved : min4(low, moved);
        high = corner == 0 ? moved : max4(high, moved);
    }
    outMinMax[0] = low;
    outMinMax[1] = high;
}
