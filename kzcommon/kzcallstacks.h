// Breadcrumbs recorded by code and printed when something goes wrong, and the
// hand-over of fatal conditions to the user interface as a warning dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace KZError
{
    class KZCallStacks
    {
    public:
        // The buffer keeps at most this many breadcrumbs; the next one starts
        // a fresh buffer.
        static constexpr size_t kMaxBreadcrumbs = 512;

        static void push(const char* function, int line);
        // Logs the breadcrumbs, newest first, between two banners, and empties them.
        static void print();
        static void clear();
        static void cleanup();
        static std::vector<std::string> breadcrumbs();

    private:
        static std::vector<std::string> sBuffer;
    };

    class KZUserWarningMsg
    {
    public:
        // Codes given to the handler.
        enum ECode
        {
            ERROR_OTHER = 0,
            ERROR_BAD_ALLOC = 1,
            ERROR_MISSING_FILES = 2
        };
        using Handler = std::function<void(const std::string& title, const std::string& message, int code)>;

        static void setHandler(const Handler& handler);
        static void setOutOfMemoryStrings(const std::string& title, const std::string& message);
        static void show(const std::string& message, int code);
        static void showOutOfMemory();
        static void showMissingFiles();

    private:
        static Handler sHandler;
        static std::string sLocalizedOutOfMemoryTitle;
        static std::string sLocalizedOutOfMemoryWarning;
    };
}
