// The application base: the process-wide run status, signal handling, the
// layered options and the out-of-disk-space notice.
//
//   class KZAppViewer : public KZApp { bool init() override; ... };
//   if (KZApp::isExiting()) return;            // any thread
//   KZApp::setQuitting();
//   KZApp::waitForStatusChange(KZApp::APP_STATUS_RUNNING, std::chrono::seconds(60));
//
// The status exists before and after the one application object: stopped at
// start-up, running while the object lives (until a quit or a fatal signal),
// stopped again once it is destroyed. Every change is logged and posted on the
// pump "KZApp" as {"status": text}, on the main thread: a change made on
// another thread is posted from the main loop's next timer pass.
//
// Signals: the handlers installed by setupErrorHandling only record SIGINT and
// SIGTERM; the application acts on them (setQuitting) at the main loop's next
// timer pass (KZEventTimer::updateClass), never inside the handler. Fatal
// signals go back to the operating system at once.
#pragma once

#include "kzeventtimer.h"
#include "kzrunner.h"
#include "kzsd.h"
#include "kzstdtypes.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>

// Sent to the client by the crash reporter's watchdog; ignored.
inline constexpr int KZ_HEARTBEAT_SIGNAL = SIGUSR2;
// Ends the client at once, as an abort, without logging further.
inline constexpr int KZ_SMACKDOWN_SIGNAL = SIGUSR1;

class KZApp
{
    KZ_LOG_CLASS(KZApp);

public:
    enum e_app_status : S32
    {
        APP_STATUS_RUNNING = 0,
        APP_STATUS_QUITTING = 1,
        APP_STATUS_STOPPED = 2,
        APP_STATUS_ERROR = 3
    };

    // Number of option layers; layer 0 is searched first.
    static constexpr S32 OPTION_LAYERS = 5;

    // Main thread: sets the status to running and becomes the instance.
    KZApp();
    // Sets the status to stopped; the instance is gone from then on.
    virtual ~KZApp();
    KZApp(const KZApp&) = delete;
    KZApp& operator=(const KZApp&) = delete;

    virtual bool init() = 0;
    virtual bool cleanup() = 0;
    virtual bool frame() = 0;

    // Tells the user that the disk is full. The base only warns: the
    // client's application class overrides it.
    virtual void sendOutOfDiskSpaceNotification();

    // The application object, or null.
    static KZApp* instance() { return sApplication.load(); }

    // Status queries; any thread.
    static bool isRunning();
    static bool isQuitting();
    static bool isStopped();
    static bool isError();
    // Quitting or error.
    static bool isExiting();
    static e_app_status getStatus();

    // Any thread. Logs the change, wakes every waiter and posts it on "KZApp".
    static void setStatus(e_app_status status);
    // Running or stopped to quitting; nothing when already quitting or in error.
    static void setQuitting();
    // The text of a status ("running"...); the number for any other value.
    static std::string statusText(S32 status);

    // Waits, suspending only the calling coroutine, until the status differs
    // from 'from' or the timeout passes; true when it differs.
    static bool waitForStatusChange(e_app_status from, std::chrono::milliseconds timeout);

    // The value of name in the first layer, from 0 up, that defines it.
    KZSD getOption(const std::string& name) const;

    // Installs the signal handlers. The flag has no effect on this platform.
    void setupErrorHandling(bool = false);

    // path must end with a separator: the names are appended to it.
    void setDebugFileNames(const std::string& path);
    const std::string& getStaticDebugFile() const { return mStaticDebugFileName; }
    const std::string& getDynamicDebugFile() const { return mDynamicDebugFileName; }

    // Nothing on this platform.
    void writeMiniDump() {}

    // From now on fatal signals go straight back to the operating system.
    static void disableCrashlogger();

    static S32 getPid();

    // Called by the file layer when a write fails for lack of space: the
    // first report always reaches the application object, later ones at most
    // once a minute.
    static void notifyOutOfDiskSpace();
    // Test-only: the next report goes out whenever it comes.
    static void resetOutOfDiskSpaceThrottleForTests();

protected:
    // OPTION_LAYERS maps, filled by the client's application class.
    KZSD mOptions;
    std::string mStaticDebugFileName;
    std::string mDynamicDebugFileName;
    KZRunner mRunner;

private:
    // Written on the main thread; the file layer reads it from its thread.
    static std::atomic<KZApp*> sApplication;

    // Acts, on the main loop, on the quit signals the handler recorded.
    std::unique_ptr<KZEventTimer> mSignalPoller;
};
