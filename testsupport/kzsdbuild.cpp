#include "kzsdbuild.h"

namespace kztest
{
    KZSD mapOf(std::initializer_list<std::pair<const char*, KZSD>> entries)
    {
        KZSD map = KZSD::emptyMap();
        for (const auto& [key, value] : entries)
            map[key] = value;
        return map;
    }

    KZSD arrayOf(std::initializer_list<KZSD> elements)
    {
        KZSD array = KZSD::emptyArray();
        for (const KZSD& element : elements)
            array.append(element);
        return array;
    }

    KZSD nestedArrays(int levels, KZSD innermost)
    {
        KZSD value = std::move(innermost);
        for (int level = 1; level < levels; ++level)
        {
            KZSD outer = KZSD::emptyArray();
            outer.append(std::move(value));
            value = std::move(outer);
        }
        return value;
    }
}
