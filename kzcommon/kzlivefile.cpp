#include "kzlivefile.h"

#include "kzeventtimer.h"
#include "kzfile.h"
#include "kzframetimer.h"

#include <cerrno>

#include <sys/stat.h>

namespace
{
    // Runs the live file's check at each firing and keeps firing.
    class LiveFileEventTimer : public KZEventTimer
    {
    public:
        LiveFileEventTimer(KZLiveFile& file, F32 period) : KZEventTimer(period), mLiveFile(file) {}

        bool tick() override
        {
            mLiveFile.checkAndReload();
            return false;
        }

    private:
        KZLiveFile& mLiveFile;
    };
}

class KZLiveFile::Impl
{
public:
    KZ_LOG_CLASS(KZLiveFile);

    Impl(const std::string& filename, F32 refreshPeriod) : mRefreshPeriod(refreshPeriod), mFilename(filename)
    {
        mRefreshTimer.start();
    }

    // Whether the file was created, modified or deleted since the last check.
    bool check();

    bool mForceCheck = true;
    F32 mRefreshPeriod;
    KZFrameTimer mRefreshTimer;
    std::string mFilename;
    // Modification times in whole seconds since the epoch.
    F64 mLastModTime = 0.0;  // of the last successful load
    F64 mLastStatTime = 0.0; // seen by the last check
    bool mLastExists = false;
    std::unique_ptr<LiveFileEventTimer> mEventTimer;
};

bool KZLiveFile::Impl::check()
{
    if (!mForceCheck && mRefreshTimer.getElapsedTimeF32() < mRefreshPeriod) return false;
    mForceCheck = false;
    mRefreshTimer.reset();

    struct stat status;
    if (KZFile::stat(mFilename, &status, ENOENT) != 0)
    {
        if (!mLastExists) return false;
        mLastExists = false;
        KZ_DEBUGS() << "detected deleted file '" << mFilename << "'" << KZ_ENDL;
    }
    else
    {
        const F64 modTime = static_cast<F64>(status.st_mtime);
        if (mLastExists && modTime <= mLastModTime)
        {
            mLastStatTime = modTime;
            return false;
        }
        KZ_DEBUGS() << (mLastExists ? "detected updated file '" : "detected created file '") << mFilename << "'"
                    << KZ_ENDL;
        mLastExists = true;
        mLastStatTime = modTime;
    }
    KZ_INFOS() << "detected file change '" << mFilename << "'" << KZ_ENDL;
    return true;
}

KZLiveFile::KZLiveFile(const std::string& filename, F32 refreshPeriod)
    : mImpl(std::make_unique<Impl>(filename, refreshPeriod))
{
}

KZLiveFile::~KZLiveFile()
{
    // Off the timer list before anything it refers to goes.
    mImpl->mEventTimer.reset();
}

bool KZLiveFile::checkAndReload()
{
    if (!mImpl->check() || !loadFile()) return false;
    // Only a successful load moves the loaded time on: a failed one is found
    // again, and retried, at the next check.
    mImpl->mLastModTime = mImpl->mLastStatTime;
    changed();
    return true;
}

std::string KZLiveFile::filename() const
{
    return mImpl->mFilename;
}

void KZLiveFile::addToEventTimer()
{
    KZ_ASSERT(!mImpl->mEventTimer);
    mImpl->mEventTimer = std::make_unique<LiveFileEventTimer>(*this, mImpl->mRefreshPeriod);
}
