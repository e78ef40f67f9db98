#include "kzapr.h"

#include "kzaprfile.h"
#include "kzlogcapture.h"

#include <apr_general.h>

#include <gtest/gtest.h>

TEST(KZAPR, InitCreatesThePoolsOnceAndCleanupRemovesThem)
{
    EXPECT_FALSE(kz_apr_is_initialized());
    kz_init_apr();
    EXPECT_TRUE(kz_apr_is_initialized());
    apr_pool_t* root = gAPRPoolp;
    KZVolatileAPRPool* files = KZAPRFile::sAPRFilePoolp;
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, files);

    // A second start (the message system makes one) keeps both pools.
    kz_init_apr();
    EXPECT_EQ(root, gAPRPoolp);
    EXPECT_EQ(files, KZAPRFile::sAPRFilePoolp);

    kztest::KZLogCapture capture;
    kz_cleanup_apr();
    EXPECT_FALSE(kz_apr_is_initialized());
    EXPECT_EQ(nullptr, gAPRPoolp);
    EXPECT_EQ(nullptr, KZAPRFile::sAPRFilePoolp);
    ASSERT_EQ(1u, capture.lines().size());
    EXPECT_NE(std::string::npos, capture.lines()[0].find(" DEBUG #APR# "));
    EXPECT_NE(std::string::npos, capture.lines()[0].find(" : Cleaning up APR"));
    // The second start's share of APR itself.
    apr_terminate();
}

TEST(KZAPR, WarnStatusLogsOnlyFailures)
{
    kztest::KZLogCapture capture;
    EXPECT_FALSE(_kz_apr_warn_status(APR_SUCCESS, "caller.cpp", 12));
    EXPECT_TRUE(capture.lines().empty());

    EXPECT_TRUE(_kz_apr_warn_status(APR_ENOENT, "caller.cpp", 12));
    EXPECT_TRUE(_kz_apr_warn_status(APR_EOF, "other.cpp", 7));
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" WARNING #APR# "));
    EXPECT_NE(std::string::npos, lines[0].find(" : APR: caller.cpp:12 No such file or directory"));
    EXPECT_NE(std::string::npos, lines[1].find(" : APR: other.cpp:7 End of file found"));
}
