// Log configuration: level names, configuration maps and the log-control file
// that the main loop watches.
#include "kzerror.h"

#include "kzfile.h"
#include "kzlivefile.h"
#include "kzsd.h"
#include "kzsdxmlparser.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    struct LevelName
    {
        std::string_view name;
        KZError::ELevel level;
    };

    // "WARNING", the text log lines show, is not a name here.
    constexpr std::array<LevelName, 6> kLevelNames = {{
        {"ALL", KZError::LEVEL_DEBUG},
        {"DEBUG", KZError::LEVEL_DEBUG},
        {"INFO", KZError::LEVEL_INFO},
        {"WARN", KZError::LEVEL_WARN},
        {"ERROR", KZError::LEVEL_ERROR},
        {"NONE", KZError::LEVEL_NONE},
    }};

    // The file is outside data: a larger one is refused as a parse failure
    // rather than read into memory.
    constexpr S64 kMaxLogControlBytes = 1024 * 1024;
    constexpr F32 kLogControlCheckPeriod = 5.f;

    // Every name of the list gets the level; a later assignment overwrites.
    void setLevels(KZError::LevelMap& map, const KZSD& list, KZError::ELevel level)
    {
        if (!list.isArray()) return;
        for (auto it = list.beginArray(); it != list.endArray(); ++it)
            map[it->asString()] = level;
    }

    bool shouldLogToStderr()
    {
        if (::isatty(STDERR_FILENO)) return true;
        struct stat status;
        if (::fstat(STDERR_FILENO, &status) != 0)
        {
            const int error = errno;
            std::cerr << "shouldLogToStderr: fstat(" << STDERR_FILENO << ") failed, errno " << error << std::endl;
            return false;
        }
        return S_ISFIFO(status.st_mode);
    }
}

// Outside the anonymous namespace so that its lines carry the plain class name
// "LogControlFile", which configurations can name.
class LogControlFile : public KZLiveFile
{
public:
    KZ_LOG_CLASS(LogControlFile);

    explicit LogControlFile(const std::string& path) : KZLiveFile(path, kLogControlCheckPeriod) {}

protected:
    // A file that is missing, unreadable, unparsable or empty leaves the
    // configuration in force as it is.
    bool loadFile() override
    {
        const std::string path = filename();
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open())
        {
            KZ_WARNS() << path << " failed to open file; not changing configuration" << KZ_ENDL;
            return false;
        }

        KZSD config;
        KZPointer<KZSDXMLParser> parser(new KZSDXMLParser(true));
        if (parser->parse(in, config, kMaxLogControlBytes) < 0)
        {
            KZ_WARNS() << path << " parcing error; not changing configuration" << KZ_ENDL;
            return false;
        }
        if (!config.isMap() || config.size() == 0)
        {
            KZ_WARNS() << path << " missing, ill-formed, or simply undefined content; not changing configuration"
                       << KZ_ENDL;
            return false;
        }

        KZError::configure(config);
        // Decided after the new configuration took effect: it shows only when
        // that configuration lets it through.
        KZ_INFOS("LogControlFile") << "logging reconfigured from " << path << KZ_ENDL;
        return true;
    }
};

namespace KZError
{
    ELevel decodeLevel(std::string name)
    {
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const LevelName& entry : kLevelNames)
        {
            if (entry.name == name) return entry.level;
        }
        KZ_WARNS() << "unrecognized logging level: '" << name << "'" << KZ_ENDL;
        return LEVEL_INFO;
    }

    void configure(const KZSD& config)
    {
        LevelSettings levels;
        levels.defaultLevel = decodeLevel(config.get("default-level").asString());

        const KZSD settings = config.get("settings");
        if (settings.isArray())
        {
            for (auto it = settings.beginArray(); it != settings.endArray(); ++it)
            {
                const KZSD& entry = *it;
                if (!entry.isMap() || entry.size() == 0) continue;
                const ELevel level = decodeLevel(entry.get("level").asString());
                setLevels(levels.functionLevels, entry.get("functions"), level);
                setLevels(levels.classLevels, entry.get("classes"), level);
                setLevels(levels.fileLevels, entry.get("files"), level);
                setLevels(levels.tagLevels, entry.get("tags"), level);
            }
        }

        if (config.has("log-always-flush")) setAlwaysFlush(config.get("log-always-flush").asBoolean());
        if (config.has("enabled-log-types-mask"))
            setEnabledLogTypesMask(static_cast<U32>(config.get("enabled-log-types-mask").asInteger()));
        replaceLevels(std::move(levels));
    }

    void initForApplication(const std::string& userDir, const std::string& appDir, bool logToStderrWanted)
    {
        // Never destroyed: the watcher runs until the process ends, and static
        // destruction would come after the event timers it is registered with.
        static std::unique_ptr<LogControlFile>& sLogControlFile = *new std::unique_ptr<LogControlFile>();

        resetSettingsConfig();
        setDefaultLevel(LEVEL_INFO);
        setAlwaysFlush(true);
        setEnabledLogTypesMask(0xFFFFFFFFu);
        setTimeFunction(&utcTime);
        if (logToStderrWanted && shouldLogToStderr()) logToStderr();

        const std::string developerFile = userDir + "/logcontrol-dev.xml";
        struct stat status;
        const std::string path =
            KZFile::stat(developerFile, &status, ENOENT) == 0 ? developerFile : appDir + "/logcontrol.xml";

        sLogControlFile.reset();
        sLogControlFile = std::make_unique<LogControlFile>(path);
        sLogControlFile->checkAndReload();
        sLogControlFile->addToEventTimer();
    }
}
