#include "kzcrashreporter.h"
#include "kzexception.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kztempdir.h"

#include <boost/exception/diagnostic_information.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{
    void throwAnnotated()
    {
        KZ_THROW(KZContinueError("went sideways"));
    }

    class Subsystem
    {
    public:
        static void cleanupClass() { ++sCleanups; }
        static int sCleanups;
    };
    int Subsystem::sCleanups = 0;
}

TEST(KZException, UnhandledExceptionReportNamesPlaceContextAndException)
{
    kztest::KZLogCapture capture;
    try
    {
        throwAnnotated();
    }
    catch (...)
    {
        log_unhandled_exception_("kzcommon/worker.cpp", 12, "void run()", "while loading");
        log_unhandled_exception_("kzcommon/worker.cpp", 13, "void run()", "");
    }
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" WARNING #KZException# "));
    EXPECT_NE(std::string::npos,
              lines[0].find(" log_unhandled_exception_ : kzcommon/worker.cpp(12): Unhandled exception caught in "
                            "void run(): while loading:\\n"));
    EXPECT_NE(std::string::npos, lines[0].find("went sideways"));
    EXPECT_NE(std::string::npos, lines[0].find("KZContinueError"));
    EXPECT_NE(std::string::npos, lines[1].find("Unhandled exception caught in void run():\\n"))
        << "an empty context leaves out its separator";
}

TEST(KZException, ThrowCarriesTheSourceLocation)
{
    try
    {
        throwAnnotated();
        FAIL() << "no exception";
    }
    catch (const KZException& e)
    {
        EXPECT_STREQ("went sideways", e.what());
        const std::string info = boost::diagnostic_information(e);
        EXPECT_NE(std::string::npos, info.find("throwAnnotated"));
    }
}

TEST(KZException, StackTraceTextIsNotAvailable)
{
    std::vector<std::string> lines;
    EXPECT_FALSE(kz_get_stack_trace(lines));
    EXPECT_TRUE(lines.empty());
}

TEST(KZException, SubsystemCleanupIsLoggedAndRun)
{
    kztest::KZLogCapture capture;
    KZ_SUBSYSTEM_CLEANUP(KZError::LEVEL_INFO, Subsystem);
    EXPECT_EQ(1, Subsystem::sCleanups);
    ASSERT_EQ(1u, capture.lines().size());
    EXPECT_NE(std::string::npos, capture.lines()[0].find(" INFO #Cleanup# "));
    EXPECT_NE(std::string::npos, capture.lines()[0].find("): calling Subsystem::cleanupClass() in "));
}

TEST(KZExceptionDeathTest, CrashOnUnhandledExceptionIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            try
            {
                throwAnnotated();
            }
            catch (...)
            {
                CRASH_ON_UNHANDLED_EXCEPTION("in a task");
            }
        },
        "FATAL: .*Unhandled exception caught in .*: in a task:\n");
}

TEST(KZCrashReporterDeathTest, FatalStatementLeavesACrashMarker)
{
    kztest::KZTempDir dir;
    const std::string marker = dir.file("crashed.marker");
    EXPECT_DEATH(
        {
            KZCrashReporter::install(marker);
            KZ_ERRS() << "fatal" << KZ_ENDL;
        },
        "");
    std::ifstream in(marker);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ("crashed: SIGABRT\n", content.str());
}

TEST(KZCrashReporter, RefusesAnEmptyPathAndNamesSignals)
{
    EXPECT_FALSE(KZCrashReporter::install(""));
    EXPECT_STREQ("SIGSEGV", KZCrashReporter::signalName(SIGSEGV));
    EXPECT_STREQ("signal", KZCrashReporter::signalName(SIGUSR1));
}

TEST(KZException, ClassNameOfACaughtExceptionWithoutItsWrapper)
{
    const auto nameOf = [](auto raise) -> std::string
    {
        try
        {
            raise();
        }
        catch (const std::exception& error)
        {
            return exception_class_name(error);
        }
        return "nothing thrown";
    };
    EXPECT_EQ("KZContinueError", nameOf([] { KZ_THROW(KZContinueError("x")); }));
    EXPECT_EQ("std::out_of_range", nameOf([] { throw std::out_of_range("y"); }));
}
