#include "kzbase64.h"

#include <apr_base64.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
    // The utility library counts in int. Input is encoded in pieces of whole
    // 3-byte groups, which concatenate to the encoding of the whole.
    constexpr size_t kEncodeChunk = 3 * 1024 * 1024;
    // Longer texts would overflow its length arithmetic.
    constexpr size_t kMaxDecodeText = INT_MAX / 2;
}

std::string KZBase64::encode(const U8* input, size_t inputSize)
{
    std::string output;
    if (!input || inputSize == 0)
    {
        return output;
    }
    output.reserve((inputSize + 2) / 3 * 4);
    std::vector<char> piece(apr_base64_encode_len(static_cast<int>(std::min(inputSize, kEncodeChunk))));
    for (size_t done = 0; done < inputSize; done += kEncodeChunk)
    {
        const int length = static_cast<int>(std::min(inputSize - done, kEncodeChunk));
        // The count returned includes the terminating NUL.
        const int written = apr_base64_encode_binary(piece.data(), input + done, length);
        output.append(piece.data(), written > 0 ? written - 1 : 0);
    }
    return output;
}

std::vector<U8> KZBase64::decode(const std::string& input)
{
    if (input.size() > kMaxDecodeText)
    {
        KZ_WARNS() << "Base64 text too long to decode: " << input.size() << " characters" << KZ_ENDL;
        return {};
    }
    std::vector<U8> decoded(apr_base64_decode_len(input.c_str()));
    const int length = apr_base64_decode_binary(decoded.data(), input.c_str());
    decoded.resize(length > 0 ? length : 0);
    return decoded;
}

std::string KZBase64::decodeAsString(const std::string& input)
{
    const std::vector<U8> decoded = decode(input);
    if (decoded.empty())
    {
        return std::string();
    }
    const char* text = reinterpret_cast<const char*>(decoded.data());
    return std::string(text, strnlen(text, decoded.size()));
}
