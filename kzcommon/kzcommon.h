// Start-up and shut-down of the common library, once each, on the main
// thread: initClass when the application object is built (before any other
// thread starts), cleanupClass when it is destroyed.
#pragma once

#include "kzuuid.h"

#include <vector>

class KZCommon
{
public:
    // Starts APR, the global timer and the main-thread identity, creates the
    // master statistics recorder and lets "mainloop" close on the
    // application's shut-down. A second call changes nothing.
    static void initClass();
    static void cleanupClass();

    static bool sAprInitialized;
};

namespace KZCommonUtils
{
    // added: what newIDs holds beyond oldIDs; removed: the other way round
    // (sorted multiset differences). Their previous contents are replaced.
    void computeDifference(const std::vector<KZUUID>& newIDs, const std::vector<KZUUID>& oldIDs,
                           std::vector<KZUUID>& added, std::vector<KZUUID>& removed);
}
