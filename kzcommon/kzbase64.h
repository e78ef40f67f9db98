// Base64 in the standard alphabet with '=' padding, no line breaks: binary
// values in XML-RPC, voice and capture data.
#pragma once

#include "kzerror.h"
#include "kzstdtypes.h"

#include <string>
#include <vector>

class KZBase64
{
public:
    KZ_LOG_CLASS(KZBase64);

    // Empty for a null pointer or a length of 0.
    static std::string encode(const U8* input, size_t inputSize);
    // Every decoded byte, NULs included. Decoding stops at the first
    // character outside the alphabet.
    static std::vector<U8> decode(const std::string& input);
    // The decoded bytes up to the first NUL among them.
    static std::string decodeAsString(const std::string& input);
};
