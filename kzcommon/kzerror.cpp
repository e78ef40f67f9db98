#include "kzerror.h"

#include "kzlinebuffer.h"

#include <boost/fiber/recursive_mutex.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cxxabi.h>
#include <fstream>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KZError
{
    namespace
    {
        // Markers of our source tree: a path loses everything up to and
        // including the first of them.
        constexpr const char* kTreeMarker = "kzviewer/";
        constexpr const char* kNewviewMarker = "newview/../";

        // A recorder or fatal function that logs re-enters the logging code on
        // the same thread; past this depth the nested line is dropped so that a
        // recorder which always logs cannot recurse without end.
        constexpr int kMaxLogDepth = 4;
        thread_local int tLogDepth = 0;

        struct DepthGuard
        {
            DepthGuard() { ++tLogDepth; }
            ~DepthGuard() { --tLogDepth; }
            DepthGuard(const DepthGuard&) = delete;
            DepthGuard& operator=(const DepthGuard&) = delete;
        };

        struct SettingsConfig
        {
            ELevel defaultLevel = LEVEL_DEBUG;
            std::atomic<bool> alwaysFlush{true};
            std::atomic<U32> enabledLogTypesMask{255};
            LevelMap functionLevelMap;
            LevelMap classLevelMap;
            LevelMap fileLevelMap;
            LevelMap tagLevelMap;
            std::unordered_map<std::string, unsigned> uniqueLogMessages;
            FatalFunction crashFunction;
            std::atomic<TimeFunction> timeFunction{nullptr};
            std::vector<RecorderPtr> recorders;
            boost::fibers::recursive_mutex recorderMutex; // guards recorders
        };
        using SettingsConfigPtr = std::shared_ptr<SettingsConfig>;

        // The log mutex serialises decisions, the per-name maps, the list of
        // cached sites and the print-once counts. It is recursive so that a
        // recorder or fatal function may log on the same thread.
        std::recursive_mutex& getLogMutex()
        {
            static std::recursive_mutex sLogMutex;
            return sLogMutex;
        }

        class Globals
        {
        public:
            static Globals& getInstance()
            {
                static Globals inst;
                return inst;
            }

            // Each operation holds its own reference, so a reset in between
            // cannot free the settings underneath it.
            SettingsConfigPtr getSettingsConfig() const { return std::atomic_load(&mSettingsConfig); }

            // Caller holds the log mutex.
            void addCallSite(CallSite& site) { mCallSites.push_back(&site); }

            // Caller holds the log mutex.
            void invalidateCallSites()
            {
                for (CallSite* site : mCallSites)
                    site->cached = false;
                mCallSites.clear();
            }

            void resetSettingsConfig()
            {
                std::lock_guard<std::recursive_mutex> lock(getLogMutex());
                invalidateCallSites();
                std::atomic_store(&mSettingsConfig, std::make_shared<SettingsConfig>());
            }

        private:
            Globals() : mSettingsConfig(std::make_shared<SettingsConfig>()) {}

            std::vector<CallSite*> mCallSites; // guarded by the log mutex
            SettingsConfigPtr mSettingsConfig;
        };

        std::string className(const CallSite& site)
        {
            return Log::demangle(site.classInfo.name());
        }

        bool hasClass(const CallSite& site)
        {
            return site.classInfo != typeid(NoClassInfo);
        }

        std::string escapeMessage(const std::string& message)
        {
            std::string escaped;
            escaped.reserve(message.size());
            for (char c : message)
            {
                switch (c)
                {
                case '\n': escaped += "\\n"; break;
                case '\r': escaped += "\\r"; break;
                case '\\': escaped += "\\\\"; break;
                default: escaped += c; break;
                }
            }
            return escaped;
        }

        // Text for a terminal or the debug console: control characters other
        // than line feeds and tabs become '?', so that escape sequences arriving
        // in network text cannot drive the terminal.
        std::string scrubControlCharacters(const std::string& line)
        {
            std::string scrubbed(line);
            for (char& c : scrubbed)
            {
                const unsigned char byte = static_cast<unsigned char>(c);
                if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F)
                    c = '?';
            }
            return scrubbed;
        }

        ELevel thresholdFor(const SettingsConfig& settings, const CallSite& site)
        {
            const std::string cls = hasClass(site) ? className(site) : std::string();
            const std::string function = hasClass(site) ? cls + "::" + site.function : site.function;

            if (auto it = settings.functionLevelMap.find(function); it != settings.functionLevelMap.end())
                return it->second;
            if (hasClass(site))
            {
                if (auto it = settings.classLevelMap.find(cls); it != settings.classLevelMap.end())
                    return it->second;
            }
            if (auto it = settings.fileLevelMap.find(abbreviateFile(site.file));
                it != settings.fileLevelMap.end())
                return it->second;

            bool tagMatched = false;
            ELevel lowest = LEVEL_NONE;
            for (size_t i = 0; i < site.tagCount; ++i)
            {
                if (auto it = settings.tagLevelMap.find(site.tags[i]); it != settings.tagLevelMap.end())
                {
                    if (!tagMatched || it->second < lowest)
                        lowest = it->second;
                    tagMatched = true;
                }
            }
            return tagMatched ? lowest : settings.defaultLevel;
        }

        // Print-once bookkeeping: the prefixed message, or false when this
        // repetition is not shown.
        bool applyPrintOnce(SettingsConfig& settings, std::string& message)
        {
            auto it = settings.uniqueLogMessages.find(message);
            if (it == settings.uniqueLogMessages.end())
            {
                settings.uniqueLogMessages.emplace(message, 1u);
                message = "ONCE: " + message;
                return true;
            }
            const unsigned previous = it->second;
            const unsigned count = ++it->second;
            if (previous != 9 && previous != 49 && count % 100 != 0)
                return false;
            message = "ONCE (" + std::to_string(count) + "th time seen): " + message;
            return true;
        }

        void setLevelIn(LevelMap SettingsConfig::*map, const std::string& name, ELevel level)
        {
            std::lock_guard<std::recursive_mutex> lock(getLogMutex());
            Globals& globals = Globals::getInstance();
            globals.invalidateCallSites();
            SettingsConfigPtr settings = globals.getSettingsConfig();
            ((*settings).*map)[name] = level;
        }

        class RecordToFile : public Recorder
        {
        public:
            explicit RecordToFile(const std::string& fileName) : mFileName(fileName)
            {
                mFileStream.open(fileName, std::ios_base::out | std::ios_base::app);
                if (!mFileStream.is_open())
                {
                    KZ_INFOS() << "Error setting log file to " << fileName << KZ_ENDL;
                }
                else if (!getAlwaysFlush())
                {
                    std::ios_base::sync_with_stdio(false);
                }
            }

            void recordMessage(ELevel, const std::string& message) override
            {
                if (getAlwaysFlush())
                    mFileStream << message << std::endl;
                else
                    mFileStream << message << '\n';
            }

            bool okay() const { return mFileStream.good(); }
            void flush() { mFileStream.flush(); }
            const std::string& fileName() const { return mFileName; }

        private:
            std::string mFileName;
            std::ofstream mFileStream;
        };

        class RecordToStderr : public Recorder
        {
        public:
            RecordToStderr()
            {
                multilineShown = true;
                mColourEnabled = ::isatty(STDERR_FILENO) && !std::getenv("KZ_NO_ANSI_COLOR");
            }

            void recordMessage(ELevel level, const std::string& message) override
            {
                static const std::string s_ansi_error = ansiCode("KZ_ANSI_ERROR_COLOR_CODE", "160");
                static const std::string s_ansi_warn = ansiCode("KZ_ANSI_WARN_COLOR_CODE", "33");
                static const std::string s_ansi_debug = ansiCode("KZ_ANSI_DEBUG_COLOR_CODE", "177");
                static const std::string s_ansi_reset = "\033[0m";

                const std::string line = scrubControlCharacters(message);
                if (mColourEnabled)
                {
                    const std::string& colour = level == LEVEL_ERROR  ? s_ansi_error
                                                : level == LEVEL_WARN ? s_ansi_warn
                                                                      : s_ansi_debug;
                    writeANSI(colour, line, s_ansi_reset);
                }
                else
                {
                    std::fprintf(stderr, "%s\n", line.c_str());
                }
            }

        private:
            static std::string ansiCode(const char* variable, const char* fallback)
            {
                const char* number = std::getenv(variable);
                return std::string("\033[38;5;") + (number ? number : fallback) + "m";
            }

            static void writeANSI(const std::string& colour, const std::string& line,
                                  const std::string& reset)
            {
                std::fprintf(stderr, "%s%s\n%s", colour.c_str(), line.c_str(), reset.c_str());
            }

            bool mColourEnabled = false;
        };

        class RecordToFixedBuffer : public Recorder
        {
        public:
            explicit RecordToFixedBuffer(KZLineBuffer* buffer) : mBuffer(buffer)
            {
                tagsShown = false;
                locationShown = false;
                multilineShown = true;
            }

            void recordMessage(ELevel, const std::string& message) override
            {
                mBuffer->addLine(scrubControlCharacters(message));
            }

            bool enabled() override { return getEnabledLogTypesMask() & 0x08; }

        private:
            KZLineBuffer* mBuffer;
        };

        template <typename RecorderType>
        RecorderPtr removeFirstOfType(SettingsConfig& settings)
        {
            std::lock_guard<boost::fibers::recursive_mutex> lock(settings.recorderMutex);
            auto it = std::find_if(settings.recorders.begin(), settings.recorders.end(),
                                   [](const RecorderPtr& r) { return dynamic_cast<RecorderType*>(r.get()); });
            if (it == settings.recorders.end())
                return nullptr;
            RecorderPtr removed = *it;
            settings.recorders.erase(it);
            return removed;
        }

        template <typename RecorderType>
        RecorderType* findFirstOfType(SettingsConfig& settings)
        {
            std::lock_guard<boost::fibers::recursive_mutex> lock(settings.recorderMutex);
            for (const RecorderPtr& recorder : settings.recorders)
            {
                if (auto* found = dynamic_cast<RecorderType*>(recorder.get()))
                    return found;
            }
            return nullptr;
        }
    }

    const char* levelString(ELevel level)
    {
        switch (level)
        {
        case LEVEL_DEBUG: return "DEBUG";
        case LEVEL_INFO: return "INFO";
        case LEVEL_WARN: return "WARNING";
        case LEVEL_ERROR: return "ERROR";
        default: return "XXX";
        }
    }

    CallSite::CallSite(ELevel level, const char* file, int line, const std::type_info& classInfo,
                       const char* function, bool printOnce, const char* const* tags, size_t tagCount)
        : level(level), file(file), line(line), classInfo(classInfo), function(function),
          tags(new const char*[tagCount ? tagCount : 1]), tagCount(tagCount), printOnce(printOnce),
          levelString(KZError::levelString(level))
    {
        locationString = kzformat("%s(%d)", abbreviateFile(file).c_str(), line);
        if (hasClass(*this))
        {
            functionString = Log::demangle(classInfo.name());
            functionString.append("::").append(function);
        }
        else
        {
            functionString = function;
        }

        for (size_t i = 0; i < tagCount; ++i)
        {
            this->tags[i] = tags[i];
            if (std::string(tags[i]).find(' ') != std::string::npos)
            {
                KZ_ERRS() << "Space is not allowed in a log tag at " << locationString << KZ_ENDL;
            }
        }
        tagString.assign(1, '#');
        for (size_t i = 0; i < tagCount; ++i)
        {
            tagString += this->tags[i];
            tagString += "#";
        }
    }

    CallSite::~CallSite()
    {
        delete[] tags;
    }

    bool Log::shouldLog(CallSite& site)
    {
        // Waits for the log mutex: skipping the decision under contention could
        // let an error-level statement pass unlogged while the process runs on.
        std::lock_guard<std::recursive_mutex> lock(getLogMutex());
        Globals& globals = Globals::getInstance();
        SettingsConfigPtr settings = globals.getSettingsConfig();

        const ELevel threshold = thresholdFor(*settings, site);
        const bool decision = site.level >= threshold;
        globals.addCallSite(site);
        site.cacheDecision(decision);
        return decision;
    }

    void Log::flush(const std::ostringstream& out, const CallSite& site)
    {
        std::lock_guard<std::recursive_mutex> lock(getLogMutex());
        if (tLogDepth >= kMaxLogDepth)
            return;
        DepthGuard depth;

        SettingsConfigPtr settings = Globals::getInstance().getSettingsConfig();
        std::string message = out.str();
        if (site.printOnce && !applyPrintOnce(*settings, message))
            return;

        {
            std::lock_guard<boost::fibers::recursive_mutex> recorderLock(settings->recorderMutex);
            const TimeFunction timeFunction = settings->timeFunction.load();
            std::string escaped;
            bool escapedMade = false;
            // Copy: a recorder that logs may register or remove recorders.
            const std::vector<RecorderPtr> recorders = settings->recorders;
            for (const RecorderPtr& recorder : recorders)
            {
                if (!recorder->enabled())
                    continue;
                std::string line;
                if (recorder->timeShown && timeFunction)
                    line += timeFunction();
                line += " ";
                if (recorder->levelShown)
                    line += site.levelString;
                line += " ";
                if (recorder->tagsShown)
                    line += site.tagString;
                line += " ";
                if (recorder->locationShown || site.level == LEVEL_ERROR)
                    line += site.locationString;
                line += " ";
                if (recorder->functionShown)
                    line += site.functionString;
                line += " : ";
                if (recorder->multilineShown)
                {
                    line += message;
                }
                else
                {
                    if (!escapedMade)
                    {
                        escaped = escapeMessage(message);
                        escapedMade = true;
                    }
                    line += escaped;
                }
                recorder->recordMessage(site.level, line);
            }
        }

        if (site.level == LEVEL_ERROR && settings->crashFunction)
            settings->crashFunction(message);
    }

    std::string Log::demangle(const char* mangled)
    {
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        if (status != 0 || !demangled)
        {
            std::free(demangled);
            return mangled;
        }
        std::string result(demangled);
        std::free(demangled);
        return result;
    }

    void crashAndLoop()
    {
        // Lines kept back by a file recorder without always-flush go out first.
        SettingsConfigPtr settings = Globals::getInstance().getSettingsConfig();
        {
            std::lock_guard<boost::fibers::recursive_mutex> lock(settings->recorderMutex);
            for (const RecorderPtr& recorder : settings->recorders)
            {
                if (auto* file = dynamic_cast<RecordToFile*>(recorder.get()))
                    file->flush();
            }
        }
        std::fflush(nullptr);
        // abort() raises SIGABRT, which the crash reporter records.
        std::abort();
        std::exit(0);
    }

    std::string removePrefix(std::string& s, const std::string& prefix)
    {
        if (prefix.empty())
            return s;
        const size_t index = s.find(prefix);
        if (index == std::string::npos)
            return s;
        return s.substr(index + prefix.size());
    }

    std::string abbreviateFile(const std::string& filePath)
    {
        std::string f = filePath;
        f = removePrefix(f, kTreeMarker);
        return removePrefix(f, kNewviewMarker);
    }

    std::string utcTime()
    {
        const time_t now = std::time(nullptr);
        std::tm broken{};
        char buffer[64];
        if (!gmtime_r(&now, &broken) || std::strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%SZ", &broken) == 0)
            return "time error";
        return buffer;
    }

    void setDefaultLevel(ELevel level)
    {
        std::lock_guard<std::recursive_mutex> lock(getLogMutex());
        Globals& globals = Globals::getInstance();
        globals.invalidateCallSites();
        globals.getSettingsConfig()->defaultLevel = level;
    }

    ELevel getDefaultLevel()
    {
        std::lock_guard<std::recursive_mutex> lock(getLogMutex());
        return Globals::getInstance().getSettingsConfig()->defaultLevel;
    }

    void setAlwaysFlush(bool flush)
    {
        Globals::getInstance().getSettingsConfig()->alwaysFlush = flush;
    }

    bool getAlwaysFlush()
    {
        return Globals::getInstance().getSettingsConfig()->alwaysFlush;
    }

    void setEnabledLogTypesMask(U32 mask)
    {
        Globals::getInstance().getSettingsConfig()->enabledLogTypesMask = mask;
    }

    U32 getEnabledLogTypesMask()
    {
        return Globals::getInstance().getSettingsConfig()->enabledLogTypesMask;
    }

    void setTimeFunction(TimeFunction function)
    {
        Globals::getInstance().getSettingsConfig()->timeFunction = function;
    }

    void setFatalFunction(const FatalFunction& function)
    {
        std::lock_guard<std::recursive_mutex> lock(getLogMutex());
        Globals::getInstance().getSettingsConfig()->crashFunction = function;
    }

    void setFunctionLevel(const std::string& function, ELevel level)
    {
        setLevelIn(&SettingsConfig::functionLevelMap, function, level);
    }

    void setClassLevel(const std::string& className, ELevel level)
    {
        setLevelIn(&SettingsConfig::classLevelMap, className, level);
    }

    void setFileLevel(const std::string& file, ELevel level)
    {
        setLevelIn(&SettingsConfig::fileLevelMap, file, level);
    }

    void setTagLevel(const std::string& tag, ELevel level)
    {
        setLevelIn(&SettingsConfig::tagLevelMap, tag, level);
    }

    void clearLevelMaps()
    {
        std::lock_guard<std::recursive_mutex> lock(getLogMutex());
        Globals& globals = Globals::getInstance();
        globals.invalidateCallSites();
        SettingsConfigPtr settings = globals.getSettingsConfig();
        settings->functionLevelMap.clear();
        settings->classLevelMap.clear();
        settings->fileLevelMap.clear();
        settings->tagLevelMap.clear();
        settings->uniqueLogMessages.clear();
    }

    void resetSettingsConfig()
    {
        Globals::getInstance().resetSettingsConfig();
    }

    void replaceLevels(LevelSettings levels)
    {
        std::lock_guard<std::recursive_mutex> lock(getLogMutex());
        Globals& globals = Globals::getInstance();
        globals.invalidateCallSites();
        SettingsConfigPtr settings = globals.getSettingsConfig();
        settings->defaultLevel = levels.defaultLevel;
        settings->functionLevelMap = std::move(levels.functionLevels);
        settings->classLevelMap = std::move(levels.classLevels);
        settings->fileLevelMap = std::move(levels.fileLevels);
        settings->tagLevelMap = std::move(levels.tagLevels);
        settings->uniqueLogMessages.clear();
    }

    Recorder::Recorder() = default;
    Recorder::~Recorder() = default;

    void addRecorder(RecorderPtr recorder)
    {
        if (!recorder)
            return;
        SettingsConfigPtr settings = Globals::getInstance().getSettingsConfig();
        std::lock_guard<boost::fibers::recursive_mutex> lock(settings->recorderMutex);
        settings->recorders.push_back(recorder);
    }

    void removeRecorder(RecorderPtr recorder)
    {
        if (!recorder)
            return;
        SettingsConfigPtr settings = Globals::getInstance().getSettingsConfig();
        std::lock_guard<boost::fibers::recursive_mutex> lock(settings->recorderMutex);
        std::erase(settings->recorders, recorder);
    }

    void logToFile(const std::string& fileName)
    {
        SettingsConfigPtr settings = Globals::getInstance().getSettingsConfig();
        removeFirstOfType<RecordToFile>(*settings);
        if (fileName.empty())
            return;
        auto recorder = std::make_shared<RecordToFile>(fileName);
        if (recorder->okay())
            addRecorder(recorder);
    }

    std::string logFileName()
    {
        SettingsConfigPtr settings = Globals::getInstance().getSettingsConfig();
        const RecordToFile* recorder = findFirstOfType<RecordToFile>(*settings);
        return recorder ? recorder->fileName() : std::string();
    }

    void logToStderr()
    {
        SettingsConfigPtr settings = Globals::getInstance().getSettingsConfig();
        if (findFirstOfType<RecordToStderr>(*settings))
            return;
        addRecorder(std::make_shared<RecordToStderr>());
    }

    void logToFixedBuffer(KZLineBuffer* buffer)
    {
        SettingsConfigPtr settings = Globals::getInstance().getSettingsConfig();
        removeFirstOfType<RecordToFixedBuffer>(*settings);
        if (buffer)
            addRecorder(std::make_shared<RecordToFixedBuffer>(buffer));
    }
}

void log_subsystem_cleanup(KZError::ELevel level, const char* file, int line, const char* function,
                           const char* className)
{
    KZ_VLOGS(level, false, "Cleanup") << KZError::abbreviateFile(file) << "(" << line << "): calling " << className
                                      << "::cleanupClass() in " << function << KZ_ENDL;
}

namespace
{
    std::string vformat(const char* format, va_list args)
    {
        char buffer[1024];
        const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
        if (written < 0)
            return std::string();
        return std::string(buffer, std::min<size_t>(static_cast<size_t>(written), sizeof(buffer) - 1));
    }
}

std::string kzformat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = vformat(format, args);
    va_end(args);
    return result;
}

std::string kzformat_to_utf8(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = vformat(format, args);
    va_end(args);
    return result;
}
