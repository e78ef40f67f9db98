// Writes a structured-data value as an XML document: "<kzsd>", one value
// element, "</kzsd>" and a line feed, without an XML declaration.
#pragma once

#include "kzsdformatter.h"

#include <string>

class KZSDXMLFormatter : public KZSDFormatter
{
public:
    using KZSDFormatter::KZSDFormatter;
    using KZSDFormatter::format;

    // The whole document; reals at 25 significant digits unless a real
    // format is set (the stream's precision is restored afterwards).
    S32 format(const KZSD& data, std::ostream& ostr, e_formatter_options_type options) const override;

    // Replaces the five XML special characters; every other byte is copied.
    static std::string escapeString(const std::string& in);

protected:
    ~KZSDXMLFormatter() override = default;

    S32 format_impl(const KZSD& data, std::ostream& ostr, e_formatter_options_type options,
                    U32 level) const override;
};

using KZSDXMLFormatterPtr = KZPointer<KZSDXMLFormatter>;
