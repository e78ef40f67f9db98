// Coroutines: cooperative fibers that run on the thread that launches them and
// give up the processor only when they wait (kzeventcoro.h).
//
//   std::string name = KZCoros::getInstance()->launch("fetchInventory", [] { ...; kzcoro::suspend(); ... });
//
// launch() runs the new coroutine at once, up to its first wait. What escapes
// a coroutine is caught at its top: a Stop ends it quietly, another
// KZContinueError is logged, anything else is kept and rethrown by rethrow(),
// which the main loop calls once per frame (one failure per call, oldest
// first).
//
// Threads: each thread has its own scheduler and its own main coroutine,
// whose name is empty. Launching, failures and rethrow() belong to the main
// thread.
#pragma once

#include "kzerror.h"
#include "kzexception.h"
#include "kzinstancetracker.h"
#include "kzsingleton.h"
#include "kzstdtypes.h"

#include <boost/fiber/fss.hpp>

#include <exception>
#include <functional>
#include <queue>
#include <string>

class KZCoros : public KZSingleton<KZCoros>
{
    KZSINGLETON(KZCoros);
    KZ_LOG_CLASS(KZCoros);

public:
    // Thrown at a coroutine that is to give up because the client shuts down.
    class Stop : public KZContinueError
    {
    public:
        explicit Stop(const std::string& what) : KZContinueError(what) {}
    };
    // The manager is gone.
    class Shutdown : public Stop
    {
    public:
        explicit Shutdown(const std::string& what) : Stop(what) {}
    };
    // The application has stopped.
    class Stopped : public Stop
    {
    public:
        explicit Stopped(const std::string& what) : Stop(what) {}
    };
    // The application is quitting or failed.
    class Stopping : public Stop
    {
    public:
        explicit Stopping(const std::string& what) : Stop(what) {}
    };

    // What the registry knows of one coroutine, keyed by its name; a thread's
    // main coroutine is registered as "main" followed by a number.
    class CoroData : public KZInstanceTracker<CoroData, std::string>
    {
    public:
        // A launched coroutine.
        explicit CoroData(const std::string& name);
        // The main coroutine of the n-th thread that asked for one.
        explicit CoroData(S32 n);

        std::string mName; // empty for a thread's main coroutine
        // A consuming coroutine takes the replies it waits for off their pump.
        bool mConsuming = false;
        std::string mStatus;
        F64 mCreationTime; // seconds since the epoch
    };

    // A failure kept for rethrow().
    struct ExceptionData
    {
        std::string mName;
        std::exception_ptr mException;
    };

    // Sets the running coroutine's status text for its lifetime.
    class TempStatus
    {
    public:
        explicit TempStatus(const std::string& status);
        ~TempStatus();
        TempStatus(const TempStatus&) = delete;
        TempStatus& operator=(const TempStatus&) = delete;

    private:
        std::string mOldStatus;
    };

    using callable_t = std::function<void()>;

    // Stack sizes accepted by setStackSize, in bytes.
    static constexpr S32 DEFAULT_STACK_SIZE = 0x100000;
    static constexpr S32 MIN_STACK_SIZE = 128 * 1024;
    static constexpr S32 MAX_STACK_SIZE = 64 * 1024 * 1024;

    ~KZCoros() override;

    // Starts a coroutine named after prefix (with a number appended while
    // the name is taken) and runs it until it first waits or ends; returns
    // its name. An empty prefix is fatal.
    std::string launch(const std::string& prefix, const callable_t& callable);

    // Of the running coroutine.
    static std::string getName();
    // True outside any launched coroutine, and while no manager is built.
    static bool on_main_coro();
    static std::string getStatus();
    static void setStatus(const std::string& status);
    // Fatal on a thread's main coroutine.
    static void set_consuming(bool consuming);
    static bool get_consuming();
    // Throws Shutdown once the manager is deleted; in a launched coroutine
    // also Stopped or Stopping unless the application is running.
    static void checkStop();
    // The running coroutine's record, or the calling thread's main record.
    static CoroData& get_CoroData();

    // Rethrows the oldest kept failure, if any.
    void rethrow();
    // For later launches; the setting "CoroutineStackSize" comes here, so a
    // value outside [MIN_STACK_SIZE, MAX_STACK_SIZE] is clamped with a warning.
    void setStackSize(S32 bytes);
    // Logs the registry, oldest key first, with each coroutine's status and age.
    void printActiveCoroutines(const std::string& when = std::string());

private:
    void cleanupSingleton() override;

    static std::string generateDistinctName(const std::string& prefix);
    // The body of every coroutine.
    static void toplevel(const std::string& name, const callable_t& callable);

    std::queue<ExceptionData> mExceptionQueue;
    S32 mStackSize = DEFAULT_STACK_SIZE;
    // The running coroutine's record; the slot never owns it.
    boost::fibers::fiber_specific_ptr<CoroData> mCurrentCoro;
};
