#include "kzinstancetracker.h"

#include "kzerror.h"

namespace KZInstanceTrackerPrivate
{
    void logerrs(const char* mangledClass, const std::string& first, const std::string& second,
                 const std::string& third)
    {
        KZ_ERRS("KZInstanceTracker") << KZError::Log::demangle(mangledClass) << first << second << third
                                     << KZ_ENDL;
    }
}
