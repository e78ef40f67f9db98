// Free functions over KZSD shared by many subsystems: integers and IPv4
// addresses packed into Binary values (the structured-data form of message
// fields), text dumps for logs, a prototype matcher that explains the first
// mismatch, deep equality, path drilling and filtered copies.
//
// The recursive functions (matching, equality, cloning) stop at the readers'
// nesting cap, KZSDParser::DEFAULT_MAX_DEPTH levels (the top value is level
// 1), so that a deep value cannot exhaust the stack.
#pragma once

#include "kzsd.h"
#include "kzstdtypes.h"

#include <string>

// Big-endian, 4 bytes.
KZSD kz_sd_from_U32(const U32 val);
// 0 for a value that is not a Binary of at least 4 bytes; bytes past the
// fourth are ignored.
U32 kz_U32_from_sd(const KZSD& sd);

// Big-endian, 8 bytes.
KZSD kz_sd_from_U64(const U64 val);
// 0 for a value that is not a Binary of at least 8 bytes.
U64 kz_U64_from_sd(const KZSD& sd);

// The address's 4 bytes as they lie in memory (native order, no swapping).
KZSD kz_sd_from_ipaddr(const U32 val);
U32 kz_ipaddr_from_sd(const KZSD& sd);

// Compact XML with at most 10239 characters, in a buffer shared by every
// call: one thread at a time, and the next call overwrites the text.
char* kz_print_sd(const KZSD& sd);
// Indented XML with at most 102399 characters, in a buffer of its own with
// the same rules.
char* kz_pretty_print_sd(const KZSD& sd);
// Compact notation with binary values in hexadecimal, without a length limit.
std::string kz_stream_notation_sd(const KZSD& sd);

// Whether data has the shape of the prototype: empty when it does, else one
// report naming the first mismatch ("Map missing keys: a, c", "Integer (or
// Boolean, Real, String) required instead of Map", ...). An undefined
// prototype matches anything; a container prototype needs at least its own
// elements or keys, extra ones are allowed; a scalar prototype also accepts
// the kinds that convert to it. A report from a nested value names only the
// innermost step ("['age']: ...", "[2]: ..."). Nesting past the cap is a
// mismatch.
std::string kzsd_matches(const KZSD& prototype, const KZSD& data, const std::string& pfx = std::string());

// Deep equality; values of different kinds are unequal. Reals compare exactly
// when bits is negative; otherwise their difference must be below 1 and stay
// below 2 when multiplied by 2 to the power bits. Nesting past the cap
// compares unequal, with a warning.
bool kzsd_equals(const KZSD& lhs, const KZSD& rhs, int bits = -1);

namespace kzsd
{
    // Follows path (a String key, an Integer index, or an array of them; an
    // undefined path is empty) into blob through the writable accessors, so
    // missing keys and elements are created as undefined and values on the
    // way become the containers they need. An element of any other kind is
    // skipped with a warning: paths may be built from outside data.
    KZSD& drill_ref(KZSD& blob, const KZSD& path);
    // A copy of what drill_ref reaches. Like drill_ref it writes the missing
    // steps into blob, so blob must not be an object defined const.
    KZSD drill(const KZSD& blob, const KZSD& path);
}

// Filters decide which map entries are copied: a filter that is not a map
// keeps every entry; a map filter keeps key k when filter[k] is true, else
// when it has "*" and filter["*"] is true. The filter applies at every level.

// A deep copy: maps and arrays are new containers, Binary bytes are copied,
// other values share their implementation. Elements nested past the cap are
// left undefined, with a warning.
KZSD kzsd_clone(KZSD value, KZSD filter = KZSD());
// A new top-level map or array whose entries share their values with the
// source; any other value is returned as it is.
KZSD kzsd_shallow(KZSD value, KZSD filter = KZSD());
