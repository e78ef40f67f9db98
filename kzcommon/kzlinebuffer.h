// A sink of whole UTF-8 lines, such as the debug console's buffer.
#pragma once

#include <string>

class KZLineBuffer
{
public:
    virtual ~KZLineBuffer() = default;
    virtual void clear() = 0;
    virtual void addLine(const std::string& utf8line) = 0;
};
