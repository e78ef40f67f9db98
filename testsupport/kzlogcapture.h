// Captures log lines for a test. Construction starts from fresh logging
// settings (everything passes, a fixed time stamp, no other recorder);
// destruction resets them again.
#pragma once

#include "kzerror.h"

#include <mutex>
#include <string>
#include <vector>

namespace kztest
{
    // The time stamp every captured line starts with.
    inline constexpr const char* kLogTime = "2024-05-01T12:00:00Z";

    class KZLogCapture
    {
    public:
        KZLogCapture();
        ~KZLogCapture();
        KZLogCapture(const KZLogCapture&) = delete;
        KZLogCapture& operator=(const KZLogCapture&) = delete;

        std::vector<std::string> lines() const;
        std::vector<KZError::ELevel> levels() const;
        // Number of captured lines containing the text.
        size_t count(const std::string& text) const;
        bool contains(const std::string& text) const { return count(text) > 0; }
        void clear();

    private:
        mutable std::mutex mMutex; // guards mLines and mLevels
        std::vector<std::string> mLines;
        std::vector<KZError::ELevel> mLevels;
        KZError::RecorderPtr mRecorder;
    };
}
