// The disk cache of the test program. A parameterised singleton is built once
// per process, so every test shares one cache, in a temporary folder, with a
// limit of kTestCacheLimit bytes and the debug listing on; each test starts
// with an empty folder and the application running.
#pragma once

#include "kzdiskcache.h"
#include "kzeventpumps.h"
#include "kzsdbuild.h"
#include "kztempdir.h"

#include <filesystem>
#include <string>

namespace kztest
{
    inline constexpr U64 kTestCacheLimit = 1000;

    // Posts a status of the application on "KZApp".
    inline void postAppStatus(const char* status)
    {
        KZEventPumps::getInstance()->obtain("KZApp").post(mapOf({{"status", KZSD(status)}}));
    }

    inline KZDiskCache& freshTestCache()
    {
        static KZTempDir sFolder;
        static KZDiskCache* sCache = KZDiskCache::initParamSingleton(sFolder.path() + "/assets", kTestCacheLimit, true);
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(KZDiskCache::getCacheDir()))
            std::filesystem::remove_all(entry.path(), ignored);
        postAppStatus("running");
        return *sCache;
    }
}
