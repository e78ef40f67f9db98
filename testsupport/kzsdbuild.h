// Builds structured-data maps and arrays in one expression for test tables.
#pragma once

#include "kzsd.h"

#include <initializer_list>
#include <utility>

namespace kztest
{
    KZSD mapOf(std::initializer_list<std::pair<const char*, KZSD>> entries);
    KZSD arrayOf(std::initializer_list<KZSD> elements);
    // innermost at the given level (the top value is level 1), each level
    // above it a one-element array: [[...[innermost]...]].
    KZSD nestedArrays(int levels, KZSD innermost);
}
