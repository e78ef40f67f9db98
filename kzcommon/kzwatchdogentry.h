// Something the watchdog watches: it must say it is alive at every check.
#pragma once

#include "kzthread.h"

#include <string>

class KZWatchdogEntry
{
public:
    explicit KZWatchdogEntry(const std::string& threadName);
    virtual ~KZWatchdogEntry();
    KZWatchdogEntry(const KZWatchdogEntry&) = delete;
    KZWatchdogEntry& operator=(const KZWatchdogEntry&) = delete;

    virtual bool isAlive() const = 0;
    // A fresh full timeout from now.
    virtual void reset() = 0;
    // Registers with the watchdog / unregisters.
    virtual void start();
    virtual void stop();
    virtual std::string getLastState() const { return std::string(); }

    // The name and the constructing thread's identity.
    std::string getThreadName() const;

private:
    const KZThread::id_t mThreadID;
    const std::string mThreadName;
};
