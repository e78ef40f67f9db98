// Reads the notation form of a KZSD value: one tag character per value,
// quoted and escaped strings, braces for maps and brackets for arrays, e.g.
//   {'name':'text','size':i42,'scale':r1.5,'tags':['a','b'],'data':b(3)"xyz"}
#pragma once

#include "kzsdparser.h"

#include <istream>
#include <string>

class KZSDNotationParser : public KZSDParser
{
    KZ_LOG_CLASS(KZSDNotationParser);

public:
    KZSDNotationParser() = default;

protected:
    ~KZSDNotationParser() override = default;

    S32 doParse(std::istream& istr, KZSD& data, S32 max_depth) override;

private:
    S32 parseValue(std::istream& istr, KZSD& data, S32 max_depth);
    // Both take the opening byte themselves; max_depth is the members' limit.
    // They return the members' count, or -1 with data undefined.
    S32 parseMap(std::istream& istr, KZSD& data, S32 max_depth);
    S32 parseArray(std::istream& istr, KZSD& data, S32 max_depth);
    S32 parseMember(std::istream& istr, KZSD& value, S32 max_depth);
    // The opening byte is taken already: a quote or the 's' of the raw form.
    bool parseString(std::istream& istr, char opener, std::string& value);
    bool parseBinary(std::istream& istr, KZSD& data);
    // Takes one byte and charges it; EOF when there was none.
    int take(std::istream& istr);
};

// The string readers the binary form shares. Each returns the number of
// bytes it took from the stream, or -1.

// Reads up to the delimiter, whose opening occurrence is taken already,
// undoing the backslash escapes of the notation. On -1 (the stream ended
// first) value holds what was read.
S64 deserialize_string_delim(std::istream& istr, std::string& value, char delim);
// Reads the raw form after its 's': "(" length ")", a quote, that many bytes
// and a closing quote. A length above max_bytes fails when max_bytes > 0.
S64 deserialize_string_raw(std::istream& istr, std::string& value, S64 max_bytes);
// Matches the rest of word (its first letter is taken already) without
// regard to case and stores the boolean; -1 (data undefined) on a mismatch.
S32 deserialize_boolean(std::istream& istr, KZSD& data, const std::string& word, bool value);
