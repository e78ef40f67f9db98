#include "kzbboxlocal.h"

#include <algorithm>

void KZBBoxLocal::addPoint(const KZVector3& p)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        mMin.mV[axis] = std::min(mMin.mV[axis], p.mV[axis]);
        mMax.mV[axis] = std::max(mMax.mV[axis], p.mV[axis]);
    }
}
