// KZMikktData: per-corner tangent space of a face. Every index of the face is
// a corner; corners get the face's attributes in the space the mesh was
// authored in (positions times the normalized scale, normals divided by it),
// and genTangSpace gives each corner a unit tangent orthogonal to its normal
// with the handedness of the texture mapping in w (+1 or -1). Corners that
// share position, normal and texture coordinate share their tangent, so that
// welding them afterwards loses nothing.
#pragma once

#include "kzerror.h"
#include "kzvector2.h"
#include "kzvector4a.h"

#include <array>
#include <vector>

class KZVolumeFace;

class KZMikktData
{
public:
    KZ_LOG_CLASS(KZMikktData);

    // Every index of the face must be below its vertex count.
    explicit KZMikktData(const KZVolumeFace& face);

    // Fills mTangents; false when the face has no whole triangle.
    bool genTangSpace();

    S32 getNumFaces() const { return S32(mPositions.size() / 3); }

    std::vector<std::array<F32, 3>> mPositions;
    std::vector<std::array<F32, 3>> mNormals;
    std::vector<std::array<F32, 2>> mTexCoords;
    std::vector<std::array<F32, 4>> mWeights; // empty when the face has none
    std::vector<std::array<F32, 4>> mTangents;
};
