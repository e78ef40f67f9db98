#include "kzexception.h"

#include "kzerror.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/info.hpp>
#include <boost/stacktrace.hpp>

#include <string_view>
#include <typeinfo>

namespace
{
    using errinfo_stacktrace_ = boost::error_info<struct errinfo_stacktrace_tag, boost::stacktrace::stacktrace>;

    constexpr std::size_t kSkippedFrames = 1;
    constexpr std::size_t kMaxFrames = 100;

    void log_unhandled_exception_(KZError::ELevel level, const char* file, int line, const char* function,
                         const std::string& context)
    {
        KZ_VLOGS(level, false, "KZException")
            << KZError::abbreviateFile(file) << "(" << line << "): Unhandled exception caught in " << function
            << (context.empty() ? std::string() : ": " + context) << ":\n"
            << boost::current_exception_diagnostic_information(true) << KZ_ENDL;
    }
}

std::string exception_class_name(const std::exception& error)
{
    std::string name = KZError::Log::demangle(typeid(error).name());
    constexpr std::string_view wrapper = "boost::wrapexcept<";
    if (name.starts_with(wrapper) && name.ends_with('>'))
    {
        name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
    }
    return name;
}

void annotate_exception_(boost::exception& exc)
{
    exc << errinfo_stacktrace_(boost::stacktrace::stacktrace(kSkippedFrames, kMaxFrames));
}

void log_unhandled_exception_(const char* file, int line, const char* function, const std::string& context)
{
    log_unhandled_exception_(KZError::LEVEL_WARN, file, line, function, context);
}

void crash_on_unhandled_exception_(const char* file, int line, const char* function, const std::string& context)
{
    log_unhandled_exception_(KZError::LEVEL_ERROR, file, line, function, context);
}

bool kz_get_stack_trace(std::vector<std::string>&)
{
    return false;
}
