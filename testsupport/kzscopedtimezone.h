// Sets the local time zone (a POSIX TZ text such as "UTC0" or
// "PST8PDT,M3.2.0,M11.1.0") for one test and puts the old one back.
#pragma once

#include <optional>
#include <string>

namespace kztest
{
    class KZScopedTimeZone
    {
    public:
        explicit KZScopedTimeZone(const char* zone);
        ~KZScopedTimeZone();
        KZScopedTimeZone(const KZScopedTimeZone&) = delete;
        KZScopedTimeZone& operator=(const KZScopedTimeZone&) = delete;

    private:
        std::optional<std::string> mOld;
    };
}
