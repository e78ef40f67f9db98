#include "kzsdbinaryformatter.h"

#include "kzsd.h"

#include <bit>
#include <cstring>
#include <string_view>

namespace
{
    void writeBigEndian(std::ostream& ostr, U64 value, int bytes)
    {
        char out[8];
        for (int i = 0; i < bytes; ++i)
        {
            out[i] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
        }
        ostr.write(out, bytes);
    }

    void writeLength(std::ostream& ostr, size_t length)
    {
        // Lengths and counts travel as signed 32-bit fields.
        writeBigEndian(ostr, static_cast<U32>(length), 4);
    }

    void writeSized(std::ostream& ostr, char tag, std::string_view bytes)
    {
        ostr.put(tag);
        writeLength(ostr, bytes.size());
        ostr.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

S32 KZSDBinaryFormatter::format_impl(const KZSD& data, std::ostream& ostr, e_formatter_options_type options,
                                     U32 level) const
{
    switch (data.type())
    {
    case KZSD::TypeMap:
    {
        ostr.put('{');
        writeLength(ostr, data.size());
        S32 count = 1;
        for (auto it = data.beginMap(); it != data.endMap(); ++it)
        {
            writeSized(ostr, 'k', it->first);
            count += format_impl(it->second, ostr, options, level + 1);
        }
        ostr.put('}');
        return count;
    }
    case KZSD::TypeArray:
    {
        ostr.put('[');
        writeLength(ostr, data.size());
        S32 count = 1;
        for (auto it = data.beginArray(); it != data.endArray(); ++it)
        {
            count += format_impl(*it, ostr, options, level + 1);
        }
        ostr.put(']');
        return count;
    }
    case KZSD::TypeBoolean:
        ostr.put(data.asBoolean() ? '1' : '0');
        break;
    case KZSD::TypeInteger:
        ostr.put('i');
        writeBigEndian(ostr, static_cast<U32>(data.asInteger()), 4);
        break;
    case KZSD::TypeReal:
        ostr.put('r');
        writeBigEndian(ostr, std::bit_cast<U64>(data.asReal()), 8);
        break;
    case KZSD::TypeString:
        writeSized(ostr, 's', data.asStringRef());
        break;
    case KZSD::TypeUUID:
        ostr.put('u');
        ostr.write(reinterpret_cast<const char*>(data.asUUID().mData), KZUUID::UUID_BYTES);
        break;
    case KZSD::TypeDate:
    {
        // Dates, unlike reals, travel little-endian; peers rely on it.
        const U64 bits = std::bit_cast<U64>(data.asDate().secondsSinceEpoch());
        char out[8];
        for (int i = 0; i < 8; ++i)
        {
            out[i] = static_cast<char>(bits >> (8 * i));
        }
        ostr.put('d');
        ostr.write(out, 8);
        break;
    }
    case KZSD::TypeURI:
        writeSized(ostr, 'l', data.asURI().asString());
        break;
    case KZSD::TypeBinary:
    {
        const KZSD::Binary& bytes = data.asBinary();
        writeSized(ostr, 'b', std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        break;
    }
    default:
        ostr.put('!');
        break;
    }
    return 1;
}
