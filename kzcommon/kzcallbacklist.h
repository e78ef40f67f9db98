// Lists of plain (function, argument) callbacks, and the main loop's idle list.
//
//   gIdleCallbacks.addFunction(&KZFloaterMap::onIdle, floaterMap);
//   doOnIdleOneTime([] { saveSnapshot(); });
//   doOnIdleRepeating([&] { return finishedLoading(); });   // until true
//
// The application's idle pass calls gIdleCallbacks.callFunctions() once,
// after KZEventTimer::updateClass. Main thread only.
#pragma once

#include "kzstdtypes.h"

#include <functional>
#include <list>

class KZCallbackList
{
public:
    using callback_t = void (*)(void*);

    KZCallbackList() = default;
    // Drops the remaining entries without calling them.
    ~KZCallbackList() = default;
    KZCallbackList(const KZCallbackList&) = delete;
    KZCallbackList& operator=(const KZCallbackList&) = delete;

    // Appends the pair unless the function is null or the pair is listed.
    void addFunction(callback_t function, void* data = nullptr);
    // Removes the first entry with exactly this pair; false when there is none.
    bool deleteFunction(callback_t function, void* data = nullptr);
    // Calls every entry, first to last. Each entry's successor is read before
    // it is called, so an entry appended while the last one runs waits for
    // the next pass. Entries may remove themselves or each other meanwhile.
    void callFunctions();

private:
    struct Entry
    {
        callback_t mFunction;
        void* mData;
        // Removed during a pass: skipped, and erased once the pass ends, so
        // that no pass is left holding an erased entry.
        bool mRemoved = false;
    };

    void eraseRemoved();

    std::list<Entry> mCallbacks;
    // Passes under way (a callback may call callFunctions again).
    U32 mCallDepth = 0;
};

// The main loop's idle list; emptied at exit without calling its entries.
extern KZCallbackList gIdleCallbacks;

// Runs the callable once on a coming idle pass. An empty callable raises
// std::bad_function_call from that pass.
void doOnIdleOneTime(std::function<void()> callable);
// Runs the callable on every idle pass until it returns true.
void doOnIdleRepeating(std::function<bool()> callable);
