// The writer side of the structured-data wire forms.
#pragma once

#include "kzpointer.h"
#include "kzrefcount.h"
#include "kzstdtypes.h"

#include <ostream>
#include <string>

class KZSD;

class KZSDFormatter : public KZRefCount
{
public:
    enum e_formatter_options_type
    {
        OPT_NONE = 0,
        OPT_PRETTY = 1,        // line breaks and four spaces of indent per level
        OPT_PRETTY_BINARY = 2, // notation writes binary as hexadecimal text
    };

    // boolAlpha: write booleans as true/false whatever the stream's flags;
    // realFormat: printf-style format for reals, empty for the stream's own.
    explicit KZSDFormatter(bool boolAlpha = false, const std::string& realFormat = std::string(),
                           e_formatter_options_type options = OPT_NONE);

    // Both return the number of values written (a container counts 1 plus
    // its members).
    S32 format(const KZSD& data, std::ostream& ostr) const { return format(data, ostr, mOptions); }
    virtual S32 format(const KZSD& data, std::ostream& ostr, e_formatter_options_type options) const;

    void boolalpha(bool alpha) { mBoolAlpha = alpha; }
    void realFormat(const std::string& format) { mRealFormat = format; }

protected:
    ~KZSDFormatter() override = default;

    virtual S32 format_impl(const KZSD& data, std::ostream& ostr, e_formatter_options_type options,
                            U32 level) const = 0;
    void formatReal(F64 real, std::ostream& ostr) const;

    bool mBoolAlpha;
    std::string mRealFormat;
    e_formatter_options_type mOptions;
};

inline KZSDFormatter::e_formatter_options_type operator|(KZSDFormatter::e_formatter_options_type a,
                                                        KZSDFormatter::e_formatter_options_type b)
{
    return static_cast<KZSDFormatter::e_formatter_options_type>(static_cast<int>(a) | static_cast<int>(b));
}

using KZSDFormatterPtr = KZPointer<KZSDFormatter>;
