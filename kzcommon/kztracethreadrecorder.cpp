#include "kztracethreadrecorder.h"

#include "kzerror.h"

#include <atomic>
#include <iterator>

namespace KZTrace
{
    namespace
    {
        thread_local ThreadRecorder* tThreadRecorder = nullptr;
        // Set on the main thread before other threads start; read by them.
        std::atomic<ThreadRecorder*> sMasterThreadRecorder{nullptr};
    }

    ThreadRecorder::ThreadRecorder()
    {
        init();
    }

    ThreadRecorder::ThreadRecorder(ThreadRecorder& parent) : mParentRecorder(&parent)
    {
        init();
        KZMutexLock lock(&parent.mChildListMutex);
        parent.mChildThreadRecorders.push_back(this);
    }

    void ThreadRecorder::init()
    {
        KZThreadLocalSingletonPointer<BlockTimerStackRecord>::setInstance(&mBlockTimerStackRecord);
        tThreadRecorder = this;

        BlockTimerStatHandle& root = BlockTimer::getRootTimeBlock();
        mBlockTimerStackRecord.mTimeBlock = &root;
        mBlockTimerStackRecord.mActiveTimer = nullptr;

        mNumTimeBlockTreeNodes = AccumulatorBuffer<TimeBlockAccumulator>::size();
        mTimeBlockTreeNodes = std::make_unique<TimeBlockTreeNode[]>(mNumTimeBlockTreeNodes);

        activate(&mThreadRecordingBuffers);

        for (BlockTimerStatHandle& block : BlockTimerStatHandle::instance_snapshot_of<BlockTimerStatHandle>())
        {
            TimeBlockTreeNode* node = getTimeBlockTreeNode(block.getIndex());
            if (!node) continue;
            node->mBlock = &block;
            node->mParent = &root;
            block.getCurrentAccumulator().mParent = &root;
        }

        mRootTimer = std::make_unique<BlockTimer>(root);
        mBlockTimerStackRecord.mActiveTimer = mRootTimer.get();
        root.getCurrentAccumulator().mActiveCount = 1;
    }

    ThreadRecorder::~ThreadRecorder()
    {
        // Without the stack, the root timer's stop below records nothing.
        KZThreadLocalSingletonPointer<BlockTimerStackRecord>::setInstance(nullptr);
        deactivate(&mThreadRecordingBuffers);
        mRootTimer.reset();
        mActiveRecordings.clear();
        tThreadRecorder = nullptr;
        mTimeBlockTreeNodes.reset();
        if (mParentRecorder) mParentRecorder->removeChildRecorder(this);
    }

    AccumulatorBufferGroup* ThreadRecorder::activate(AccumulatorBufferGroup* recording)
    {
        auto entry = std::make_unique<ActiveRecording>(recording);
        if (!mActiveRecordings.empty())
        {
            // The new recording continues the held samples, last values and
            // timer state of the one it covers.
            AccumulatorBufferGroup& previous = mActiveRecordings.back()->mPartialRecording;
            previous.sync();
            BlockTimer::updateTimes();
            previous.handOffTo(entry->mPartialRecording);
        }
        AccumulatorBufferGroup* partial = &entry->mPartialRecording;
        mActiveRecordings.push_back(std::move(entry));
        partial->makeCurrent();
        return partial;
    }

    ThreadRecorder::active_recording_list_t::iterator ThreadRecorder::bringUpToDate(AccumulatorBufferGroup* recording)
    {
        if (mActiveRecordings.empty()) return mActiveRecordings.end();

        mActiveRecordings.back()->mPartialRecording.sync();
        BlockTimer::updateTimes();

        // Each newer recording's data also belongs to every older one.
        for (auto it = mActiveRecordings.end(); it != mActiveRecordings.begin();)
        {
            --it;
            ActiveRecording& entry = **it;
            if (it != mActiveRecordings.begin())
            {
                (*std::prev(it))->mPartialRecording.append(entry.mPartialRecording);
            }
            entry.mTargetRecording->append(entry.mPartialRecording);
            entry.mPartialRecording.reset(&entry.mPartialRecording);
            if (entry.mTargetRecording == recording) return it;
        }

        KZ_WARNS() << "Recording not active on this thread" << KZ_ENDL;
        return mActiveRecordings.end();
    }

    void ThreadRecorder::deactivate(AccumulatorBufferGroup* recording)
    {
        const auto recording_it = bringUpToDate(recording);
        KZ_ASSERT(recording_it != mActiveRecordings.end());

        std::unique_ptr<ActiveRecording> entry = std::move(*recording_it);
        const bool wasCurrent = entry->mPartialRecording.isCurrent();
        mActiveRecordings.erase(recording_it);
        if (wasCurrent)
        {
            if (mActiveRecordings.empty())
                AccumulatorBufferGroup::clearCurrent();
            else
                mActiveRecordings.back()->mPartialRecording.makeCurrent();
        }
    }

    void ThreadRecorder::pullFromChildren()
    {
        if (mActiveRecordings.empty()) return;
        KZMutexLock childListLock(&mChildListMutex);
        AccumulatorBufferGroup& target = mActiveRecordings.back()->mPartialRecording;
        target.sync();
        for (ThreadRecorder* child : mChildThreadRecorders)
        {
            KZMutexLock sharedLock(&child->mSharedRecordingMutex);
            target.merge(child->mSharedRecordingBuffers);
            child->mSharedRecordingBuffers.reset();
        }
    }

    void ThreadRecorder::removeChildRecorder(ThreadRecorder* child)
    {
        KZMutexLock lock(&mChildListMutex);
        mChildThreadRecorders.remove(child);
    }

    TimeBlockTreeNode* ThreadRecorder::getTimeBlockTreeNode(size_t index)
    {
        return index < mNumTimeBlockTreeNodes ? &mTimeBlockTreeNodes[index] : nullptr;
    }

    ThreadRecorder* get_thread_recorder()
    {
        return tThreadRecorder;
    }

    void set_master_thread_recorder(ThreadRecorder* recorder)
    {
        sMasterThreadRecorder.store(recorder);
    }

    ThreadRecorder* get_master_thread_recorder()
    {
        return sMasterThreadRecorder.load();
    }
}
