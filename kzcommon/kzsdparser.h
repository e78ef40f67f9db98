// The reader side of the structured-data wire forms (notation, binary, XML):
// the budget of bytes a reader may consume and the depth accounting shared by
// the concrete readers.
#pragma once

#include "kzerror.h"
#include "kzpointer.h"
#include "kzrefcount.h"
#include "kzstdtypes.h"

#include <istream>

class KZSD;

class KZSDParser : public KZRefCount
{
    KZ_LOG_CLASS(KZSDParser);

public:
    // Byte limits: -1 means no limit. Depth limits: each map or array level
    // takes one from the limit passed to its members; a value read at limit 0
    // fails; a negative limit stands for DEFAULT_MAX_DEPTH.
    static constexpr S64 SIZE_UNLIMITED = -1;
    static constexpr S32 DEPTH_UNLIMITED = -1;
    // Values nested more levels deep than this (the top value is level 1)
    // fail a read whose depth limit is negative: readers build one level per
    // nesting, and input from outside could otherwise nest deep enough to
    // exhaust the stack.
    static constexpr S32 DEFAULT_MAX_DEPTH = 96;

    KZSDParser() = default;

    // Returns the count of values read (a scalar 1, a container 1 plus its
    // members), 0 when the stream was not readable where a value should start,
    // -1 on failure.
    S32 parse(std::istream& istr, KZSD& data, S64 max_bytes, S32 max_depth = DEPTH_UNLIMITED);
    // Reads without a byte limit, in line mode (one value per line for XML).
    S32 parseLines(std::istream& istr, KZSD& data);
    void reset() { doReset(); }
    // Whether the last read failed because a value lay deeper than its depth
    // limit allowed, so that callers can tell that from malformed input.
    bool depthExceeded() const { return mDepthExceeded; }

protected:
    ~KZSDParser() override = default;

    virtual S32 doParse(std::istream& istr, KZSD& data, S32 max_depth) = 0;
    virtual void doReset() {}

    // Budget accounting for readers that charge every byte they take.
    void account(S64 bytes)
    {
        if (mCheckLimits)
            mMaxBytesLeft -= bytes;
    }
    // Whether a length-prefixed payload of this size still fits the budget.
    bool fitsBudget(S64 bytes) const { return !mCheckLimits || bytes <= mMaxBytesLeft; }
    // An upper bound for reserving storage before reading a declared count
    // or length: never more than the remaining input could hold.
    S64 remainingBudget() const { return mCheckLimits ? mMaxBytesLeft : SIZE_UNLIMITED; }

    // The depth a reader starts from: the caller's limit, or the default cap
    // when the caller set none.
    S32 startDepth(S32 max_depth);
    // Whether a value may not be read at this depth. Reaching the default cap
    // is logged; reaching a limit the caller chose is not.
    bool depthExhausted(S32 depth) const;

    bool mCheckLimits = true;
    S64 mMaxBytesLeft = 0;
    bool mParseLines = false;
    bool mDepthCapped = false; // the current read runs under DEFAULT_MAX_DEPTH
    mutable bool mDepthExceeded = false;
};

using KZSDParserPtr = KZPointer<KZSDParser>;
