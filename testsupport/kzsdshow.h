// A printable picture of a structured-data value for test expectations.
#pragma once

#include "kzsd.h"

#include <string>

namespace kztest
{
    // Compact notation with binary in hexadecimal.
    std::string shown(const KZSD& value);
}
