// A cheap timer on the frame clock: the main loop reads the clock once per
// frame (updateFrameTime) and every KZFrameTimer query reads only that frame
// state, so thousands of timers can test their expiry each frame.
#pragma once

#include "kzstdtypes.h"

class KZFrameTimer
{
public:
    // Main loop, once per frame before anything reads the frame state; the
    // loop then adds one to sFrameCount.
    static void updateFrameTime();

    void start();
    void reset();
    void stop();
    void resetWithExpiry(F32 seconds);
    // Relative to the start, not to now.
    void setTimerExpirySec(F32 seconds);
    // An absolute time in seconds since the epoch.
    void setExpiryAt(F64 secondsSinceEpoch);
    void pause();
    void unpause();
    bool checkExpirationAndReset(F32 seconds);

    // Seconds running (or held while paused); a stopped timer returns its raw start time.
    F32 getElapsedTimeF32() const { return static_cast<F32>(mStarted ? sFrameTime - mStartTime : mStartTime); }
    bool hasExpired() const { return sFrameTime >= mExpiry; }
    bool getStarted() const { return mStarted; }

    static F32 getFrameDeltaTimeF32();

    // Test-only: frame state as at program start, taken from the current clock.
    static void resetClassForTests();

    // Frame state; written by the main thread only, so other threads may see
    // the previous frame's values.
    static U64 sStartTotalTime;  // totalTime() at program start, microseconds
    static U64 sTotalTime;       // totalTime() at this frame, microseconds
    static F64 sTotalSeconds;    // sTotalTime in seconds since the epoch
    static F64 sFrameTime;       // seconds from program start to this frame
    static U64 sFrameDeltaTime;  // microseconds between the last two frames
    static U32 sFrameCount;

private:
    F64 mStartTime = 0.0; // frame time at the start; while paused, the elapsed seconds
    F64 mExpiry = 0.0;    // frame time of expiry
    bool mStarted = false;
};
