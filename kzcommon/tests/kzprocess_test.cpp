#include "kzprocess.h"

#include "kzapr.h"
#include "kzfakeclock.h"
#include "kzthread.h"
#include "kzframedriver.h"
#include "kzlogcapture.h"

#include <apr_file_io.h>
#include <apr_portable.h>

#include <apr_signal.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Frames as the main loop drives them: each one posts on "mainloop".
    class KZProcessTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            kz_init_apr();
            ASSERT_EQ(APR_SUCCESS, apr_pool_create(&mPool, gAPRPoolp));
            mFrames.addFrameHook([] { KZEventPumps::getInstance()->obtain("mainloop").post(KZSD()); });
        }
        void TearDown() override
        {
            apr_pool_destroy(mPool);
            KZEventPumps::deleteSingleton();
        }

        // A pipe whose read end does not block; the test writes the other end.
        void makePipe(apr_file_t*& readEnd, apr_file_t*& writeEnd, apr_int32_t blocking)
        {
            ASSERT_EQ(APR_SUCCESS, apr_file_pipe_create_ex(&readEnd, &writeEnd, blocking, mPool));
        }

        // A non-blocking pipe that holds one page: it stands in for a slow
        // child that reads little at a time.
        void makeOnePagePipe(apr_file_t*& readEnd, apr_file_t*& writeEnd)
        {
            makePipe(readEnd, writeEnd, APR_FULL_NONBLOCK);
            apr_os_file_t fd = -1;
            ASSERT_EQ(APR_SUCCESS, apr_os_file_get(&fd, writeEnd));
            ASSERT_EQ(4096, fcntl(fd, F_SETPIPE_SZ, 4096));
        }

        void writeAll(apr_file_t* file, const std::string& bytes)
        {
            apr_size_t count = bytes.size();
            ASSERT_EQ(APR_SUCCESS, apr_file_write_full(file, bytes.data(), count, &count));
        }

        void frame() { mFrames.step(0.02); }

        apr_pool_t* mPool = nullptr;
        kztest::KZFakeClock mClock;
        kztest::KZFrameDriver mFrames{mClock};
    };
}

TEST_F(KZProcessTest, ReadPipeTakesEverythingInOneTickAndPostsOnce)
{
    kztest::KZLogCapture log;
    apr_file_t* readEnd = nullptr;
    apr_file_t* writeEnd = nullptr;
    makePipe(readEnd, writeEnd, APR_FULL_NONBLOCK);
    KZProcess::ReadPipe pipe("child stdout", readEnd, KZProcess::STDOUT);
    std::vector<KZSD> events;
    pipe.getPump().listen("collect", [&](const KZSD& event) { events.push_back(event); return false; });

    frame();
    EXPECT_TRUE(events.empty()) << "a frame with nothing to read posts nothing";

    writeAll(writeEnd, std::string(10000, 'x'));
    log.clear();
    frame();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(10000, events[0]["len"].asInteger());
    EXPECT_FALSE(events[0]["eof"].asBoolean());
    EXPECT_TRUE(events[0]["exhst"].asBoolean());
    EXPECT_EQ("", events[0]["data"].asString()) << "default limit 0";
    EXPECT_EQ(1, events[0]["slot"].asInteger());
    EXPECT_EQ("stdout", events[0]["name"].asString());
    EXPECT_EQ(2u, log.count("filled 4096 of 4096 bytes from child stdout"));
    EXPECT_EQ(1u, log.count("filled 1808 of 4096 bytes from child stdout"));

    apr_file_close(writeEnd);
    frame();
    frame();
    ASSERT_EQ(2u, events.size()) << "end of file is posted once";
    EXPECT_TRUE(events[1]["eof"].asBoolean());
    EXPECT_FALSE(events[1]["exhst"].asBoolean());
    EXPECT_EQ(10000, events[1]["len"].asInteger());
    EXPECT_EQ(10000u, pipe.read(20000).size()) << "bytes stay readable after the end";
}

TEST_F(KZProcessTest, ReadPipeDataHonoursLimitAndBufferingIsBounded)
{
    apr_file_t* readEnd = nullptr;
    apr_file_t* writeEnd = nullptr;
    makePipe(readEnd, writeEnd, APR_FULL_NONBLOCK);
    KZProcess::ReadPipe pipe("p", readEnd, KZProcess::STDERR);
    std::vector<KZSD> events;
    pipe.getPump().listen("collect", [&](const KZSD& event) { events.push_back(event); return false; });
    pipe.setLimit(5);

    writeAll(writeEnd, "abc");
    frame();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("abc", events[0]["data"].asString());
    writeAll(writeEnd, "defghi");
    frame();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("abcde", events[1]["data"].asString());
    EXPECT_EQ(9, events[1]["len"].asInteger());

    // At the cap nothing more is read; consuming lets the rest in.
    pipe.setMaxBuffered(8192);
    writeAll(writeEnd, std::string(20000, 'y'));
    frame();
    EXPECT_EQ(9u + 8192u, pipe.size());
    frame();
    EXPECT_EQ(9u + 8192u, pipe.size());
    pipe.read(9000);
    frame();
    EXPECT_GE(pipe.size(), 8192u);
    EXPECT_LE(pipe.size(), 8192u + KZProcess::cChunk);
}

TEST_F(KZProcessTest, ReadPipeBufferOperations)
{
    apr_file_t* readEnd = nullptr;
    apr_file_t* writeEnd = nullptr;
    makePipe(readEnd, writeEnd, APR_FULL_NONBLOCK);
    KZProcess::ReadPipe pipe("p", readEnd, KZProcess::STDOUT);
    writeAll(writeEnd, "abcdef");
    frame();

    EXPECT_EQ("cde", pipe.peek(2, 3));
    EXPECT_EQ("", pipe.peek(10));
    EXPECT_EQ("abcdef", pipe.peek());
    EXPECT_EQ(2u, pipe.find("cd"));
    EXPECT_EQ(std::string::npos, pipe.find("cd", 3));
    EXPECT_EQ(std::string::npos, pipe.find("", 6));
    EXPECT_EQ(3u, pipe.find("", 3));
    EXPECT_EQ(4u, pipe.find('e'));
    EXPECT_EQ(std::string::npos, pipe.find('a', 1));
    EXPECT_EQ("abcd", pipe.read(4));
    EXPECT_EQ(2u, pipe.size());
    EXPECT_EQ("ef", pipe.peek());
    EXPECT_EQ(0u, pipe.find('e')) << "positions count from the oldest byte left";

    writeAll(writeEnd, "\r\n\r\r\nlast");
    frame();
    EXPECT_EQ("ef", pipe.getline()) << "carriage return and newline both go";
    EXPECT_EQ("\r\r", pipe.getline()) << "a line of carriage returns stays";
    EXPECT_EQ("last", pipe.getline());
}

TEST(KZProcessSlots, NamesAndGetline)
{
    const struct
    {
        int slot;
        const char* name;
    } cases[] = {{0, "stdin"}, {1, "stdout"}, {2, "stderr"}, {7, "file slot 7"}, {-1, "file slot -1"}};
    for (const auto& c : cases) EXPECT_EQ(c.name, KZProcess::slotName(c.slot));

    std::istringstream in("one\r\n\r\ntwo\nend");
    EXPECT_EQ("one", KZProcess::getline(in));
    EXPECT_EQ("\r", KZProcess::getline(in));
    EXPECT_EQ("two", KZProcess::getline(in));
    EXPECT_EQ("end", KZProcess::getline(in));
}

TEST_F(KZProcessTest, WritePipeSendsInChunksWithoutBlocking)
{
    kztest::KZLogCapture log;
    apr_file_t* readEnd = nullptr;
    apr_file_t* writeEnd = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeOnePagePipe(readEnd, writeEnd));
    KZProcess::WritePipe pipe("child stdin", writeEnd);
    pipe.get_ostream() << std::string(10000, 'z');
    EXPECT_EQ(10000u, pipe.size());

    std::string received;
    for (int i = 0; i < 3; ++i)
    {
        log.clear();
        frame();
        const std::string remaining = std::to_string(10000 - 4096 * i);
        const std::string chunk = i < 2 ? "4096" : remaining;
        EXPECT_TRUE(log.contains("wrote " + chunk + " of " + chunk + " bytes to child stdin (original " +
                                 remaining + ")"))
            << "frame " << i;
        char bytes[8192];
        apr_size_t count = sizeof(bytes);
        ASSERT_EQ(APR_SUCCESS, apr_file_read(readEnd, bytes, &count));
        received.append(bytes, count);
        if (i == 2) break;
        EXPECT_EQ(10000u - 4096u * (i + 1), pipe.size()) << "the rest waits for the next frame";
    }
    EXPECT_EQ(std::string(10000, 'z'), received);
    EXPECT_EQ(0u, pipe.size());

    pipe.setLimit(8);
    pipe.get_ostream() << "0123456789";
    EXPECT_TRUE(pipe.get_ostream().bad()) << "buffering is bounded";
    EXPECT_EQ(8u, pipe.size());
}

TEST_F(KZProcessTest, WritePipeToAClosedReaderClosesOnceAndDropsTheBuffer)
{
    kztest::KZLogCapture log;
    apr_file_t* readEnd = nullptr;
    apr_file_t* writeEnd = nullptr;
    makePipe(readEnd, writeEnd, APR_FULL_NONBLOCK);
    KZProcess::WritePipe pipe("child stdin", writeEnd);
    apr_file_close(readEnd);

    pipe.get_ostream() << std::string(100, 'q');
    frame();
    EXPECT_TRUE(pipe.isClosed());
    EXPECT_EQ(0u, pipe.size()) << "nobody will read it: dropped";
    EXPECT_EQ(1u, log.count("child stdin was closed by the child: dropping 100 unsent bytes"));

    log.clear();
    for (int i = 0; i < 3; ++i)
    {
        pipe.get_ostream() << std::string(1000, 'q');
        frame();
    }
    EXPECT_EQ(0u, pipe.size()) << "later writes are discarded, not kept";
    EXPECT_TRUE(pipe.get_ostream().good());
    EXPECT_TRUE(log.lines().empty()) << "no error logged frame after frame";
    EXPECT_FALSE(pipe.writeNow("late", std::chrono::milliseconds(0)));
}

TEST_F(KZProcessTest, WriteNowSendsPendingBytesFirstAndIsBounded)
{
    apr_file_t* readEnd = nullptr;
    apr_file_t* writeEnd = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeOnePagePipe(readEnd, writeEnd));
    KZProcess::WritePipe pipe("child stdin", writeEnd);

    pipe.get_ostream() << "first,";
    // From another thread, as a fatal error can be logged anywhere.
    std::future<bool> sent = std::async(std::launch::async, [&] {
        return pipe.writeNow("last", std::chrono::seconds(60));
    });
    ASSERT_TRUE(sent.get());
    EXPECT_EQ(0u, pipe.size());
    char bytes[64];
    apr_size_t count = sizeof(bytes);
    ASSERT_EQ(APR_SUCCESS, apr_file_read(readEnd, bytes, &count));
    EXPECT_EQ("first,last", std::string(bytes, count)) << "pending bytes go first, so frames stay whole";

    // Nobody reads: the write gives up at its deadline.
    EXPECT_FALSE(pipe.writeNow(std::string(10000, 'x'), std::chrono::milliseconds(0)));
    EXPECT_EQ(10000u - 4096u, pipe.size()) << "what did not fit stays for later frames";
}

namespace
{
    KZProcess::Params command(const std::string& executable, std::vector<std::string> args = {})
    {
        KZProcess::Params params;
        params.executable = executable;
        params.args = std::move(args);
        return params;
    }

    // Frames until the condition holds; the cap is a generous span of real
    // time, since children start slowly on a busy machine.
    bool frameUntil(kztest::KZFrameDriver& frames, const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frames.step(0.02);
            std::this_thread::yield();
        }
        return true;
    }

    // Frames until the child's end has been polled.
    bool runUntilEnded(kztest::KZFrameDriver& frames, const KZProcess::ptr_t& child)
    {
        return frameUntil(frames, [&] { return !KZProcess::isRunning(child); });
    }

    // Waits until the child has ended, without reaping it (APR's poll does).
    bool childEnded(pid_t pid)
    {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0)
        {
            if (errno != EINTR) return false;
        }
        return info.si_pid == pid;
    }
}

TEST_F(KZProcessTest, ChildEndsAsExitedOrKilledWithEndEvent)
{
    const struct
    {
        const char* what;
        KZProcess::Params params;
        int state;
        int data;
        std::string text;
    } cases[] = {
        {"exit code 3", command("sh", {"-c", "exit 3"}), KZProcess::EXITED, 3, " exited with code 3"},
        {"true", command("true"), KZProcess::EXITED, 0, " exited with code 0"},
        {"false", command("false"), KZProcess::EXITED, 1, " exited with code 1"},
        {"own SIGTERM", command("sh", {"-c", "kill -TERM $$"}), KZProcess::KILLED, SIGTERM,
         " killed by signal " + std::to_string(SIGTERM) + " (" + apr_signal_description_get(SIGTERM) + ")"},
    };
    for (auto c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<KZSD> ends;
        KZEventPumps::getInstance()->obtain("childEnded").listen(
            "collect", [&](const KZSD& event) { ends.push_back(event); return false; });
        c.params.postend = "childEnded";
        KZProcess::ptr_t child = KZProcess::create(c.params);
        ASSERT_TRUE(child);
        EXPECT_TRUE(child->isRunning());
        ASSERT_TRUE(runUntilEnded(mFrames, child));
        EXPECT_EQ(c.state, child->getStatus().mState);
        EXPECT_EQ(c.data, child->getStatus().mData);
        EXPECT_EQ(child->getDesc() + c.text, child->getStatusString());
        ASSERT_EQ(1u, ends.size());
        EXPECT_EQ(child->getProcessID(), ends[0]["id"].asInteger());
        EXPECT_EQ(child->getDesc(), ends[0]["desc"].asString());
        EXPECT_EQ(c.state, ends[0]["state"].asInteger());
        EXPECT_EQ(c.data, ends[0]["data"].asInteger());
        EXPECT_EQ(child->getStatusString(), ends[0]["string"].asString());
        KZEventPumps::getInstance()->obtain("childEnded").stopListening("collect");
        mFrames.step(0.02);
        EXPECT_FALSE(KZEventPumps::getInstance()->obtain("mainloop").getListener("KZProcessListener").connected())
            << "no child left to poll";
    }
}

TEST_F(KZProcessTest, ChildOutputInOneTickThenEndOfFileThenEnd)
{
    kztest::KZLogCapture log;
    KZProcess::Params params = command("sh", {"-c", "head -c 10000 /dev/zero"});
    params.files = {KZProcess::FileParam(), KZProcess::FileParam("pipe")};
    params.postend = "childEnded";
    std::vector<std::string> order;
    KZEventPumps::getInstance()->obtain("childEnded").listen("collect", [&](const KZSD& event) {
        order.push_back("end " + event["string"].asString());
        return false;
    });
    KZProcess::ptr_t child = KZProcess::create(params);
    ASSERT_TRUE(child);
    std::vector<KZSD> events;
    child->getReadPipe(KZProcess::STDOUT).getPump().listen("collect", [&](const KZSD& event) {
        events.push_back(event);
        order.push_back(event["eof"].asBoolean() ? "eof" : "data");
        return false;
    });

    ASSERT_TRUE(childEnded(child->getProcessID()));
    log.clear();
    mFrames.step(0.02);
    EXPECT_FALSE(child->isRunning());
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(10000, events[0]["len"].asInteger());
    EXPECT_TRUE(events[0]["exhst"].asBoolean());
    EXPECT_TRUE(events[1]["eof"].asBoolean());
    EXPECT_EQ(2u, log.count("filled 4096 of 4096 bytes from " + child->getDesc() + " stdout"));
    EXPECT_EQ(1u, log.count("filled 1808 of 4096 bytes from " + child->getDesc() + " stdout"));
    EXPECT_EQ((std::vector<std::string>{"data", "eof", "end " + child->getDesc() + " exited with code 0"}), order);
    EXPECT_EQ(std::string(10000, '\0'), child->getReadPipe(KZProcess::STDOUT).read(20000));

    for (int i = 0; i < 3; ++i) mFrames.step(0.02);
    EXPECT_EQ(2u, events.size()) << "end of file is posted once";
}

TEST_F(KZProcessTest, KillEndsAsKilledBySigterm)
{
    kztest::KZLogCapture log;
    KZProcess::Params params = command("cat");
    params.files = {KZProcess::FileParam("pipe"), KZProcess::FileParam("pipe")};
    KZProcess::ptr_t child = KZProcess::create(params);
    ASSERT_TRUE(child);
    child->getWritePipe().get_ostream() << "ping\n";
    frameUntil(mFrames, [&] { return child->getReadPipe(KZProcess::STDOUT).find('\n') != std::string::npos; });
    EXPECT_EQ("ping", child->getReadPipe(KZProcess::STDOUT).getline()) << "cat echoes through both pipes";

    EXPECT_FALSE(child->kill("test")) << "the end is seen only by a later poll";
    EXPECT_TRUE(log.contains("test killing " + child->getDesc()));
    ASSERT_TRUE(runUntilEnded(mFrames, child));
    EXPECT_EQ(KZProcess::KILLED, child->getStatus().mState);
    EXPECT_EQ(SIGTERM, child->getStatus().mData);
    log.clear();
    EXPECT_TRUE(child->kill("test"));
    EXPECT_FALSE(log.contains("killing"));
    EXPECT_TRUE(KZProcess::kill(KZProcess::ptr_t()));
}

TEST_F(KZProcessTest, LaunchFailuresGiveNull)
{
    kztest::KZLogCapture log;
    KZProcess::Params missing = command("kz-no-such-program-here");
    missing.postend = "childEnded";
    missing.desc = "helper";
    std::vector<KZSD> ends;
    KZEventPumps::getInstance()->obtain("childEnded").listen(
        "collect", [&](const KZSD& event) { ends.push_back(event); return false; });
    EXPECT_FALSE(KZProcess::create(missing));
    EXPECT_TRUE(log.contains("kz-no-such-program-here failed"));
    ASSERT_EQ(1u, ends.size());
    EXPECT_EQ("helper", ends[0]["desc"].asString());
    EXPECT_EQ(0, ends[0]["state"].asInteger());

    KZProcess::Params badType = command("true");
    badType.files = {KZProcess::FileParam("file")};
    EXPECT_FALSE(KZProcess::create(badType));
    EXPECT_TRUE(log.contains("For true: unsupported FileParam for stdin: type='file', name=''"));

    EXPECT_FALSE(KZProcess::create(command("")));
    KZProcess::Params four = command("true");
    four.files.resize(4);
    EXPECT_FALSE(KZProcess::create(four));
    EXPECT_EQ(2u, log.count("not launched: failed parameter validation"));
}

TEST_F(KZProcessTest, PipesBySlotAndRendering)
{
    KZProcess::Params params = command("sh", {"-c", "exit 0"});
    params.files = {KZProcess::FileParam(), KZProcess::FileParam("pipe")};
    KZProcess::ptr_t child = KZProcess::create(params);
    ASSERT_TRUE(child);
    const auto noPipe = [&](auto body) {
        try
        {
            body();
        }
        catch (const KZProcess::NoPipe& error)
        {
            return std::string(error.what());
        }
        return std::string("no throw");
    };
    EXPECT_EQ(child->getDesc() + " stderr not a monitored pipe",
              noPipe([&] { child->getReadPipe(KZProcess::STDERR); }));
    EXPECT_NE(std::string::npos, noPipe([&] { child->getWritePipe(KZProcess::STDOUT); }).find(" stdout not a "));
    EXPECT_EQ(child->getDesc() + " has no slot 3",
              noPipe([&] { child->getReadPipe(static_cast<KZProcess::FILESLOT>(3)); }));
    ASSERT_TRUE(runUntilEnded(mFrames, child));

    const struct
    {
        const char* path;
        const char* base;
    } bases[] = {{"C:\\tools\\prog.exe", "prog.exe"}, {"dir/", ""}, {"prog", "prog"}};
    for (const auto& b : bases) EXPECT_EQ(b.base, KZProcess::basename(b.path));

    KZProcess::Params shown = command("/Apps/My Tool", {"-v", "say \"hi\""});
    shown.cwd = "/tmp";
    EXPECT_EQ("cd /tmp: \"/Apps/My Tool\" -v \"say \\\"hi\\\"\"", KZProcess::render(shown));
}

TEST_F(KZProcessTest, DestroyingAttachedChildTerminatesIt)
{
    KZProcess::Params params = command("yes");
    params.files = {KZProcess::FileParam(), KZProcess::FileParam("pipe")};
    KZProcess::ptr_t child = KZProcess::create(params);
    ASSERT_TRUE(child);
    const pid_t pid = child->getProcessID();
    child.reset();
    ASSERT_TRUE(childEnded(pid)) << "SIGTERM from the destructor";
    for (int i = 0; i < 3; ++i) mFrames.step(0.02);
    siginfo_t info{};
    EXPECT_EQ(-1, waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG)) << "reaped, no zombie left";
}

TEST_F(KZProcessTest, ChildThatClosedItsInputStopsTheWrites)
{
    kztest::KZLogCapture log;
    KZProcess::Params params = command("true");
    params.files = {KZProcess::FileParam("pipe")};
    KZProcess::ptr_t child = KZProcess::create(params);
    ASSERT_TRUE(child);
    ASSERT_TRUE(childEnded(child->getProcessID()));
    KZProcess::WritePipe& input = child->getWritePipe();
    input.get_ostream() << "nobody listens\n";
    for (int i = 0; i < 5; ++i)
    {
        input.get_ostream() << "more\n";
        mFrames.step(0.02);
    }
    EXPECT_TRUE(input.isClosed());
    EXPECT_EQ(0u, input.size());
    EXPECT_EQ(1u, log.count("was closed by the child"));
    EXPECT_FALSE(log.contains("apr_file_write("));
}

TEST_F(KZProcessTest, LaunchFromAWorkerIsRegisteredByTheMainThread)
{
    ASSERT_TRUE(on_main_thread()) << "the test thread is the main thread";
    const auto launchFromWorker = [&](const KZProcess::Params& params)
    {
        std::future<KZProcess::ptr_t> launched =
            std::async(std::launch::async, [params] { return KZProcess::create(params); });
        // The worker waits for the main loop to register the child.
        EXPECT_TRUE(frameUntil(mFrames, [&] {
            return launched.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        return launched.get();
    };

    std::vector<bool> endsOnMainThread;
    std::vector<KZSD> ends;
    KZEventPumps::getInstance()->obtain("childEnded").listen("collect", [&](const KZSD& event) {
        endsOnMainThread.push_back(on_main_thread());
        ends.push_back(event);
        return false;
    });

    KZProcess::Params params = command("sh", {"-c", "echo from the worker; exit 4"});
    params.files = {KZProcess::FileParam(), KZProcess::FileParam("pipe")};
    params.postend = "childEnded";
    KZProcess::ptr_t child = launchFromWorker(params);
    ASSERT_TRUE(child);
    // The main loop polls it (a quick child may already be reaped by now).
    EXPECT_TRUE(KZEventPumps::getInstance()->obtain("mainloop").getListener("KZProcessListener").connected() ||
                !child->isRunning());
    ASSERT_TRUE(runUntilEnded(mFrames, child));
    EXPECT_EQ(KZProcess::EXITED, child->getStatus().mState);
    EXPECT_EQ(4, child->getStatus().mData);
    EXPECT_EQ("from the worker", child->getReadPipe(KZProcess::STDOUT).getline());

    KZProcess::Params missing = command("kz-no-such-program-here");
    missing.postend = "childEnded";
    EXPECT_FALSE(launchFromWorker(missing));

    ASSERT_EQ(2u, ends.size());
    EXPECT_EQ(4, ends[0]["data"].asInteger());
    EXPECT_EQ(0, ends[1]["state"].asInteger()) << "the failure event";
    EXPECT_EQ((std::vector<bool>{true, true}), endsOnMainThread);
}

TEST_F(KZProcessTest, OwnerMayLetGoFromTheEndEvent)
{
    KZProcess::Params params = command("sh", {"-c", "echo last words"});
    params.files = {KZProcess::FileParam(), KZProcess::FileParam("pipe")};
    params.postend = "childEnded";
    KZProcess::ptr_t child = KZProcess::create(params);
    ASSERT_TRUE(child);
    std::weak_ptr<KZProcess> watched = child;
    std::string heard;
    child->getReadPipe(KZProcess::STDOUT).getPump().listen("collect", [&](const KZSD&) {
        KZProcess::ReadPipe& out = child->getReadPipe(KZProcess::STDOUT);
        if (out.find('\n') != std::string::npos) heard = out.getline();
        return false;
    });
    KZEventPumps::getInstance()->obtain("childEnded").listen("drop", [&](const KZSD&) {
        child.reset(); // the process is still inside its own end handling
        return false;
    });
    frameUntil(mFrames, [&] { return !child; });
    EXPECT_FALSE(child);
    EXPECT_TRUE(watched.expired()) << "gone once its end handling returned";
    EXPECT_EQ("last words", heard);
}
