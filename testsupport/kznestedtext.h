// Text nested a given number of levels deep, for tests of parsers' depth caps.
#pragma once

#include <string>

namespace kztest
{
    // open repeated levels times, then inner, then close as many times.
    inline std::string nestedText(const std::string& open, const std::string& close, int levels,
                                  const std::string& inner = std::string())
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < levels; ++i)
            text += close;
        return text;
    }
}
