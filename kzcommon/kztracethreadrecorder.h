// The per-thread owner of statistics routing.
//
// Each thread that records statistics owns one recorder. It keeps the stack
// of the thread's active recordings and routes the thread's values into the
// newest one, handing data down the stack when recordings stop or are
// brought up to date; it owns the thread's block-timer stack, root timer and
// timer-tree nodes. The main thread's recorder is the master; every worker
// thread's recorder is a child of it, which the master pulls from once per
// frame.
//
// Thread rule: a recorder is built, used and destroyed on its own thread;
// only its child list and its shared buffers are touched from other threads.
// Lock order: a parent's child-list mutex, then one child's shared-recording
// mutex at a time.
#pragma once

#include "kzmutex.h"
#include "kztraceaccumulators.h"
#include "kztraceblocktimer.h"

#include <list>
#include <memory>
#include <vector>

namespace KZTrace
{
    class ThreadRecorder
    {
    public:
        // One active recording: the values gathered for its target since the
        // target was last brought up to date.
        struct ActiveRecording
        {
            explicit ActiveRecording(AccumulatorBufferGroup* target) : mTargetRecording(target) {}

            AccumulatorBufferGroup* mTargetRecording;
            AccumulatorBufferGroup mPartialRecording;
        };
        using active_recording_list_t = std::vector<std::unique_ptr<ActiveRecording>>;

        // The master recorder.
        ThreadRecorder();
        // A child of parent, listed in parent's children until destroyed.
        explicit ThreadRecorder(ThreadRecorder& parent);
        ~ThreadRecorder();
        ThreadRecorder(const ThreadRecorder&) = delete;
        ThreadRecorder& operator=(const ThreadRecorder&) = delete;

        // Makes recording the newest active one; returns the group that
        // gathers the thread's values for it.
        AccumulatorBufferGroup* activate(AccumulatorBufferGroup* recording);
        // Brings recording up to date and removes it from the stack. Fatal
        // when it is not active on this thread.
        void deactivate(AccumulatorBufferGroup* recording);
        // Moves what was gathered for recording and every newer recording
        // into their groups; returns recording's entry, or the end with a
        // warning when it is not active here.
        active_recording_list_t::iterator bringUpToDate(AccumulatorBufferGroup* recording);

        // Master, once per frame: merges what the children offer.
        void pullFromChildren();
        void removeChildRecorder(ThreadRecorder* child);

        // Null for a stat declared after this recorder was made.
        TimeBlockTreeNode* getTimeBlockTreeNode(size_t index);

    private:
        void init();

        AccumulatorBufferGroup mThreadRecordingBuffers; // the thread's own recording, oldest on the stack
        BlockTimerStackRecord mBlockTimerStackRecord;
        active_recording_list_t mActiveRecordings; // oldest first
        std::unique_ptr<BlockTimer> mRootTimer;    // runs for the recorder's whole life
        std::unique_ptr<TimeBlockTreeNode[]> mTimeBlockTreeNodes;
        size_t mNumTimeBlockTreeNodes = 0;

        KZMutex mChildListMutex; // guards mChildThreadRecorders
        std::list<ThreadRecorder*> mChildThreadRecorders;
        KZMutex mSharedRecordingMutex; // guards mSharedRecordingBuffers
        AccumulatorBufferGroup mSharedRecordingBuffers; // offered to the parent, which merges and clears it
        ThreadRecorder* mParentRecorder = nullptr;
    };

    // The calling thread's recorder, or null.
    ThreadRecorder* get_thread_recorder();
    void set_master_thread_recorder(ThreadRecorder* recorder);
    ThreadRecorder* get_master_thread_recorder();
}
