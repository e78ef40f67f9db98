#include "kzprocinfo.h"

#include <gtest/gtest.h>

TEST(KZProcInfo, CpuUsageOnlyGrows)
{
    U64 userBefore = 0;
    U64 systemBefore = 0;
    KZProcInfo::getCPUUsage(userBefore, systemBefore);

    volatile U64 sink = 0;
    for (U64 i = 0; i < 5000000; ++i) sink = sink + i;

    U64 userAfter = 0;
    U64 systemAfter = 0;
    KZProcInfo::getCPUUsage(userAfter, systemAfter);
    EXPECT_GE(userAfter, userBefore);
    EXPECT_GE(systemAfter, systemBefore);
    EXPECT_GT(userAfter + systemAfter, 0u); // this test process has run
}
