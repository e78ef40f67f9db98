// A plain axis-aligned box with no frame and no empty state: a new one has
// both corners at the origin, so the origin always stays inside.
#pragma once

#include "kzvector3.h"

class KZBBoxLocal
{
public:
    KZBBoxLocal() = default;
    KZBBoxLocal(const KZVector3& minimum, const KZVector3& maximum) : mMin(minimum), mMax(maximum) {}

    const KZVector3& getMin() const { return mMin; }
    const KZVector3& getMax() const { return mMax; }
    void setMin(const KZVector3& minimum) { mMin = minimum; }
    void setMax(const KZVector3& maximum) { mMax = maximum; }

    void addPoint(const KZVector3& p);

private:
    KZVector3 mMin;
    KZVector3 mMax;
};
