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
}
