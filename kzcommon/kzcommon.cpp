#include "kzcommon.h"

#include "kzapr.h"
#include "kzerror.h"
#include "kzthread.h"
#include "kztimer.h"
#include "kztracethreadrecorder.h"
#include "kzworkqueue.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace
{
    std::unique_ptr<KZTrace::ThreadRecorder> sMasterThreadRecorder;
}

bool KZCommon::sAprInitialized = false;

void KZCommon::initClass()
{
    if (!sAprInitialized)
    {
        kz_init_apr();
        sAprInitialized = true;
    }
    KZTimer::initClass();
    assert_main_thread();
    if (!sMasterThreadRecorder)
    {
        sMasterThreadRecorder = std::make_unique<KZTrace::ThreadRecorder>();
        KZTrace::set_master_thread_recorder(sMasterThreadRecorder.get());
    }
    // Built before main, when the event pumps could not be: it starts
    // listening for the application's shut-down here.
    if (const auto mainQueue = KZ::WorkQueue::getInstance("mainloop")) mainQueue->closeOnAppShutdown();
}

void KZCommon::cleanupClass()
{
    if (const auto mainQueue = KZ::WorkQueue::getInstance("mainloop")) mainQueue->stopClosingOnAppShutdown();
    sMasterThreadRecorder.reset();
    KZTrace::set_master_thread_recorder(nullptr);
    KZ_SUBSYSTEM_CLEANUP(KZError::LEVEL_DEBUG, KZTimer);
    if (sAprInitialized)
    {
        kz_cleanup_apr();
        sAprInitialized = false;
    }
}

void KZCommonUtils::computeDifference(const std::vector<KZUUID>& newIDs, const std::vector<KZUUID>& oldIDs,
                                      std::vector<KZUUID>& added, std::vector<KZUUID>& removed)
{
    std::vector<KZUUID> sortedNew(newIDs);
    std::vector<KZUUID> sortedOld(oldIDs);
    std::sort(sortedNew.begin(), sortedNew.end());
    std::sort(sortedOld.begin(), sortedOld.end());
    added.clear();
    removed.clear();
    std::set_difference(sortedNew.begin(), sortedNew.end(), sortedOld.begin(), sortedOld.end(),
                        std::back_inserter(added));
    std::set_difference(sortedOld.begin(), sortedOld.end(), sortedNew.begin(), sortedNew.end(),
                        std::back_inserter(removed));
}
