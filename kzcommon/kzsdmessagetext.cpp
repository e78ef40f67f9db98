#include "kzsdmessagetext.h"

#include "kzsd.h"
#include "kzsdxmlformatter.h"

#include <sstream>

std::string kzsd_message_text(const KZSD& value)
{
    const KZSDXMLFormatterPtr formatter = new KZSDXMLFormatter();
    std::ostringstream out;
    formatter->format(value, out);
    std::string text = out.str();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}
