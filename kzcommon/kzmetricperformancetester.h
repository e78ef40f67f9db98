// Metric performance testers: named objects that write records of measured
// values into the block timers' performance log, and later compare two such
// logs, a baseline run and a target run, metric by metric into a text file.
//
//   class KZTextureFetchTester : public KZMetricPerformanceTesterBasic
//   {
//   public:
//       KZTextureFetchTester() : KZMetricPerformanceTesterBasic("texture_fetch")
//       {
//           addMetric("bytes");
//           addMetric("seconds");
//       }
//   protected:
//       void outputTestRecord(KZSD* sd) override
//       {
//           const std::string label = getCurrentLabelName();
//           (*sd)[label]["Name"] = getTesterName();
//           (*sd)[label]["bytes"] = mBytes;        // integer metric
//           (*sd)[label]["seconds"] = mSeconds;    // real metric
//       }
//   };
//
// A tester registers itself under its name when built; the registry deletes
// the registered testers at shut-down (cleanupClass). The registry and the
// analysis belong to the main thread.
#pragma once

#include "kzsd.h"
#include "kzstdtypes.h"

#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class KZMetricPerformanceTesterBasic
{
public:
    // An empty name is fatal.
    explicit KZMetricPerformanceTesterBasic(std::string name);
    virtual ~KZMetricPerformanceTesterBasic();
    KZMetricPerformanceTesterBasic(const KZMetricPerformanceTesterBasic&) = delete;
    KZMetricPerformanceTesterBasic& operator=(const KZMetricPerformanceTesterBasic&) = delete;

    // Writes one comparison block per run found in both logs (as read by
    // analyzeMetricPerformanceLog).
    virtual void analyzePerformance(std::ostream* os, KZSD* base, KZSD* current);
    // One comparison row; the percentage is 0 for a baseline of 0.
    virtual void compareTestResults(std::ostream* os, std::string metricString, S32 vBase, S32 vCurrent);
    virtual void compareTestResults(std::ostream* os, std::string metricString, F32 vBase, F32 vCurrent);

    // Logs one record, labelled with the next run.
    void outputTestResults();
    void addMetric(std::string str);

    const std::string& getTesterName() const { return mTesterName; }
    // "<name>-<run>": the label of the current run.
    std::string getCurrentLabelName() const;
    bool isRegistered() const { return mRegistered; }

    // False (after a fatal error) when the name is taken.
    static bool addTester(KZMetricPerformanceTesterBasic* tester);
    static KZMetricPerformanceTesterBasic* getTester(std::string name);
    // Whether the metric log is on for this tester: the log name is the
    // tester's or "metric", which stands for every tester.
    static bool isMetricLogRequested(std::string name);
    // Deletes every registered tester.
    static void cleanupClass();

    // A metric log as a map from run label to the record's "Name" and its
    // tester's metrics; records of testers not registered here are left out.
    static KZSD analyzeMetricPerformanceLog(std::istream& is);
    // Compares the baseline log with the target log into the output file.
    static void doAnalysisMetrics(std::string baseline, std::string target, std::string output);

protected:
    // Fills sd with the current run's record.
    virtual void outputTestRecord(KZSD* sd) = 0;

    std::string mTesterName;
    S32 mRunCount = 0; // records written; during analysis, the run compared
    bool mRegistered = false;
    std::vector<std::string> mMetricNames; // in the order added

private:
    static std::map<std::string, KZMetricPerformanceTesterBasic*> sTesterMap;
};

// A tester that compares whole sessions, built by its subclass from each log.
class KZMetricPerformanceTesterWithSession : public KZMetricPerformanceTesterBasic
{
public:
    class KZTestSession
    {
    public:
        virtual ~KZTestSession();
    };

    explicit KZMetricPerformanceTesterWithSession(std::string name);
    ~KZMetricPerformanceTesterWithSession() override;

    void analyzePerformance(std::ostream* os, KZSD* base, KZSD* current) override;

protected:
    // Null when the log holds no usable session.
    virtual std::unique_ptr<KZTestSession> loadTestSession(KZSD* log) = 0;
    virtual void compareTestSessions(std::ostream* os) = 0;

    // Held while an analysis runs.
    std::unique_ptr<KZTestSession> mBaseSession;
    std::unique_ptr<KZTestSession> mCurrentSession;
};
