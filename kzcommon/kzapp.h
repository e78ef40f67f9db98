// Process-wide facts about the running client.
#pragma once

#include "kzstdtypes.h"

class KZApp
{
public:
    // The process id.
    static S32 getPid();
};
