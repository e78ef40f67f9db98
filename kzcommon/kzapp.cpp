#include "kzapp.h"

#include "kzerror.h"
#include "kzeventpumps.h"
#include "kzmainthreadtask.h"
#include "kzthread.h"
#include "kztimer.h"

#include <boost/fiber/condition_variable.hpp>
#include <boost/fiber/mutex.hpp>

#include <array>
#include <cerrno>
#include <mutex>

#include <unistd.h>

namespace
{
    // The status itself. Lock-free, so that the signal handler can read it,
    // and store an error, even when it interrupted a thread that holds the
    // waiters' mutex.
    constinit std::atomic<S32> sStatus{KZApp::APP_STATUS_STOPPED};
    static_assert(std::atomic<S32>::is_always_lock_free);

    // Every change is stored under mMutex and announced on mChanged, so a
    // waiter that tested the status under the mutex cannot miss it.
    struct StatusWaiters
    {
        boost::fibers::mutex mMutex;
        boost::fibers::condition_variable_any mChanged;
    };

    StatusWaiters& statusWaiters()
    {
        static StatusWaiters sWaiters;
        return sWaiters;
    }

    // Read by the signal handler.
    constinit std::atomic<bool> sCrashloggerDisabled{false};
    // The last quit signal (SIGINT or SIGTERM) not yet acted on; 0 for none.
    constinit std::atomic<int> sPendingQuitSignal{0};
    static_assert(std::atomic<int>::is_always_lock_free);

    // Whole seconds of the client's total time before which no further
    // out-of-disk-space notice goes out. The file layer reports from its own
    // thread.
    constexpr S64 kOutOfDiskSpaceInterval = 60;
    std::atomic<S64> sNextOutOfDiskSpaceNotice{0};

    struct StatusName
    {
        S32 mStatus;
        const char* mText;
    };
    constexpr std::array<StatusName, 4> kStatusNames{{
        {KZApp::APP_STATUS_RUNNING, "running"},
        {KZApp::APP_STATUS_QUITTING, "quitting"},
        {KZApp::APP_STATUS_STOPPED, "stopped"},
        {KZApp::APP_STATUS_ERROR, "error"},
    }};

    // The signals the handler is installed for, in order; restoring the
    // defaults walks the same list. Two appear twice, harmlessly.
    constexpr std::array<int, 17> kHandledSignals{
        SIGABRT, SIGALRM, SIGBUS, SIGFPE, SIGHUP, SIGILL, SIGPIPE, SIGSEGV, SIGSYS,
        KZ_HEARTBEAT_SIGNAL, KZ_SMACKDOWN_SIGNAL,
        SIGCHLD, SIGUSR2, SIGHUP, SIGTERM, SIGINT, SIGQUIT,
    };

    // Main thread.
    void postStatus(const std::string& text)
    {
        // During final shut-down the pumps are gone: the change is only logged.
        if (KZEventPumps::wasDeleted()) return;
        KZSD event;
        event["status"] = text;
        KZEventPumps::getInstance()->obtain("KZApp").post(event);
    }

    // Acts on the quit signals recorded by the handler, once per timer pass
    // of the main loop in which the clock moved.
    class QuitSignalPoller : public KZEventTimer
    {
    public:
        QuitSignalPoller() : KZEventTimer(0.0f) {}

        bool tick() override
        {
            const int signalNumber = sPendingQuitSignal.exchange(0);
            if (signalNumber != 0)
            {
                KZ_INFOS() << "Quit signal " << signalNumber << " received" << KZ_ENDL;
                KZApp::setQuitting();
            }
            return false;
        }
    };

    // What follows runs in the signal handler: async-signal-safe calls and
    // lock-free atomics only. No locks, no logging, no allocation.

    void clearSignals()
    {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (const int signalNumber : kHandledSignals)
        {
            sigaction(signalNumber, &action, nullptr);
        }
    }

    template <size_t N>
    void writeToStderr(const char (&text)[N])
    {
        if (::write(STDERR_FILENO, text, N - 1) < 0)
        {
            // Nothing more can be done from here.
        }
    }

    // With the default handlers back, the raised signal (held back until the
    // handler returns when it is the one being handled) takes the system's
    // default action.
    void passToSystem(int signalNumber)
    {
        clearSignals();
        raise(signalNumber);
    }

    void fatalSignal(int signalNumber)
    {
        if (sStatus.load() == KZApp::APP_STATUS_ERROR)
        {
            passToSystem(signalNumber);
            return;
        }
        if (sCrashloggerDisabled.load())
        {
            clearSignals();
            writeToStderr("Fatal signal received, not handling the crash here, passing back to operating system\n");
            raise(signalNumber);
            return;
        }
        // The process ends right here, so the error is stored but neither
        // logged nor posted, which would not be safe in a handler.
        sStatus.store(KZApp::APP_STATUS_ERROR);
        passToSystem(signalNumber);
    }

    void defaultUnixSignalHandler(int signalNumber, siginfo_t*, void*)
    {
        const int savedErrno = errno;
        switch (signalNumber)
        {
        case SIGINT:
        case SIGTERM:
            sPendingQuitSignal.store(signalNumber);
            break;
        case SIGABRT:
            passToSystem(SIGABRT);
            break;
        case SIGQUIT:
        case SIGILL:
        case SIGFPE:
        case SIGBUS:
        case SIGSEGV:
            fatalSignal(signalNumber);
            break;
        case KZ_SMACKDOWN_SIGNAL:
            fatalSignal(SIGABRT);
            break;
        default:
            // SIGHUP, SIGCHLD, SIGALRM, SIGPIPE, SIGSYS and the heartbeat.
            break;
        }
        errno = savedErrno;
    }
}

std::atomic<KZApp*> KZApp::sApplication{nullptr};

KZApp::KZApp() : mOptions(KZSD::emptyArray())
{
    assert_main_thread();
    setStatus(APP_STATUS_RUNNING);
    for (S32 layer = 0; layer < OPTION_LAYERS; ++layer)
    {
        mOptions.append(KZSD());
    }
    sApplication = this;
    mSignalPoller = std::make_unique<QuitSignalPoller>();
}

KZApp::~KZApp()
{
    mSignalPoller.reset();
    setStatus(APP_STATUS_STOPPED);
    KZApp* self = this;
    sApplication.compare_exchange_strong(self, nullptr);
}

void KZApp::sendOutOfDiskSpaceNotification()
{
    KZ_WARNS() << "Should never be called" << KZ_ENDL;
}

KZApp::e_app_status KZApp::getStatus()
{
    return static_cast<e_app_status>(sStatus.load());
}

bool KZApp::isRunning()
{
    return getStatus() == APP_STATUS_RUNNING;
}

bool KZApp::isQuitting()
{
    return getStatus() == APP_STATUS_QUITTING;
}

bool KZApp::isStopped()
{
    return getStatus() == APP_STATUS_STOPPED;
}

bool KZApp::isError()
{
    return getStatus() == APP_STATUS_ERROR;
}

bool KZApp::isExiting()
{
    const e_app_status status = getStatus();
    return status == APP_STATUS_QUITTING || status == APP_STATUS_ERROR;
}

std::string KZApp::statusText(S32 status)
{
    for (const StatusName& name : kStatusNames)
    {
        if (name.mStatus == status) return name.mText;
    }
    return std::to_string(status);
}

void KZApp::setStatus(e_app_status status)
{
    const std::string text = statusText(status);
    KZ_INFOS() << "status: " << text << KZ_ENDL;
    StatusWaiters& waiters = statusWaiters();
    {
        std::lock_guard<boost::fibers::mutex> lock(waiters.mMutex);
        sStatus.store(status);
    }
    waiters.mChanged.notify_all();
    // Pump listeners belong to the main thread.
    if (on_main_thread())
        postStatus(text);
    else
        KZMainThreadTask::post([text] { postStatus(text); });
}

void KZApp::setQuitting()
{
    if (isExiting()) return;
    KZ_INFOS() << "Setting app state to QUITTING" << KZ_ENDL;
    setStatus(APP_STATUS_QUITTING);
}

bool KZApp::waitForStatusChange(e_app_status from, std::chrono::milliseconds timeout)
{
    StatusWaiters& waiters = statusWaiters();
    std::unique_lock<boost::fibers::mutex> lock(waiters.mMutex);
    return waiters.mChanged.wait_for(lock, timeout, [from] { return sStatus.load() != from; });
}

KZSD KZApp::getOption(const std::string& name) const
{
    for (size_t layer = 0; layer < mOptions.size(); ++layer)
    {
        const KZSD& value = mOptions[layer][name];
        if (value.isDefined()) return value;
    }
    return KZSD();
}

void KZApp::setupErrorHandling(bool)
{
    struct sigaction action = {};
    action.sa_sigaction = &defaultUnixSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    for (const int signalNumber : kHandledSignals)
    {
        sigaction(signalNumber, &action, nullptr);
    }
}

void KZApp::setDebugFileNames(const std::string& path)
{
    mStaticDebugFileName = path + "static_debug_info.log";
    mDynamicDebugFileName = path + "dynamic_debug_info.log";
}

void KZApp::disableCrashlogger()
{
    sCrashloggerDisabled.store(true);
}

S32 KZApp::getPid()
{
    return static_cast<S32>(getpid());
}

void KZApp::notifyOutOfDiskSpace()
{
    const S64 now = static_cast<S64>(KZTimer::getTotalTime() / 1000000);
    S64 next = sNextOutOfDiskSpaceNotice.load();
    do
    {
        if (now < next) return;
    } while (!sNextOutOfDiskSpaceNotice.compare_exchange_weak(next, now + kOutOfDiskSpaceInterval));

    if (KZApp* const app = instance())
        app->sendOutOfDiskSpaceNotification();
    else
        KZ_WARNS() << "No app instance" << KZ_ENDL;
}

void KZApp::resetOutOfDiskSpaceThrottleForTests()
{
    sNextOutOfDiskSpaceNotice.store(0);
}
