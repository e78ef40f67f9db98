#include "kzsdshow.h"

#include "kzsdnotationformatter.h"

#include <sstream>

namespace kztest
{
    std::string shown(const KZSD& value)
    {
        KZPointer<KZSDNotationFormatter> formatter = new KZSDNotationFormatter();
        std::ostringstream out;
        formatter->format(value, out, KZSDFormatter::OPT_PRETTY_BINARY);
        return out.str();
    }
}
