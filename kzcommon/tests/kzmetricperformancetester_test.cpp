#include "kzmetricperformancetester.h"

#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kztempdir.h"
#include "kztraceblocktimer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Records an integer and a real metric per run.
    class FrameTester : public KZMetricPerformanceTesterBasic
    {
    public:
        explicit FrameTester(const std::string& name) : KZMetricPerformanceTesterBasic(name)
        {
            addMetric("frames");
            addMetric("seconds");
        }

        // Logs one record per (frames, seconds) run.
        void logRuns(const std::vector<std::pair<S32, F64>>& runs)
        {
            for (const auto& [frames, seconds] : runs)
            {
                mFrames = frames;
                mSeconds = seconds;
                outputTestResults();
            }
        }

    protected:
        void outputTestRecord(KZSD* sd) override
        {
            KZSD& record = (*sd)[getCurrentLabelName()];
            record["Name"] = getTesterName();
            record["frames"] = mFrames;
            record["seconds"] = mSeconds;
        }

    private:
        S32 mFrames = 0;
        F64 mSeconds = 0.0;
    };

    // Compares sessions by the number of runs each log holds.
    class SessionTester : public KZMetricPerformanceTesterWithSession
    {
    public:
        struct Session : public KZTestSession
        {
            explicit Session(S32 runs) : mRuns(runs) {}
            S32 mRuns;
        };

        explicit SessionTester(const std::string& name) : KZMetricPerformanceTesterWithSession(name) {}

    protected:
        void outputTestRecord(KZSD* sd) override { (*sd)[getCurrentLabelName()]["Name"] = getTesterName(); }

        std::unique_ptr<KZTestSession> loadTestSession(KZSD* log) override
        {
            S32 runs = 0;
            while (log->has(getCurrentLabelName()))
            {
                ++runs;
                ++mRunCount;
            }
            if (runs == 0) return nullptr;
            return std::make_unique<Session>(runs);
        }

        void compareTestSessions(std::ostream* os) override
        {
            *os << "sessions " << static_cast<Session&>(*mBaseSession).mRuns << " "
                << static_cast<Session&>(*mCurrentSession).mRuns << "\n";
        }
    };

    // Testers are owned by the registry; each test leaves it empty.
    class KZMetricPerformanceTesterTest : public testing::Test
    {
    protected:
        KZMetricPerformanceTesterTest() { drainLog(); }
        ~KZMetricPerformanceTesterTest() override
        {
            KZMetricPerformanceTesterBasic::cleanupClass();
            KZTrace::BlockTimer::sMetricLog = false;
            KZTrace::BlockTimer::sLogName.clear();
        }

        static std::string drainLog()
        {
            std::ostringstream out;
            KZTrace::BlockTimer::writeLog(out);
            return out.str();
        }

        // Writes what the testers logged into a file, as the log thread does.
        std::string writeLogFile(const std::string& name)
        {
            const std::string path = mDir.file(name);
            std::ofstream(path) << drainLog();
            return path;
        }

        static std::string contentOf(const std::string& path)
        {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }

        kztest::KZTempDir mDir;
    };
}

TEST_F(KZMetricPerformanceTesterTest, TestersAreFoundByName)
{
    auto* tester = new FrameTester("finder");
    EXPECT_TRUE(tester->isRegistered());
    EXPECT_EQ(KZMetricPerformanceTesterBasic::getTester("finder"), tester);
    EXPECT_EQ(KZMetricPerformanceTesterBasic::getTester("nobody"), nullptr);
}

TEST_F(KZMetricPerformanceTesterTest, MetricLogIsRequestedByTheTestersNameOrForAll)
{
    const struct
    {
        bool metricLog;
        const char* logName;
        const char* tester;
        bool requested;
    } cases[] = {
        {true, "metric", "anything", true},   {true, "texture", "texture", true}, {true, "texture", "mesh", false},
        {false, "metric", "anything", false}, {false, "texture", "texture", false},
    };
    for (const auto& c : cases)
    {
        KZTrace::BlockTimer::sMetricLog = c.metricLog;
        KZTrace::BlockTimer::sLogName = c.logName;
        EXPECT_EQ(KZMetricPerformanceTesterBasic::isMetricLogRequested(c.tester), c.requested)
            << c.logName << " / " << c.tester << " / " << c.metricLog;
    }
}

TEST_F(KZMetricPerformanceTesterTest, RecordsAreLabelledByRunAndReadBackPerRegisteredTester)
{
    auto* tester = new FrameTester("reader");
    tester->logRuns({{3, 0.5}, {4, 0.25}});
    auto* other = new FrameTester("unregistered_later");
    other->logRuns({{9, 9.0}});
    std::istringstream log(drainLog());
    KZMetricPerformanceTesterBasic::cleanupClass();
    new FrameTester("reader");

    const KZSD runs = KZMetricPerformanceTesterBasic::analyzeMetricPerformanceLog(log);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs["reader-1"]["Name"].asString(), "reader");
    EXPECT_EQ(runs["reader-1"]["frames"].asInteger(), 3);
    EXPECT_EQ(runs["reader-2"]["seconds"].asReal(), 0.25);
    EXPECT_FALSE(runs.has("unregistered_later-1"));
}

TEST_F(KZMetricPerformanceTesterTest, ALogThatStopsParsingKeepsTheRecordsBeforeIt)
{
    auto* tester = new FrameTester("partial");
    tester->logRuns({{1, 1.0}, {2, 2.0}});
    std::istringstream log(drainLog() + "<kzsd><map><key>partial-3</key><map><key>Name</key>");
    const KZSD runs = KZMetricPerformanceTesterBasic::analyzeMetricPerformanceLog(log);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs["partial-2"]["frames"].asInteger(), 2);
}

TEST_F(KZMetricPerformanceTesterTest, ComparisonOfABaselineAndATargetRun)
{
    // The baseline run: alpha three times, beta once.
    (new FrameTester("beta"))->logRuns({{100, 4.0}});
    (new FrameTester("alpha"))->logRuns({{10, 1.5}, {0, 0.00005}, {7, 2.0}});
    const std::string baseline = writeLogFile("baseline.xml");
    KZMetricPerformanceTesterBasic::cleanupClass();

    // The target run: alpha twice, beta once.
    (new FrameTester("alpha"))->logRuns({{12, 3.0}, {5, 2.0}});
    (new FrameTester("beta"))->logRuns({{50, 1.0}});
    const std::string target = writeLogFile("target.xml");

    const std::string output = mDir.file("comparison.csv");
    std::ofstream(output) << "an older comparison";
    KZMetricPerformanceTesterBasic::doAnalysisMetrics(baseline, target, output);
    EXPECT_EQ(contentOf(output), "Label, Metric, Base(B), Target(T), Diff(T-B), Percentage(100*T/B)\n"
                                 "alpha-1\n"
                                 " ,frames, 10, 12, 2, 120.0000\n"
                                 " ,seconds, 1.5000, 3.0000, 1.5000, 200.0000\n"
                                 "alpha-2\n"
                                 " ,frames, 0, 5, 5, 0.0000\n"
                                 " ,seconds, 0.0000, 2.0000, 2.0000, 0.0000\n"
                                 "beta-1\n"
                                 " ,frames, 100, 50, -50, 50.0000\n"
                                 " ,seconds, 4.0000, 1.0000, -3.0000, 25.0000\n");
    // The walk ended at the first run missing from both logs.
    EXPECT_EQ(KZMetricPerformanceTesterBasic::getTester("alpha")->getCurrentLabelName(), "alpha-4");
}

TEST_F(KZMetricPerformanceTesterTest, AMetricOfAnotherTypeIsSkippedWithAWarning)
{
    const std::string log = "<kzsd><map><key>odd-1</key><map>"
                            "<key>Name</key><string>odd</string>"
                            "<key>frames</key><string>many</string>"
                            "<key>seconds</key><real>2</real>"
                            "</map></map></kzsd>\n";
    const std::string baseline = mDir.file("baseline.xml");
    std::ofstream(baseline) << log;
    new FrameTester("odd");

    kztest::KZLogCapture capture;
    const std::string output = mDir.file("comparison.csv");
    KZMetricPerformanceTesterBasic::doAnalysisMetrics(baseline, baseline, output);
    EXPECT_TRUE(capture.contains("unsupported metric frames KZSD type: 4"));
    EXPECT_EQ(contentOf(output), "Label, Metric, Base(B), Target(T), Diff(T-B), Percentage(100*T/B)\n"
                                 "odd-1\n"
                                 " ,seconds, 2.0000, 2.0000, 0.0000, 100.0000\n");
}

TEST_F(KZMetricPerformanceTesterTest, NothingIsWrittenWithoutTestersOrInputs)
{
    const std::string baseline = mDir.file("baseline.xml");
    std::ofstream(baseline) << "";
    const std::string output = mDir.file("comparison.csv");

    KZMetricPerformanceTesterBasic::doAnalysisMetrics(baseline, baseline, output);
    EXPECT_FALSE(std::filesystem::exists(output));

    new FrameTester("lonely");
    kztest::KZLogCapture capture;
    KZMetricPerformanceTesterBasic::doAnalysisMetrics(baseline, mDir.file("missing.xml"), output);
    EXPECT_TRUE(capture.contains("'-analyzeperformance' error : baseline or current target file inexistent"));
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(KZMetricPerformanceTesterTest, SessionTestersCompareWholeSessionsOrWarn)
{
    auto* tester = new SessionTester("session");
    tester->outputTestResults();
    tester->outputTestResults();
    std::istringstream baseLog(drainLog());
    KZSD base = KZMetricPerformanceTesterBasic::analyzeMetricPerformanceLog(baseLog);
    KZSD current;
    current["session-1"]["Name"] = "session";

    std::ostringstream out;
    tester->analyzePerformance(&out, &base, &current);
    EXPECT_EQ(out.str(), "sessions 2 1\n");

    KZSD empty;
    kztest::KZLogCapture capture;
    std::ostringstream none;
    tester->analyzePerformance(&none, &base, &empty);
    EXPECT_TRUE(capture.contains("Error loading test sessions."));
    EXPECT_EQ(none.str(), "");
}

TEST(KZMetricPerformanceTesterDeathTest, BadTestersAreFatal)
{
    const struct
    {
        std::function<void()> build;
        const char* message;
    } cases[] = {
        {[] { new FrameTester(""); },
         "KZMetricPerformanceTesterBasic construction invalid : Empty name passed to constructor"},
        {[] {
             new FrameTester("twice");
             new FrameTester("twice");
         },
         "Tester name is already used by some other tester : twice"},
        {[] { KZMetricPerformanceTesterBasic::addTester(nullptr); }, "ASSERT (tester != NULL)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_DEATH(
            {
                kztest::installFatalHook();
                c.build();
            },
            kztest::exactFatalPattern(c.message));
    }
}
