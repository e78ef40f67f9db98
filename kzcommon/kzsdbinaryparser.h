// Reads the binary form of a KZSD value (layout in kzsdbinaryformatter.h).
// Wherever a value or a map key may start, a notation-style string between
// apostrophes or double quotes is also taken.
#pragma once

#include "kzsdparser.h"

#include <istream>
#include <string>

class KZSDBinaryParser : public KZSDParser
{
    KZ_LOG_CLASS(KZSDBinaryParser);

public:
    KZSDBinaryParser() = default;

protected:
    ~KZSDBinaryParser() override = default;

    S32 doParse(std::istream& istr, KZSD& data, S32 max_depth) override;

private:
    S32 parseValue(std::istream& istr, KZSD& data, S32 max_depth);
    // The tag is taken already; max_depth is the members' limit. They
    // return the members' count, or -1.
    S32 parseMap(std::istream& istr, KZSD& data, S32 max_depth);
    S32 parseArray(std::istream& istr, KZSD& data, S32 max_depth);
    // A 4-byte length and that many bytes; false for a bad length or when
    // the bytes run out.
    bool parseString(std::istream& istr, std::string& value);
    // Takes up to size bytes and charges those that arrive; true when all did.
    bool takeBytes(std::istream& istr, U8* out, size_t size);
    // A big-endian signed 32-bit length or count.
    bool takeLength(std::istream& istr, S32& length);
};
