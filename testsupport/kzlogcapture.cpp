#include "kzlogcapture.h"

namespace kztest
{
    namespace
    {
        std::string fixedTime()
        {
            return kLogTime;
        }
    }

    KZLogCapture::KZLogCapture()
    {
        KZError::resetSettingsConfig();
        KZError::setDefaultLevel(KZError::LEVEL_DEBUG);
        KZError::setTimeFunction(&fixedTime);
        mRecorder = KZError::addGenericRecorder(
            [this](KZError::ELevel level, const std::string& line)
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mLines.push_back(line);
                mLevels.push_back(level);
            });
    }

    KZLogCapture::~KZLogCapture()
    {
        KZError::resetSettingsConfig();
    }

    std::vector<std::string> KZLogCapture::lines() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

    std::vector<KZError::ELevel> KZLogCapture::levels() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLevels;
    }

    size_t KZLogCapture::count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        size_t found = 0;
        for (const std::string& line : mLines)
        {
            if (line.find(text) != std::string::npos)
                ++found;
        }
        return found;
    }

    void KZLogCapture::clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
        mLevels.clear();
    }
}
