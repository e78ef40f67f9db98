#include "kzerror.h"
#include "kzfatalhook.h"
#include "kzlinebuffer.h"
#include "kzlogcapture.h"
#include "kzreadavailable.h"
#include "kztempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

using kztest::KZLogCapture;

namespace
{
    const std::string kThisFile = KZError::abbreviateFile(__FILE__);

    class Widget
    {
    public:
        KZ_LOG_CLASS(Widget);
        static void draw() { KZ_DEBUGS("X", "Y") << "widget draw" << KZ_ENDL; }
    };

    void untaggedDebug()
    {
        KZ_DEBUGS() << "untagged debug" << KZ_ENDL;
    }

    void taggedDebug()
    {
        KZ_DEBUGS("X", "Y") << "tagged debug" << KZ_ENDL;
    }

    struct FilterCase
    {
        const char* shows;
        std::function<void()> configure;
        std::function<void()> statement;
        bool logged;
    };

    class CollectingBuffer : public KZLineBuffer
    {
    public:
        void clear() override { lines.clear(); }
        void addLine(const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    };

    std::string readFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Runs the function with standard error sent to the given descriptor, and
    // restores it afterwards.
    void withStderrOn(int fd, const std::function<void()>& body)
    {
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(fd, STDERR_FILENO);
        body();
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }

    // Logs one warning through a fresh standard-error recorder writing into a
    // pseudo-terminal (or a pipe) and returns what reached it.
    std::string stderrOutput(bool terminal, const std::string& message)
    {
        int readEnd = -1;
        int writeEnd = -1;
        if (terminal)
        {
            readEnd = ::posix_openpt(O_RDWR | O_NOCTTY);
            ::grantpt(readEnd);
            ::unlockpt(readEnd);
            writeEnd = ::open(::ptsname(readEnd), O_RDWR | O_NOCTTY);
        }
        else
        {
            int fds[2];
            EXPECT_EQ(0, ::pipe(fds));
            readEnd = fds[0];
            writeEnd = fds[1];
        }
        withStderrOn(writeEnd,
                     [&]
                     {
                         KZError::resetSettingsConfig();
                         KZError::logToStderr();
                         KZ_WARNS() << message << KZ_ENDL;
                         KZError::resetSettingsConfig();
                     });
        const std::string out = kztest::readAvailable(readEnd);
        ::close(writeEnd);
        ::close(readEnd);
        return out;
    }
}

TEST(KZError, FilterPrecedence)
{
    using namespace KZError;
    const std::vector<FilterCase> cases = {
        {"a function entry wins over class and file entries",
         [] { setFunctionLevel("(anonymous namespace)::Widget::draw", LEVEL_DEBUG); setClassLevel("(anonymous namespace)::Widget", LEVEL_ERROR); setFileLevel(kThisFile, LEVEL_ERROR); },
         &Widget::draw, true},
        {"a function entry can also silence",
         [] { setFunctionLevel("(anonymous namespace)::Widget::draw", LEVEL_WARN); setClassLevel("(anonymous namespace)::Widget", LEVEL_DEBUG); },
         &Widget::draw, false},
        {"a class entry wins over a file entry",
         [] { setClassLevel("(anonymous namespace)::Widget", LEVEL_DEBUG); setFileLevel(kThisFile, LEVEL_NONE); },
         &Widget::draw, true},
        {"a file entry wins over tag entries",
         [] { setFileLevel(kThisFile, LEVEL_NONE); setTagLevel("X", LEVEL_DEBUG); },
         &taggedDebug, false},
        {"the lowest of the matching tags applies",
         [] { setDefaultLevel(LEVEL_NONE); setTagLevel("X", LEVEL_WARN); setTagLevel("Y", LEVEL_DEBUG); },
         &taggedDebug, true},
        {"tags without an entry are ignored",
         [] { setTagLevel("X", LEVEL_WARN); },
         &taggedDebug, false},
        {"a tag entry overrides the default level",
         [] { setDefaultLevel(LEVEL_NONE); setTagLevel("Y", LEVEL_DEBUG); },
         &taggedDebug, true},
        {"no entry falls back to the default level",
         [] { setDefaultLevel(LEVEL_INFO); },
         &untaggedDebug, false},
        {"threshold none passes nothing",
         [] { setDefaultLevel(LEVEL_NONE); },
         &untaggedDebug, false},
    };
    for (const FilterCase& c : cases)
    {
        KZLogCapture capture;
        c.configure();
        c.statement();
        EXPECT_EQ(c.logged, capture.lines().size() == 1) << c.shows;
    }
}

TEST(KZError, ChangingTheDefaultLevelDecidesAgain)
{
    KZLogCapture capture;
    untaggedDebug();
    KZError::setDefaultLevel(KZError::LEVEL_WARN);
    untaggedDebug();
    KZError::setDefaultLevel(KZError::LEVEL_DEBUG);
    untaggedDebug();
    EXPECT_EQ(2u, capture.count("untagged debug"));
}

TEST(KZError, PrintOnceShowsSelectedRepetitions)
{
    KZLogCapture capture;
    for (int i = 0; i < 120; ++i)
    {
        KZ_INFOS_ONCE() << "repeated" << KZ_ENDL;
    }
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" : ONCE: repeated"));
    EXPECT_NE(std::string::npos, lines[1].find(" : ONCE (10th time seen): repeated"));
    EXPECT_NE(std::string::npos, lines[2].find(" : ONCE (50th time seen): repeated"));
    EXPECT_NE(std::string::npos, lines[3].find(" : ONCE (100th time seen): repeated"));
}

TEST(KZError, PrintOnceCountsEachMessageSeparately)
{
    KZLogCapture capture;
    for (int i = 0; i < 2; ++i)
    {
        KZ_INFOS_ONCE() << "first " << i << KZ_ENDL;
    }
    EXPECT_EQ(2u, capture.count("ONCE: first"));
}

TEST(KZError, MessageLineBreaksAreEscapedUnlessMultiline)
{
    KZLogCapture capture;
    CollectingBuffer console;
    KZError::logToFixedBuffer(&console);
    KZ_INFOS() << "one\ntwo\\three\r" << KZ_ENDL;
    ASSERT_EQ(1u, capture.lines().size());
    EXPECT_NE(std::string::npos, capture.lines()[0].find(" : one\\ntwo\\\\three\\r"));
    ASSERT_EQ(1u, console.lines.size());
    EXPECT_NE(std::string::npos, console.lines[0].find(" : one\ntwo\\three?"));
    KZError::logToFixedBuffer(nullptr);
}

TEST(KZError, WithoutTimeFunctionLinesStartWithABlank)
{
    KZLogCapture capture;
    KZError::setTimeFunction(nullptr);
    KZ_INFOS("T") << "hello" << KZ_ENDL;
    ASSERT_EQ(1u, capture.lines().size());
    EXPECT_EQ(' ', capture.lines()[0][0]);
}

TEST(KZError, RecorderWithEverythingHiddenStillGetsSeparators)
{
    KZLogCapture capture;
    KZError::resetSettingsConfig();
    class Bare : public KZError::Recorder
    {
    public:
        Bare()
        {
            timeShown = levelShown = tagsShown = locationShown = functionShown = false;
        }
        void recordMessage(KZError::ELevel, const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    };
    auto bare = std::make_shared<Bare>();
    KZError::addRecorder(bare);
    KZ_INFOS() << "text" << KZ_ENDL;
    ASSERT_EQ(1u, bare->lines.size());
    EXPECT_EQ("     : text", bare->lines[0]);
}

TEST(KZError, SameRecorderTwiceGetsEveryLineTwiceAndOneRemovalTakesBoth)
{
    KZLogCapture capture;
    int received = 0;
    auto counter = KZError::addGenericRecorder([&](KZError::ELevel, const std::string&) { ++received; });
    KZError::addRecorder(counter);
    KZ_INFOS() << "twice" << KZ_ENDL;
    EXPECT_EQ(2, received);
    KZError::removeRecorder(counter);
    KZ_INFOS() << "not at all" << KZ_ENDL;
    EXPECT_EQ(2, received);
    KZError::addRecorder(nullptr);
    KZError::removeRecorder(nullptr);
}

TEST(KZError, ConsoleLineBufferDropsTagsAndLocation)
{
    KZLogCapture capture;
    CollectingBuffer console;
    KZError::logToFixedBuffer(&console);
    Widget::draw();
    ASSERT_EQ(1u, console.lines.size());
    EXPECT_EQ(std::string(kztest::kLogTime) + " DEBUG   (anonymous namespace)::Widget::draw : widget draw",
              console.lines[0]);

    KZError::setEnabledLogTypesMask(0xFF & ~0x08u);
    Widget::draw();
    EXPECT_EQ(1u, console.lines.size()) << "bit 3 of the mask enables the console";
    KZError::logToFixedBuffer(nullptr);
}

TEST(KZError, LogFileIsAppendedTo)
{
    kztest::KZTempDir dir;
    const std::string path = dir.file("viewer.log");
    {
        std::ofstream existing(path);
        existing << "earlier run\n";
    }
    KZLogCapture capture;
    KZError::logToFile(path);
    EXPECT_EQ(path, KZError::logFileName());
    KZ_WARNS("File") << "appended" << KZ_ENDL;
    const std::string content = readFile(path);
    EXPECT_EQ(0u, content.find("earlier run\n"));
    EXPECT_NE(std::string::npos, content.find("WARNING #File# "));
    EXPECT_NE(std::string::npos, content.find(" : appended\n"));

    KZError::logToFile("");
    EXPECT_EQ("", KZError::logFileName());
    KZ_WARNS("File") << "not in the file" << KZ_ENDL;
    EXPECT_EQ(std::string::npos, readFile(path).find("not in the file"));
}

TEST(KZError, LogFileInMissingDirectoryIsReportedToOtherRecorders)
{
    kztest::KZTempDir dir;
    const std::string path = dir.file("missing/viewer.log");
    KZLogCapture capture;
    KZError::logToFile(path);
    EXPECT_EQ("", KZError::logFileName());
    EXPECT_EQ(1u, capture.count("Error setting log file to " + path));
}

TEST(KZError, StderrIsRegisteredOnce)
{
    kztest::KZTempDir dir;
    const int fd = ::open(dir.file("err").c_str(), O_CREAT | O_RDWR, 0600);
    withStderrOn(fd,
                 [&]
                 {
                     KZError::resetSettingsConfig();
                     KZError::logToStderr();
                     KZError::logToStderr();
                     KZ_WARNS() << "just once" << KZ_ENDL;
                     KZError::resetSettingsConfig();
                 });
    ::close(fd);
    const std::string out = readFile(dir.file("err"));
    EXPECT_EQ(out.find("just once"), out.rfind("just once"));
    EXPECT_NE(std::string::npos, out.find("just once"));
}

TEST(KZError, StderrColourOnlyOnATerminal)
{
    ::unsetenv("KZ_NO_ANSI_COLOR");
    const std::string onTerminal = stderrOutput(true, "coloured");
    EXPECT_NE(std::string::npos, onTerminal.find("\033[38;5;33m")) << onTerminal;
    EXPECT_NE(std::string::npos, onTerminal.find("\033[0m"));

    const std::string onPipe = stderrOutput(false, "plain");
    EXPECT_NE(std::string::npos, onPipe.find("plain"));
    EXPECT_EQ(std::string::npos, onPipe.find('\033'));

    ::setenv("KZ_NO_ANSI_COLOR", "", 1);
    const std::string disabled = stderrOutput(true, "disabled");
    ::unsetenv("KZ_NO_ANSI_COLOR");
    EXPECT_NE(std::string::npos, disabled.find("disabled"));
    EXPECT_EQ(std::string::npos, disabled.find('\033'));
}

TEST(KZError, StderrScrubsControlCharactersFromMessages)
{
    const std::string out = stderrOutput(false, "evil \033[2J text\tand\nmore\a");
    EXPECT_EQ(std::string::npos, out.find('\033'));
    EXPECT_EQ(std::string::npos, out.find('\a'));
    EXPECT_NE(std::string::npos, out.find("evil ?[2J text\tand\nmore?"));
}

TEST(KZError, NoLineIsDroppedWhileOtherThreadsLog)
{
    KZLogCapture capture;
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLinesEach; ++i)
                {
                    KZ_WARNS("Busy") << "thread " << t << " line " << i << KZ_ENDL;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(static_cast<size_t>(kThreads * kLinesEach), capture.count(" line "));
}

TEST(KZError, AbbreviateFileAndRemovePrefix)
{
    struct Case
    {
        const char* path;
        const char* abbreviated;
    } cases[] = {
        {"plain/path.cpp", "plain/path.cpp"},
        {"/home/dev/kzviewer/kzcommon/kzerror.cpp", "kzcommon/kzerror.cpp"},
        {"/src/kzviewer/newview/../kzcommon/x.cpp", "kzcommon/x.cpp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.abbreviated, KZError::abbreviateFile(c.path)) << c.path;

    std::string s = "abcabc";
    EXPECT_EQ("cabc", KZError::removePrefix(s, "b"));
    EXPECT_EQ("abcabc", KZError::removePrefix(s, ""));
    EXPECT_EQ("abcabc", KZError::removePrefix(s, "zz"));
    EXPECT_EQ("abcabc", s);
}

TEST(KZError, KzformatCutsAt1023Characters)
{
    const std::string big(2000, 'x');
    const std::string formatted = kzformat("%s", big.c_str());
    EXPECT_EQ(1023u, formatted.size());
    EXPECT_EQ("7 and ab", kzformat("%d and %s", 7, "ab"));
}

TEST(KZError, UtcTimeHasTheLogFormat)
{
    const std::string now = KZError::utcTime();
    ASSERT_EQ(20u, now.size());
    EXPECT_EQ('T', now[10]);
    EXPECT_EQ('Z', now[19]);
}

TEST(KZError, DemangleFallsBackToTheInput)
{
    EXPECT_EQ("int", KZError::Log::demangle(typeid(int).name()));
    EXPECT_EQ("not a mangled name", KZError::Log::demangle("not a mangled name"));
}

TEST(KZErrorDeathTest, ErrorLevelStatementEndsTheProcessAfterTheFatalFunction)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZ_ERRS() << "boom " << 42 << KZ_ENDL;
        },
        "FATAL: boom 42\n");
}

TEST(KZErrorDeathTest, FailedAssertionIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZ_ASSERT(1 + 1 == 3);
        },
        "FATAL: ASSERT \\(1 \\+ 1 == 3\\)");
}

TEST(KZErrorDeathTest, TagWithASpaceIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZ_INFOS("bad tag") << "never" << KZ_ENDL;
        },
        "FATAL: Space is not allowed in a log tag at kzcommon/tests/kzerror_test.cpp\\([0-9]+\\)");
}

TEST(KZErrorDeathTest, FilteredOutErrorStatementDoesNotEndTheProcess)
{
    KZLogCapture capture;
    KZError::setDefaultLevel(KZError::LEVEL_NONE);
    KZ_ERRS() << "silenced" << KZ_ENDL;
    EXPECT_EQ(0u, capture.lines().size());
}

// The line layout, checked in the file recorder with a known location.
namespace
{
    class C
    {
    public:
        KZ_LOG_CLASS(C);
        static void f();
        static void g();
    };
}

#line 42 "dir/x"
void C::f() { KZ_WARNS("A", "B") << "text" << KZ_ENDL; }
void C::g() { KZ_ERRS() << "located" << KZ_ENDL; }
#line 400 "kzcommon/tests/kzerror_test.cpp"

TEST(KZError, FileRecorderLineLayout)
{
    kztest::KZTempDir dir;
    KZLogCapture capture;
    KZError::setClassLevel("(anonymous namespace)::C", KZError::LEVEL_DEBUG);
    KZError::logToFile(dir.file("layout.log"));
    C::f();
    KZError::logToFile("");
    EXPECT_EQ("2024-05-01T12:00:00Z WARNING #A#B# dir/x(42) (anonymous namespace)::C::f : text\n",
              readFile(dir.file("layout.log")));
}

TEST(KZErrorDeathTest, ErrorLineCarriesLocationEvenWhenHidden)
{
    EXPECT_DEATH(
        {
            KZError::resetSettingsConfig();
            class NoLocation : public KZError::Recorder
            {
            public:
                NoLocation() { locationShown = false; }
                void recordMessage(KZError::ELevel, const std::string& line) override
                {
                    std::fprintf(stderr, "LINE[%s]\n", line.c_str());
                }
            };
            KZError::addRecorder(std::make_shared<NoLocation>());
            C::g();
        },
        "LINE\\[ ERROR # dir/x\\(43\\) \\(anonymous namespace\\)::C::g : located\\]");
}
