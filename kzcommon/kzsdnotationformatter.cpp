#include "kzsdnotationformatter.h"

#include "kzsd.h"

#include <array>
#include <ios>
#include <iomanip>
#include <string>
#include <string_view>

namespace
{
    struct NotationEscape
    {
        char text[5];
        U8 length;
    };

    // How each byte of a string, map key or URI is written: printable ASCII
    // as itself (the apostrophe and backslash escaped), 0x07 to 0x0D as C
    // escapes, everything else, UTF-8 included, as \x and two lower-case
    // hexadecimal digits.
    constexpr std::array<NotationEscape, 256> makeNotationStringCharacters()
    {
        constexpr char hex[] = "0123456789abcdef";
        constexpr char controls[] = "abtnvfr"; // 0x07 to 0x0D
        std::array<NotationEscape, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
        {
            NotationEscape& entry = table[byte];
            if (byte == '\'' || byte == '\\')
            {
                entry = {{'\\', static_cast<char>(byte)}, 2};
            }
            else if (byte >= 0x20 && byte <= 0x7E)
            {
                entry = {{static_cast<char>(byte)}, 1};
            }
            else if (byte >= 0x07 && byte <= 0x0D)
            {
                entry = {{'\\', controls[byte - 0x07]}, 2};
            }
            else
            {
                entry = {{'\\', 'x', hex[byte >> 4], hex[byte & 0xF]}, 4};
            }
        }
        return table;
    }

    constexpr std::array<NotationEscape, 256> NOTATION_STRING_CHARACTERS = makeNotationStringCharacters();

    void writeEscaped(std::ostream& ostr, std::string_view text)
    {
        for (const char c : text)
        {
            const NotationEscape& escape = NOTATION_STRING_CHARACTERS[static_cast<U8>(c)];
            ostr.write(escape.text, escape.length);
        }
    }

    // URIs sit between double quotes, which the string table leaves alone;
    // a reader takes backslash and quote as the quote.
    void writeEscapedURI(std::ostream& ostr, std::string_view text)
    {
        for (const char c : text)
        {
            if (c == '"')
            {
                ostr << "\\\"";
            }
            else
            {
                const NotationEscape& escape = NOTATION_STRING_CHARACTERS[static_cast<U8>(c)];
                ostr.write(escape.text, escape.length);
            }
        }
    }

    void writeHex(std::ostream& ostr, const KZSD::Binary& bytes)
    {
        const std::ios::fmtflags flags = ostr.flags();
        const char fill = ostr.fill('0');
        ostr << std::hex << std::uppercase;
        for (const U8 byte : bytes)
        {
            ostr << std::setw(2) << static_cast<int>(byte);
        }
        ostr.flags(flags);
        ostr.fill(fill);
    }
}

S32 KZSDNotationFormatter::format_impl(const KZSD& data, std::ostream& ostr, e_formatter_options_type options,
                                       U32 level) const
{
    const bool pretty = (options & OPT_PRETTY) != 0;
    const char* lineBreak = pretty ? "\n" : "";
    const std::string indent(pretty ? 4 * static_cast<size_t>(level) : 0, ' ');
    const char* memberIndent = pretty ? "    " : "";

    switch (data.type())
    {
    case KZSD::TypeMap:
    {
        if (level != 0) ostr << lineBreak << indent;
        ostr << '{';
        S32 count = 1;
        bool first = true;
        for (auto it = data.beginMap(); it != data.endMap(); ++it)
        {
            if (!first) ostr << ',';
            first = false;
            ostr << lineBreak << indent << memberIndent << '\'';
            writeEscaped(ostr, it->first);
            ostr << "':";
            count += format_impl(it->second, ostr, options, level + 2);
        }
        ostr << lineBreak << indent << '}';
        return count;
    }
    case KZSD::TypeArray:
    {
        ostr << lineBreak << indent << '[';
        S32 count = 1;
        for (auto it = data.beginArray(); it != data.endArray(); ++it)
        {
            if (it != data.beginArray()) ostr << ',';
            count += format_impl(*it, ostr, options, level + 1);
        }
        ostr << ']';
        return count;
    }
    case KZSD::TypeUndefined:
        ostr << '!';
        break;
    case KZSD::TypeBoolean:
        if (mBoolAlpha || (ostr.flags() & std::ios::boolalpha))
        {
            ostr << (data.asBoolean() ? NOTATION_TRUE_SERIAL : NOTATION_FALSE_SERIAL);
        }
        else
        {
            ostr << (data.asBoolean() ? '1' : '0');
        }
        break;
    case KZSD::TypeInteger:
        // Decimal whatever base the stream was left in.
        ostr << 'i' << std::to_string(data.asInteger());
        break;
    case KZSD::TypeReal:
        ostr << 'r';
        if (mRealFormat.empty())
        {
            ostr << data.asReal();
        }
        else
        {
            formatReal(data.asReal(), ostr);
        }
        break;
    case KZSD::TypeString:
        ostr << '\'';
        writeEscaped(ostr, data.asStringRef());
        ostr << '\'';
        break;
    case KZSD::TypeUUID:
        ostr << 'u' << data.asUUID();
        break;
    case KZSD::TypeDate:
        ostr << "d\"" << data.asDate().asString() << '"';
        break;
    case KZSD::TypeURI:
        ostr << "l\"";
        writeEscapedURI(ostr, data.asURI().asString());
        ostr << '"';
        break;
    case KZSD::TypeBinary:
    {
        const KZSD::Binary& bytes = data.asBinary();
        if (options & OPT_PRETTY_BINARY)
        {
            ostr << "b16\"";
            writeHex(ostr, bytes);
        }
        else
        {
            ostr << "b(" << std::to_string(bytes.size()) << ")\"";
            ostr.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        ostr << '"';
        break;
    }
    default:
        ostr << '!';
        break;
    }
    return 1;
}
