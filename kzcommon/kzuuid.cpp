#include "kzuuid.h"

#include "kzmd5.h"
#include "kzxxhash.h"

#include <cerrno>
#include <cstring>
#include <istream>
#include <mutex>
#include <ostream>

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>

const KZUUID KZUUID::null;
const KZTransactionID KZTransactionID::tnull;

namespace
{
    constexpr size_t kNodeBytes = 6;

    // Offset of each byte's two digits in the 36-character form. The legacy
    // 35-character form lacks the dash before byte 10, so from there on its
    // digits sit one character earlier.
    constexpr size_t kDigitOffsets[KZUUID::UUID_BYTES] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

    size_t digitOffset(size_t byteIndex, size_t textLength)
    {
        const bool legacy = textLength == KZUUID::UUID_LEGACY_STR_LENGTH;
        return kDigitOffsets[byteIndex] - (legacy && byteIndex >= 10 ? 1 : 0);
    }

    bool hasUUIDLength(size_t length)
    {
        return length == KZUUID::UUID_STR_LENGTH || length == KZUUID::UUID_LEGACY_STR_LENGTH;
    }

    // The value of a hexadecimal digit of either case, or -1.
    int hexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool isBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    std::string trimmed(const std::string& text)
    {
        size_t begin = 0;
        size_t end = text.size();
        while (begin < end && isBlank(text[begin])) ++begin;
        while (end > begin && isBlank(text[end - 1])) --end;
        return text.substr(begin, end - begin);
    }

    U64 loadLittleEndian64(const U8* p)
    {
        U64 value = 0;
        for (int i = 7; i >= 0; --i)
        {
            value = (value << 8) | p[i];
        }
        return value;
    }

    U32 loadLittleEndian32(const U8* p)
    {
        return U32(p[0]) | (U32(p[1]) << 8) | (U32(p[2]) << 16) | (U32(p[3]) << 24);
    }

    // Fills the buffer from the kernel's random source (getrandom blocks only
    // until the pool is first seeded at boot). Identifiers and seeds drawn here
    // act as secrets: no guessable fallback exists, so a failing source is fatal.
    void fillFromSystemRandom(void* out, size_t size)
    {
        U8* cursor = static_cast<U8*>(out);
        while (size > 0)
        {
            const ssize_t got = getrandom(cursor, size, 0);
            if (got < 0)
            {
                if (errno == EINTR) continue;
                KZ_ERRS() << "System random source failed (errno " << errno << "): " << std::strerror(errno)
                          << KZ_ENDL;
                return;
            }
            cursor += got;
            size -= static_cast<size_t>(got);
        }
    }

    // Wall-clock time in 100-ns units since 1582-10-15 00:00:00 UTC.
    U64 readUUIDClockSource()
    {
        constexpr U64 kUnixEpochInUUIDTime = 0x01B21DD213814000ULL;
        timeval now;
        gettimeofday(&now, nullptr);
        return static_cast<U64>(now.tv_sec) * 10000000ULL + static_cast<U64>(now.tv_usec) * 10ULL +
               kUnixEpochInUUIDTime;
    }

    constexpr U32 kMaxUUIDsPerTick = 1024;

    struct UUIDClock
    {
        std::mutex mutex; // guards every field below
        bool initialised = false;
        U64 timeLast = 0;
        U32 uuidsThisTick = 0;
    };

    UUIDClock& uuidClock()
    {
        static UUIDClock clock;
        return clock;
    }
}

KZUUID::KZUUID(const char* text)
{
    if (text && *text)
    {
        set(text, true);
    }
}

KZUUID::KZUUID(const std::string& text)
{
    if (!text.empty())
    {
        set(text, true);
    }
}

bool KZUUID::set(const char* text, bool emit)
{
    return set(std::string(text ? text : ""), emit);
}

bool KZUUID::set(const std::string& text, bool emit)
{
    setNull();
    if (text.empty())
    {
        return true;
    }
    if (text.size() == UUID_LEGACY_STR_LENGTH)
    {
        if (emit)
        {
            KZ_WARNS() << "Warning! Using broken UUID string format" << KZ_ENDL;
        }
    }
    else if (text.size() != UUID_STR_LENGTH)
    {
        if (emit)
        {
            KZ_WARNS() << "Bad UUID string: " << text << KZ_ENDL;
        }
        return false;
    }
    for (size_t i = 0; i < UUID_BYTES; ++i)
    {
        const size_t offset = digitOffset(i, text.size());
        const int high = hexValue(text[offset]);
        const int low = hexValue(text[offset + 1]);
        if (high < 0 || low < 0)
        {
            if (emit)
            {
                KZ_WARNS() << "Invalid UUID string character" << KZ_ENDL;
            }
            setNull();
            return false;
        }
        mData[i] = static_cast<U8>((high << 4) | low);
    }
    return true;
}

void KZUUID::setNull()
{
    std::memset(mData, 0, sizeof(mData));
}

bool KZUUID::isNull() const
{
    return loadLittleEndian64(mData) == 0 && loadLittleEndian64(mData + 8) == 0;
}

bool KZUUID::operator==(const KZUUID& rhs) const
{
    return std::memcmp(mData, rhs.mData, UUID_BYTES) == 0;
}

bool KZUUID::operator<(const KZUUID& rhs) const
{
    return std::memcmp(mData, rhs.mData, UUID_BYTES) < 0;
}

KZUUID KZUUID::operator^(const KZUUID& rhs) const
{
    KZUUID result;
    for (size_t i = 0; i < UUID_BYTES; ++i)
    {
        result.mData[i] = mData[i] ^ rhs.mData[i];
    }
    return result;
}

void KZUUID::toString(std::string& out) const
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.assign(UUID_STR_LENGTH, '-');
    for (size_t i = 0; i < UUID_BYTES; ++i)
    {
        const size_t offset = kDigitOffsets[i];
        out[offset] = kHex[mData[i] >> 4];
        out[offset + 1] = kHex[mData[i] & 0x0f];
    }
}

std::string KZUUID::getString() const
{
    std::string text;
    toString(text);
    return text;
}

bool KZUUID::validate(const std::string& text)
{
    if (!hasUUIDLength(text.size()))
    {
        return false;
    }
    for (size_t i = 0; i < UUID_BYTES; ++i)
    {
        const size_t offset = digitOffset(i, text.size());
        if (hexValue(text[offset]) < 0 || hexValue(text[offset + 1]) < 0)
        {
            return false;
        }
    }
    return true;
}

bool KZUUID::parseUUID(const std::string& text, KZUUID* out)
{
    if (!out || text.empty())
    {
        return false;
    }
    const std::string candidate = trimmed(text);
    if (!validate(candidate))
    {
        return false;
    }
    out->set(candidate, true);
    return true;
}

U32 KZUUID::getCRC32() const
{
    return loadLittleEndian32(mData) + loadLittleEndian32(mData + 4) + loadLittleEndian32(mData + 8) +
           loadLittleEndian32(mData + 12);
}

U64 KZUUID::getHash64() const
{
    constexpr U64 kGolden = 0x9E3779B97F4A7C15ULL;
    const U64 a = loadLittleEndian64(mData) * kGolden;
    return a ^ (a >> 31) ^ (a >> 47) ^ (loadLittleEndian64(mData + 8) * kGolden);
}

std::ostream& operator<<(std::ostream& s, const KZUUID& uuid)
{
    return s << uuid.getString();
}

std::istream& operator>>(std::istream& s, KZUUID& uuid)
{
    std::string text;
    text.reserve(KZUUID::UUID_STR_LENGTH);
    char c;
    for (size_t i = 0; i < KZUUID::UUID_STR_LENGTH && s >> c; ++i)
    {
        text.push_back(c);
    }
    uuid.set(text, true);
    return s;
}

void KZUUID::generate()
{
    // A null identifier means "none" everywhere; 2^-128 odds, but never hand one out.
    do
    {
        fillFromSystemRandom(mData, UUID_BYTES);
    } while (isNull());
}

void KZUUID::generate(const std::string& name)
{
    VQXXH128::digest(*this, name);
}

KZUUID KZUUID::generateNewID(std::string name)
{
    KZUUID id;
    if (name.empty())
    {
        id.generate();
    }
    else
    {
        id.generate(name);
    }
    return id;
}

S32 KZUUID::getNodeID(unsigned char* nodeId)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
    {
        return -1;
    }
    S32 found = 0;
    for (const ifaddrs* entry = interfaces; entry && !found; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
        {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != kNodeBytes)
        {
            continue;
        }
        static constexpr U8 kZero[kNodeBytes] = {};
        if (std::memcmp(link->sll_addr, kZero, kNodeBytes) != 0)
        {
            std::memcpy(nodeId, link->sll_addr, kNodeBytes);
            found = 1;
        }
    }
    freeifaddrs(interfaces);
    return found;
}

void KZUUID::getCurrentTime(uuid_time_t* timestamp)
{
    UUIDClock& clock = uuidClock();
    std::lock_guard<std::mutex> lock(clock.mutex);
    if (!clock.initialised)
    {
        clock.timeLast = readUUIDClockSource();
        clock.uuidsThisTick = kMaxUUIDsPerTick;
        clock.initialised = true;
    }
    U64 now;
    for (;;)
    {
        now = readUUIDClockSource();
        if (now != clock.timeLast)
        {
            clock.uuidsThisTick = 0;
            clock.timeLast = now;
            break;
        }
        if (clock.uuidsThisTick < kMaxUUIDsPerTick)
        {
            ++clock.uuidsThisTick;
            now += clock.uuidsThisTick;
            break;
        }
        // Every count of this microsecond is taken: wait for the next one.
    }
    timestamp->high = static_cast<U32>(now >> 32);
    timestamp->low = static_cast<U32>(now);
}

U32 KZUUID::getRandomSeed()
{
    U32 seed;
    fillFromSystemRandom(&seed, sizeof(seed));
    return seed;
}

KZUUID KZTransactionID::makeAssetID(const KZUUID& session) const
{
    KZUUID result;
    if (isNull())
    {
        return result;
    }
    KZMD5 md5;
    md5.update(mData, UUID_BYTES);
    md5.update(session.mData, UUID_BYTES);
    md5.finalize();
    md5.raw_digest(result.mData);
    return result;
}
