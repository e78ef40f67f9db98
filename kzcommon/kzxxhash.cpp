#include "kzxxhash.h"

#include <xxhash.h>

namespace
{
    void storeLittleEndian(U8* out, U64 value)
    {
        for (int i = 0; i < 8; ++i)
        {
            out[i] = static_cast<U8>(value >> (8 * i));
        }
    }

    void toUUID(KZUUID& out, const XXH128_hash_t& hash)
    {
        storeLittleEndian(out.mData, hash.low64);
        storeLittleEndian(out.mData + 8, hash.high64);
    }

    // Allocation is the library's own (64-byte aligned); null when it fails.
    XXH3_state_t* newState(XXH_errorcode (*reset)(XXH3_state_t*))
    {
        XXH3_state_t* state = XXH3_createState();
        if (state)
        {
            reset(state);
        }
        return state;
    }
}

VQXXH64::VQXXH64()
{
    init();
}

VQXXH64::~VQXXH64()
{
    XXH3_freeState(mState);
}

void VQXXH64::init()
{
    XXH3_freeState(mState);
    mState = newState(XXH3_64bits_reset);
    if (!mState)
    {
        KZ_WARNS() << "Failed to initialize state !" << KZ_ENDL;
    }
}

void VQXXH64::update(const void* data, size_t length)
{
    if (!mState)
    {
        KZ_WARNS() << "Cannot update a finalized digest !" << KZ_ENDL;
        return;
    }
    XXH3_64bits_update(mState, data, length);
}

void VQXXH64::update(const std::string& data)
{
    update(data.data(), data.size());
}

void VQXXH64::finalize()
{
    if (!mState)
    {
        KZ_WARNS() << "Already finalized !" << KZ_ENDL;
        return;
    }
    mDigest = XXH3_64bits_digest(mState);
    XXH3_freeState(mState);
    mState = nullptr;
}

U64 VQXXH64::digest() const
{
    return mState ? XXH3_64bits_digest(mState) : mDigest;
}

U64 VQXXH64::digest(const void* data, size_t length)
{
    return XXH3_64bits(data, length);
}

VQXXH128::VQXXH128()
{
    init();
}

VQXXH128::~VQXXH128()
{
    XXH3_freeState(mState);
}

void VQXXH128::init()
{
    XXH3_freeState(mState);
    mState = newState(XXH3_128bits_reset);
    if (!mState)
    {
        KZ_WARNS() << "Failed to initialize state !" << KZ_ENDL;
    }
}

void VQXXH128::update(const void* data, size_t length)
{
    if (!mState)
    {
        KZ_WARNS() << "Cannot update a finalized digest !" << KZ_ENDL;
        return;
    }
    XXH3_128bits_update(mState, data, length);
}

void VQXXH128::update(const std::string& data)
{
    update(data.data(), data.size());
}

const KZUUID& VQXXH128::digest() const
{
    if (mState)
    {
        toUUID(mDigest, XXH3_128bits_digest(mState));
    }
    return mDigest;
}

KZUUID VQXXH128::digest(const void* data, size_t length)
{
    KZUUID out;
    digest(out, data, length);
    return out;
}

void VQXXH128::digest(KZUUID& out, const void* data, size_t length)
{
    toUUID(out, XXH3_128bits(data, length));
}

void VQXXH128::digest(KZUUID& out, const std::string& data)
{
    digest(out, data.data(), data.size());
}
