#include "kzleap.h"

#include "kzapr.h"
#include "kzeventapi.h"
#include "kzfakeclock.h"
#include "kzfatalhook.h"
#include "kzframedriver.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"
#include "kzthread.h"
#include "kzuuid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using kztest::mapOf;
using kztest::shown;

namespace
{
    // The child scripts speak the wire format on their own; the test drives
    // them through their reply pump (see data/leapchild.py).
    class KZLeapTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            kz_init_apr();
            ASSERT_TRUE(on_main_thread());
            mFrames.addFrameHook([] { KZEventPumps::getInstance()->obtain("mainloop").post(KZSD()); });
            KZEventPumps::getInstance()->obtain("leaptest").listen("collect", [this](const KZSD& event) {
                mReports.push_back(event);
                return false;
            });
            KZEventPumps::getInstance()->obtain("leaptarget").listen("collect", [this](const KZSD& event) {
                mPosts.push_back(event);
                return false;
            });
        }
        void TearDown() override
        {
            for (KZLeap& leap : KZLeap::instance_snapshot()) delete &leap;
            KZEventPumps::deleteSingleton();
        }

        // The library's source directory comes from CTest.
        static std::string script()
        {
            const char* source = std::getenv("KZ_TEST_SOURCE_DIR");
            return std::string(source ? source : "..") + "/tests/data/leapchild.py";
        }

        // Frames until the condition holds. Children start slowly on a busy
        // machine, so the cap is a generous span of real time, not a count.
        bool frameUntil(const std::function<bool()>& condition)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!condition())
            {
                if (std::chrono::steady_clock::now() > deadline) return false;
                mFrames.step(0.02);
                std::this_thread::yield();
            }
            return true;
        }

        // Starts the scripted child and waits for its report of the first
        // frame; the reply pump's name is kept for driving it.
        KZLeap* startScripted()
        {
            EXPECT_EQ(0, access(script().c_str(), R_OK)) << script() << " (KZ_TEST_SOURCE_DIR)";
            KZLeap* leap = KZLeap::create("", std::vector<std::string>{"python3", script(), "leaptest"});
            const size_t before = mReports.size();
            EXPECT_TRUE(frameUntil([&] { return mReports.size() > before; }));
            if (mReports.size() > before) mFirst = mReports.back()["first"];
            mReplyPump = mFirst["pump"].asString();
            return leap;
        }

        void drive(const KZSD& order) { KZEventPumps::getInstance()->obtain(mReplyPump).post(order); }

        // Writes raw bytes on the child's standard output and waits until the
        // client has read them (the note on standard error follows them).
        void writeRaw(const std::string& bytes, kztest::KZLogCapture& log)
        {
            const std::string note = "raw " + std::to_string(++mRawCount);
            drive(mapOf({{"raw", KZSD::Binary(bytes.begin(), bytes.end())}, {"note", note}}));
            EXPECT_TRUE(frameUntil([&] { return log.contains("leapchild.py: " + note); }));
            mFrames.step(0.02);
        }

        // The child sends this envelope ("$reply" and "$command" filled in)
        // and reports what comes back on its reply pump.
        KZSD request(const KZSD& envelope)
        {
            const size_t before = mReports.size();
            drive(mapOf({{"send", envelope}}));
            EXPECT_TRUE(frameUntil([&] { return mReports.size() > before; })) << shown(envelope);
            return mReports.size() > before ? mReports.back()["got"] : KZSD();
        }

        static bool allGone() { return KZLeap::instanceCount() == 0; }

        kztest::KZFakeClock mClock;
        kztest::KZFrameDriver mFrames{mClock};
        std::vector<KZSD> mReports;
        std::vector<KZSD> mPosts;
        KZSD mFirst;
        std::string mReplyPump;
        int mRawCount = 0;
    };

    // One frame from the child: the length, ':' and the notation body.
    std::string frame(const std::string& body) { return std::to_string(body.size()) + ":" + body; }
    std::string post(int n) { return "{'pump':'leaptarget','data':i" + std::to_string(n) + "}"; }
}

TEST_F(KZLeapTest, FirstFrameNamesTheReplyAndCommandPumps)
{
    kztest::KZLogCapture log;
    ASSERT_TRUE(startScripted());
    EXPECT_TRUE(KZUUID::validate(mReplyPump)) << mReplyPump;
    const std::string command = mFirst["data"]["command"].asString();
    const KZEventAPI::ptr_t api = KZEventAPI::getInstance(command);
    ASSERT_TRUE(api) << command;
    EXPECT_EQ("Operations relating to the KZSD Event API Plugin (LEAP) protocol", api->getDesc());
    EXPECT_EQ(shown(mapOf({})), shown(mFirst["data"]["features"]));
    EXPECT_TRUE(log.contains("leapchild.py (")) << "a script is named after itself, not its interpreter";

    // A quiet second child: it swallows its input and says nothing.
    const KZLeap* second = KZLeap::create("second", std::vector<std::string>{"sh", "-c", "cat >/dev/null"});
    ASSERT_TRUE(second);
    EXPECT_TRUE(KZEventPumps::getInstance()->obtain("KZLeap").getListener("KZLeap").connected());
    EXPECT_TRUE(KZEventPumps::getInstance()->obtain("KZLeap1").getListener("KZLeap").connected())
        << "the second instance's done pump";
    EXPECT_EQ(2u, KZLeap::instanceCount());

    drive(mapOf({{"quit", 3}}));
    ASSERT_TRUE(frameUntil([&] { return !KZEventAPI::getInstance(command); }))
        << "the command pump went with the instance, and that with its child";
    EXPECT_TRUE(log.contains("leapchild.py (") && log.contains(" exited with code 3"));
    EXPECT_EQ(1u, KZLeap::instanceCount()) << "the other one runs on";
}

TEST_F(KZLeapTest, AFrameInThreePiecesGivesOnePost)
{
    kztest::KZLogCapture log;
    ASSERT_TRUE(startScripted());
    const std::string body = post(7);
    const std::string pieces[] = {std::to_string(body.size()) + ":", body.substr(0, 10), body.substr(10)};
    writeRaw(pieces[0], log);
    EXPECT_TRUE(log.contains("got length, waiting for " + std::to_string(body.size()) + " bytes of data"));
    writeRaw(pieces[1], log);
    EXPECT_TRUE(mPosts.empty());
    writeRaw(pieces[2], log);
    ASSERT_EQ(1u, mPosts.size());
    EXPECT_EQ(7, mPosts[0].asInteger());
    EXPECT_EQ(1u, KZLeap::instanceCount());
}

TEST_F(KZLeapTest, WhatAChildWritesOnItsOutput)
{
    const struct
    {
        const char* what;
        std::vector<std::string> writes; // each arrives before the next is written
        std::vector<int> posts;
        const char* protocolError; // the warning's text after the description; null: the child lives on
        bool exact;                // the text is the whole rest of the line
    } cases[] = {
        {"two frames in one write", {frame(post(1)) + frame(post(2))}, {1, 2}, nullptr, false},
        {"a declared length beyond the body waits for the next frame",
         {std::to_string(post(1).size() + 5) + ":" + post(1), frame(post(2))}, {1, 2}, nullptr, false},
        {"blanks after a body are skipped", {frame(post(1)) + "   ", frame(post(2))}, {1, 2}, nullptr, false},
        {"a line feed before the next frame is skipped", {frame(post(1)) + "\n" + frame(post(2))}, {1, 2}, nullptr, false},
        {"a frame ended by a line feed", {frame(post(1)) + "\n"}, {1}, ": invalid protocol: ", true},
        {"a line without a length", {"hello\n"}, {}, ": invalid protocol: hello", true},
        {"a length not followed by ':'", {"12x34:" + post(1)}, {}, ": invalid protocol: 12x34:{'pump'", false},
        {"an unparseable body", {frame("{'pump':'leaptarget','data'")}, {}, ": invalid protocol: unparseable KZSD data", false},
        {"a body that is no map", {frame("i5")}, {}, ": invalid protocol: missing 'pump' or 'data'", false},
        {"a map without data", {frame("{'pump':'leaptarget'}")}, {}, ": invalid protocol: missing 'pump' or 'data'", false},
        {"a pump that is a number", {frame("{'pump':i3,'data':i1}")}, {}, ": invalid protocol: missing 'pump' or 'data'", false},
        {"a frame over the length limit", {"16777217:"}, {},
         ": invalid protocol: frame of 16777217 bytes exceeds the limit of 16777216 bytes", false},
        {"a length past 64 bits", {"123456789012345678901234567890:"}, {},
         ": invalid protocol: frame of 123456789012345678901234567890 bytes exceeds", false},
        {"garbage without ':' or line feed", {std::string(30, 'x')}, {}, ": invalid protocol: no length prefix: xxxx", false},
        {"data nested too deep",
         {frame("{'pump':'leaptarget','data':" + std::string(200, '[') + std::string(200, ']') + "}")}, {},
         ": invalid protocol: KZSD data nested deeper than 96 levels", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kztest::KZLogCapture log;
        mPosts.clear();
        ASSERT_TRUE(startScripted());
        for (const std::string& bytes : c.writes) writeRaw(bytes, log);
        std::vector<int> posts;
        for (const KZSD& event : mPosts) posts.push_back(event.asInteger());
        EXPECT_EQ(c.posts, posts);
        if (c.protocolError)
        {
            EXPECT_TRUE(frameUntil(allGone)) << "killed for the protocol error";
            const std::string wanted = "leapchild.py" + std::string(c.protocolError);
            bool found = false;
            for (std::string line : log.lines())
            {
                while (!line.empty() && line.back() == '\n') line.pop_back();
                const size_t where = line.find(wanted);
                found = found || (where != std::string::npos && line.find("WARNING") != std::string::npos &&
                                  (!c.exact || where + wanted.size() == line.size()));
            }
            EXPECT_TRUE(found) << wanted;
            EXPECT_TRUE(log.contains(" killed by signal 15"));
        }
        else
        {
            EXPECT_EQ(1u, KZLeap::instanceCount());
            drive(mapOf({{"quit", 0}}));
            EXPECT_TRUE(frameUntil(allGone));
        }
    }
}

TEST_F(KZLeapTest, CommandPumpEndToEnd)
{
    ASSERT_TRUE(startScripted());
    const std::string command = mFirst["data"]["command"].asString();

    KZSD reply = request(mapOf({{"pump", "$command"}, {"data", mapOf({{"op", "ping"}, {"reply", "$reply"}, {"reqid", 1}})}}));
    EXPECT_EQ(shown(mapOf({{"pump", mReplyPump}, {"data", mapOf({{"reqid", 1}})}})), shown(reply));

    reply = request(mapOf({{"pump", "$command"}, {"data", mapOf({{"op", "getAPIs"}, {"reply", "$reply"}, {"reqid", 2}})}}));
    EXPECT_EQ("Operations relating to the KZSD Event API Plugin (LEAP) protocol",
              reply["data"][command]["desc"].asString());
    EXPECT_EQ(2, reply["data"]["reqid"].asInteger());

    const KZSD listen = mapOf({{"op", "listen"}, {"source", "leapnews"}, {"listener", "child"}, {"reply", "$reply"}});
    reply = request(mapOf({{"pump", "$command"}, {"data", listen}}));
    EXPECT_TRUE(reply["data"]["status"].asBoolean());

    // Heard by the child, as a frame on that pump.
    const size_t before = mReports.size();
    KZEventPumps::getInstance()->obtain("leapnews").post(mapOf({{"headline", "hello child"}}));
    ASSERT_TRUE(frameUntil([&] { return mReports.size() > before; }));
    EXPECT_EQ(shown(mapOf({{"pump", "leapnews"}, {"data", mapOf({{"headline", "hello child"}})}})),
              shown(mReports.back()["got"]));

    KZSD stop = mapOf({{"op", "stoplistening"}, {"source", "leapnews"}, {"listener", "child"}, {"reply", "$reply"}});
    reply = request(mapOf({{"pump", "$command"}, {"data", stop}}));
    EXPECT_TRUE(reply["data"]["status"].asBoolean());
    reply = request(mapOf({{"pump", "$command"}, {"data", stop}}));
    EXPECT_FALSE(reply["data"]["status"].asBoolean()) << "already stopped";
    EXPECT_FALSE(KZEventPumps::getInstance()->obtain("leapnews").getListener("child").connected());

    // Still listening at its end: the listener goes with the child.
    request(mapOf({{"pump", "$command"}, {"data", listen}}));
    EXPECT_TRUE(KZEventPumps::getInstance()->obtain("leapnews").getListener("child").connected());
    drive(mapOf({{"quit", 0}}));
    ASSERT_TRUE(frameUntil(allGone));
    EXPECT_FALSE(KZEventPumps::getInstance()->obtain("leapnews").getListener("child").connected());
}

TEST_F(KZLeapTest, AFailingPostAnswersTheChildWithTheError)
{
    kztest::KZLogCapture log;
    KZEventPumps::getInstance()->obtain("leapthrows").listen("boom", [](const KZSD&) -> bool {
        throw std::out_of_range("no such thing");
    });
    ASSERT_TRUE(startScripted());
    const KZSD reply = request(mapOf({{"pump", "leapthrows"}, {"data", mapOf({{"reqid", 9}})}}));
    EXPECT_EQ(mReplyPump, reply["pump"].asString());
    EXPECT_EQ(shown(mapOf({{"error", "std::out_of_range: no such thing"}, {"reqid", 9}})), shown(reply["data"]));
    EXPECT_TRUE(log.contains("handling request"));

    // Reading goes on.
    const KZSD ping = request(mapOf({{"pump", "$command"}, {"data", mapOf({{"op", "ping"}, {"reply", "$reply"}})}}));
    EXPECT_EQ(mReplyPump, ping["pump"].asString());
    EXPECT_EQ(1u, KZLeap::instanceCount());
}

TEST_F(KZLeapTest, AnEndEventForgedByTheChildIsIgnored)
{
    kztest::KZLogCapture log;
    ASSERT_TRUE(startScripted());
    drive(mapOf({{"send", mapOf({{"pump", "KZLeap"}, {"data", mapOf({{"string", "forged"}})}})}}));
    EXPECT_TRUE(frameUntil([&] { return log.contains("ignoring an end event while the child runs"); }));
    EXPECT_EQ(1u, KZLeap::instanceCount());
    const KZSD ping = request(mapOf({{"pump", "$command"}, {"data", mapOf({{"op", "ping"}, {"reply", "$reply"}})}}));
    EXPECT_EQ(mReplyPump, ping["pump"].asString()) << "the instance lives on";
}

TEST_F(KZLeapTest, CommandLinesAreSplitWithoutAShell)
{
    kztest::KZLogCapture log;
    ASSERT_TRUE(KZLeap::create("", R"(sh -c 'printf "%s|" "$@" >&2' sh "a b" c\ d 'e')"));
    ASSERT_TRUE(frameUntil(allGone));
    // Logged as a line of its own, or with what was left unread if the
    // child's end was seen before the end of its standard error.
    EXPECT_EQ(1u, log.count("sh: a b|c d|e|") + log.count("Final stderr 10 bytes: a b|c d|e|..."))
        << "three arguments; standard error logged under the program name";
}

TEST_F(KZLeapTest, StandardErrorIsLoggedLineByLine)
{
    kztest::KZLogCapture log;
    ASSERT_TRUE(KZLeap::create("", std::vector<std::string>{"sh", "-c", "printf 'a\\nb' >&2; printf abc"}));
    ASSERT_TRUE(frameUntil(allGone));
    EXPECT_EQ(1u, log.count("sh: a"));
    // The partial line at the end is logged once: as a line of its own when
    // the end of the pipe is seen before the child's end, otherwise with what
    // was left unread when the child ended.
    EXPECT_EQ(1u, log.count("sh: b") + log.count("Final stderr 1 bytes: b..."))
        << "the partial line at the end";
    EXPECT_TRUE(log.contains("Discarding final 3 bytes: abc..."));
}

TEST_F(KZLeapTest, AnInterpreterWithoutArgumentsIsNamedAfterItself)
{
    kztest::KZLogCapture log;
    ASSERT_TRUE(KZLeap::create("", std::vector<std::string>{"python3"}));
    EXPECT_TRUE(log.contains("python3 (")) << "no script to name it after";
}

TEST_F(KZLeapTest, LaunchFailures)
{
    kztest::KZLogCapture log;
    EXPECT_EQ(nullptr, KZLeap::create("", "kz-no-such-program here", false));
    EXPECT_TRUE(log.contains("kz-no-such-program here failed")) << "the launch failure text, as a warning";
    EXPECT_EQ(nullptr, KZLeap::create("", "   ", false));
    EXPECT_EQ(nullptr, KZLeap::create("empty", std::vector<std::string>(), false));
    EXPECT_EQ(0u, KZLeap::instanceCount());

    const auto message = [](auto body) -> std::string
    {
        try
        {
            body();
        }
        catch (const KZLeap::Error& error)
        {
            return error.what();
        }
        return "no throw";
    };
    EXPECT_EQ("failed to run missing", message([] { KZLeap::create("missing", "kz-no-such-program"); }));
    EXPECT_EQ("no plugin command", message([] { KZLeap::create("", ""); }));
    EXPECT_EQ(0u, KZLeap::instanceCount());
}

TEST_F(KZLeapTest, AFatalErrorReachesTheChildBeforeTheEnd)
{
    kztest::installFatalHook();
    // The child copies what it hears to this pipe, which outlives the
    // process that dies.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const std::string copier = "import sys; data = sys.stdin.buffer.read(); import os; os.write(" +
                               std::to_string(fds[1]) + ", data)";
    EXPECT_DEATH(
        {
            KZLeap::create("copier", std::vector<std::string>{"python3", "-c", copier});
            KZ_ERRS() << "the end of everything" << KZ_ENDL;
        },
        "the end of everything");
    close(fds[1]);

    std::string received;
    for (;;)
    {
        pollfd readable{fds[0], POLLIN, 0};
        if (poll(&readable, 1, 60000) <= 0) break;
        char bytes[4096];
        const ssize_t count = read(fds[0], bytes, sizeof(bytes));
        if (count <= 0) break;
        received.append(bytes, static_cast<size_t>(count));
    }
    close(fds[0]);

    // Whole frames only: the greeting that was still pending, then the error.
    std::vector<std::string> bodies;
    size_t at = 0;
    while (at < received.size())
    {
        const size_t colon = received.find(':', at);
        ASSERT_NE(std::string::npos, colon);
        const size_t length = std::stoul(received.substr(at, colon - at));
        ASSERT_LE(colon + 1 + length, received.size());
        bodies.push_back(received.substr(colon + 1, length));
        at = colon + 1 + length;
    }
    ASSERT_EQ(2u, bodies.size());
    for (const std::string& body : bodies) EXPECT_EQ(0u, body.find("<? KZSD/Binary ?>\n"));
    EXPECT_NE(std::string::npos, bodies[0].find("features"));
    EXPECT_NE(std::string::npos, bodies[1].find("type"));
    EXPECT_NE(std::string::npos, bodies[1].find("error"));
    EXPECT_NE(std::string::npos, bodies[1].find("the end of everything"));
}
