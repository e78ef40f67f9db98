// The text of a structured-data value inside log lines and error texts.
#pragma once

#include <string>

class KZSD;

// The compact XML document of the value, without its closing line feed, so
// that it stays on the line it is written into.
std::string kzsd_message_text(const KZSD& value);
