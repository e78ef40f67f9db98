#include "kzscopedtimezone.h"

#include <cstdlib>
#include <ctime>

namespace kztest
{
    KZScopedTimeZone::KZScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) mOld = old;
        setenv("TZ", zone, 1);
        tzset();
    }

    KZScopedTimeZone::~KZScopedTimeZone()
    {
        if (mOld)
            setenv("TZ", mOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
}
