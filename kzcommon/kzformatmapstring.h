// The key and value type of substitution maps: a std::string that orders
// byte-wise like it, built implicitly from text so maps read naturally:
//   KZStringUtil::format_map_t args{{"NAME", name}};
#pragma once

#include <string>
#include <utility>

class KZFormatMapString
{
public:
    KZFormatMapString() = default;
    KZFormatMapString(const char* text) : mString(text ? text : "") {}
    KZFormatMapString(const std::string& text) : mString(text) {}
    KZFormatMapString(std::string&& text) : mString(std::move(text)) {}

    const std::string& getString() const { return mString; }
    std::string::size_type length() const { return mString.length(); }

    friend bool operator<(const KZFormatMapString& left, const KZFormatMapString& right)
    {
        return left.mString < right.mString;
    }
    friend bool operator==(const KZFormatMapString& left, const KZFormatMapString& right) = default;

private:
    std::string mString;
};
