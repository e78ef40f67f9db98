// Detects a hung client: a thread checks the registered entries once a
// second; when one has not been pinged within its timeout the application's
// kill function runs and the process ends with a fatal message naming the
// entry's thread and last phase. A check that itself comes more than two
// seconds late (the machine slept, say) forgives every entry instead.
//
//   KZWatchdog::getInstance()->init([] { markRunFrozen(); });
//   ... KZWatchdog::getInstance()->cleanup();
//
// The check reads KZTimer::getTotalTime(), so tests drive it with a fake
// clock and call run() themselves.
//
// Threads: add, remove and the check hold mEntriesMutex (once init made it).
#pragma once

#include "kzmutex.h"
#include "kzsingleton.h"
#include "kzstdtypes.h"

#include <functional>
#include <memory>
#include <set>

class KZWatchdogEntry;
class KZWatchdogTimerThread;

class KZWatchdog : public KZSingleton<KZWatchdog>
{
    KZSINGLETON(KZWatchdog);

public:
    static constexpr U64 DELAYED_CHECK_MICROS = 2000000;

    ~KZWatchdog() override;

    void add(KZWatchdogEntry* entry);
    void remove(KZWatchdogEntry* entry);
    // Starts the checking thread unless it runs; replaces the kill function
    // in any case. killFunction must not be empty.
    void init(std::function<void()> killFunction);
    // One check.
    void run();
    // Stops the thread; entries and the kill function stay.
    void cleanup();

private:
    std::set<KZWatchdogEntry*> mEntries; // not owned
    std::unique_ptr<KZMutex> mEntriesMutex;  // guards mEntries and mLastCheckTime
    std::unique_ptr<KZWatchdogTimerThread> mTimerThread;
    U64 mLastCheckTime = 0;
    std::function<void()> mKillFunction;
};
