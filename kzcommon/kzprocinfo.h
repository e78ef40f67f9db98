// Facts about this process.
#pragma once

#include "kzstdtypes.h"

class KZProcInfo
{
public:
    // CPU time this process has used so far, in microseconds; both 0 when the
    // system cannot tell.
    static void getCPUUsage(U64& userMicros, U64& systemMicros);
};
