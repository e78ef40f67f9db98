// File-system access that goes through one place.
#pragma once

#include <cstdio>
#include <string>

class KZFile
{
public:
    // The C library's fopen; null on failure, nothing logged (callers decide
    // whether a missing file matters).
    static std::FILE* fopen(const std::string& path, const char* mode);
};
