#include "kzstopwatchcontrolsmixin.h"

KZStopWatchControlsMixinCommon::~KZStopWatchControlsMixinCommon() = default;

void KZStopWatchControlsMixinCommon::start()
{
    switch (mPlayState)
    {
    case STOPPED:
        handleReset();
        handleStart();
        break;
    case PAUSED:
        handleStart();
        break;
    case STARTED:
        return;
    }
    mPlayState = STARTED;
}

void KZStopWatchControlsMixinCommon::stop()
{
    if (mPlayState == STARTED) handleStop();
    mPlayState = STOPPED;
}

void KZStopWatchControlsMixinCommon::pause()
{
    if (mPlayState != STARTED) return;
    handleStop();
    mPlayState = PAUSED;
}

void KZStopWatchControlsMixinCommon::resume()
{
    if (mPlayState == STARTED) return;
    handleStart();
    mPlayState = STARTED;
}

void KZStopWatchControlsMixinCommon::restart()
{
    handleReset();
    if (mPlayState == STARTED) return;
    handleStart();
    mPlayState = STARTED;
}

void KZStopWatchControlsMixinCommon::reset()
{
    handleReset();
}

void KZStopWatchControlsMixinCommon::setPlayState(EPlayState state)
{
    if (state == STARTED)
    {
        start();
        return;
    }
    if (mPlayState == STARTED) handleStop();
    mPlayState = state;
}
