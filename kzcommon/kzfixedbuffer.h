// The line buffer the debug console draws from: the newest lines up to a
// limit, each with the time it arrived. The console reads the three queues
// while holding linesMutex.
#pragma once

#include "kzlinebuffer.h"
#include "kzstring.h"
#include "kztimer.h"

#include <boost/fiber/mutex.hpp>

#include <deque>

class KZFixedBuffer : public KZLineBuffer
{
public:
    explicit KZFixedBuffer(U32 maxLines);
    ~KZFixedBuffer() override;

    void clear() override;
    void addLine(const std::string& utf8line) override;
    void addWLine(const KZWideString& line);
    void setMaxLines(S32 maxLines);

    // The three queues correspond index by index.
    std::deque<KZWideString> mLines;
    std::deque<F32> mLineTimes;   // seconds on mTimer when the line arrived
    std::deque<S32> mLineLengths; // in characters
    boost::fibers::mutex mLinesMutex; // guards the three queues

protected:
    void removeExtraLines();

    KZTimer mTimer; // since creation or the last clear
    U32 mMaxLines;
};
