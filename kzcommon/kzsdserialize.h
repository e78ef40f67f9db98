// The entry points through which the client reads and writes structured data:
// with a self-describing header line ("<? KZSD/Binary ?>" and so on), without
// one, and through stream operators.
#pragma once

#include "kzsd.h"
#include "kzsdbinaryformatter.h"
#include "kzsdformatter.h"
#include "kzsdnotationformatter.h"
#include "kzsdxmlformatter.h"

#include <istream>
#include <ostream>

inline constexpr const char* KZSD_BINARY_HEADER = "KZSD/Binary";
inline constexpr const char* KZSD_XML_HEADER = "KZSD/XML";
inline constexpr const char* KZSD_NOTATION_HEADER = "kzsd/notation";
// An XML document written without a header line starts with this element.
inline constexpr const char* LEGACY_NON_HEADER = "<kzsd>";

class KZSDSerialize
{
public:
    enum EKZSD_Serialize
    {
        SERIAL_BINARY = 0,
        SERIAL_XML = 1,
        SERIAL_NOTATION = 2
    };

    static void serialize(const KZSD& sd, std::ostream& str, EKZSD_Serialize type,
                          KZSDFormatter::e_formatter_options_type options = KZSDFormatter::OPT_PRETTY_BINARY);
    // Reads a value with or without a header line; true when something was read.
    static bool deserialize(KZSD& sd, std::istream& str, S64 max_bytes);

    static S32 toXML(const KZSD& sd, std::ostream& str);
    static S32 toPrettyXML(const KZSD& sd, std::ostream& str);
    static S32 toBinary(const KZSD& sd, std::ostream& str);
    static S32 toPrettyNotation(const KZSD& sd, std::ostream& str);

    static S32 fromBinary(KZSD& sd, std::istream& str, S64 max_bytes, S32 max_depth = -1);
    static KZSD fromNotation(std::istream& str, S64 max_bytes);
    static S32 fromXMLDocument(KZSD& sd, std::istream& str, bool emit_errors = true);
};

// Writes a value with a chosen writer and options through operator<<.
template <class Formatter>
class KZSDOStreamer
{
public:
    explicit KZSDOStreamer(const KZSD& data,
                           KZSDFormatter::e_formatter_options_type options = KZSDFormatter::OPT_PRETTY_BINARY)
        : mSD(data), mOptions(options)
    {
    }

    friend std::ostream& operator<<(std::ostream& out, const KZSDOStreamer<Formatter>& streamer)
    {
        KZPointer<Formatter> formatter(new Formatter(false, std::string(), KZSDFormatter::OPT_PRETTY_BINARY));
        formatter->format(streamer.mSD, out, streamer.mOptions);
        return out;
    }

private:
    KZSD mSD;
    KZSDFormatter::e_formatter_options_type mOptions;
};

using kzsd_notation_ostreamer = KZSDOStreamer<KZSDNotationFormatter>;
using kzsd_xml_ostreamer = KZSDOStreamer<KZSDXMLFormatter>;
using kzsd_binary_ostreamer = KZSDOStreamer<KZSDBinaryFormatter>;

// Compact notation with binary values as hexadecimal.
std::ostream& operator<<(std::ostream& out, const KZSD& sd);
