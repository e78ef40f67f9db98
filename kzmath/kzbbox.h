// An oriented bounding box: an axis-aligned box in its own local frame,
// placed in agent coordinates by a position and a rotation:
//   agent = local rotated by the rotation + position.
// Nothing keeps minimum <= maximum: corners given to the constructor stay as
// they are until a point is added.
#pragma once

#include "kzquaternion.h"
#include "kzvector3.h"

class KZBBox
{
public:
    // Corners and position at the origin, identity rotation, empty.
    KZBBox() = default;
    // Still counts as empty: the first point or box added replaces the corners.
    KZBBox(const KZVector3& position, const KZQuaternion& rotation, const KZVector3& minLocal,
           const KZVector3& maxLocal);

    const KZVector3& getPositionAgent() const { return mPosAgent; }
    const KZQuaternion& getRotation() const { return mRotation; }
    const KZVector3& getMinLocal() const { return mMinLocal; }
    const KZVector3& getMaxLocal() const { return mMaxLocal; }
    void setPositionAgent(const KZVector3& position) { mPosAgent = position; }
    void setRotation(const KZQuaternion& rotation) { mRotation = rotation; }
    void setMinLocal(const KZVector3& minLocal) { mMinLocal = minLocal; }
    void setMaxLocal(const KZVector3& maxLocal) { mMaxLocal = maxLocal; }

    // Grows the box to contain p (local coordinates); the first point added
    // to an empty box replaces both corners.
    void addPointLocal(const KZVector3& p);
    // Grows the box to contain the other box's eight corners. An empty box
    // first takes the other's position and rotation. The other's empty flag
    // is not consulted.
    void addBBoxAgent(const KZBBox& other);

    // A box at this position with identity rotation containing the position
    // and this box's corners.
    KZBBox getAxisAligned() const;

    KZVector3 localToAgent(const KZVector3& v) const;
    KZVector3 agentToLocal(const KZVector3& v) const;
    // Directions: rotation only.
    KZVector3 localToAgentBasis(const KZVector3& v) const;
    KZVector3 agentToLocalBasis(const KZVector3& v) const;

    // Faces and corners count as inside.
    bool containsPointAgent(const KZVector3& p) const;

    // Images of the two stored corners, not agent-axis bounds (see getAxisAligned).
    KZVector3 getMinAgent() const { return localToAgent(mMinLocal); }
    KZVector3 getMaxAgent() const { return localToAgent(mMaxLocal); }
    KZVector3 getCenterAgent() const;

private:
    KZVector3 mMinLocal;
    KZVector3 mMaxLocal;
    KZVector3 mPosAgent;
    KZQuaternion mRotation;
    bool mEmpty = true;
};
