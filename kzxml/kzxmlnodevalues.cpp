// Typed values of KZXMLNode: the value text read and written as arrays of
// booleans, integers, floats and words, in decimal or hex.
#include "kzxmlnode.h"

#include "kzstring.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace
{
    // The first fraction digits that count; later ones are read and dropped.
    constexpr U32 kFractionDigits = 25;
    // Bits of the fraction kept before the one rounding to a double.
    constexpr U32 kFractionBits = 61;
    // The longest number a writer formats ("%.25g" of a double needs 32).
    constexpr size_t kNumberBuffer = 64;
    constexpr U32 kMaxFloatDigits = 25;
    // Hex values come in groups: a space before every 16th 32-bit value and
    // every 8th 64-bit value.
    constexpr U32 kHexGroup32 = 16;
    constexpr U32 kHexGroup64 = 8;

    // 5^1 .. 5^25: 10^i = 2^i * 5^i, so dividing by them yields binary digits
    // of a decimal fraction.
    constexpr auto kPowersOfFive = [] {
        std::array<U64, kFractionDigits> powers{};
        U64 power = 1;
        for (auto& entry : powers)
        {
            power *= 5;
            entry = power;
        }
        return powers;
    }();

    bool isSeparator(char c)
    {
        return c == ' ' || c == '\t' || c == '\n';
    }

    const char* skipSeparators(const char* text)
    {
        while (isSeparator(*text))
            ++text;
        return text;
    }

    bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    // -1 for anything that is no hex digit.
    int hexValue(char c)
    {
        if (isDigit(c)) return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Appends digits to a 64-bit magnitude; false on overflow.
    bool accumulate(U64& value, char digit)
    {
        const U64 d = static_cast<U64>(digit - '0');
        if (value > (std::numeric_limits<U64>::max() - d) / 10) return false;
        value = value * 10 + d;
        return true;
    }

    // The value text of count numbers: decimal ones separated by single
    // spaces, hex ones back to back in groups. writeValue(buffer, size,
    // index, hex) formats one value; an unknown encoding gives no text.
    template <typename Format>
    std::string joinNumbers(U32 count, KZXMLNode::Encoding encoding, U32 hexGroup, Format writeValue)
    {
        if (encoding > KZXMLNode::ENCODING_HEX) return std::string();
        const bool hex = encoding == KZXMLNode::ENCODING_HEX;
        std::string text;
        char buffer[kNumberBuffer];
        for (U32 i = 0; i < count; ++i)
        {
            if (i > 0 && (!hex || i % hexGroup == 0)) text += ' ';
            writeValue(buffer, sizeof(buffer), i, hex);
            text += buffer;
        }
        return text;
    }

    void writeHex64(char* buffer, size_t size, U64 bits)
    {
        std::snprintf(buffer, size, "%08X%08X", static_cast<U32>(bits >> 32), static_cast<U32>(bits));
    }

    // Floats or doubles: decimal with "%g" (or "%.<digits>g"), hex as their
    // bit patterns.
    template <typename Float>
    std::string floatingText(U32 count, const Float* array, KZXMLNode::Encoding encoding, U32 digits)
    {
        constexpr bool kDouble = sizeof(Float) == sizeof(U64);
        const int precision = static_cast<int>(std::min(digits, kMaxFloatDigits));
        const auto writeValue = [array, precision](char* buffer, size_t size, U32 i, bool hex) {
            if (!hex && precision == 0)
                std::snprintf(buffer, size, "%g", static_cast<F64>(array[i]));
            else if (!hex)
                std::snprintf(buffer, size, "%.*g", precision, static_cast<F64>(array[i]));
            else if constexpr (kDouble)
                writeHex64(buffer, size, std::bit_cast<U64>(array[i]));
            else
                std::snprintf(buffer, size, "%08X", std::bit_cast<U32>(array[i]));
        };
        return joinNumbers(count, encoding, kDouble ? kHexGroup64 : kHexGroup32, writeValue);
    }
}

// --- Number parsers -----------------------------------------------------------

const char* KZXMLNode::parseInteger(const char* text, U64* value, bool* isNegative, U32 precision,
                                    Encoding encoding)
{
    *value = 0;
    *isNegative = false;
    const char* p = skipSeparators(text);
    if (!*p) return nullptr;

    if (encoding == ENCODING_DEFAULT || encoding == ENCODING_DECIMAL)
    {
        if (*p == '+') ++p;
        if (*p == '-')
        {
            *isNegative = true;
            ++p;
        }
        p = skipSeparators(p);
        U64 number = 0;
        bool digits = false;
        for (; isDigit(*p); ++p)
        {
            if (!accumulate(number, *p)) return nullptr;
            digits = true;
        }
        if (*p == '.')
        {
            // The fraction is dropped, up to the next separator.
            ++p;
            digits = digits || isDigit(*p);
            while (*p && !isSeparator(*p))
                ++p;
        }
        // A word is no number: the read fails instead of giving 0.
        if (!digits) return nullptr;
        *value = number;
        return p;
    }

    if (encoding == ENCODING_HEX)
    {
        if (precision < 4 || precision > 64) return nullptr;
        U64 number = 0;
        for (U32 i = 0; i < precision / 4; ++i)
        {
            p = skipSeparators(p);
            const int nybble = hexValue(*p);
            if (nybble < 0) return nullptr;
            number = (number << 4) | static_cast<U64>(nybble);
            ++p;
        }
        *value = number;
        return p;
    }
    return nullptr;
}

const char* KZXMLNode::parseFloat(const char* text, F64* value, U32 precision, Encoding encoding)
{
    const char* p = skipSeparators(text);
    if (!*p) return nullptr;

    if (encoding == ENCODING_HEX)
    {
        if (precision != 32 && precision != 64) return nullptr;
        U64 bits = 0;
        bool negative = false;
        p = parseInteger(p, &bits, &negative, precision, ENCODING_HEX);
        if (!p) return nullptr;
        if (precision == 64)
        {
            std::memcpy(value, &bits, sizeof(*value));
        }
        else
        {
            const U32 low = static_cast<U32>(bits);
            F32 single = 0.0f;
            std::memcpy(&single, &low, sizeof(single));
            *value = single;
        }
        return p;
    }
    if (encoding > ENCODING_HEX) return nullptr;

    static constexpr struct
    {
        std::string_view text;
        F64 value;
    } kInfinities[] = {
        {"inf", std::numeric_limits<F64>::infinity()},
        {"-inf", -std::numeric_limits<F64>::infinity()},
        {"1.#INF", std::numeric_limits<F64>::infinity()},
        {"-1.#INF", -std::numeric_limits<F64>::infinity()},
    };
    for (const auto& infinity : kInfinities)
    {
        if (std::strncmp(p, infinity.text.data(), infinity.text.size()) == 0)
        {
            *value = infinity.value;
            return p + infinity.text.size();
        }
    }

    bool negative = false;
    if (*p == '+') ++p;
    if (*p == '-')
    {
        negative = true;
        ++p;
    }
    p = skipSeparators(p);

    U64 whole = 0;
    bool digits = false;
    for (; isDigit(*p); ++p)
    {
        if (!accumulate(whole, *p)) return nullptr;
        digits = true;
    }

    // floor(F * 2^61) of the fraction F, by long division: 10^i = 2^i * 5^i
    // makes the i-th bit of the first 25 fall out of the i-th digit; the
    // rest divides the remainder by 5^25 exactly, one bit at a time.
    U64 fraction = 0;
    if (*p == '.')
    {
        ++p;
        U64 remainder = 0;
        for (U32 i = 0; i < kFractionDigits; ++i)
        {
            U64 digit = 0;
            if (isDigit(*p))
            {
                digit = static_cast<U64>(*p++ - '0');
                digits = true;
            }
            remainder = remainder * 10 + digit;
            fraction <<= 1;
            if (remainder >= kPowersOfFive[i])
            {
                fraction |= 1;
                remainder -= kPowersOfFive[i];
            }
        }
        while (isDigit(*p))
            ++p;
        const U64 divisor = kPowersOfFive[kFractionDigits - 1];
        for (U32 j = kFractionDigits; j < kFractionBits; ++j)
        {
            remainder <<= 1;
            fraction <<= 1;
            if (remainder >= divisor)
            {
                fraction |= 1;
                remainder -= divisor;
            }
        }
    }
    if (!digits) return nullptr;

    F64 multiplier = 1.0;
    if (*p == 'e')
    {
        U64 exponent = 0;
        bool negativeExponent = false;
        p = parseInteger(p + 1, &exponent, &negativeExponent, 64, ENCODING_DECIMAL);
        if (!p) return nullptr;
        const F64 power = static_cast<F64>(exponent);
        multiplier = std::pow(10.0, negativeExponent ? -power : power);
    }

    // Whole part and fraction as one fixed-point integer, rounded once.
    const unsigned __int128 fixed = (static_cast<unsigned __int128>(whole) << kFractionBits) | fraction;
    F64 number = std::ldexp(static_cast<F64>(fixed), -static_cast<int>(kFractionBits));
    if (negative) number = -number;
    *value = number * multiplier;
    return p;
}

// --- Readers ------------------------------------------------------------------

bool KZXMLNode::lengthMatches(U32 count, const char* reader) const
{
    if (mLength == 0 || mLength == count) return true;
    KZ_WARNS("XMLNode") << "XMLNode::" << reader << " asked for " << count << " elements, while node has "
                        << mLength << KZ_ENDL;
    return false;
}

bool KZXMLNode::readable(U32 count, const char* reader, ValueType accepted) const
{
    if (mType != TYPE_UNKNOWN && mType != accepted) return false;
    return lengthMatches(count, reader);
}

namespace
{
    // Up to count integers of the text; store(number, negative, slot)
    // answers false for a value out of its range, which ends the read.
    template <typename Value, typename Store>
    U32 readIntegers(const std::string& text, U32 count, Value* array, KZXMLNode::Encoding encoding,
                     U32 precision, const char* reader, Store store)
    {
        const char* p = text.c_str();
        for (U32 i = 0; i < count; ++i)
        {
            U64 number = 0;
            bool negative = false;
            p = KZXMLNode::parseInteger(p, &number, &negative, precision, encoding);
            if (!p) return i;
            if (!store(number, negative, array[i]))
            {
                KZ_WARNS("XMLNode") << reader << ": Value outside of valid range." << KZ_ENDL;
                return i;
            }
        }
        return count;
    }

    template <typename Value>
    U32 readFloats(const std::string& text, U32 count, Value* array, KZXMLNode::Encoding encoding,
                   U32 precision)
    {
        const char* p = text.c_str();
        for (U32 i = 0; i < count; ++i)
        {
            F64 number = 0.0;
            p = KZXMLNode::parseFloat(p, &number, precision, encoding);
            if (!p) return i;
            array[i] = static_cast<Value>(number);
        }
        return count;
    }
}

U32 KZXMLNode::getByteValue(U32 count, U8* array, Encoding encoding)
{
    if (!readable(count, "getByteValue", TYPE_INTEGER)) return 0;
    if (encoding == ENCODING_DEFAULT) encoding = mEncoding;
    return readIntegers(mValue, count, array, encoding, 8, "getByteValue", [](U64 number, bool negative, U8& out) {
        if (negative || number > 255) return false;
        out = static_cast<U8>(number);
        return true;
    });
}

U32 KZXMLNode::getIntValue(U32 count, S32* array, Encoding encoding)
{
    if (!readable(count, "getIntValue", TYPE_INTEGER)) return 0;
    if (encoding == ENCODING_DEFAULT) encoding = mEncoding;
    const bool hex = encoding == ENCODING_HEX;
    return readIntegers(mValue, count, array, encoding, 32, "getIntValue", [hex](U64 number, bool negative, S32& out) {
        if (hex)
        {
            // Eight hex digits are the two's-complement pattern setIntValue writes.
            out = static_cast<S32>(static_cast<U32>(number));
            return true;
        }
        constexpr U64 kMaxPositive = 2147483647u;
        if (number > (negative ? kMaxPositive + 1 : kMaxPositive)) return false;
        out = negative ? static_cast<S32>(-static_cast<S64>(number)) : static_cast<S32>(number);
        return true;
    });
}

U32 KZXMLNode::getUnsignedValue(U32 count, U32* array, Encoding encoding)
{
    if (!readable(count, "getUnsignedValue", TYPE_INTEGER)) return 0;
    if (encoding == ENCODING_DEFAULT) encoding = mEncoding;
    return readIntegers(mValue, count, array, encoding, 32, "getUnsignedValue",
                        [](U64 number, bool negative, U32& out) {
                            if (negative || number > 4294967295u) return false;
                            out = static_cast<U32>(number);
                            return true;
                        });
}

U32 KZXMLNode::getFloatValue(U32 count, F32* array, Encoding encoding)
{
    if (!readable(count, "getFloatValue", TYPE_FLOAT)) return 0;
    if (encoding == ENCODING_DEFAULT) encoding = mEncoding;
    return readFloats(mValue, count, array, encoding, 32);
}

U32 KZXMLNode::getDoubleValue(U32 count, F64* array, Encoding encoding)
{
    if (!readable(count, "getDoubleValue", TYPE_FLOAT)) return 0;
    if (encoding == ENCODING_DEFAULT) encoding = mEncoding;
    return readFloats(mValue, count, array, encoding, 64);
}

U32 KZXMLNode::getStringValue(U32 count, std::string* array)
{
    if (!lengthMatches(count, "getStringValue")) return 0;
    constexpr const char* kSeparators = " \n\t";
    U32 stored = 0;
    size_t start = mValue.find_first_not_of(kSeparators);
    while (stored < count && start != std::string::npos)
    {
        const size_t end = mValue.find_first_of(kSeparators, start);
        array[stored++] = mValue.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = mValue.find_first_not_of(kSeparators, end);
    }
    return stored;
}

U32 KZXMLNode::getBoolValue(U32 count, bool* array)
{
    if (mType != TYPE_UNKNOWN && mType != TYPE_BOOLEAN && mType != TYPE_STRING) return 0;
    std::vector<std::string> words(count);
    const U32 read = getStringValue(count, words.data());
    U32 stored = 0;
    for (U32 i = 0; i < read; ++i)
    {
        KZStringUtil::toLower(words[i]);
        // Any other word is skipped without taking a slot.
        if (words[i] == "true")
            array[stored++] = true;
        else if (words[i] == "false")
            array[stored++] = false;
    }
    return stored;
}

// --- Writers ------------------------------------------------------------------

void KZXMLNode::storeTypedValue(std::string text, ValueType type, Encoding encoding, U32 count)
{
    mValue = std::move(text);
    mType = type;
    mEncoding = encoding;
    mLength = count;
}

void KZXMLNode::setBoolValue(U32 count, const bool* array)
{
    if (count == 0) return;
    std::string text;
    for (U32 i = 0; i < count; ++i)
    {
        if (i > 0) text += ' ';
        text += array[i] ? "true" : "false";
    }
    storeTypedValue(std::move(text), TYPE_BOOLEAN, ENCODING_DEFAULT, count);
}

void KZXMLNode::setStringValue(U32 count, const std::string* array)
{
    if (count == 0) return;
    std::string text;
    for (U32 i = 0; i < count; ++i)
    {
        if (i > 0) text += ' ';
        text += array[i];
    }
    storeTypedValue(std::move(text), TYPE_STRING, ENCODING_DEFAULT, count);
}

void KZXMLNode::setIntValue(U32 count, const S32* array, Encoding encoding)
{
    if (count == 0) return;
    std::string text = joinNumbers(count, encoding, kHexGroup32, [array](char* buffer, size_t size, U32 i, bool hex) {
        if (hex)
            std::snprintf(buffer, size, "%08X", static_cast<U32>(array[i]));
        else
            std::snprintf(buffer, size, "%d", array[i]);
    });
    storeTypedValue(std::move(text), TYPE_INTEGER, encoding, count);
    mPrecision = 32;
}

void KZXMLNode::setUnsignedValue(U32 count, const U32* array, Encoding encoding)
{
    if (count == 0) return;
    std::string text = joinNumbers(count, encoding, kHexGroup32, [array](char* buffer, size_t size, U32 i, bool hex) {
        std::snprintf(buffer, size, hex ? "%08X" : "%u", array[i]);
    });
    storeTypedValue(std::move(text), TYPE_INTEGER, encoding, count);
    mPrecision = 32;
}

void KZXMLNode::setLongValue(U32 count, const U64* array, Encoding encoding)
{
    if (count == 0) return;
    std::string text = joinNumbers(count, encoding, kHexGroup64, [array](char* buffer, size_t size, U32 i, bool hex) {
        if (hex)
            writeHex64(buffer, size, array[i]);
        else
            std::snprintf(buffer, size, "%llu", static_cast<unsigned long long>(array[i]));
    });
    storeTypedValue(std::move(text), TYPE_INTEGER, encoding, count);
    mPrecision = 64;
}

void KZXMLNode::setFloatValue(U32 count, const F32* array, Encoding encoding, U32 digits)
{
    if (count == 0) return;
    storeTypedValue(floatingText(count, array, encoding, digits), TYPE_FLOAT, encoding, count);
    mPrecision = 32;
}

void KZXMLNode::setDoubleValue(U32 count, const F64* array, Encoding encoding, U32 digits)
{
    if (count == 0) return;
    storeTypedValue(floatingText(count, array, encoding, digits), TYPE_FLOAT, encoding, count);
    mPrecision = 64;
}

// --- Attribute shortcuts --------------------------------------------------------

bool KZXMLNode::getAttributeBOOL(const char* name, bool& value)
{
    KZPointer<KZXMLNode> attribute;
    return getAttribute(name, attribute, true) && attribute->getBoolValue(1, &value) == 1;
}

bool KZXMLNode::getAttributeS32(const char* name, S32& value)
{
    KZPointer<KZXMLNode> attribute;
    return getAttribute(name, attribute, true) && attribute->getIntValue(1, &value, ENCODING_DEFAULT) == 1;
}

bool KZXMLNode::getAttributeF32(const char* name, F32& value)
{
    KZPointer<KZXMLNode> attribute;
    return getAttribute(name, attribute, true) && attribute->getFloatValue(1, &value, ENCODING_DEFAULT) == 1;
}
