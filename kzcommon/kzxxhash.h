// XXH3 digests (64 and 128 bits), always with seed 0 and the library's
// default secret, so streamed and one-shot hashes of the same bytes agree.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"
#include "kzuuid.h"

#include <string>

struct XXH3_state_s;

class VQXXH64
{
public:
    KZ_LOG_CLASS(VQXXH64);

    VQXXH64();
    ~VQXXH64();
    VQXXH64(const VQXXH64&) = delete;
    VQXXH64& operator=(const VQXXH64&) = delete;

    // Allocates and resets the streaming state (a warning when allocation fails).
    void init();
    void update(const void* data, size_t length);
    void update(const std::string& data);
    // Stores the digest and frees the state; later input only logs a warning.
    void finalize();
    // The digest of what was fed so far (feeding may go on), or the stored one.
    U64 digest() const;

    static U64 digest(const void* data, size_t length);

private:
    XXH3_state_s* mState = nullptr; // null once finalized
    U64 mDigest = 0;
};

// The 128-bit value as a UUID: bytes 0-7 the low 64 bits little-endian,
// bytes 8-15 the high 64 bits little-endian; no version or variant bits.
class VQXXH128
{
public:
    KZ_LOG_CLASS(VQXXH128);

    VQXXH128();
    ~VQXXH128();
    VQXXH128(const VQXXH128&) = delete;
    VQXXH128& operator=(const VQXXH128&) = delete;

    void init();
    void update(const void* data, size_t length);
    void update(const std::string& data);
    // Recomputes the stored value from what was fed so far; feeding may go on.
    const KZUUID& digest() const;

    static KZUUID digest(const void* data, size_t length);
    static void digest(KZUUID& out, const void* data, size_t length);
    static void digest(KZUUID& out, const std::string& data);

private:
    XXH3_state_s* mState = nullptr;
    mutable KZUUID mDigest;
};
