#include "kzu64text.h"

#include "kzerror.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

U64 str_to_U64(const std::string& text)
{
    const size_t first = text.find_first_of("0123456789");
    if (first == std::string::npos)
    {
        KZ_WARNS() << "str_to_U64: Bad string to U64 conversion attempt: format\n" << KZ_ENDL;
        return 0;
    }
    U64 value = 0;
    for (size_t i = first; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + static_cast<U64>(text[i] - '0');
    }
    return value;
}

std::string U64_to_str(U64 value)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), value);
    return std::string(digits, end.ptr);
}

char* U64_to_str(U64 value, char* result, S32 resultSize)
{
    if (resultSize > 0)
    {
        const std::string text = U64_to_str(value);
        const size_t length = std::min(text.size(), static_cast<size_t>(resultSize) - 1);
        std::memcpy(result, text.data(), length);
        result[length] = '\0';
    }
    return result;
}

F64 U64_to_F64(U64 value)
{
    return static_cast<F64>(value);
}

U64 kzstrtou64(const char* text, char** end, int base)
{
    return std::strtoull(text, end, base);
}
