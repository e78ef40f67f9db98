// A file that is reloaded when it changes on disk.
//
//   class LogControlFile : public KZLiveFile
//   {
//   public:
//       LogControlFile(const std::string& path) : KZLiveFile(path, 5.f) {}
//   protected:
//       bool loadFile() override { ... read filename() ... }
//   };
//   LogControlFile file(path);
//   file.checkAndReload();    // loads it now if it exists
//   file.addToEventTimer();   // and then whenever it changes
//
// A change is a creation, a later modification time (in whole seconds) or a
// deletion; each is reported once. A loadFile() that fails is retried at
// every later check until it succeeds or the file stops changing.
//
// Thread rule: the thread that calls checkAndReload(), or the main loop once
// the live file is on the event timers. Nothing is locked.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"

#include <memory>
#include <string>

class KZLiveFile
{
public:
    // The file is looked at no more often than every refreshPeriod seconds,
    // except at the first check, which always looks.
    KZLiveFile(const std::string& filename, F32 refreshPeriod);
    virtual ~KZLiveFile();
    KZLiveFile(const KZLiveFile&) = delete;
    KZLiveFile& operator=(const KZLiveFile&) = delete;

    // True when a change was found and loadFile() took it.
    bool checkAndReload();
    std::string filename() const;
    // From now on the main loop checks the file every refresh period. Once
    // per live file.
    void addToEventTimer();

protected:
    // Reads the file; false when that did not work. Also called once when the
    // file has been deleted: the subclass decides what a missing file means.
    virtual bool loadFile() = 0;
    // Told after each successful load.
    virtual void changed() {}

private:
    class Impl;
    std::unique_ptr<Impl> mImpl;
};
