// The program's exception classes, and the reporting of exceptions caught at
// the top of a thread, coroutine or queued task.
#pragma once

#include <boost/exception/exception.hpp>
#include <boost/throw_exception.hpp>

#include <stdexcept>
#include <string>
#include <vector>

class KZException : public std::runtime_error, public boost::exception
{
public:
    explicit KZException(const std::string& what) : std::runtime_error(what) {}
};

// Thrown where the caller may carry on after reporting it.
class KZContinueError : public KZException
{
public:
    explicit KZContinueError(const std::string& what) : KZException(what) {}
};

// The readable class name of a caught exception. Exceptions raised with
// KZ_THROW arrive wrapped in boost::wrapexcept; the wrapper is not their class.
std::string exception_class_name(const std::exception& error);

// Attaches the current stack trace to the exception.
void annotate_exception_(boost::exception& exc);

// Reports the exception in flight: at warn level (the caller continues) or at
// error level (fatal unless the error level is filtered out). Call only from
// inside a catch block.
void log_unhandled_exception_(const char* file, int line, const char* function, const std::string& context);
void crash_on_unhandled_exception_(const char* file, int line, const char* function, const std::string& context);

// No stack traces as text on this platform: does nothing and returns false.
bool kz_get_stack_trace(std::vector<std::string>& lines);

// Throws an exception with the stack trace and the source location attached.
#define KZ_THROW(exception)                                                                        \
    do                                                                                             \
    {                                                                                              \
        auto _kz_exception = (exception);                                                          \
        annotate_exception_(_kz_exception);                                                        \
        boost::throw_exception(_kz_exception, BOOST_CURRENT_LOCATION);                             \
    } while (0)

#define LOG_UNHANDLED_EXCEPTION(context)                                                           \
    log_unhandled_exception_(__FILE__, __LINE__, __PRETTY_FUNCTION__, (context))
#define CRASH_ON_UNHANDLED_EXCEPTION(context)                                                      \
    crash_on_unhandled_exception_(__FILE__, __LINE__, __PRETTY_FUNCTION__, (context))
