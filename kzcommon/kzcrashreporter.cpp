#include "kzcrashreporter.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    struct FatalSignal
    {
        int number;
        const char* name;
    };

    constexpr FatalSignal kFatalSignals[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"},
    };

    // The handler may not allocate: the path lives in a fixed buffer.
    char sMarkerPath[4096];

    void writeAll(int fd, const char* text)
    {
        size_t left = std::strlen(text);
        while (left > 0)
        {
            const ssize_t written = ::write(fd, text, left);
            if (written <= 0)
                return;
            text += written;
            left -= static_cast<size_t>(written);
        }
    }

    void onFatalSignal(int signal)
    {
        const int fd = ::open(sMarkerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            writeAll(fd, "crashed: ");
            writeAll(fd, KZCrashReporter::signalName(signal));
            writeAll(fd, "\n");
            ::fsync(fd);
            ::close(fd);
        }
        // Let the signal do what it would have done without us.
        std::signal(signal, SIG_DFL);
        ::raise(signal);
    }
}

bool KZCrashReporter::install(const std::string& markerPath)
{
    if (markerPath.empty() || markerPath.size() >= sizeof(sMarkerPath))
        return false;
    std::memcpy(sMarkerPath, markerPath.c_str(), markerPath.size() + 1);

    struct sigaction action = {};
    action.sa_handler = &onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    bool installed = true;
    for (const FatalSignal& fatal : kFatalSignals)
        installed = ::sigaction(fatal.number, &action, nullptr) == 0 && installed;
    return installed;
}

void KZCrashReporter::uninstall()
{
    for (const FatalSignal& fatal : kFatalSignals)
        std::signal(fatal.number, SIG_DFL);
}

const char* KZCrashReporter::signalName(int signal)
{
    for (const FatalSignal& fatal : kFatalSignals)
    {
        if (fatal.number == signal)
            return fatal.name;
    }
    return "signal";
}
