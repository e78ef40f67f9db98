// Temporary minimal logging core; replaced by the full implementation.
#include "kzerror.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <iostream>

namespace KZError
{
    namespace
    {
        ELevel gDefault = LEVEL_DEBUG;
        FatalFunction gFatal;
    }
    const char* levelString(ELevel level)
    {
        static const char* names[] = {"DEBUG", "INFO", "WARNING", "ERROR"};
        return (level >= 0 && level <= 3) ? names[level] : "XXX";
    }
    CallSite::CallSite(ELevel level, const char* file, int line, const std::type_info& classInfo,
                       const char* function, bool printOnce, const char* const* tags, size_t tagCount)
        : level(level), file(file), line(line), classInfo(classInfo), function(function),
          tags(new const char*[tagCount + 1]), tagCount(tagCount), printOnce(printOnce),
          levelString(KZError::levelString(level))
    {
        for (size_t i = 0; i < tagCount; ++i) this->tags[i] = tags[i];
    }
    CallSite::~CallSite() { delete[] tags; }
    bool Log::shouldLog(CallSite& site) { return site.level >= gDefault; }
    void Log::flush(const std::ostringstream& out, const CallSite& site)
    {
        std::cerr << site.levelString << " " << site.function << " : " << out.str() << std::endl;
        if (site.level == LEVEL_ERROR && gFatal) gFatal(out.str());
    }
    std::string Log::demangle(const char* mangled) { return mangled; }
    void crashAndLoop() { std::abort(); }
    std::string abbreviateFile(const std::string& f) { return f; }
    std::string removePrefix(std::string& s, const std::string&) { return s; }
    std::string utcTime() { return ""; }
    void setDefaultLevel(ELevel level) { gDefault = level; }
    ELevel getDefaultLevel() { return gDefault; }
    void setAlwaysFlush(bool) {}
    bool getAlwaysFlush() { return true; }
    void setEnabledLogTypesMask(U32) {}
    U32 getEnabledLogTypesMask() { return 255; }
    void setTimeFunction(TimeFunction) {}
    void setFatalFunction(const FatalFunction& f) { gFatal = f; }
    void setFunctionLevel(const std::string&, ELevel) {}
    void setClassLevel(const std::string&, ELevel) {}
    void setFileLevel(const std::string&, ELevel) {}
    void setTagLevel(const std::string&, ELevel) {}
    void clearLevelMaps() {}
    void resetSettingsConfig() {}
    Recorder::Recorder() = default;
    Recorder::~Recorder() = default;
    void addRecorder(RecorderPtr) {}
    void removeRecorder(RecorderPtr) {}
    void logToFile(const std::string&) {}
    std::string logFileName() { return ""; }
    void logToStderr() {}
    void logToFixedBuffer(KZLineBuffer*) {}
}

std::string kzformat(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}
