// Long-lived named threads with a run loop, a pause switch and an orderly
// shut-down, plus thread identity and the main-thread checks.
//
//   class KZPurgeThread : public KZThread
//   {
//   public:
//       KZPurgeThread() : KZThread("Purge") {}
//       ~KZPurgeThread() override { shutdown(); }   // before members go
//   protected:
//       void run() override
//       {
//           while (!isQuitting()) { checkPause(); purgeSome(); }
//       }
//       bool runCondition() override { return havePurgeWork(); }
//   };
//
// What escapes run() is logged and, except for KZContinueError, handed to the
// main thread through the work queue "mainloop": an exception is rethrown
// there, running out of memory shows the user the out-of-memory warning and
// ends the process.
//
// A thread is named by its std::thread::id; a default-constructed id names no
// thread. The main thread is the one that first calls on_main_thread() or
// assert_main_thread(), so the application makes that call early on the main
// thread, before it starts any other.
//
// Threads: the owner starts, pauses, unpauses and shuts down; the body calls
// checkPause() at its sleep points. The status is atomic; the pause flag is
// read under the data lock. A subclass must call shutdown() in its own
// destructor: by the time the base destructor runs, run() would see a
// half-destroyed object.
#pragma once

#include "kzstdtypes.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

class KZCondition;
class KZMutex;
class KZVolatileAPRPool;

class KZThread
{
public:
    using id_t = std::thread::id;

    enum EThreadStatus : S32
    {
        STOPPED = 0,
        RUNNING = 1,
        QUITTING = 2,
        CRASHED = -1
    };

    // pool is accepted for the callers' sake and not used.
    explicit KZThread(const std::string& name, void* pool = nullptr);
    virtual ~KZThread();
    KZThread(const KZThread&) = delete;
    KZThread& operator=(const KZThread&) = delete;

    // Once, after construction. When the system refuses a thread the status
    // goes back to STOPPED with a warning.
    void start();
    // Asks the body to quit and waits for it up to getShutdownTimeout(). A
    // thread still running then is left alone, detached, with a warning: it
    // may hold locks, so it is never cancelled nor reported stopped.
    virtual void shutdown();

    // The body sleeps at its next checkPause() until unpause().
    void pause();
    void unpause();
    // Called by the body: sleeps while paused or while runCondition() is
    // false, as long as the status is RUNNING.
    void checkPause();
    // RUNNING becomes QUITTING, and a sleeping body wakes.
    void setQuitting();

    // Guards the status changes and the subclasses' shared data.
    void lockData();
    void unlockData();

    static void yield();
    // The calling thread's identity.
    static id_t currentID();
    static void registerThreadID() {}

    // How long shutdown() waits for the body; one minute unless a test
    // shortens it.
    static std::chrono::milliseconds getShutdownTimeout();
    static void setShutdownTimeout(std::chrono::milliseconds timeout);

    bool isQuitting() const { return mStatus == QUITTING; }
    bool isStopped() const { return mStatus == STOPPED || mStatus == CRASHED; }
    bool isPaused() const { return mPaused; }
    const std::string& getName() const { return mName; }
    id_t getID() const { return mID; }
    EThreadStatus getStatus() const { return mStatus; }

protected:
    // The body: loops until isQuitting(), calling checkPause() where it may
    // sleep.
    virtual void run() = 0;
    // Whether there is work to do; an idle body sleeps in checkPause().
    virtual bool runCondition() { return true; }

    // Created by subclasses that need it; deleted with the thread.
    std::unique_ptr<KZVolatileAPRPool> mLocalAPRFilePoolp;

private:
    // Shared by the owner and the started thread, so that the end of the
    // body can be signalled after the owner stopped waiting for it.
    struct Running;

    void threadRun(const std::shared_ptr<Running>& running);
    void tryRun(const std::string& name);

    std::atomic<bool> mPaused{false};
    const std::string mName;
    // Shared with the started thread, which keeps them alive when it
    // outlives a shut-down that gave up on it.
    std::shared_ptr<KZCondition> mRunCondition;
    std::shared_ptr<KZMutex> mDataLock;
    std::shared_ptr<Running> mRunning; // from start() until shut-down
    std::atomic<EThreadStatus> mStatus{STOPPED};
    std::atomic<id_t> mID;
};

// True when the caller is the main thread.
bool on_main_thread();

// The same answer; off the main thread it also logs a warning naming both
// threads. It never stops the process.
bool assert_main_thread();
