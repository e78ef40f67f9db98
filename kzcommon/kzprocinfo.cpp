#include "kzprocinfo.h"

#include <sys/resource.h>

namespace
{
    U64 toMicros(const timeval& time)
    {
        if (time.tv_sec < 0 || time.tv_usec < 0) return 0;
        return static_cast<U64>(time.tv_sec) * 1000000u + static_cast<U64>(time.tv_usec);
    }
}

void KZProcInfo::getCPUUsage(U64& userMicros, U64& systemMicros)
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
    {
        userMicros = systemMicros = 0;
        return;
    }
    userMicros = toMicros(usage.ru_utime);
    systemMicros = toMicros(usage.ru_stime);
}
