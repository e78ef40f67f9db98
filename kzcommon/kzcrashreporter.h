// The crash reporter: on a fatal signal it writes a crash-marker file that the
// next run reads, then lets the signal end the process as it would have.
// Lines of the log file are flushed before an error-level statement aborts.
#pragma once

#include <string>

class KZCrashReporter
{
public:
    // Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT;
    // the marker is written to the given path. False when a handler could not
    // be installed or the path is too long to keep.
    static bool install(const std::string& markerPath);
    // Restores the default handlers.
    static void uninstall();
    // The name of a fatal signal ("SIGSEGV", ...), or "signal" for others.
    static const char* signalName(int signal);
};
