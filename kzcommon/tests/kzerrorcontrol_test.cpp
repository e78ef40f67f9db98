#include "kzerror.h"
#include "kzfakeclock.h"
#include "kzfile.h"
#include "kzframedriver.h"
#include "kzlogcapture.h"
#include "kzreadavailable.h"
#include "kzsd.h"
#include "kzsdbuild.h"
#include "kzsdserialize.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using kztest::arrayOf;
using kztest::KZLogCapture;
using kztest::mapOf;

namespace
{
    const std::string kThisFile = KZError::abbreviateFile(__FILE__);
    // An arbitrary modification time, in seconds since the epoch.
    constexpr time_t kMTime = 1700000000;

    void functionNamed()
    {
        KZ_DEBUGS() << "probe" << KZ_ENDL;
    }

    class Gadget
    {
    public:
        KZ_LOG_CLASS(Gadget);
        static void run() { KZ_DEBUGS() << "probe" << KZ_ENDL; }
    };

    const std::string kGadgetName = KZError::Log::demangle(typeid(Gadget).name());

    // Writes the text and gives the file an explicit modification time, so
    // that no test waits for the file system's clock.
    void writeWithMTime(const std::string& path, const std::string& text, time_t seconds)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
    }

    std::string xmlOf(const KZSD& config)
    {
        std::ostringstream out;
        KZSDSerialize::toXML(config, out);
        return out.str();
    }

    class KZErrorControlFileTest : public testing::Test
    {
    protected:
        // Time for the watcher's next check to have come.
        void waitOneCheckPeriod() { frames.run(11, 0.5); }

        kztest::KZFakeClock clock;
        kztest::KZFrameDriver frames{clock};
        kztest::KZTempDir userDir;
        kztest::KZTempDir appDir;
        const std::string devPath = userDir.file("logcontrol-dev.xml");
        const std::string appPath = appDir.file("logcontrol.xml");
    };
}

TEST(KZErrorControl, DecodeLevelUpperCasesAndRefusesOtherNames)
{
    struct Case
    {
        const char* name;
        KZError::ELevel level;
        bool warned;
    };
    const Case cases[] = {
        {"ALL", KZError::LEVEL_DEBUG, false},  {"debug", KZError::LEVEL_DEBUG, false},
        {"Info", KZError::LEVEL_INFO, false},  {"warn", KZError::LEVEL_WARN, false},
        {"ERROR", KZError::LEVEL_ERROR, false}, {"none", KZError::LEVEL_NONE, false},
        {"WARNING", KZError::LEVEL_INFO, true}, {"", KZError::LEVEL_INFO, true},
        {" info", KZError::LEVEL_INFO, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KZLogCapture capture;
        EXPECT_EQ(c.level, KZError::decodeLevel(c.name));
        EXPECT_EQ(c.warned ? 1u : 0u, capture.lines().size());
    }

    KZLogCapture capture;
    KZError::decodeLevel("warning");
    ASSERT_EQ(1u, capture.lines().size());
    const std::string line = capture.lines()[0];
    EXPECT_EQ(0u, line.find(std::string(kztest::kLogTime) + " WARNING # ")) << "no tags";
    EXPECT_NE(std::string::npos, line.find(" decodeLevel : unrecognized logging level: 'WARNING'")) << line;
    EXPECT_EQ(line.size(), line.find("'WARNING'") + 9);
}

TEST(KZErrorControl, ConfigurationDecidesEveryStatement)
{
    struct Case
    {
        const char* shows;
        KZSD config;
        std::function<void()> statement;
        bool logged;
    };
    const auto untaggedInfo = [] { KZ_INFOS() << "probe" << KZ_ENDL; };
    const auto untaggedWarn = [] { KZ_WARNS() << "probe" << KZ_ENDL; };
    const auto untaggedDebug = [] { KZ_DEBUGS() << "probe" << KZ_ENDL; };
    const auto dupWarn = [] { KZ_WARNS("Dup") << "probe" << KZ_ENDL; };
    const auto taggedDebug = [] { KZ_DEBUGS("T") << "probe" << KZ_ENDL; };
    const auto taggedInfo = [] { KZ_INFOS("T") << "probe" << KZ_ENDL; };
    const KZSD tagT = arrayOf({"T"});
    const Case cases[] = {
        {"lower-case warn is accepted", mapOf({{"default-level", "warn"}}), untaggedInfo, false},
        {"warn passes warn", mapOf({{"default-level", "warn"}}), untaggedWarn, true},
        {"WARNING is refused and gives info", mapOf({{"default-level", "WARNING"}}), untaggedInfo, true},
        {"WARNING gives info, not debug", mapOf({{"default-level", "WARNING"}}), untaggedDebug, false},
        {"an absent default level gives info", mapOf({{"log-always-flush", true}}), untaggedDebug, false},
        {"the later element wins for a tag named twice",
         mapOf({{"default-level", "debug"},
                {"settings", arrayOf({mapOf({{"level", "debug"}, {"tags", arrayOf({"Dup"})}}),
                                      mapOf({{"level", "error"}, {"tags", arrayOf({"Dup"})}})})}}),
         dupWarn, false},
        {"a function entry",
         mapOf({{"default-level", "none"},
                {"settings", arrayOf({mapOf({{"level", "all"}, {"functions", arrayOf({"functionNamed"})}})})}}),
         functionNamed, true},
        {"a class entry",
         mapOf({{"default-level", "none"},
                {"settings", arrayOf({mapOf({{"level", "debug"}, {"classes", arrayOf({kGadgetName})}})})}}),
         Gadget::run, true},
        {"a file entry",
         mapOf({{"default-level", "debug"},
                {"settings", arrayOf({mapOf({{"level", "error"}, {"files", arrayOf({kThisFile})}})})}}),
         untaggedWarn, false},
        {"elements that are not maps, or are empty, are skipped",
         mapOf({{"default-level", "none"},
                {"settings", arrayOf({"x", KZSD::emptyMap(), mapOf({{"level", "debug"}, {"tags", tagT}})})}}),
         taggedDebug, true},
        {"settings that are not an array are ignored",
         mapOf({{"default-level", "debug"}, {"settings", mapOf({{"level", "error"}, {"tags", tagT}})}}), taggedDebug,
         true},
        {"an element without level gives info", mapOf({{"default-level", "none"}, {"settings", arrayOf({mapOf({{"tags", tagT}})})}}),
         taggedInfo, true},
        {"an element without level does not pass debug",
         mapOf({{"default-level", "none"}, {"settings", arrayOf({mapOf({{"tags", tagT}})})}}), taggedDebug, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        KZLogCapture capture;
        KZError::configure(c.config);
        c.statement();
        EXPECT_EQ(c.logged, capture.contains(": probe"));
    }
}

TEST(KZErrorControl, ConfigureReplacesPerNameLevelsAndPrintOnceCountsButKeepsUnmentionedSwitches)
{
    KZLogCapture capture;
    const auto once = [] { KZ_INFOS_ONCE() << "repeated" << KZ_ENDL; };
    KZError::setTagLevel("T", KZError::LEVEL_NONE);
    KZError::setAlwaysFlush(false);
    KZError::setEnabledLogTypesMask(5);
    once();
    once();
    EXPECT_EQ(1u, capture.count("ONCE: repeated"));

    KZError::configure(mapOf({{"default-level", "debug"}}));
    KZ_DEBUGS("T") << "tag level gone" << KZ_ENDL;
    once();
    EXPECT_TRUE(capture.contains("tag level gone"));
    EXPECT_EQ(2u, capture.count("ONCE: repeated"));
    EXPECT_FALSE(KZError::getAlwaysFlush());
    EXPECT_EQ(5u, KZError::getEnabledLogTypesMask());

    KZError::configure(mapOf({{"default-level", "debug"}, {"log-always-flush", true}, {"enabled-log-types-mask", 12}}));
    EXPECT_TRUE(KZError::getAlwaysFlush());
    EXPECT_EQ(12u, KZError::getEnabledLogTypesMask());
}

// The thresholds change as a whole: every configuration applied here lets the
// workers' lines through, so none may be lost while the maps are replaced.
TEST(KZErrorControl, ConfigurationAppliedWhileEightThreadsLogLosesNoLine)
{
    KZLogCapture capture;
    const KZSD configs[] = {
        mapOf({{"default-level", "none"},
               {"settings", arrayOf({mapOf({{"level", "debug"}, {"tags", arrayOf({"Worker"})}})})}}),
        mapOf({{"default-level", "none"},
               {"settings", arrayOf({mapOf({{"level", "error"}, {"classes", arrayOf({"Other"})}}),
                                     mapOf({{"level", "info"}, {"tags", arrayOf({"Worker", "Else"})}})})}}),
    };
    KZError::configure(configs[0]);

    constexpr int kThreads = 8;
    constexpr int kLinesEach = 500;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t, &running]
            {
                for (int i = 0; i < kLinesEach; ++i)
                {
                    KZ_INFOS("Worker") << "worker " << t << " line " << i << KZ_ENDL;
                }
                --running;
            });
    }
    for (size_t round = 0; running > 0; ++round)
        KZError::configure(configs[round % 2]);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(static_cast<size_t>(kThreads * kLinesEach), capture.count(" line "));
}

TEST_F(KZErrorControlFileTest, EditedFileTakesEffectWithinItsCheckPeriodAndABadFileChangesNothing)
{
    writeWithMTime(appPath, xmlOf(mapOf({{"default-level", "error"}})), kMTime);
    KZError::initForApplication(userDir.path(), appDir.path(), false);
    EXPECT_EQ(KZError::LEVEL_ERROR, KZError::getDefaultLevel());

    KZLogCapture capture;
    const KZSD edited = mapOf({{"default-level", "warn"},
                               {"settings", arrayOf({mapOf({{"level", "debug"}, {"tags", arrayOf({"Kept"})}})})}});
    writeWithMTime(appPath, xmlOf(edited), kMTime + 10);
    frames.run(9, 0.5);
    EXPECT_EQ(KZError::LEVEL_DEBUG, KZError::getDefaultLevel()) << "not before the period is over";
    frames.run(2, 0.5);
    EXPECT_EQ(KZError::LEVEL_WARN, KZError::getDefaultLevel());

    struct Case
    {
        const char* shows;
        const char* text;
        const char* warning;
    };
    const Case cases[] = {
        {"not XML", "this is <not xml", " parcing error; not changing configuration"},
        {"unterminated", "<kzsd><map><key>default-level</key><string>debug</string>", " parcing error; not changing configuration"},
        {"empty map", "<kzsd><map /></kzsd>\n", " missing, ill-formed, or simply undefined content; not changing configuration"},
        {"not a map", "<kzsd><string>debug</string></kzsd>\n",
         " missing, ill-formed, or simply undefined content; not changing configuration"},
        {"empty file", "", " parcing error; not changing configuration"},
    };
    time_t mtime = kMTime + 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        capture.clear();
        writeWithMTime(appPath, c.text, mtime++);
        waitOneCheckPeriod();
        EXPECT_EQ(1u, capture.count(appPath + c.warning));
        EXPECT_EQ(KZError::LEVEL_WARN, KZError::getDefaultLevel());
        KZ_DEBUGS("Kept") << "still debug" << KZ_ENDL;
        EXPECT_TRUE(capture.contains("still debug"));
    }

    capture.clear();
    ASSERT_EQ(0, ::unlink(appPath.c_str()));
    waitOneCheckPeriod();
    EXPECT_EQ(1u, capture.count(appPath + " failed to open file; not changing configuration"));
    EXPECT_EQ(KZError::LEVEL_WARN, KZError::getDefaultLevel());
}

TEST_F(KZErrorControlFileTest, DeveloperFileTakesPrecedenceWheneverItExists)
{
    writeWithMTime(appPath, xmlOf(mapOf({{"default-level", "warn"}})), kMTime);
    KZError::initForApplication(userDir.path(), appDir.path(), false);
    EXPECT_EQ(KZError::LEVEL_WARN, KZError::getDefaultLevel());

    writeWithMTime(devPath, xmlOf(mapOf({{"default-level", "error"}})), kMTime);
    KZError::initForApplication(userDir.path(), appDir.path(), false);
    EXPECT_EQ(KZError::LEVEL_ERROR, KZError::getDefaultLevel());

    // The other file is not watched then.
    writeWithMTime(appPath, xmlOf(mapOf({{"default-level", "debug"}})), kMTime + 10);
    waitOneCheckPeriod();
    EXPECT_EQ(KZError::LEVEL_ERROR, KZError::getDefaultLevel());
}

TEST_F(KZErrorControlFileTest, ConfirmationShowsOnlyWhenTheNewConfigurationLetsItThrough)
{
    KZError::initForApplication(userDir.path(), appDir.path(), false);
    KZLogCapture capture;
    const std::string confirmation = "logging reconfigured from " + appPath;

    writeWithMTime(appPath, xmlOf(mapOf({{"default-level", "warn"}})), kMTime);
    waitOneCheckPeriod();
    EXPECT_EQ(KZError::LEVEL_WARN, KZError::getDefaultLevel());
    EXPECT_FALSE(capture.contains(confirmation));

    writeWithMTime(appPath, xmlOf(mapOf({{"default-level", "info"}})), kMTime + 10);
    waitOneCheckPeriod();
    ASSERT_EQ(1u, capture.count(confirmation));
    EXPECT_EQ(1u, capture.count(" INFO #LogControlFile# "));
    EXPECT_EQ(1u, capture.count(" LogControlFile::loadFile : " + confirmation));
}

TEST(KZErrorControl, StandardErrorIsLoggedToOnlyWhenAskedAndATerminalOrPipe)
{
    struct Case
    {
        const char* shows;
        bool pipe;
        bool asked;
        bool logged;
    };
    const Case cases[] = {
        {"a regular file gets no recorder even when asked", false, true, false},
        {"a pipe gets the recorder when asked", true, true, true},
        {"a pipe gets none when not asked", true, false, false},
    };
    kztest::KZFakeClock clock;
    kztest::KZTempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        int readEnd = -1;
        int writeEnd = -1;
        const std::string filePath = dir.file("stderr.txt");
        if (c.pipe)
        {
            int fds[2];
            ASSERT_EQ(0, ::pipe(fds));
            readEnd = fds[0];
            writeEnd = fds[1];
        }
        else
        {
            writeEnd = ::open(filePath.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
            ASSERT_LE(0, writeEnd);
        }

        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(writeEnd, STDERR_FILENO);
        KZError::initForApplication(dir.path(), dir.path(), c.asked);
        KZ_WARNS() << "sent to standard error" << KZ_ENDL;
        KZError::resetSettingsConfig();
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);

        const std::string out = c.pipe ? kztest::readAvailable(readEnd) : KZFile::getContents(filePath);
        ::close(writeEnd);
        if (readEnd >= 0) ::close(readEnd);
        EXPECT_EQ(c.logged, out.find("sent to standard error") != std::string::npos) << out;
    }
}
