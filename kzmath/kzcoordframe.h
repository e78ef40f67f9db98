// An origin with three orthonormal axes: x forward ("at"), y left, z up.
// The camera and many other parts of the client move and turn one, derive
// view matrices from it and convert points between it and its parent space.
//
// A frame never holds a non-finite number: a setter that would store one
// resets the frame (origin zero, identity axes) and logs a warning.
#pragma once

#include "kzerror.h"
#include "kzvector3.h"

class KZMatrix3;
class KZMatrix4;
class KZQuaternion;

class KZCoordFrame
{
    KZ_LOG_CLASS(KZCoordFrame);

public:
    KZCoordFrame();

    // Origin zero, identity axes.
    void reset();
    // Identity axes; the origin is kept.
    void resetAxes();

    void setOrigin(F32 x, F32 y, F32 z);
    void setOrigin(const KZVector3& origin);
    void setOrigin(const KZCoordFrame& frame);

    // Stored as given (not orthonormalised).
    void setAxes(const KZVector3& xAxis, const KZVector3& yAxis, const KZVector3& zAxis);
    void setAxes(const KZMatrix3& rows);
    void setAxes(const KZCoordFrame& frame);

    // Turns the axes; the origin stays. The axes come out orthonormal.
    void rotate(F32 angle, F32 x, F32 y, F32 z);
    void rotate(F32 angle, const KZVector3& axis);
    void rotate(const KZQuaternion& q);
    void rotate(const KZMatrix3& m);
    // About the y axis and the z axis; neither checks finiteness.
    void pitch(F32 angle);
    void yaw(F32 angle);

    const KZVector3& getOrigin() const { return mOrigin; }
    const KZVector3& getXAxis() const { return mXAxis; }
    const KZVector3& getYAxis() const { return mYAxis; }
    const KZVector3& getZAxis() const { return mZAxis; }
    const KZVector3& getAtAxis() const { return mXAxis; }
    const KZVector3& getLeftAxis() const { return mYAxis; }
    const KZVector3& getUpAxis() const { return mZAxis; }

    // The rotation whose matrix has the three axes as rows, normalised.
    KZQuaternion getQuaternion() const;
    // Writes the rotation part (axes as columns) and the translation row of a
    // matrix taking parent points into frame coordinates; the rest of out is
    // left as it was.
    void getMatrixToLocal(KZMatrix4& out) const;
    // Writes the three rotation rows only: forward -y, left z, up -x.
    void getRotMatrixToParent(KZMatrix4& out) const;

    KZVector3 rotateToLocal(const KZVector3& v) const;
    KZVector3 rotateToAbsolute(const KZVector3& v) const;
    KZVector3 transformToAbsolute(const KZVector3& v) const;

    // Column-major matrices for OpenGL turning world directions (and, for the
    // transform, points) into frame coordinates.
    void getOpenGLRotation(F32* out16) const;
    void getOpenGLTransform(F32* out16) const;

    // Points the x axis along at (stored as given) keeping z as near up as it
    // can; leaves the axes alone when the result would not be finite.
    void lookDir(const KZVector3& at, const KZVector3& up);
    void lookAt(const KZVector3& origin, const KZVector3& pointOfInterest, const KZVector3& up);
    // Up is +z.
    void lookAt(const KZVector3& origin, const KZVector3& pointOfInterest);

    bool isFinite() const;

protected:
    // Resets the frame with a warning when it holds a non-finite number.
    void checkFinite();

    KZVector3 mOrigin;
    KZVector3 mXAxis{1.f, 0.f, 0.f};
    KZVector3 mYAxis{0.f, 1.f, 0.f};
    KZVector3 mZAxis{0.f, 0.f, 1.f};
};
