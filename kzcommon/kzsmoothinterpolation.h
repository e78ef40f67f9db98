// Frame-rate independent smoothing: moving a value toward its target by
// getInterpolant(halfLife) each frame covers half of the remaining distance
// every halfLife seconds, whatever the frame rate.
//
//   mZoom = lerp(mZoom, targetZoom, KZSmoothInterpolation::getInterpolant(0.25f));
//
// Main thread only.
#pragma once

#include "kzframetimer.h"
#include "kzstdtypes.h"

#include <vector>

class KZSmoothInterpolation
{
public:
    struct Interpolant
    {
        F32 mTimeConstant; // seconds
        F32 mFactor;
    };

    // Once per frame, from the application's idle step: takes the time since
    // the previous call and refreshes every cached factor.
    static void updateInterpolants();

    // The factor in [0, 1] for a half-life in seconds over the last frame: 1
    // for 0 (jump to the target). With useCache the half-life's factor is
    // kept and refreshed each frame from then on, for callers asking every
    // frame for the same half-life.
    static F32 getInterpolant(F32 timeConstant, bool useCache = true);

    // Frame time of the previous update.
    static KZFrameTimer sInternalTimer;
    // Seconds between the last two updates.
    static F32 sTimeDelta;
    // Ascending by time constant; entries are never removed.
    static std::vector<Interpolant> sInterpolants;
};
