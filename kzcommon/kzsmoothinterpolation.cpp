#include "kzsmoothinterpolation.h"

#include <algorithm>
#include <cmath>

namespace
{
    F32 factorFor(F32 timeConstant, F32 timeDelta)
    {
        return std::clamp(1.f - exp2f(-timeDelta / timeConstant), 0.f, 1.f);
    }

    KZFrameTimer startedTimer()
    {
        KZFrameTimer timer;
        timer.start();
        return timer;
    }
}

KZFrameTimer KZSmoothInterpolation::sInternalTimer = startedTimer();
F32 KZSmoothInterpolation::sTimeDelta = 0.f;
std::vector<KZSmoothInterpolation::Interpolant> KZSmoothInterpolation::sInterpolants;

void KZSmoothInterpolation::updateInterpolants()
{
    sTimeDelta = sInternalTimer.getElapsedTimeF32();
    sInternalTimer.reset();
    for (Interpolant& interpolant : sInterpolants)
    {
        interpolant.mFactor = factorFor(interpolant.mTimeConstant, sTimeDelta);
    }
}

F32 KZSmoothInterpolation::getInterpolant(F32 timeConstant, bool useCache)
{
    if (timeConstant == 0.f) return 1.f;
    if (!useCache) return factorFor(timeConstant, sTimeDelta);

    const auto found = std::lower_bound(sInterpolants.begin(), sInterpolants.end(), timeConstant,
                                        [](const Interpolant& interpolant, F32 wanted)
                                        { return interpolant.mTimeConstant < wanted; });
    if (found != sInterpolants.end() && found->mTimeConstant == timeConstant) return found->mFactor;

    const F32 factor = factorFor(timeConstant, sTimeDelta);
    sInterpolants.insert(found, Interpolant{timeConstant, factor});
    return factor;
}
