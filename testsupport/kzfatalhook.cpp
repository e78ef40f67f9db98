#include "kzfatalhook.h"

#include "kzerror.h"

#include <cstdio>
#include <cstring>

namespace kztest
{
    void installFatalHook()
    {
        KZError::setFatalFunction([](const std::string& message)
                                  { std::fprintf(stderr, "FATAL: %s\n", message.c_str()); });
    }

    std::string exactFatalPattern(const std::string& message)
    {
        // Death tests match with POSIX extended regular expressions.
        std::string pattern = "FATAL: ";
        for (char c : message)
        {
            if (c != '\0' && std::strchr(".[](){}*+?^$|\\", c))
            {
                pattern += '\\';
            }
            pattern += c;
        }
        return pattern + "\n";
    }
}
