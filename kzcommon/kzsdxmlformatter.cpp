#include "kzsdxmlformatter.h"

#include "kzbase64.h"
#include "kzsd.h"
#include "kzstring.h"

namespace
{
    // Enough digits that every double reads back to itself.
    constexpr std::streamsize kRealPrecision = 25;
}

S32 KZSDXMLFormatter::format(const KZSD& data, std::ostream& ostr, e_formatter_options_type options) const
{
    const std::streamsize oldPrecision = ostr.precision(kRealPrecision);
    ostr << "<kzsd>";
    if (options & OPT_PRETTY)
        ostr << '\n';
    const S32 count = format_impl(data, ostr, options, 1);
    ostr << "</kzsd>\n";
    ostr.precision(oldPrecision);
    return count;
}

std::string KZSDXMLFormatter::escapeString(const std::string& in)
{
    return KZStringFn::xml_encode(in, true);
}

S32 KZSDXMLFormatter::format_impl(const KZSD& data, std::ostream& ostr, e_formatter_options_type options,
                                  U32 level) const
{
    const bool pretty = (options & OPT_PRETTY) != 0;
    const std::string pre = pretty ? std::string(4 * level, ' ') : std::string();
    const char* const post = pretty ? "\n" : "";
    S32 count = 1;

    switch (data.type())
    {
    case KZSD::TypeMap:
        if (data.size() == 0)
        {
            ostr << pre << "<map />" << post;
            break;
        }
        ostr << pre << "<map>" << post;
        for (auto it = data.beginMap(); it != data.endMap(); ++it)
        {
            ostr << pre << "<key>" << escapeString(it->first) << "</key>" << post;
            count += format_impl(it->second, ostr, options, level + 1);
        }
        ostr << pre << "</map>" << post;
        break;

    case KZSD::TypeArray:
        if (data.size() == 0)
        {
            ostr << pre << "<array />" << post;
            break;
        }
        ostr << pre << "<array>" << post;
        for (auto it = data.beginArray(); it != data.endArray(); ++it)
            count += format_impl(*it, ostr, options, level + 1);
        ostr << pre << "</array>" << post;
        break;

    case KZSD::TypeBoolean:
        ostr << pre << "<boolean>";
        if (mBoolAlpha || (ostr.flags() & std::ios::boolalpha))
            ostr << (data.asBoolean() ? "true" : "false");
        else
            ostr << (data.asBoolean() ? 1 : 0);
        ostr << "</boolean>" << post;
        break;

    case KZSD::TypeInteger:
        ostr << pre << "<integer>" << data.asInteger() << "</integer>" << post;
        break;

    case KZSD::TypeReal:
        ostr << pre << "<real>";
        if (mRealFormat.empty())
            ostr << data.asReal();
        else
            formatReal(data.asReal(), ostr);
        ostr << "</real>" << post;
        break;

    case KZSD::TypeString:
        if (data.asStringRef().empty())
            ostr << pre << "<string />" << post;
        else
            ostr << pre << "<string>" << escapeString(data.asStringRef()) << "</string>" << post;
        break;

    case KZSD::TypeUUID:
        if (data.asUUID().isNull())
            ostr << pre << "<uuid />" << post;
        else
            ostr << pre << "<uuid>" << data.asUUID() << "</uuid>" << post;
        break;

    case KZSD::TypeDate:
        ostr << pre << "<date>" << data.asDate().asString() << "</date>" << post;
        break;

    case KZSD::TypeURI:
        ostr << pre << "<uri>" << escapeString(data.asString()) << "</uri>" << post;
        break;

    case KZSD::TypeBinary:
    {
        const KZSD::Binary& bytes = data.asBinary();
        if (bytes.empty())
            ostr << pre << "<binary />" << post;
        else
            ostr << pre << "<binary encoding=\"base64\">" << KZBase64::encode(bytes.data(), bytes.size())
                 << "</binary>" << post;
        break;
    }

    case KZSD::TypeUndefined:
    default:
        ostr << pre << "<undef />" << post;
        break;
    }
    return count;
}
