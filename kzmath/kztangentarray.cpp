#include "kztangentarray.h"

#include <vector>

void KZCalculateTangentArray(U32 vertexCount, const KZVector4a* positions, const KZVector4a* normals,
                             const KZVector2* texCoords, U32 triangleCount, const U16* indices,
                             KZVector4a* tangents)
{
    std::vector<KZVector4a> s(vertexCount, KZVector4a(0.f));
    std::vector<KZVector4a> t(vertexCount, KZVector4a(0.f));
    for (U32 triangle = 0; triangle < triangleCount; ++triangle)
    {
        const U16 i1 = indices[triangle * 3];
        const U16 i2 = indices[triangle * 3 + 1];
        const U16 i3 = indices[triangle * 3 + 2];
        const KZVector4a e1 = positions[i2] - positions[i1];
        const KZVector4a e2 = positions[i3] - positions[i1];
        const F32 s1 = texCoords[i2].mV[VX] - texCoords[i1].mV[VX];
        const F32 s2 = texCoords[i3].mV[VX] - texCoords[i1].mV[VX];
        const F32 t1 = texCoords[i2].mV[VY] - texCoords[i1].mV[VY];
        const F32 t2 = texCoords[i3].mV[VY] - texCoords[i1].mV[VY];
        const F32 d = s1 * t2 - s2 * t1;
        // A texture mapping without area gives no direction; a large finite
        // factor keeps the sums finite.
        const F32 r = d * d > 1.1920929e-7f ? 1.f / d : (d > 0.f ? 1024.f : -1024.f);
        const KZVector4a sdir = (e1 * t2 - e2 * t1) * r;
        const KZVector4a tdir = (e2 * s1 - e1 * s2) * r;
        for (U16 v : {i1, i2, i3})
        {
            s[v] += sdir;
            t[v] += tdir;
        }
    }
    for (U32 v = 0; v < vertexCount; ++v)
    {
        const KZVector4a& n = normals[v];
        const KZVector4a g = s[v] - n * n.dot3(s[v]);
        if (g.dot3(g)[VX] > 1e-5f)
        {
            const F32 handedness = n.cross3(s[v]).dot3(t[v])[VX] < 0.f ? -1.f : 1.f;
            const KZVector4a unit = g.normalized3Fast();
            tangents[v].set(unit[VX], unit[VY], unit[VZ], handedness);
        }
        else
        {
            tangents[v].set(0.f, 0.f, 1.f, 1.f);
        }
    }
}
