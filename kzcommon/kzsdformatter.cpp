#include "kzsdformatter.h"

#include "kzerror.h"

KZSDFormatter::KZSDFormatter(bool boolAlpha, const std::string& realFormat, e_formatter_options_type options)
    : mBoolAlpha(boolAlpha), mRealFormat(realFormat), mOptions(options)
{
}

S32 KZSDFormatter::format(const KZSD& data, std::ostream& ostr, e_formatter_options_type options) const
{
    return format_impl(data, ostr, options, 0);
}

void KZSDFormatter::formatReal(F64 real, std::ostream& ostr) const
{
    // The format is the writer's own setting, never outside input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    ostr << kzformat(mRealFormat.c_str(), real);
#pragma GCC diagnostic pop
}
