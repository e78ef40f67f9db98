#include "kzfile.h"

std::FILE* KZFile::fopen(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}
