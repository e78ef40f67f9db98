// XML-RPC values of KZXMLNode: a <value> element of a server reply turned
// into structured data. Replies are outside data: anything malformed logs a
// warning and answers false, nothing throws.
//
// Text reaches the tree with the document's entities already resolved by
// the parser, so it is taken as it stands: decoding it again would turn a
// "&lt;" the server meant as text into '<'.
#include "kzxmlnode.h"

#include "kzbase64.h"
#include "kzdate.h"
#include "kzsd.h"
#include "kzstringtable.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace
{
    enum class Kind
    {
        String,
        Integer,
        Double,
        Boolean,
        Date,
        Base64,
        Array,
        Struct,
        Unknown
    };

    constexpr std::pair<std::string_view, Kind> kKinds[] = {
        {"string", Kind::String},   {"int", Kind::Integer},  {"i4", Kind::Integer},
        {"double", Kind::Double},   {"boolean", Kind::Boolean}, {"dateTime.iso8601", Kind::Date},
        {"base64", Kind::Base64},   {"array", Kind::Array},  {"struct", Kind::Struct},
    };

    Kind classify(const std::string& name)
    {
        for (const auto& [text, kind] : kKinds)
        {
            if (text == name) return kind;
        }
        return Kind::Unknown;
    }

    // A base-10 integer as the standard conversion reads it (leading white
    // space, a sign, trailing text ignored); false for no digits or a
    // number outside 32 bits.
    bool toInteger(const std::string& text, S32& value)
    {
        char* end = nullptr;
        errno = 0;
        const long long number = std::strtoll(text.c_str(), &end, 10);
        if (end == text.c_str() || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
        value = static_cast<S32>(number);
        return true;
    }

    bool toDouble(const std::string& text, F64& value)
    {
        char* end = nullptr;
        errno = 0;
        const F64 number = std::strtod(text.c_str(), &end);
        // Underflow gives the nearest (subnormal) value; only overflow fails.
        if (end == text.c_str() || (errno == ERANGE && std::fabs(number) == HUGE_VAL)) return false;
        value = number;
        return true;
    }

    // XML-RPC writes dates in the basic form without a zone,
    // "19980717T14:08:55"; KZDate reads the extended form, with dashes and
    // a zone. A date without a zone is taken as UTC.
    std::string extendedDate(const std::string& text)
    {
        std::string date = text;
        if (date.size() > 8 && date[8] == 'T' && date.find('-') == std::string::npos)
        {
            date = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6);
        }
        const size_t time = date.find('T');
        if (time != std::string::npos && date.find_first_of("Z+-", time) == std::string::npos) date += 'Z';
        return date;
    }

    // Base64 as it is written in documents may wrap its lines.
    std::string withoutWhitespace(const std::string& text)
    {
        std::string packed;
        for (const char c : text)
        {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') packed += c;
        }
        return packed;
    }

    // A number, boolean or date from its text; false when the text holds
    // none (or one out of range), value then unchanged.
    bool convertScalar(Kind kind, const std::string& text, KZSD& value)
    {
        S32 integer = 0;
        F64 real = 0.0;
        KZDate date;
        switch (kind)
        {
        case Kind::Integer:
            if (!toInteger(text, integer)) return false;
            value = integer;
            return true;
        case Kind::Boolean:
            if (!toInteger(text, integer)) return false;
            value = integer != 0;
            return true;
        case Kind::Double:
            if (!toDouble(text, real)) return false;
            value = real;
            return true;
        case Kind::Date:
            if (!date.fromString(extendedDate(text))) return false;
            value = date;
            return true;
        default:
            return false;
        }
    }
}

bool KZXMLNode::fromXMLRPCValue(KZSD& value)
{
    value.clear();
    if (getNameText() != "value")
    {
        KZ_WARNS("XMLNode") << "Invalid XML element (<value> expected), got: <" << getNameText() << ">"
                            << KZ_ENDL;
        return false;
    }

    const KZPointer<KZXMLNode> child = getFirstChild();
    if (!child)
    {
        KZ_WARNS("XMLNode") << "No inner XML element (value type expected)" << KZ_ENDL;
        value = getTextContents();
        return true;
    }
    if (child->getNextSibling())
    {
        KZ_WARNS("XMLNode") << "Multiple inner XML elements (single expected)" << KZ_ENDL;
        return false;
    }

    const std::string& type = child->getNameText();
    switch (classify(type))
    {
    case Kind::String:
        value = child->getXMLRPCTextContents();
        return true;
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Double:
    case Kind::Date:
    {
        const std::string text = child->getTextContents();
        if (!convertScalar(classify(type), text, value))
        {
            KZ_WARNS("XMLNode") << "Invalid XML-RPC <" << type << "> value: '" << text << "'" << KZ_ENDL;
            return false;
        }
        return true;
    }
    case Kind::Base64:
        value = KZBase64::decode(withoutWhitespace(child->getTextContents()));
        return true;
    case Kind::Array:
        if (child->parseXmlRpcArrayValue(value)) return true;
        value.clear();
        return false;
    case Kind::Struct:
        if (child->parseXmlRpcStructValue(value)) return true;
        value.clear();
        return false;
    case Kind::Unknown:
        break;
    }
    KZ_WARNS("XMLNode") << "Unknown inner XML element (known value type expected)" << KZ_ENDL;
    value = child->getTextContents();
    return true;
}

bool KZXMLNode::parseXmlRpcArrayValue(KZSD& value)
{
    const KZPointer<KZXMLNode> data = getFirstChild();
    if (!data)
    {
        KZ_WARNS("XMLNode") << "No inner XML element." << KZ_ENDL;
        return false;
    }
    if (data->getNameText() != "data")
    {
        KZ_WARNS("XMLNode") << "No inner XML element (<data> expected, got: " << data->getNameText() << ")"
                            << KZ_ENDL;
        return false;
    }
    if (data->getNextSibling())
    {
        KZ_WARNS("XMLNode") << "Multiple inner XML elements (single <data> expected)" << KZ_ENDL;
        return false;
    }
    for (KZPointer<KZXMLNode> element = data->getFirstChild(); element; element = element->getNextSibling())
    {
        KZSD elementValue;
        if (!element->fromXMLRPCValue(elementValue)) return false;
        value.append(elementValue);
    }
    return true;
}

bool KZXMLNode::parseXmlRpcStructValue(KZSD& value)
{
    for (KZPointer<KZXMLNode> member = getFirstChild(); member; member = member->getNextSibling())
    {
        if (member->getNameText() != "member")
        {
            KZ_WARNS("XMLNode") << "Invalid inner XML element (<member> expected, got: <" << member->getNameText()
                                << ">" << KZ_ENDL;
            return false;
        }
        std::string name;
        KZSD memberValue;
        for (KZPointer<KZXMLNode> part = member->getFirstChild(); part; part = part->getNextSibling())
        {
            if (part->getNameText() == "name")
            {
                name = part->getTextContents();
            }
            else if (!part->fromXMLRPCValue(memberValue))
            {
                return false;
            }
        }
        if (name.empty())
        {
            KZ_WARNS("XMLNode") << "Empty struct member name" << KZ_ENDL;
            return false;
        }
        // A name given twice keeps its first value.
        value.insert(name, memberValue);
    }
    return true;
}
