#include "kzwatchdogentry.h"

#include "kzwatchdog.h"

#include <sstream>

KZWatchdogEntry::KZWatchdogEntry(const std::string& threadName)
    : mThreadID(KZThread::currentID()), mThreadName(threadName)
{
}

KZWatchdogEntry::~KZWatchdogEntry()
{
    if (!KZWatchdog::wasDeleted()) KZWatchdog::getInstance()->remove(this);
}

void KZWatchdogEntry::start()
{
    KZWatchdog::getInstance()->add(this);
}

void KZWatchdogEntry::stop()
{
    if (!KZWatchdog::wasDeleted()) KZWatchdog::getInstance()->remove(this);
}

std::string KZWatchdogEntry::getThreadName() const
{
    std::ostringstream out;
    out << mThreadName << ": " << mThreadID;
    return out.str();
}
