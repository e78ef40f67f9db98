#include "kzcoordframe.h"

#include "kzmatrix3.h"
#include "kzmatrix4.h"
#include "kzquaternion.h"

#include <cmath>

KZCoordFrame::KZCoordFrame() = default;

void KZCoordFrame::reset()
{
    mOrigin.clear();
    resetAxes();
}

void KZCoordFrame::resetAxes()
{
    mXAxis.set(1.f, 0.f, 0.f);
    mYAxis.set(0.f, 1.f, 0.f);
    mZAxis.set(0.f, 0.f, 1.f);
}

void KZCoordFrame::setOrigin(F32 x, F32 y, F32 z)
{
    setOrigin(KZVector3(x, y, z));
}

void KZCoordFrame::setOrigin(const KZVector3& origin)
{
    mOrigin = origin;
    if (!mOrigin.isFinite())
    {
        reset();
        KZ_WARNS() << "Non Finite " << "mOrigin" << KZ_ENDL;
    }
}

void KZCoordFrame::setOrigin(const KZCoordFrame& frame)
{
    setOrigin(frame.mOrigin);
}

void KZCoordFrame::setAxes(const KZVector3& xAxis, const KZVector3& yAxis, const KZVector3& zAxis)
{
    mXAxis = xAxis;
    mYAxis = yAxis;
    mZAxis = zAxis;
    checkFinite();
}

void KZCoordFrame::setAxes(const KZMatrix3& rows)
{
    setAxes(KZVector3(rows.mMatrix[0]), KZVector3(rows.mMatrix[1]), KZVector3(rows.mMatrix[2]));
}

void KZCoordFrame::setAxes(const KZCoordFrame& frame)
{
    setAxes(frame.mXAxis, frame.mYAxis, frame.mZAxis);
}

void KZCoordFrame::rotate(F32 angle, F32 x, F32 y, F32 z)
{
    rotate(KZQuaternion(angle, KZVector3(x, y, z)));
}

void KZCoordFrame::rotate(F32 angle, const KZVector3& axis)
{
    rotate(KZQuaternion(angle, axis));
}

void KZCoordFrame::rotate(const KZQuaternion& q)
{
    rotate(q.getMatrix3());
}

void KZCoordFrame::rotate(const KZMatrix3& m)
{
    // z is rebuilt from x and y, so the old z and any drift in it are dropped.
    mXAxis = mXAxis * m;
    mYAxis = mYAxis * m;
    mXAxis.normVec();
    mYAxis = mYAxis - mXAxis * dot(mXAxis, mYAxis);
    mYAxis.normVec();
    mZAxis = cross(mXAxis, mYAxis);
    checkFinite();
}

void KZCoordFrame::pitch(F32 angle)
{
    const F32 c = std::cos(angle);
    const F32 s = std::sin(angle);
    const KZVector3 x = mXAxis;
    mXAxis = x * c - mZAxis * s;
    mZAxis = mZAxis * c + x * s;
}

void KZCoordFrame::yaw(F32 angle)
{
    const F32 c = std::cos(angle);
    const F32 s = std::sin(angle);
    const KZVector3 x = mXAxis;
    mXAxis = x * c + mYAxis * s;
    mYAxis = mYAxis * c - x * s;
}

KZQuaternion KZCoordFrame::getQuaternion() const
{
    return KZQuaternion(mXAxis, mYAxis, mZAxis);
}

void KZCoordFrame::getMatrixToLocal(KZMatrix4& out) const
{
    for (int i = 0; i < 3; ++i)
    {
        out.mMatrix[i][0] = mXAxis.mV[i];
        out.mMatrix[i][1] = mYAxis.mV[i];
        out.mMatrix[i][2] = mZAxis.mV[i];
    }
    out.mMatrix[3][0] = -dot(mOrigin, mXAxis);
    out.mMatrix[3][1] = -dot(mOrigin, mYAxis);
    out.mMatrix[3][2] = -dot(mOrigin, mZAxis);
}

void KZCoordFrame::getRotMatrixToParent(KZMatrix4& out) const
{
    out.setFwdRow(-mYAxis);
    out.setLeftRow(mZAxis);
    out.setUpRow(-mXAxis);
}

KZVector3 KZCoordFrame::rotateToLocal(const KZVector3& v) const
{
    return KZVector3(dot(v, mXAxis), dot(v, mYAxis), dot(v, mZAxis));
}

KZVector3 KZCoordFrame::rotateToAbsolute(const KZVector3& v) const
{
    return mXAxis * v.mV[VX] + mYAxis * v.mV[VY] + mZAxis * v.mV[VZ];
}

KZVector3 KZCoordFrame::transformToAbsolute(const KZVector3& v) const
{
    return rotateToAbsolute(v) + mOrigin;
}

void KZCoordFrame::getOpenGLRotation(F32* out16) const
{
    for (int i = 0; i < 3; ++i)
    {
        out16[i * 4 + 0] = mXAxis.mV[i];
        out16[i * 4 + 1] = mYAxis.mV[i];
        out16[i * 4 + 2] = mZAxis.mV[i];
        out16[i * 4 + 3] = 0.f;
    }
    out16[12] = out16[13] = out16[14] = 0.f;
    out16[15] = 1.f;
}

void KZCoordFrame::getOpenGLTransform(F32* out16) const
{
    getOpenGLRotation(out16);
    out16[12] = -dot(mOrigin, mXAxis);
    out16[13] = -dot(mOrigin, mYAxis);
    out16[14] = -dot(mOrigin, mZAxis);
}

void KZCoordFrame::lookDir(const KZVector3& at, const KZVector3& up)
{
    KZVector3 left = cross(up, at);
    if (left.lengthSquared() < 1e-5f)
    {
        // at is nearly parallel to up: nudge it to find a usable left axis.
        KZVector3 nudged(at.mV[VX] + 0.01f, at.mV[VY], at.mV[VZ]);
        nudged.normVec();
        left = cross(up, nudged);
    }
    left.normVec();
    const KZVector3 newUp = cross(at, left);
    if (at.isFinite() && left.isFinite() && newUp.isFinite())
        setAxes(at, left, newUp);
}

void KZCoordFrame::lookAt(const KZVector3& origin, const KZVector3& pointOfInterest, const KZVector3& up)
{
    setOrigin(origin);
    KZVector3 at = pointOfInterest - origin;
    at.normVec();
    lookDir(at, up);
}

void KZCoordFrame::lookAt(const KZVector3& origin, const KZVector3& pointOfInterest)
{
    static const KZVector3 up(0.f, 0.f, 1.f);
    lookAt(origin, pointOfInterest, up);
}

bool KZCoordFrame::isFinite() const
{
    return mOrigin.isFinite() && mXAxis.isFinite() && mYAxis.isFinite() && mZAxis.isFinite();
}

void KZCoordFrame::checkFinite()
{
    if (!isFinite())
    {
        reset();
        KZ_WARNS() << "Non Finite in KZCoordFrame " << KZ_ENDL;
    }
}
