#include "kzmetricperformancetester.h"

#include "kzerror.h"
#include "kzsdxmlparser.h"
#include "kztraceblocktimer.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>

namespace
{
    // Below this a real baseline gives no percentage.
    constexpr F32 SMALLEST_REAL_BASELINE = 0.0001f;
}

std::map<std::string, KZMetricPerformanceTesterBasic*> KZMetricPerformanceTesterBasic::sTesterMap;

KZMetricPerformanceTesterBasic::KZMetricPerformanceTesterBasic(std::string name) : mTesterName(std::move(name))
{
    if (mTesterName.empty())
    {
        KZ_ERRS() << "KZMetricPerformanceTesterBasic construction invalid : Empty name passed to constructor"
                  << KZ_ENDL;
    }
    mRegistered = addTester(this);
}

KZMetricPerformanceTesterBasic::~KZMetricPerformanceTesterBasic() = default;

void KZMetricPerformanceTesterBasic::addMetric(std::string str)
{
    mMetricNames.push_back(std::move(str));
}

std::string KZMetricPerformanceTesterBasic::getCurrentLabelName() const
{
    return kzformat("%s-%d", mTesterName.c_str(), mRunCount);
}

void KZMetricPerformanceTesterBasic::outputTestResults()
{
    ++mRunCount;
    KZSD record;
    outputTestRecord(&record);
    KZTrace::BlockTimer::pushLog(record);
}

bool KZMetricPerformanceTesterBasic::addTester(KZMetricPerformanceTesterBasic* tester)
{
    KZ_ASSERT(tester != NULL);
    const std::string& name = tester->getTesterName();
    if (sTesterMap.contains(name))
    {
        KZ_ERRS() << "Tester name is already used by some other tester : " << name << KZ_ENDL;
        return false;
    }
    sTesterMap.emplace(name, tester);
    return true;
}

KZMetricPerformanceTesterBasic* KZMetricPerformanceTesterBasic::getTester(std::string name)
{
    const auto found = sTesterMap.find(name);
    return found != sTesterMap.end() ? found->second : nullptr;
}

bool KZMetricPerformanceTesterBasic::isMetricLogRequested(std::string name)
{
    const std::string& requested = KZTrace::BlockTimer::sLogName;
    return KZTrace::BlockTimer::sMetricLog && (requested == name || requested == "metric");
}

void KZMetricPerformanceTesterBasic::cleanupClass()
{
    const auto testers = std::exchange(sTesterMap, {});
    for (const auto& [name, tester] : testers) delete tester;
}

KZSD KZMetricPerformanceTesterBasic::analyzeMetricPerformanceLog(std::istream& is)
{
    KZSD result;
    const KZSDParserPtr parser = new KZSDXMLParser(true);
    while (!is.eof())
    {
        // The parser bounds how deep a document may nest.
        KZSD document;
        parser->reset();
        if (parser->parse(is, document, KZSDParser::SIZE_UNLIMITED, KZSDParser::DEPTH_UNLIMITED) <= 0) break;

        const KZSD& records = document;
        for (auto it = records.beginMap(); it != records.endMap(); ++it)
        {
            const KZSD& record = it->second;
            const KZMetricPerformanceTesterBasic* tester = getTester(record["Name"].asString());
            if (!tester) continue;
            KZSD& entry = result[it->first];
            entry = KZSD::emptyMap();
            entry["Name"] = record["Name"];
            for (const std::string& metric : tester->mMetricNames) entry[metric] = record[metric];
        }
    }
    return result;
}

void KZMetricPerformanceTesterBasic::doAnalysisMetrics(std::string baseline, std::string target, std::string output)
{
    if (sTesterMap.empty()) return;

    std::ifstream baseFile(baseline);
    std::ifstream targetFile(target);
    if (!baseFile.is_open() || !targetFile.is_open())
    {
        KZ_WARNS() << "'-analyzeperformance' error : baseline or current target file inexistent" << KZ_ENDL;
        return;
    }
    KZSD base = analyzeMetricPerformanceLog(baseFile);
    baseFile.close();
    KZSD current = analyzeMetricPerformanceLog(targetFile);
    targetFile.close();

    // Written beside the old comparison and renamed over it once complete.
    const std::string partial = output + ".part";
    std::ofstream out(partial, std::ios::out | std::ios::trunc);
    out << "Label, Metric, Base(B), Target(T), Diff(T-B), Percentage(100*T/B)\n";
    for (const auto& [name, tester] : sTesterMap) tester->analyzePerformance(&out, &base, &current);
    out.flush();
    const bool written = out.good();
    out.close();
    if (!written || std::rename(partial.c_str(), output.c_str()) != 0)
    {
        KZ_WARNS() << "Could not write the metric comparison " << output << KZ_ENDL;
        std::remove(partial.c_str());
    }
}

void KZMetricPerformanceTesterBasic::analyzePerformance(std::ostream* os, KZSD* base, KZSD* current)
{
    const KZSD& baseLog = *base;
    const KZSD& currentLog = *current;
    mRunCount = 1;
    for (std::string label = getCurrentLabelName(); baseLog.has(label) || currentLog.has(label);
         ++mRunCount, label = getCurrentLabelName())
    {
        if (!baseLog.has(label) || !currentLog.has(label)) continue;
        *os << label << "\n";
        for (const std::string& metric : mMetricNames)
        {
            const KZSD& baseValue = baseLog[label][metric];
            const KZSD& currentValue = currentLog[label][metric];
            switch (currentValue.type())
            {
            case KZSD::TypeInteger:
                compareTestResults(os, metric, baseValue.asInteger(), currentValue.asInteger());
                break;
            case KZSD::TypeReal:
                compareTestResults(os, metric, static_cast<F32>(baseValue.asReal()),
                                   static_cast<F32>(currentValue.asReal()));
                break;
            default:
                // The logs come from files: a bad entry costs its row only.
                KZ_WARNS() << "unsupported metric " << metric << " KZSD type: " << static_cast<S32>(currentValue.type())
                           << KZ_ENDL;
                break;
            }
        }
    }
}

void KZMetricPerformanceTesterBasic::compareTestResults(std::ostream* os, std::string metricString, S32 vBase,
                                                        S32 vCurrent)
{
    const F32 percentage = vBase != 0 ? static_cast<F32>(vCurrent) * 100.f / static_cast<F32>(vBase) : 0.f;
    *os << kzformat(" ,%s, %d, %d, %d, %.4f\n", metricString.c_str(), vBase, vCurrent, vCurrent - vBase,
                    static_cast<F64>(percentage));
}

void KZMetricPerformanceTesterBasic::compareTestResults(std::ostream* os, std::string metricString, F32 vBase,
                                                        F32 vCurrent)
{
    const F32 percentage = std::fabs(vBase) > SMALLEST_REAL_BASELINE ? vCurrent * 100.f / vBase : 0.f;
    *os << kzformat(" ,%s, %.4f, %.4f, %.4f, %.4f\n", metricString.c_str(), static_cast<F64>(vBase),
                    static_cast<F64>(vCurrent), static_cast<F64>(vCurrent - vBase), static_cast<F64>(percentage));
}

KZMetricPerformanceTesterWithSession::KZTestSession::~KZTestSession() = default;

KZMetricPerformanceTesterWithSession::KZMetricPerformanceTesterWithSession(std::string name)
    : KZMetricPerformanceTesterBasic(std::move(name))
{
}

KZMetricPerformanceTesterWithSession::~KZMetricPerformanceTesterWithSession() = default;

void KZMetricPerformanceTesterWithSession::analyzePerformance(std::ostream* os, KZSD* base, KZSD* current)
{
    mRunCount = 1;
    mBaseSession = loadTestSession(base);
    mRunCount = 1;
    mCurrentSession = loadTestSession(current);
    if (mBaseSession && mCurrentSession)
    {
        compareTestSessions(os);
    }
    else
    {
        // The sessions come from files: this tester's comparison is left out.
        KZ_WARNS() << "Error loading test sessions." << KZ_ENDL;
    }
    mBaseSession.reset();
    mCurrentSession.reset();
}
