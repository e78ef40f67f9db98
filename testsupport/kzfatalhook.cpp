#include "kzfatalhook.h"

#include "kzerror.h"

#include <cstdio>

namespace kztest
{
    void installFatalHook()
    {
        KZError::setFatalFunction([](const std::string& message)
                                  { std::fprintf(stderr, "FATAL: %s\n", message.c_str()); });
    }
}
