#include "kzthread.h"

#include "kzerror.h"

namespace
{
    // Captured once, from whichever thread asks first (thread-safe static
    // initialisation).
    KZThread::id_t mainThreadID()
    {
        static const KZThread::id_t sMainThreadID = KZThread::currentID();
        return sMainThreadID;
    }
}

KZThread::id_t KZThread::currentID()
{
    return std::this_thread::get_id();
}

bool on_main_thread()
{
    return KZThread::currentID() == mainThreadID();
}

bool assert_main_thread()
{
    const KZThread::id_t mainID = mainThreadID();
    const KZThread::id_t callerID = KZThread::currentID();
    if (callerID == mainID)
    {
        return true;
    }
    KZ_WARNS() << "Illegal execution from thread id " << callerID << " outside main thread "
               << mainID << KZ_ENDL;
    return false;
}
