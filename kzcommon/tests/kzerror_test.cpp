#include "kzerror.h"
#include "kzfatalhook.h"

#include <gtest/gtest.h>

TEST(KZErrorDeathTest, ErrorLevelStatementEndsTheProcess)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZ_ERRS() << "boom " << 42 << KZ_ENDL;
        },
        "FATAL: boom 42");
}
