#include "kzsdserialize.h"

#include "kzerror.h"
#include "kzmemorystream.h"
#include "kzsdbinaryparser.h"
#include "kzsdnotationparser.h"
#include "kzsdxmlparser.h"
#include "kzstreamtools.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>

namespace
{
    constexpr std::streamsize kMaxHeaderChars = 19;
    constexpr size_t kCatBufferSize = 1024;

    bool startsWithLegacyTag(const char* buffer, std::streamsize length)
    {
        const size_t tagLength = std::strlen(LEGACY_NON_HEADER);
        return static_cast<size_t>(length) >= tagLength && ::strncasecmp(buffer, LEGACY_NON_HEADER, tagLength) == 0;
    }

    // "<? name ?>" gives name; anything else is returned as it is.
    std::string headerName(std::string header)
    {
        while (!header.empty() && (header.back() == '\r' || header.back() == '\n'))
            header.pop_back();
        const size_t start = header.find_first_not_of("<? ");
        if (start == std::string::npos)
            return header;
        const size_t end = header.find_first_of(" ?", start);
        if (end == std::string::npos)
            return header;
        return header.substr(start, end - start);
    }

    bool sameName(const std::string& a, const char* b)
    {
        return ::strcasecmp(a.c_str(), b) == 0;
    }

    template <class Formatter>
    S32 formatWith(const KZSD& sd, std::ostream& str, KZSDFormatter::e_formatter_options_type options)
    {
        KZPointer<Formatter> formatter(new Formatter(false, std::string(), KZSDFormatter::OPT_PRETTY_BINARY));
        return formatter->format(sd, str, options);
    }
}

void KZSDSerialize::serialize(const KZSD& sd, std::ostream& str, EKZSD_Serialize type,
                              KZSDFormatter::e_formatter_options_type options)
{
    switch (type)
    {
    case SERIAL_BINARY:
        str << "<? " << KZSD_BINARY_HEADER << " ?>\n";
        formatWith<KZSDBinaryFormatter>(sd, str, options);
        break;
    case SERIAL_XML:
        str << "<? " << KZSD_XML_HEADER << " ?>\n";
        formatWith<KZSDXMLFormatter>(sd, str, options);
        break;
    case SERIAL_NOTATION:
        str << "<? " << KZSD_NOTATION_HEADER << " ?>\n";
        formatWith<KZSDNotationFormatter>(sd, str, options);
        break;
    default:
        KZ_WARNS() << "serialize request for unknown EKZSD_Serialize" << KZ_ENDL;
        break;
    }
}

bool KZSDSerialize::deserialize(KZSD& sd, std::istream& str, S64 max_bytes)
{
    char header[kMaxHeaderChars + 2] = {};
    const std::streamsize wanted =
        (max_bytes == -1 || max_bytes > kMaxHeaderChars - 1) ? kMaxHeaderChars : static_cast<std::streamsize>(std::max<S64>(max_bytes, 0));
    // get() stores at most count - 1 characters and never takes the line feed.
    str.get(header, wanted + 1, '\n');
    std::streamsize taken = str.gcount();
    if (max_bytes != -1 && taken < max_bytes)
    {
        const int next = str.get();
        if (next != std::char_traits<char>::eof())
            header[taken++] = static_cast<char>(next);
    }

    const bool legacy = startsWithLegacyTag(header, taken);
    if (str.fail())
    {
        str.clear();
        if (!legacy)
        {
            KZ_WARNS() << "deserialize KZSD parse failure" << KZ_ENDL;
            return false;
        }
    }

    S32 count = 0;
    if (legacy)
    {
        KZPointer<KZSDXMLParser> parser(new KZSDXMLParser(true));
        parser->parsePart(header, static_cast<int>(taken));
        count = parser->parse(str, sd, max_bytes == -1 ? -1 : max_bytes - taken);
        return count > 0;
    }

    const std::string name = headerName(std::string(header, static_cast<size_t>(taken)));
    const S64 remaining = max_bytes == -1 ? -1 : max_bytes - taken;
    // A header ends the first line; what follows it starts after any blanks.
    auto parseAfterHeader = [&](KZSDParser& parser)
    {
        str >> std::ws;
        return parser.parse(str, sd, remaining, -1);
    };
    if (sameName(name, KZSD_BINARY_HEADER))
    {
        KZPointer<KZSDParser> parser(new KZSDBinaryParser);
        count = parseAfterHeader(*parser);
    }
    else if (sameName(name, KZSD_XML_HEADER))
    {
        KZPointer<KZSDParser> parser(new KZSDXMLParser(true));
        count = parseAfterHeader(*parser);
    }
    else if (sameName(name, KZSD_NOTATION_HEADER))
    {
        KZPointer<KZSDParser> parser(new KZSDNotationParser);
        count = parseAfterHeader(*parser);
    }
    else
    {
        KZPointer<KZSDParser> parser;
        if (taken > 0 && header[0] == '<')
        {
            KZ_DEBUGS() << "deserialize request with no header, assuming XML" << KZ_ENDL;
            parser = new KZSDXMLParser(true);
        }
        else
        {
            KZ_DEBUGS() << "deserialize request with no header, assuming notation" << KZ_ENDL;
            parser = new KZSDNotationParser;
        }
        // Read again the bytes taken while sniffing, then the rest.
        KZMemoryStreamBuf already(reinterpret_cast<const U8*>(header), static_cast<S32>(taken));
        cat_streambuf joined(&already, str.rdbuf());
        std::istream joinedStream(&joined);
        count = parser->parse(joinedStream, sd, max_bytes, -1);
    }
    return count > 0;
}

S32 KZSDSerialize::toXML(const KZSD& sd, std::ostream& str)
{
    return formatWith<KZSDXMLFormatter>(sd, str, KZSDFormatter::OPT_NONE);
}

S32 KZSDSerialize::toPrettyXML(const KZSD& sd, std::ostream& str)
{
    return formatWith<KZSDXMLFormatter>(sd, str, KZSDFormatter::OPT_PRETTY);
}

S32 KZSDSerialize::toBinary(const KZSD& sd, std::ostream& str)
{
    return formatWith<KZSDBinaryFormatter>(sd, str, KZSDFormatter::OPT_NONE);
}

S32 KZSDSerialize::toPrettyNotation(const KZSD& sd, std::ostream& str)
{
    return formatWith<KZSDNotationFormatter>(sd, str, KZSDFormatter::OPT_PRETTY);
}

S32 KZSDSerialize::fromBinary(KZSD& sd, std::istream& str, S64 max_bytes, S32 max_depth)
{
    KZPointer<KZSDParser> parser(new KZSDBinaryParser);
    return parser->parse(str, sd, max_bytes, max_depth);
}

KZSD KZSDSerialize::fromNotation(std::istream& str, S64 max_bytes)
{
    KZPointer<KZSDParser> parser(new KZSDNotationParser);
    KZSD sd;
    parser->parse(str, sd, max_bytes, -1);
    return sd;
}

S32 KZSDSerialize::fromXMLDocument(KZSD& sd, std::istream& str, bool emit_errors)
{
    KZPointer<KZSDXMLParser> parser(new KZSDXMLParser(emit_errors));
    return parser->parseLines(str, sd);
}

std::ostream& operator<<(std::ostream& out, const KZSD& sd)
{
    formatWith<KZSDNotationFormatter>(sd, out, KZSDFormatter::OPT_PRETTY_BINARY);
    return out;
}
