// A watchdog entry that must be pinged within its timeout, remembering the
// phase named by the last ping for the report.
//
//   KZWatchdogTimeout entry("mainloop");
//   entry.setTimeout(30.f);
//   entry.start("Main:Start");
//   ... entry.ping("Main:Idle");   // each phase of each frame
//
// Threads: pinged on its own thread while the watchdog's thread checks it;
// the deadline is atomic and the phase name is behind mPhaseMutex.
#pragma once

#include "kzstdtypes.h"
#include "kzwatchdogentry.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

class KZWatchdogTimeout : public KZWatchdogEntry
{
public:
    explicit KZWatchdogTimeout(const std::string& threadName);

    // Seconds; used from the next start, ping or reset on.
    void setTimeout(F32 seconds);
    void start() override { start(std::string_view()); }
    // A non-empty phase replaces the last one.
    void start(std::string_view phase);
    void ping(std::string_view phase);
    void reset() override;
    void stop() override;
    bool isAlive() const override;
    std::string getLastState() const override;

private:
    void setPhase(std::string_view phase);

    std::atomic<U64> mDeadline{0}; // totalTime() microseconds
    std::atomic<bool> mStarted{false};
    std::atomic<F32> mTimeout{0.f};
    mutable std::mutex mPhaseMutex; // guards mPhaseName
    std::string mPhaseName = "uninitialized";
};
