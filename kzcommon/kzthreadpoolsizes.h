// The setting "ThreadPoolSizes" (group "Global"): a map from pool name to the
// number of threads of that pool.
#pragma once

#include "kzsd.h"

#include <functional>

namespace KZ
{
    // Reads the setting through the application's settings access. May throw
    // a KZException when the settings cannot be reached.
    using ThreadPoolSizesLookup = std::function<KZSD()>;

    // Installed by the application at start-up; an empty function (the
    // default) answers undefined.
    void setThreadPoolSizesLookup(ThreadPoolSizesLookup lookup);

    // The current value of the setting, undefined when none is installed.
    KZSD getThreadPoolSizes();
}
