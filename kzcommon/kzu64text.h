// Decimal text and floating conversions of unsigned 64-bit numbers, for
// name-value pairs and transfer identifiers of the message system.
#pragma once

#include "kzstdtypes.h"

#include <string>

// The digits from the first decimal digit anywhere in the text up to the next
// non-digit (anything before it, a minus sign included, is ignored); wraps
// modulo 2^64 past the largest value. 0 and a warning when there is no digit.
U64 str_to_U64(const std::string& text);
// Plain decimal, no sign or leading zeros.
std::string U64_to_str(U64 value);
// The same text cut to size - 1 bytes and NUL-terminated; a size of 0 or less
// leaves the buffer untouched. Returns the buffer.
char* U64_to_str(U64 value, char* result, S32 resultSize);
F64 U64_to_F64(U64 value);
// The C library's strtoull.
U64 kzstrtou64(const char* text, char** end, int base);
