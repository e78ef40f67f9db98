// Stop-watch controls for anything that gathers data over time: a play state
// and start, stop, pause, resume, restart, reset and split, each of which
// calls the derived class's handlers.
//
//   class KZAssetStats : public KZStopWatchControlsMixin<KZAssetStats>
//   {
//       void handleStart() override;   // begin gathering
//       void handleStop() override;    // stop gathering, keep the data
//       void handleReset() override;   // drop the data
//       void handleSplitTo(KZAssetStats& other) override; // hand running state on
//   };
#pragma once

class KZStopWatchControlsMixinCommon
{
public:
    enum EPlayState
    {
        STOPPED = 0,
        PAUSED = 1,
        STARTED = 2
    };

    virtual ~KZStopWatchControlsMixinCommon();

    // From STOPPED a start clears the data first; resume never does.
    void start();
    void stop();
    void pause();
    void resume();
    void restart();
    void reset();
    void setPlayState(EPlayState state);
    EPlayState getPlayState() const { return mPlayState; }

protected:
    KZStopWatchControlsMixinCommon() = default;
    KZStopWatchControlsMixinCommon(const KZStopWatchControlsMixinCommon&) = default;
    KZStopWatchControlsMixinCommon& operator=(const KZStopWatchControlsMixinCommon&) = default;

    virtual void handleStart() = 0;
    virtual void handleStop() = 0;
    virtual void handleReset() = 0;

private:
    EPlayState mPlayState = STOPPED;
};

template <typename D>
class KZStopWatchControlsMixin : public KZStopWatchControlsMixinCommon
{
public:
    // Stops this one and starts other, emptied, in this one's former state,
    // carrying on what handleSplitTo hands over.
    virtual void splitTo(D& other)
    {
        const EPlayState state = getPlayState();
        stop();
        other.reset();
        handleSplitTo(other);
        other.setPlayState(state);
    }

    // Takes over other's running state; neither play state changes.
    virtual void splitFrom(D& other)
    {
        static_cast<KZStopWatchControlsMixin&>(other).handleSplitTo(static_cast<D&>(*this));
    }

protected:
    virtual void handleSplitTo(D&) {}
};
