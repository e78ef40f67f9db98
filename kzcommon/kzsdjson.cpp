#include "kzsdjson.h"

#include "kzbase64.h"
#include "kzerror.h"
#include "kzsdparser.h"

#include <boost/json.hpp>

#include <cstdint>
#include <utility>

namespace
{
    constexpr S32 kMaxDepth = KZSDParser::DEFAULT_MAX_DEPTH;

    // Set when a conversion gave up at the nesting cap, so that the entry
    // point warns once.
    struct Conversion
    {
        bool tooDeep = false;
    };

    boost::json::value toJson(const KZSD& val, Conversion& conversion, S32 depth)
    {
        if (depth > kMaxDepth)
        {
            conversion.tooDeep = true;
            return nullptr;
        }
        switch (val.type())
        {
        case KZSD::TypeUndefined:
            return nullptr;
        case KZSD::TypeBoolean:
            return val.asBoolean();
        case KZSD::TypeInteger:
            return static_cast<std::int64_t>(val.asInteger());
        case KZSD::TypeReal:
            return val.asReal();
        case KZSD::TypeString:
        case KZSD::TypeUUID:
        case KZSD::TypeDate:
        case KZSD::TypeURI:
            return boost::json::string(val.asString());
        case KZSD::TypeBinary:
        {
            const KZSD::Binary& bytes = val.asBinary();
            return boost::json::string(KZBase64::encode(bytes.data(), bytes.size()));
        }
        case KZSD::TypeMap:
        {
            boost::json::object object;
            object.reserve(val.size());
            for (auto it = val.beginMap(); it != val.endMap(); ++it)
                object.emplace(it->first, toJson(it->second, conversion, depth + 1));
            return object;
        }
        case KZSD::TypeArray:
        {
            boost::json::array array;
            array.reserve(val.size());
            for (auto it = val.beginArray(); it != val.endArray(); ++it)
                array.emplace_back(toJson(*it, conversion, depth + 1));
            return array;
        }
        default:
            // Every kind a value can hold is handled above.
            KZ_ERRS() << "Unsupported conversion to JSON from KZSD type (" << static_cast<S32>(val.type()) << ")."
                      << KZ_ENDL;
            return nullptr;
        }
    }

    template <typename Number>
    KZSD fromJsonInteger(Number number)
    {
        if (std::in_range<S32>(number))
            return KZSD(static_cast<S32>(number));
        return KZSD(static_cast<F64>(number));
    }

    KZSD fromJson(const boost::json::value& val, Conversion& conversion, S32 depth)
    {
        if (depth > kMaxDepth)
        {
            conversion.tooDeep = true;
            return KZSD();
        }
        switch (val.kind())
        {
        case boost::json::kind::null:
            return KZSD();
        case boost::json::kind::bool_:
            return KZSD(val.get_bool());
        case boost::json::kind::int64:
            return fromJsonInteger(val.get_int64());
        case boost::json::kind::uint64:
            return fromJsonInteger(val.get_uint64());
        case boost::json::kind::double_:
            return KZSD(val.get_double());
        case boost::json::kind::string:
        {
            const boost::json::string& text = val.get_string();
            return KZSD(std::string(text.data(), text.size()));
        }
        case boost::json::kind::array:
        {
            const boost::json::array& array = val.get_array();
            KZSD result = KZSD::emptyReservedArray(array.size());
            for (const boost::json::value& element : array)
                result.append(fromJson(element, conversion, depth + 1));
            return result;
        }
        case boost::json::kind::object:
        {
            KZSD result = KZSD::emptyMap();
            // A later duplicate name replaces an earlier one.
            for (const boost::json::key_value_pair& member : val.get_object())
                result[std::string_view(member.key().data(), member.key().size())] =
                    fromJson(member.value(), conversion, depth + 1);
            return result;
        }
        }
        return KZSD();
    }
}

boost::json::value KzsdToJson(const KZSD& val)
{
    Conversion conversion;
    boost::json::value json = toJson(val, conversion, 1);
    if (conversion.tooDeep)
    {
        KZ_WARNS() << "KZSD nested deeper than " << kMaxDepth << " levels: the deeper values became null." << KZ_ENDL;
    }
    return json;
}

KZSD KzsdFromJson(const boost::json::value& val)
{
    Conversion conversion;
    KZSD sd = fromJson(val, conversion, 1);
    if (conversion.tooDeep)
    {
        KZ_WARNS() << "JSON nested deeper than " << kMaxDepth << " levels: the deeper values became undefined."
                   << KZ_ENDL;
    }
    return sd;
}
