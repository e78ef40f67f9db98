// Leveled logging: call sites, filtering, line composition and recorders.
//
// Every log statement owns one static KZError::CallSite. The decision whether
// it logs is cached on the site until the configuration changes, so a
// filtered-out statement costs one flag test.
//
//   KZ_WARNS("Tag1", "Tag2") << "text " << value << KZ_ENDL;
//   KZ_INFOS_ONCE() << "shown on the 1st, 10th, 50th, 100th... time" << KZ_ENDL;
//   KZ_ASSERT(pointer != nullptr);
//
// Error-level statements are fatal: the message reaches every recorder and the
// installed fatal function, then the process ends with a fault.
//
// A class whose statements should carry its name declares KZ_LOG_CLASS(Name)
// in its body; statements elsewhere carry no class.
#pragma once

#include "kzstdtypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class KZLineBuffer;
class KZSD;

namespace KZError
{
    enum ELevel : S32
    {
        LEVEL_DEBUG = 0,
        LEVEL_INFO = 1,
        LEVEL_WARN = 2,
        LEVEL_ERROR = 3,
        LEVEL_NONE = 4 // only as a threshold: nothing passes
    };

    // Text of a level in log lines ("DEBUG", "INFO", "WARNING", "ERROR", "XXX").
    const char* levelString(ELevel level);

    // The class of statements outside any class.
    class NoClassInfo
    {
    };

    struct CallSite
    {
        CallSite(ELevel level, const char* file, int line, const std::type_info& classInfo,
                 const char* function, bool printOnce, const char* const* tags, size_t tagCount);
        ~CallSite();
        CallSite(const CallSite&) = delete;
        CallSite& operator=(const CallSite&) = delete;

        inline bool shouldLog();
        // Publishes a decision: the decision is stored before the flag, so a
        // thread that sees the flag set also sees the decision.
        void cacheDecision(bool decision)
        {
            cachedDecision.store(decision, std::memory_order_relaxed);
            cached.store(true, std::memory_order_release);
        }

        const ELevel level;
        const char* const file;
        const int line;
        const std::type_info& classInfo;
        const char* const function;
        const char** tags;
        const size_t tagCount;
        const bool printOnce;
        const char* const levelString;
        std::string locationString;
        std::string functionString;
        std::string tagString;
        std::atomic<bool> cached{false};
        std::atomic<bool> cachedDecision{false};
    };

    // The tags of one statement, in the order given.
    class Tags
    {
    public:
        template <typename... Names>
        explicit Tags(Names... names) : mNames{static_cast<const char*>(names)...}
        {
        }
        const char* const* data() const { return mNames.data(); }
        size_t size() const { return mNames.size(); }

    private:
        std::vector<const char*> mNames;
    };

    namespace Log
    {
        bool shouldLog(CallSite& site);
        void flush(const std::ostringstream& out, const CallSite& site);
        std::string demangle(const char* mangled);
    }

    inline bool CallSite::shouldLog()
    {
        return cached.load(std::memory_order_acquire) ? cachedDecision.load(std::memory_order_relaxed)
                                                      : Log::shouldLog(*this);
    }

    // Ends the process with a fault the crash reporter records; exit(0) should
    // the process survive it.
    [[noreturn]] void crashAndLoop();

    std::string abbreviateFile(const std::string& filePath);
    std::string removePrefix(std::string& s, const std::string& prefix);
    std::string utcTime();

    // Settings accessors. None of them locks; each works on its own reference
    // to the current settings.
    void setDefaultLevel(ELevel level);
    ELevel getDefaultLevel();
    void setAlwaysFlush(bool flush);
    bool getAlwaysFlush();
    void setEnabledLogTypesMask(U32 mask);
    U32 getEnabledLogTypesMask();
    using TimeFunction = std::string (*)();
    void setTimeFunction(TimeFunction function);
    using FatalFunction = std::function<void(const std::string&)>;
    void setFatalFunction(const FatalFunction& function);

    // Per-name thresholds (function, class, file and tag). Setting one
    // invalidates every cached decision.
    void setFunctionLevel(const std::string& function, ELevel level);
    void setClassLevel(const std::string& className, ELevel level);
    void setFileLevel(const std::string& file, ELevel level);
    void setTagLevel(const std::string& tag, ELevel level);
    // Empties the four per-name maps and the print-once counts.
    void clearLevelMaps();
    // Replaces the settings as a whole with fresh defaults: no recorders, no
    // fatal or time function, default level debug, every cached decision dropped.
    void resetSettingsConfig();

    // The thresholds a configuration sets as a whole.
    using LevelMap = std::unordered_map<std::string, ELevel>;
    struct LevelSettings
    {
        ELevel defaultLevel = LEVEL_INFO;
        LevelMap functionLevels;
        LevelMap classLevels;
        LevelMap fileLevels;
        LevelMap tagLevels;
    };
    // Replaces the default level and the four per-name maps in one step under
    // the log mutex, empties the print-once counts and drops every cached
    // decision: a thread logging meanwhile decides by the old thresholds or by
    // the new ones, never by a half-built mixture.
    void replaceLevels(LevelSettings levels);

    // Log configuration (kzerrorcontrol.cpp).
    //
    // A level name, upper-cased first: "ALL" and "DEBUG", "INFO", "WARN",
    // "ERROR", "NONE". Anything else is warned about and gives info.
    ELevel decodeLevel(std::string name);
    // Applies a configuration map:
    //   "default-level"           level name; absent reads as "" (warned, info)
    //   "log-always-flush"        boolean; unchanged when absent
    //   "enabled-log-types-mask"  integer; unchanged when absent
    //   "settings"                array of maps of "level" and the name lists
    //                             "functions", "classes", "files", "tags";
    //                             a later element wins for a name named twice
    // The thresholds are built aside and swapped in with replaceLevels(), so
    // every per-name level not in the map is gone afterwards.
    void configure(const KZSD& config);
    // Sets logging up for the application: fresh settings, default level info,
    // always-flush, every log type, UTC time stamps, standard error when asked
    // for and it is a terminal or a pipe; then watches the log-control file,
    // userDir + "/logcontrol-dev.xml" when that exists, else
    // appDir + "/logcontrol.xml", every 5 seconds from the main loop. A later
    // call replaces the watcher of an earlier one.
    void initForApplication(const std::string& userDir, const std::string& appDir, bool logToStderrWanted);

    // A destination of finished log lines.
    class Recorder
    {
    public:
        Recorder();
        virtual ~Recorder();
        virtual void recordMessage(ELevel level, const std::string& message) = 0;
        virtual bool enabled() { return true; }

        void showTags(bool show) { tagsShown = show; }
        void showLocation(bool show) { locationShown = show; }
        void showMultiline(bool show) { multilineShown = show; }

        bool timeShown = true;
        bool tagsShown = true;
        bool levelShown = true;
        bool locationShown = true;
        bool functionShown = true;
        bool multilineShown = false;
    };
    using RecorderPtr = std::shared_ptr<Recorder>;

    void addRecorder(RecorderPtr recorder);
    void removeRecorder(RecorderPtr recorder);

    // Forwards every line to a callable taking (ELevel, const std::string&).
    template <typename Callable>
    class GenericRecorder : public Recorder
    {
    public:
        explicit GenericRecorder(const Callable& callable) : callable(callable) {}
        void recordMessage(ELevel level, const std::string& message) override
        {
            callable(level, message);
        }

    private:
        Callable callable;
    };

    template <typename Callable>
    RecorderPtr addGenericRecorder(const Callable& callable)
    {
        RecorderPtr recorder = std::make_shared<GenericRecorder<Callable>>(callable);
        addRecorder(recorder);
        return recorder;
    }

    // Replaces the file recorder; an empty name only removes it.
    void logToFile(const std::string& fileName);
    std::string logFileName();
    // Registers the standard-error recorder unless one is registered already.
    void logToStderr();
    // Replaces the debug console's recorder; null only removes it.
    void logToFixedBuffer(KZLineBuffer* buffer);
}

// Logs the clean-up of one subsystem's class (see KZ_SUBSYSTEM_CLEANUP).
void log_subsystem_cleanup(KZError::ELevel level, const char* file, int line, const char* function,
                           const char* className);

// printf-style formatting into at most 1023 characters.
std::string kzformat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string kzformat_to_utf8(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Statements outside a class carry no class; KZ_LOG_CLASS overrides this name
// inside a class body.
using _KZ_CLASS = KZError::NoClassInfo;
#define KZ_LOG_CLASS(ClassName) using _KZ_CLASS = ClassName

// Every argument list below is parenthesised, so that a statement stays one
// macro argument when it is used inside another macro (EXPECT_DEATH, say).
#define KZ_LOG_STATEMENT_(levelValue, once, ...)                                                   \
    do                                                                                             \
    {                                                                                              \
        static const KZError::Tags _kz_tags = KZError::Tags(__VA_ARGS__);                          \
        static KZError::CallSite _site(levelValue, __FILE__, __LINE__, typeid(_KZ_CLASS), __func__, \
                                       once, _kz_tags.data(), _kz_tags.size());                    \
        if (_site.shouldLog())                                                                     \
        {                                                                                          \
            std::ostringstream _kz_out;                                                            \
            _kz_out

#define KZ_VLOG_SITE_(name, levelValue, once)                                                      \
    static KZError::CallSite name(levelValue, __FILE__, __LINE__, typeid(_KZ_CLASS), __func__,      \
                                  once, _kz_tags.data(), _kz_tags.size())

// Variable-level statement: four sites, one per level, picked at run time;
// levels above error use the error site.
#define KZ_VLOGS(levelValue, once, ...)                                                            \
    do                                                                                             \
    {                                                                                              \
        static const KZError::Tags _kz_tags = KZError::Tags(__VA_ARGS__);                          \
        KZ_VLOG_SITE_(_kz_site_debug, KZError::LEVEL_DEBUG, once);                                 \
        KZ_VLOG_SITE_(_kz_site_info, KZError::LEVEL_INFO, once);                                   \
        KZ_VLOG_SITE_(_kz_site_warn, KZError::LEVEL_WARN, once);                                   \
        KZ_VLOG_SITE_(_kz_site_error, KZError::LEVEL_ERROR, once);                                 \
        const S32 _kz_level = static_cast<S32>(levelValue);                                       \
        KZError::CallSite& _site = _kz_level <= KZError::LEVEL_DEBUG ? _kz_site_debug              \
                                   : _kz_level == KZError::LEVEL_INFO ? _kz_site_info              \
                                   : _kz_level == KZError::LEVEL_WARN ? _kz_site_warn              \
                                                                       : _kz_site_error;           \
        if (_site.shouldLog())                                                                     \
        {                                                                                          \
            std::ostringstream _kz_out;                                                            \
            _kz_out

#define KZ_ENDL                                                                                    \
    "";                                                                                            \
    KZError::Log::flush(_kz_out, _site);                                                           \
    if (_site.level == KZError::LEVEL_ERROR)                                                       \
        KZError::crashAndLoop();                                                                   \
    }                                                                                              \
    }                                                                                              \
    while (0)

#define KZ_DEBUGS(...) KZ_LOG_STATEMENT_(KZError::LEVEL_DEBUG, false __VA_OPT__(, ) __VA_ARGS__)
#define KZ_INFOS(...) KZ_LOG_STATEMENT_(KZError::LEVEL_INFO, false __VA_OPT__(, ) __VA_ARGS__)
#define KZ_WARNS(...) KZ_LOG_STATEMENT_(KZError::LEVEL_WARN, false __VA_OPT__(, ) __VA_ARGS__)
#define KZ_ERRS(...) KZ_LOG_STATEMENT_(KZError::LEVEL_ERROR, false __VA_OPT__(, ) __VA_ARGS__)
#define KZ_DEBUGS_ONCE(...) KZ_LOG_STATEMENT_(KZError::LEVEL_DEBUG, true __VA_OPT__(, ) __VA_ARGS__)
#define KZ_INFOS_ONCE(...) KZ_LOG_STATEMENT_(KZError::LEVEL_INFO, true __VA_OPT__(, ) __VA_ARGS__)
#define KZ_WARNS_ONCE(...) KZ_LOG_STATEMENT_(KZError::LEVEL_WARN, true __VA_OPT__(, ) __VA_ARGS__)

// A failed assertion is an error-level statement, so it is fatal.
#define KZ_ASSERT(condition)                                                                       \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
        {                                                                                          \
            KZ_ERRS() << "ASSERT (" #condition ")" << KZ_ENDL;                                     \
        }                                                                                          \
    } while (0)

// Logs, then runs, the static clean-up of a class.
#define KZ_SUBSYSTEM_CLEANUP(level, ClassName)                                                     \
    do                                                                                             \
    {                                                                                              \
        log_subsystem_cleanup((level), __FILE__, __LINE__, __PRETTY_FUNCTION__, #ClassName);        \
        ClassName::cleanupClass();                                                                 \
    } while (0)
