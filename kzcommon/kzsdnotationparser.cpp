#include "kzsdnotationparser.h"

#include "kzbase64.h"
#include "kzsd.h"
#include "kzsdnotationformatter.h"
#include "kzstreamtools.h"

#include <cctype>
#include <cstdlib>

namespace
{
    constexpr int kEOF = std::char_traits<char>::eof();

    // The longest binary encoding name, and the longest "(length" before the
    // ')' of a raw string, that a reader takes.
    constexpr size_t kMaxEncodingName = 254;
    constexpr size_t kMaxRawLengthText = 18;

    bool isSpace(int c) { return c != kEOF && std::isspace(c); }
    bool isAlpha(int c) { return c != kEOF && std::isalpha(c); }

    // A byte that is not a hexadecimal digit counts as 0.
    int hexValue(int c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    }

    // Numbers and UUIDs are read by the stream's own extraction, so their
    // characters are not charged to the budget.
    template <typename Value>
    void extract(std::istream& istr, KZSD& data)
    {
        Value value{};
        istr >> value;
        data = value;
    }

    // Every failed read leaves the value undefined.
    S32 failed(KZSD& data)
    {
        data.clear();
        return -1;
    }

    // A length in C notation: decimal, 0x hexadecimal or leading-0 octal.
    S64 parseLength(const std::string& text, size_t from)
    {
        return std::strtoll(text.c_str() + from, nullptr, 0);
    }
}

S64 deserialize_string_delim(std::istream& istr, std::string& value, char delim)
{
    value.clear();
    S64 count = 0;
    for (;;)
    {
        int c = istr.get();
        if (c == kEOF) return -1;
        ++count;
        if (static_cast<char>(c) == delim) return count;
        if (c == '\\')
        {
            c = istr.get();
            if (c == kEOF) return -1;
            ++count;
            switch (c)
            {
            case 'a': c = 0x07; break;
            case 'b': c = 0x08; break;
            case 'f': c = 0x0C; break;
            case 'n': c = 0x0A; break;
            case 'r': c = 0x0D; break;
            case 't': c = 0x09; break;
            case 'v': c = 0x0B; break;
            case 'x':
            {
                const int high = istr.get();
                const int low = istr.get();
                if (low == kEOF) return -1;
                count += 2;
                c = hexValue(high) << 4 | hexValue(low);
                break;
            }
            default: break; // the escaped byte stands for itself
            }
        }
        value.push_back(static_cast<char>(c));
    }
}

S64 deserialize_string_raw(std::istream& istr, std::string& value, S64 max_bytes)
{
    std::string head;
    while (head.size() < kMaxRawLengthText && istr.peek() != kEOF && istr.peek() != ')')
    {
        head.push_back(static_cast<char>(istr.get()));
    }
    if (istr.get() != ')') return -1;
    const int quote = istr.get();
    if ((quote != '\'' && quote != '"') || head.empty() || head[0] != '(') return -1;
    const S64 length = parseLength(head, 1);
    if ((max_bytes > 0 && length > max_bytes) || length < 0) return -1;

    value.clear();
    if (fullread_append(istr, value, length) != length) return -1;
    const int closing = istr.get();
    if (closing != '\'' && closing != '"') return -1;
    return static_cast<S64>(head.size()) + 2 + length + 1;
}

S32 deserialize_boolean(std::istream& istr, KZSD& data, const std::string& word, bool value)
{
    for (size_t i = 1; i < word.size(); ++i)
    {
        const int c = istr.get();
        if (c == kEOF || std::tolower(c) != std::tolower(static_cast<unsigned char>(word[i]))) return failed(data);
    }
    data = value;
    return static_cast<S32>(word.size()) - 1;
}

int KZSDNotationParser::take(std::istream& istr)
{
    const int c = istr.get();
    if (c != kEOF) account(1);
    return c;
}

S32 KZSDNotationParser::doParse(std::istream& istr, KZSD& data, S32 max_depth)
{
    return parseValue(istr, data, startDepth(max_depth));
}

S32 KZSDNotationParser::parseValue(std::istream& istr, KZSD& data, S32 max_depth)
{
    int c = istr.peek();
    if (depthExhausted(max_depth)) return failed(data);
    while (isSpace(c))
    {
        take(istr);
        c = istr.peek();
    }
    if (!istr.good()) return 0;

    S32 count = 1;
    bool ok = true;
    const char* kind = nullptr; // names the value in the stream-failure message
    switch (c)
    {
    case '!':
        take(istr);
        data.clear();
        break;
    case '0':
    case '1':
        take(istr);
        data = c == '1';
        break;
    case 'f':
    case 'F':
    case 't':
    case 'T':
    {
        kind = "boolean";
        take(istr);
        const bool value = c == 't' || c == 'T';
        if (isAlpha(istr.peek()))
        {
            const S32 taken =
                deserialize_boolean(istr, data, value ? NOTATION_TRUE_SERIAL : NOTATION_FALSE_SERIAL, value);
            ok = taken >= 0;
            if (ok) account(taken);
        }
        else
        {
            data = value;
        }
        break;
    }
    case 'i':
        kind = "integer";
        take(istr);
        extract<S32>(istr, data);
        break;
    case 'r':
        kind = "real";
        take(istr);
        extract<F64>(istr, data);
        break;
    case 'u':
        kind = "uuid";
        take(istr);
        extract<KZUUID>(istr, data);
        break;
    case 'd':
    case 'l':
    {
        kind = c == 'd' ? "date" : "link";
        take(istr);
        const int delim = take(istr);
        std::string text;
        const S64 taken = delim == kEOF ? -1 : deserialize_string_delim(istr, text, static_cast<char>(delim));
        ok = taken >= 0;
        if (!ok) break;
        account(taken);
        if (c == 'd')
        {
            data = KZDate(text);
        }
        else
        {
            data = KZURI(text);
        }
        break;
    }
    case '\'':
    case '"':
    case 's':
    {
        kind = "string";
        istr.get();
        std::string value;
        ok = parseString(istr, static_cast<char>(c), value);
        if (!ok) break;
        account(1); // the opening byte
        data = std::move(value);
        break;
    }
    case 'b':
        kind = "data";
        ok = parseBinary(istr, data);
        break;
    case '{':
    case '[':
    {
        kind = c == '{' ? "map" : "array";
        const S32 members = c == '{' ? parseMap(istr, data, max_depth - 1) : parseArray(istr, data, max_depth - 1);
        ok = members >= 0 && data.isDefined();
        count += members;
        break;
    }
    default:
        KZ_INFOS() << "Unrecognized character while parsing: int(" << c << ")" << KZ_ENDL;
        ok = false;
        break;
    }

    if (istr.fail())
    {
        KZ_INFOS() << "STREAM FAILURE reading " << (kind ? kind : "value") << "." << KZ_ENDL;
        ok = false;
    }
    if (!ok) return failed(data);
    return count;
}

bool KZSDNotationParser::parseString(std::istream& istr, char opener, std::string& value)
{
    // The raw form is checked against the budget whenever one is left,
    // whether or not limits are on.
    const S64 taken = opener == 's' ? deserialize_string_raw(istr, value, mMaxBytesLeft)
                                    : deserialize_string_delim(istr, value, opener);
    if (taken < 0) return false;
    account(taken);
    return true;
}

bool KZSDNotationParser::parseBinary(std::istream& istr, KZSD& data)
{
    // The name runs from the 'b' to the opening double quote: "b(length",
    // "b64" or "b16".
    std::string name;
    while (name.size() < kMaxEncodingName && istr.peek() != kEOF && istr.peek() != '"')
    {
        name.push_back(static_cast<char>(istr.get()));
    }
    account(static_cast<S64>(name.size()));
    if (take(istr) != '"') return false;

    KZSD::Binary bytes;
    if (name.compare(0, 2, "b(") == 0)
    {
        const S64 length = parseLength(name, 2);
        if (length < 0 || !fitsBudget(length)) return false;
        const S64 got = fullread_append(istr, bytes, length);
        account(got);
        if (got != length) return false;
        take(istr); // the closing quote
    }
    else if (name.compare(0, 3, "b64") == 0)
    {
        std::string text;
        std::getline(istr, text, '"');
        account(static_cast<S64>(text.size()) + 1);
        // Text that runs to the end of input never saw its closing quote.
        if (istr.eof()) istr.setstate(std::ios::failbit);
        bytes = KZBase64::decode(text);
    }
    else if (name.compare(0, 3, "b16") == 0)
    {
        int high = kEOF;
        for (int c = take(istr); c != '"'; c = take(istr))
        {
            if (c == kEOF) return false;
            if (high == kEOF)
            {
                high = c;
            }
            else
            {
                bytes.push_back(static_cast<U8>(hexValue(high) << 4 | hexValue(c)));
                high = kEOF;
            }
        }
        if (high != kEOF) bytes.push_back(static_cast<U8>(hexValue(high) << 4));
    }
    else
    {
        return false;
    }
    data = std::move(bytes);
    return true;
}

S32 KZSDNotationParser::parseMember(std::istream& istr, KZSD& value, S32 max_depth)
{
    // The container took the member's first byte to look at it; it goes
    // back for the member's own reader.
    istr.unget();
    account(-1);
    return parseValue(istr, value, max_depth);
}

S32 KZSDNotationParser::parseMap(std::istream& istr, KZSD& data, S32 max_depth)
{
    data = KZSD::emptyMap();
    take(istr); // '{'
    S32 members = 0;
    bool haveKey = false;
    std::string key;
    for (int c = take(istr); c != '}';)
    {
        if (!istr.good()) return failed(data);
        if (!haveKey)
        {
            if (c == '\'' || c == '"' || c == 's')
            {
                if (!parseString(istr, static_cast<char>(c), key)) return failed(data);
                haveKey = true;
            }
            c = take(istr);
            continue;
        }
        if (c == ':' || isSpace(c))
        {
            c = take(istr);
            continue;
        }
        KZSD value;
        const S32 count = parseMember(istr, value, max_depth);
        if (count <= 0) return failed(data);
        data.insert(std::move(key), std::move(value));
        key.clear();
        haveKey = false;
        members += count;
        c = take(istr);
    }
    return members;
}

S32 KZSDNotationParser::parseArray(std::istream& istr, KZSD& data, S32 max_depth)
{
    data = KZSD::emptyArray();
    take(istr); // '['
    int c = take(istr);
    if (c == ']') return 0;
    S32 members = 0;
    while (istr.good())
    {
        if (c == ',' || isSpace(c))
        {
            c = take(istr);
            continue;
        }
        KZSD value;
        const S32 count = parseMember(istr, value, max_depth);
        if (count < 0) return failed(data);
        data.append(std::move(value));
        members += count;
        c = take(istr);
        if (c == ']') return members;
    }
    return failed(data);
}
