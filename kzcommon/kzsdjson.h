// Conversion between KZSD and Boost.JSON values, for HTTP bodies in JSON and
// statistics reports.
#pragma once

#include "kzsd.h"

#include <boost/json/value.hpp>

// Undefined becomes null; UUID, date and URI values become their text;
// Binary becomes Base64 text. Maps and arrays nested past
// KZSDParser::DEFAULT_MAX_DEPTH levels become null, with a warning.
boost::json::value KzsdToJson(const KZSD& val);

// Null becomes undefined; strings stay strings (so text that was a UUID or
// Binary comes back as a String). Integers that fit a signed 32-bit Integer
// stay integers, larger ones of either sign become reals. Values nested past
// KZSDParser::DEFAULT_MAX_DEPTH levels become undefined, with a warning.
// Never throws.
KZSD KzsdFromJson(const boost::json::value& val);
