// Writes the binary form of a KZSD value, the compact encoding peers and
// caches exchange. One tag byte per value, then:
//   '!' undefined, '1' true, '0' false      nothing
//   'i' integer                              4 bytes, big-endian
//   'r' real                                 8-byte IEEE double, big-endian
//   's' string, 'l' URI, 'b' binary          4-byte big-endian length, bytes
//   'u' UUID                                 16 bytes in storage order
//   'd' date                                 8-byte double of seconds since
//                                            the epoch, little-endian
//   '{' map    4-byte count; per entry 'k', 4-byte key length, key, value; '}'
//   '[' array  4-byte count; the elements; ']'
// Options and level do not change the bytes.
#pragma once

#include "kzsdformatter.h"

class KZSDBinaryFormatter : public KZSDFormatter
{
public:
    using KZSDFormatter::KZSDFormatter;

protected:
    ~KZSDBinaryFormatter() override = default;

    S32 format_impl(const KZSD& data, std::ostream& ostr, e_formatter_options_type options,
                    U32 level) const override;
};
