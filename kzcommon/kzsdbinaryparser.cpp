#include "kzsdbinaryparser.h"

#include "kzsd.h"
#include "kzsdnotationparser.h"
#include "kzstreamtools.h"

#include <algorithm>
#include <bit>

namespace
{
    // Elements reserved ahead for a declared array count: the count comes
    // from outside, so past this the array grows as elements really arrive.
    constexpr S64 kMaxArrayReserve = 4096;

    // Every failed read leaves the value undefined.
    S32 failed(KZSD& data)
    {
        data.clear();
        return -1;
    }

    U64 bigEndian(const U8* bytes, size_t size)
    {
        U64 value = 0;
        for (size_t i = 0; i < size; ++i)
        {
            value = value << 8 | bytes[i];
        }
        return value;
    }
}

bool KZSDBinaryParser::takeBytes(std::istream& istr, U8* out, size_t size)
{
    istr.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    account(istr.gcount());
    return static_cast<size_t>(istr.gcount()) == size;
}

bool KZSDBinaryParser::takeLength(std::istream& istr, S32& length)
{
    U8 bytes[4] = {};
    const bool complete = takeBytes(istr, bytes, sizeof(bytes));
    length = static_cast<S32>(static_cast<U32>(bigEndian(bytes, sizeof(bytes))));
    return complete;
}

S32 KZSDBinaryParser::doParse(std::istream& istr, KZSD& data, S32 max_depth)
{
    return parseValue(istr, data, startDepth(max_depth));
}

S32 KZSDBinaryParser::parseValue(std::istream& istr, KZSD& data, S32 max_depth)
{
    const int tag = istr.get();
    if (!istr.good()) return 0;
    account(1);
    if (depthExhausted(max_depth)) return failed(data);

    S32 count = 1;
    bool ok = true;
    const char* failure = nullptr; // the message should the stream fail
    switch (tag)
    {
    case '!':
        data.clear();
        break;
    case '1':
    case '0':
        data = tag == '1';
        break;
    case 'i':
    {
        failure = "STREAM FAILURE reading binary integer.";
        U8 bytes[4] = {};
        takeBytes(istr, bytes, sizeof(bytes));
        data = static_cast<S32>(static_cast<U32>(bigEndian(bytes, sizeof(bytes))));
        break;
    }
    case 'r':
    {
        failure = "STREAM FAILURE reading binary real.";
        U8 bytes[8] = {};
        takeBytes(istr, bytes, sizeof(bytes));
        data = std::bit_cast<F64>(bigEndian(bytes, sizeof(bytes)));
        break;
    }
    case 'u':
    {
        failure = "STREAM FAILURE reading binary uuid.";
        KZUUID id;
        takeBytes(istr, id.mData, sizeof(id.mData));
        data = id;
        break;
    }
    case 'd':
    {
        failure = "STREAM FAILURE reading binary date.";
        U8 bytes[8] = {};
        takeBytes(istr, bytes, sizeof(bytes));
        std::reverse(bytes, bytes + sizeof(bytes)); // little-endian on the wire
        KZDate date;
        date.secondsSinceEpoch(std::bit_cast<F64>(bigEndian(bytes, sizeof(bytes))));
        data = date;
        break;
    }
    case 's':
    case 'l':
    {
        failure = tag == 's' ? "STREAM FAILURE reading binary string." : "STREAM FAILURE reading binary link.";
        std::string value;
        ok = parseString(istr, value);
        if (!ok) break;
        if (tag == 's')
        {
            data = std::move(value);
        }
        else
        {
            data = KZURI(value);
        }
        break;
    }
    case 'b':
    {
        failure = "STREAM FAILURE reading binary.";
        S32 length = 0;
        ok = takeLength(istr, length) && length >= 0 && fitsBudget(length);
        if (!ok) break;
        KZSD::Binary bytes;
        const S64 got = fullread_append(istr, bytes, length);
        account(got);
        ok = got == length;
        data = std::move(bytes);
        break;
    }
    case '\'':
    case '"':
    {
        failure = "STREAM FAILURE reading binary (notation-style) string.";
        std::string value;
        const S64 taken = deserialize_string_delim(istr, value, static_cast<char>(tag));
        ok = taken >= 0;
        if (!ok) break;
        account(taken);
        data = std::move(value);
        break;
    }
    case '{':
    case '[':
    {
        failure = tag == '{' ? "STREAM FAILURE reading binary map." : "STREAM FAILURE reading binary array.";
        const S32 members =
            tag == '{' ? parseMap(istr, data, max_depth - 1) : parseArray(istr, data, max_depth - 1);
        ok = members >= 0 && data.isDefined();
        count += members;
        break;
    }
    default:
        KZ_INFOS() << "Unrecognized character while parsing: int(" << tag << ")" << KZ_ENDL;
        ok = false;
        break;
    }

    // A value cut short by the end of input fails, whatever its kind: its
    // missing bytes would otherwise read as zeros.
    if (istr.fail())
    {
        if (failure)
        {
            KZ_INFOS() << failure << KZ_ENDL;
        }
        ok = false;
    }
    if (!ok) return failed(data);
    return count;
}

bool KZSDBinaryParser::parseString(std::istream& istr, std::string& value)
{
    S32 length = 0;
    if (!takeLength(istr, length) || length < 0 || !fitsBudget(length)) return false;
    value.clear();
    const S64 got = fullread_append(istr, value, length);
    account(got);
    return got == length;
}

S32 KZSDBinaryParser::parseMap(std::istream& istr, KZSD& data, S32 max_depth)
{
    data = KZSD::emptyMap();
    S32 expected = 0;
    if (!takeLength(istr, expected)) return failed(data);
    S32 entries = 0;
    S32 members = 0;
    account(1);
    for (int tag = istr.get();; tag = istr.get())
    {
        // The count is checked against the entries, never used to size anything.
        if (tag == '}' || entries == expected) return tag == '}' && entries == expected ? members : failed(data);
        if (!istr.good()) return failed(data);
        std::string key;
        bool keyRead = true;
        if (tag == 'k')
        {
            keyRead = parseString(istr, key);
        }
        else if (tag == '\'' || tag == '"')
        {
            const S64 taken = deserialize_string_delim(istr, key, static_cast<char>(tag));
            keyRead = taken >= 0;
            if (keyRead) account(taken);
        }
        // Any other tag byte stands for an empty key.
        KZSD value;
        const S32 count = keyRead ? parseValue(istr, value, max_depth) : -1;
        if (count <= 0) return failed(data);
        data.insert(std::move(key), std::move(value));
        account(1);
        members += count;
        ++entries;
    }
}

S32 KZSDBinaryParser::parseArray(std::istream& istr, KZSD& data, S32 max_depth)
{
    S32 expected = 0;
    if (!takeLength(istr, expected) || expected < 0) return failed(data);
    // Every element takes at least one byte of the budget.
    S64 reserve = std::min<S64>(expected, kMaxArrayReserve);
    if (remainingBudget() != SIZE_UNLIMITED) reserve = std::clamp<S64>(remainingBudget(), 0, reserve);
    data = KZSD::emptyReservedArray(static_cast<size_t>(reserve));

    S32 elements = 0;
    S32 members = 0;
    if (expected > 0 && istr.peek() == ']') return failed(data);
    while (elements < expected)
    {
        if (!istr.good()) return failed(data);
        KZSD value;
        const S32 count = parseValue(istr, value, max_depth);
        if (count < 0) return failed(data);
        if (count > 0)
        {
            data.append(std::move(value));
            members += count;
        }
        ++elements;
        if (istr.peek() == ']' && elements < expected) return failed(data);
    }
    account(1);
    if (istr.get() != ']') return failed(data);
    return members;
}
