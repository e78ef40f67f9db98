// The fatal-error hook for tests: error-level log statements end the process
// (death tests); the hook writes the fatal message to standard error first so
// that a death test can match it.
#pragma once

#include <string>

namespace kztest
{
    // Installs a fatal function that writes "FATAL: <message>" to standard error.
    void installFatalHook();

    // A death-test pattern matching the hook's line for exactly this message.
    std::string exactFatalPattern(const std::string& message);
}
