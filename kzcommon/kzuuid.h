// The 128-bit identifier of every asset, inventory item, agent, object,
// session and transaction.
//
// Text form: the 16 bytes in memory order as lower-case hex, grouped 4-2-2-2-6
// bytes with dashes (always 36 characters). The parser also takes the legacy
// 35-character form that lacks the last dash.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"

#include <functional>
#include <iosfwd>
#include <string>

// A UUID clock reading: 100-ns intervals since 1582-10-15 00:00:00 UTC, high
// word first.
struct uuid_time_t
{
    U32 high;
    U32 low;
};

class KZUUID
{
public:
    KZ_LOG_CLASS(KZUUID);

    static constexpr size_t UUID_BYTES = 16;
    static constexpr size_t UUID_STR_LENGTH = 36;
    static constexpr size_t UUID_LEGACY_STR_LENGTH = 35;

    static const KZUUID null;

    KZUUID() = default;
    // A null or empty text gives the null UUID; a bad one is logged and gives null.
    explicit KZUUID(const char* text);
    explicit KZUUID(const std::string& text);

    // Parses the text form; false (and the null UUID) on failure. The empty
    // text is the null UUID and succeeds. Failures are logged at warn level
    // only when emit is set.
    bool set(const std::string& text, bool emit = true);
    bool set(const char* text, bool emit = true);

    void setNull();
    bool isNull() const;
    bool notNull() const { return !isNull(); }

    bool operator==(const KZUUID& rhs) const;
    bool operator!=(const KZUUID& rhs) const { return !(*this == rhs); }
    // Byte-wise unsigned order, byte 0 first.
    bool operator<(const KZUUID& rhs) const;
    KZUUID operator^(const KZUUID& rhs) const;

    void toString(std::string& out) const;
    std::string getString() const;
    std::string asString() const { return getString(); }

    // A well-formed 36- or 35-character text; separators are not examined.
    static bool validate(const std::string& text);
    // Trims white space, validates and parses into out; out is untouched when
    // the text is invalid.
    static bool parseUUID(const std::string& text, KZUUID* out);

    // Sum modulo 2^32 of the four little-endian 32-bit words (not a CRC).
    U32 getCRC32() const;
    // The hash of every hash table keyed by UUID.
    U64 getHash64() const;

    // A new identifier: 128 bits from the system's random source.
    void generate();
    // The name-based identifier of the text: its 128-bit XXH3 hash.
    void generate(const std::string& name);
    // Name-based for a non-empty text, otherwise a new identifier.
    static KZUUID generateNewID(std::string name = "");

    // The first non-zero Ethernet hardware address (loopback skipped): 1 when
    // found, 0 when none qualifies, -1 when the interface list is unreadable.
    static S32 getNodeID(unsigned char* nodeId);
    // The UUID clock: wall-clock time with at most 1024 readings handed out
    // per microsecond; later callers wait for the next microsecond.
    static void getCurrentTime(uuid_time_t* timestamp);
    // A 32-bit seed for a random-number generator, from the system's random source.
    static U32 getRandomSeed();

    U8 mData[UUID_BYTES] = {};
};

std::ostream& operator<<(std::ostream& s, const KZUUID& uuid);
// Reads 36 non-blank characters (white space before each is skipped) and
// parses them; a stream that ends early leaves a shorter text, which fails.
std::istream& operator>>(std::istream& s, KZUUID& uuid);

// Boost-style hash hook.
inline size_t hash_value(const KZUUID& uuid)
{
    return uuid.getHash64();
}

template <>
struct std::hash<KZUUID>
{
    size_t operator()(const KZUUID& uuid) const noexcept { return uuid.getHash64(); }
};

// The identifier of one upload transaction.
class KZTransactionID : public KZUUID
{
public:
    static const KZTransactionID tnull;

    KZTransactionID() = default;
    explicit KZTransactionID(const KZUUID& id) : KZUUID(id) {}

    // The asset id of the upload made in the given session: the MD5 of the 16
    // transaction-id bytes followed by the 16 session-id bytes; null for a
    // null transaction. The server derives the same id, so this stays MD5.
    KZUUID makeAssetID(const KZUUID& session) const;
};
