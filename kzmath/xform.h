// Nodes of the object and joint hierarchies.
//
// KZXform is a local position, rotation and scale below an optional parent,
// with the derived world position and rotation and a set of changed bits
// that the owners (viewer objects, drawables, joints) read to decide what to
// rebuild; owners define and clear the bits above MOVED. KZXformMatrix adds
// the world matrix and the world-space bounds of the unit cube.
//
// A non-finite position, rotation or scale is never stored: it is replaced by
// zero, the identity or one, with a warning.
#pragma once

#include "kzmatrix4.h"
#include "kzquaternion.h"
#include "kzvector3.h"

class KZMatrix4a;
class KZVector4a;

class KZXform
{
public:
    enum : U32
    {
        UNCHANGED = 0x00,
        TRANSLATED = 0x01,
        ROTATED = 0x02,
        SCALED = 0x04,
        MOVED = TRANSLATED | ROTATED | SCALED
    };

    KZXform();
    virtual ~KZXform();
    KZXform(const KZXform&) = default;
    KZXform& operator=(const KZXform&) = default;

    virtual bool isRoot() const { return mParent == nullptr; }
    virtual bool isRootEdit() const { return mParent == nullptr; }

    void warn(const char* text) const;

    KZXform* getRoot();
    KZXform* getParent() const { return mParent; }
    // Not owned; null for a root.
    void setParent(KZXform* parent) { mParent = parent; }

    void setPosition(const KZVector3& position);
    void setPosition(F32 x, F32 y, F32 z) { setPosition(KZVector3(x, y, z)); }
    void setRotation(const KZQuaternion& rotation);
    void setScale(const KZVector3& scale);

    const KZVector3& getPosition() const { return mPosition; }
    const KZQuaternion& getRotation() const { return mRotation; }
    const KZVector3& getScale() const { return mScale; }
    const KZVector3& getWorldPosition() const { return mWorldPosition; }
    const KZQuaternion& getWorldRotation() const { return mWorldRotation; }

    // When set on a parent, its children's positions are multiplied by its scale.
    void setScaleChildOffset(bool scale) { mScaleChildOffset = scale; }
    bool getScaleChildOffset() const { return mScaleChildOffset; }

    U32 getChanged() const { return mChanged; }
    void setChanged(U32 bits) { mChanged |= bits; }
    void clearChanged(U32 bits = ~0u) { mChanged &= ~bits; }

protected:
    KZVector3 mPosition;
    KZQuaternion mRotation;
    KZVector3 mScale{1.f, 1.f, 1.f};
    KZVector3 mWorldPosition;
    KZQuaternion mWorldRotation;
    KZXform* mParent = nullptr;
    U32 mChanged = UNCHANGED;
    bool mScaleChildOffset = false;
};

class KZXformMatrix : public KZXform
{
public:
    // World position and rotation from the parent's world values as they
    // stand (the parent is not updated here).
    void update();
    // update(), then the world matrix; the unit-cube bounds follow only when
    // asked for and a MOVED bit is set.
    void updateMatrix(bool updateBounds = true);

    const KZMatrix4& getWorldMatrix() const { return mWorldMatrix; }
    const KZVector3& getMin() const { return mMin; }
    const KZVector3& getMax() const { return mMax; }

private:
    KZMatrix4 mWorldMatrix;
    KZVector3 mMin;
    KZVector3 mMax;
};

// The axis-aligned bounds of the box inMinMax[0]..inMinMax[1] under an affine
// matrix, into outMinMax[0] (minimum) and outMinMax[1] (maximum).
void matMulBoundBox(const KZMatrix4a& mat, const KZVector4a* inMinMax, KZVector4a* outMinMax);
