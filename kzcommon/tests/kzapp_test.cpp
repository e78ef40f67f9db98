#include "kzapp.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(KZApp, GetPidIsTheProcessId)
{
    EXPECT_EQ(static_cast<S32>(getpid()), KZApp::getPid());
}
