// Component-wise near-equality checks shared by the maths tests.
#pragma once

#include "kzvector3.h"

#include <gtest/gtest.h>

namespace kztest
{
    inline void expectNear(const KZVector3& expected, const KZVector3& actual, F32 tolerance, const char* why = "")
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected.mV[i], actual.mV[i], tolerance) << why << " component " << i;
    }
}
