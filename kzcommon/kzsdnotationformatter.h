// Writes the notation form of a KZSD value (the form of log lines and of
// "kzsd/notation" streams). Compact by default; OPT_PRETTY breaks lines and
// indents four spaces per level; OPT_PRETTY_BINARY writes binary values as
// hexadecimal text (b16"...") instead of raw bytes (b(n)"...").
#pragma once

#include "kzsdformatter.h"

// How booleans are written when words are asked for.
inline constexpr const char* NOTATION_TRUE_SERIAL = "true";
inline constexpr const char* NOTATION_FALSE_SERIAL = "false";

class KZSDNotationFormatter : public KZSDFormatter
{
public:
    using KZSDFormatter::KZSDFormatter;

protected:
    ~KZSDNotationFormatter() override = default;

    S32 format_impl(const KZSD& data, std::ostream& ostr, e_formatter_options_type options,
                    U32 level) const override;
};
