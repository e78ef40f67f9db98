#include "kzsdutil.h"

#include "kzerror.h"
#include "kzsdnotationformatter.h"
#include "kzsdparser.h"
#include "kzsdserialize.h"
#include "kzsdxmlformatter.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <sstream>

namespace
{
    constexpr S32 kMaxDepth = KZSDParser::DEFAULT_MAX_DEPTH;

    constexpr size_t kPrintBufferSize = 10240;
    constexpr size_t kPrettyPrintBufferSize = 102400;
    char sPrintBuffer[kPrintBufferSize];
    char sPrettyPrintBuffer[kPrettyPrintBufferSize];

    const char* const kRequiredInsteadOf = " required instead of ";

    std::string typeName(KZSD::Type type)
    {
        if (type < KZSD::TypeUndefined || type >= KZSD::TypeLLSDNumTypes)
            return "<unknown KZSD type " + std::to_string(static_cast<S32>(type)) + ">";
        return KZSD::typeString(type);
    }

    std::string colon(const std::string& pfx)
    {
        return pfx.empty() ? pfx : pfx + ": ";
    }

    template <class Formatter>
    char* printInto(const KZSD& sd, KZSDFormatter::e_formatter_options_type options, char* buffer, size_t size)
    {
        std::ostringstream out;
        out << KZSDOStreamer<Formatter>(sd, options) << std::ends;
        const std::string text = out.str();
        // Up to the first NUL, which std::ends guarantees; the last byte of the
        // buffer always ends the text.
        std::strncpy(buffer, text.c_str(), size);
        buffer[size - 1] = '\0';
        return buffer;
    }

    U64 readBigEndian(const KZSD& sd, size_t bytes)
    {
        const KZSD::Binary& data = sd.asBinary();
        if (data.size() < bytes)
            return 0;
        U64 value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = (value << 8) | data[i];
        return value;
    }

    KZSD writeBigEndian(U64 value, size_t bytes)
    {
        KZSD::Binary data(bytes);
        for (size_t i = 0; i < bytes; ++i)
            data[i] = static_cast<U8>(value >> (8 * (bytes - 1 - i)));
        return KZSD(std::move(data));
    }

    // Empty when actual is expected or one of the accepted kinds; otherwise
    // the report, listing the accepted kinds in order.
    std::string matchTypes(KZSD::Type expected, std::initializer_list<KZSD::Type> accepted, KZSD::Type actual,
                           const std::string& pfx)
    {
        if (actual == expected)
            return std::string();
        std::string report = colon(pfx) + typeName(expected);
        if (accepted.size() > 0)
        {
            report += " (";
            const char* separator = "or ";
            for (const KZSD::Type kind : accepted)
            {
                if (kind == actual)
                    return std::string();
                report += separator;
                report += typeName(kind);
                separator = ", ";
            }
            report += ")";
        }
        return report + kRequiredInsteadOf + typeName(actual);
    }

    std::string matchesAt(const KZSD& prototype, const KZSD& data, const std::string& pfx, S32 depth)
    {
        if (depth > kMaxDepth)
            return colon(pfx) + "Value nested deeper than " + std::to_string(kMaxDepth) + " levels";

        switch (prototype.type())
        {
        case KZSD::TypeUndefined:
            return std::string();
        case KZSD::TypeArray:
        {
            if (!data.isArray())
                return colon(pfx) + typeName(KZSD::TypeArray) + kRequiredInsteadOf + typeName(data.type());
            if (data.size() < prototype.size())
            {
                return colon(pfx) + "Array size " + std::to_string(prototype.size()) + kRequiredInsteadOf +
                       "Array size " + std::to_string(data.size());
            }
            for (size_t i = 0; i < prototype.size(); ++i)
            {
                std::string report = matchesAt(prototype[i], data[i], "[" + std::to_string(i) + "]", depth + 1);
                if (!report.empty())
                    return report;
            }
            return std::string();
        }
        case KZSD::TypeMap:
        {
            if (!data.isMap())
                return colon(pfx) + typeName(KZSD::TypeMap) + kRequiredInsteadOf + typeName(data.type());
            std::string missing;
            for (auto it = prototype.beginMap(); it != prototype.endMap(); ++it)
            {
                if (data.has(it->first))
                    continue;
                missing += missing.empty() ? "Map missing keys: " : ", ";
                missing += it->first;
            }
            if (!missing.empty())
                return colon(pfx) + missing;
            for (auto it = prototype.beginMap(); it != prototype.endMap(); ++it)
            {
                std::string report = matchesAt(it->second, data[it->first], "['" + it->first + "']", depth + 1);
                if (!report.empty())
                    return report;
            }
            return std::string();
        }
        case KZSD::TypeString:
            return matchTypes(KZSD::TypeString,
                              {KZSD::TypeBoolean, KZSD::TypeInteger, KZSD::TypeReal, KZSD::TypeUUID, KZSD::TypeDate,
                               KZSD::TypeURI},
                              data.type(), pfx);
        case KZSD::TypeBoolean:
            return matchTypes(KZSD::TypeBoolean, {KZSD::TypeInteger, KZSD::TypeReal, KZSD::TypeString}, data.type(),
                              pfx);
        case KZSD::TypeInteger:
            return matchTypes(KZSD::TypeInteger, {KZSD::TypeBoolean, KZSD::TypeReal, KZSD::TypeString}, data.type(),
                              pfx);
        case KZSD::TypeReal:
            return matchTypes(KZSD::TypeReal, {KZSD::TypeBoolean, KZSD::TypeInteger, KZSD::TypeString}, data.type(),
                              pfx);
        case KZSD::TypeUUID:
        case KZSD::TypeDate:
        case KZSD::TypeURI:
            return matchTypes(prototype.type(), {KZSD::TypeString}, data.type(), pfx);
        default:
            return matchTypes(prototype.type(), {}, data.type(), pfx);
        }
    }

    bool realsEqual(F64 lhs, F64 rhs, int bits)
    {
        if (bits < 0)
            return lhs == rhs;
        // The difference must have no integer part, and its fraction scaled
        // by 2^bits must truncate to 0 or 1. NaN and infinities fail the first
        // test.
        const F64 difference = std::fabs(lhs - rhs);
        if (!(difference < 1.0))
            return false;
        return std::ldexp(difference, bits) < 2.0;
    }

    // Set when a comparison gave up at the nesting cap, so that the public
    // entry point warns once.
    struct EqualsContext
    {
        int bits;
        bool tooDeep = false;
    };

    bool equalsAt(const KZSD& lhs, const KZSD& rhs, EqualsContext& context, S32 depth)
    {
        if (depth > kMaxDepth)
        {
            context.tooDeep = true;
            return false;
        }
        const KZSD::Type type = lhs.type();
        if (type != rhs.type())
            return false;

        switch (type)
        {
        case KZSD::TypeUndefined:
            return true;
        case KZSD::TypeBoolean:
            return lhs.asBoolean() == rhs.asBoolean();
        case KZSD::TypeInteger:
            return lhs.asInteger() == rhs.asInteger();
        case KZSD::TypeReal:
            return realsEqual(lhs.asReal(), rhs.asReal(), context.bits);
        case KZSD::TypeString:
            return lhs.asStringRef() == rhs.asStringRef();
        case KZSD::TypeUUID:
            return lhs.asUUID() == rhs.asUUID();
        case KZSD::TypeDate:
        {
            const KZDate left = lhs.asDate();
            const KZDate right = rhs.asDate();
            return !(left < right) && !(right < left);
        }
        case KZSD::TypeURI:
            return !(lhs.asURI() != rhs.asURI());
        case KZSD::TypeBinary:
            return lhs.asBinary() == rhs.asBinary();
        case KZSD::TypeMap:
        {
            // Keys are unique, so equal counts and every left key on the right
            // mean the same key sets.
            if (lhs.size() != rhs.size())
                return false;
            for (auto it = lhs.beginMap(); it != lhs.endMap(); ++it)
            {
                if (!rhs.has(it->first) || !equalsAt(it->second, rhs[it->first], context, depth + 1))
                    return false;
            }
            return true;
        }
        case KZSD::TypeArray:
        {
            if (lhs.size() != rhs.size())
                return false;
            for (size_t i = 0; i < lhs.size(); ++i)
            {
                if (!equalsAt(lhs[i], rhs[i], context, depth + 1))
                    return false;
            }
            return true;
        }
        default:
            // Every kind a value can hold is handled above.
            KZ_ERRS("kzsd_equals") << "kzsd_equals(" << lhs << ", " << rhs << ", " << context.bits
                                   << "): unknown type " << static_cast<S32>(type) << KZ_ENDL;
            return false;
        }
    }

    bool filterKeeps(const KZSD& filter, const std::string& key)
    {
        if (!filter.isMap())
            return true;
        if (filter.has(key))
            return filter[key].asBoolean();
        if (filter.has("*"))
            return filter["*"].asBoolean();
        return false;
    }

    struct CloneContext
    {
        const KZSD& filter;
        bool tooDeep = false;
    };

    KZSD cloneAt(const KZSD& value, CloneContext& context, S32 depth)
    {
        if (depth > kMaxDepth)
        {
            context.tooDeep = true;
            return KZSD();
        }
        switch (value.type())
        {
        case KZSD::TypeBinary:
            return KZSD(KZSD::Binary(value.asBinary()));
        case KZSD::TypeMap:
        {
            KZSD copy = KZSD::emptyMap();
            for (auto it = value.beginMap(); it != value.endMap(); ++it)
            {
                if (filterKeeps(context.filter, it->first))
                    copy[it->first] = cloneAt(it->second, context, depth + 1);
            }
            return copy;
        }
        case KZSD::TypeArray:
        {
            KZSD copy = KZSD::emptyReservedArray(value.size());
            for (auto it = value.beginArray(); it != value.endArray(); ++it)
                copy.append(cloneAt(*it, context, depth + 1));
            return copy;
        }
        default:
            return value;
        }
    }
}

KZSD kz_sd_from_U32(const U32 val)
{
    return writeBigEndian(val, 4);
}

U32 kz_U32_from_sd(const KZSD& sd)
{
    return static_cast<U32>(readBigEndian(sd, 4));
}

KZSD kz_sd_from_U64(const U64 val)
{
    return writeBigEndian(val, 8);
}

U64 kz_U64_from_sd(const KZSD& sd)
{
    return readBigEndian(sd, 8);
}

KZSD kz_sd_from_ipaddr(const U32 val)
{
    KZSD::Binary data(sizeof(val));
    std::memcpy(data.data(), &val, sizeof(val));
    return KZSD(std::move(data));
}

U32 kz_ipaddr_from_sd(const KZSD& sd)
{
    const KZSD::Binary& data = sd.asBinary();
    U32 address = 0;
    if (data.size() >= sizeof(address))
        std::memcpy(&address, data.data(), sizeof(address));
    return address;
}

char* kz_print_sd(const KZSD& sd)
{
    return printInto<KZSDXMLFormatter>(sd, KZSDFormatter::OPT_PRETTY_BINARY, sPrintBuffer, kPrintBufferSize);
}

char* kz_pretty_print_sd(const KZSD& sd)
{
    return printInto<KZSDXMLFormatter>(sd, KZSDFormatter::OPT_PRETTY, sPrettyPrintBuffer, kPrettyPrintBufferSize);
}

std::string kz_stream_notation_sd(const KZSD& sd)
{
    std::ostringstream out;
    out << kzsd_notation_ostreamer(sd, KZSDFormatter::OPT_PRETTY_BINARY);
    return out.str();
}

std::string kzsd_matches(const KZSD& prototype, const KZSD& data, const std::string& pfx)
{
    return matchesAt(prototype, data, pfx, 1);
}

bool kzsd_equals(const KZSD& lhs, const KZSD& rhs, int bits)
{
    EqualsContext context{bits};
    const bool equal = equalsAt(lhs, rhs, context, 1);
    if (context.tooDeep)
    {
        KZ_WARNS("kzsd_equals") << "Values nested deeper than " << kMaxDepth << " levels compare unequal."
                                << KZ_ENDL;
    }
    return equal;
}

namespace kzsd
{
    KZSD& drill_ref(KZSD& blob, const KZSD& path)
    {
        KZSD wrapped;
        if (!path.isArray() && path.isDefined())
            wrapped.append(path);
        const KZSD& steps = wrapped.isArray() ? wrapped : path;

        KZSD* position = &blob;
        for (size_t i = 0; i < steps.size(); ++i)
        {
            const KZSD& step = steps[i];
            switch (step.type())
            {
            case KZSD::TypeString:
                position = &(*position)[step.asStringRef()];
                break;
            case KZSD::TypeInteger:
                // A negative index lands above the largest index and so refers
                // to element 0.
                position = &(*position)[static_cast<size_t>(static_cast<U32>(step.asInteger()))];
                break;
            default:
                KZ_WARNS("kzsdutil") << "drill(" << blob << ", " << path << "): path[" << i << "] bad type "
                                     << typeName(step.type()) << KZ_ENDL;
                break;
            }
        }
        return *position;
    }

    KZSD drill(const KZSD& blob, const KZSD& path)
    {
        // Writes the missing steps into the caller's blob, as drill_ref does.
        return drill_ref(const_cast<KZSD&>(blob), path);
    }
}

KZSD kzsd_clone(KZSD value, KZSD filter)
{
    CloneContext context{filter};
    KZSD copy = cloneAt(value, context, 1);
    if (context.tooDeep)
    {
        KZ_WARNS("kzsdutil") << "kzsd_clone: values nested deeper than " << kMaxDepth << " levels left undefined."
                             << KZ_ENDL;
    }
    return copy;
}

KZSD kzsd_shallow(KZSD value, KZSD filter)
{
    // Read through a const view: a writable one would give value a copy of
    // its own first.
    const KZSD& source = value;
    switch (source.type())
    {
    case KZSD::TypeMap:
    {
        KZSD copy = KZSD::emptyMap();
        for (auto it = source.beginMap(); it != source.endMap(); ++it)
        {
            if (filterKeeps(filter, it->first))
                copy[it->first] = it->second;
        }
        return copy;
    }
    case KZSD::TypeArray:
    {
        KZSD copy = KZSD::emptyReservedArray(source.size());
        for (auto it = source.beginArray(); it != source.endArray(); ++it)
            copy.append(*it);
        return copy;
    }
    default:
        return value;
    }
}
