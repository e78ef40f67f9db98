#include "kzfixedbuffer.h"

#include <mutex>

KZFixedBuffer::KZFixedBuffer(U32 maxLines) : mMaxLines(maxLines)
{
    mTimer.reset();
}

KZFixedBuffer::~KZFixedBuffer()
{
    clear();
}

void KZFixedBuffer::clear()
{
    {
        std::lock_guard<boost::fibers::mutex> lock(mLinesMutex);
        mLines.clear();
        mLineTimes.clear();
        mLineLengths.clear();
    }
    mTimer.reset();
}

void KZFixedBuffer::addLine(const std::string& utf8line)
{
    addWLine(utf8str_to_wstring(utf8line));
}

void KZFixedBuffer::addWLine(const KZWideString& line)
{
    if (line.empty())
        return;
    removeExtraLines();
    std::lock_guard<boost::fibers::mutex> lock(mLinesMutex);
    mLines.push_back(line);
    mLineLengths.push_back(static_cast<S32>(line.size()));
    mLineTimes.push_back(mTimer.getElapsedTimeF32());
}

void KZFixedBuffer::setMaxLines(S32 maxLines)
{
    mMaxLines = maxLines < 0 ? 0 : static_cast<U32>(maxLines);
    removeExtraLines();
}

void KZFixedBuffer::removeExtraLines()
{
    // Leaves room for the line about to be added.
    std::lock_guard<boost::fibers::mutex> lock(mLinesMutex);
    const size_t keep = mMaxLines > 1 ? mMaxLines - 1 : 0;
    while (mLines.size() > keep)
    {
        mLines.pop_front();
        mLineTimes.pop_front();
        mLineLengths.pop_front();
    }
}
