#include "kzeventcoro.h"

#include "kzcoros.h"
#include "kzerror.h"
#include "kzeventpumps.h"
#include "kzsdserialize.h"
#include "kzsdutil.h"
#include "kztimer.h"

#include <boost/fiber/exceptions.hpp>
#include <boost/fiber/future.hpp>
#include <boost/fiber/operations.hpp>
#include <boost/signals2/connection.hpp>

#include <limits>
#include <sstream>
#include <string>

namespace
{
    // Whole milliseconds, as 1000 times the seconds in single precision, cut
    // toward zero. Timeouts may come from settings: a negative or NaN one
    // counts as none, a huge one is capped.
    S64 timeoutMillis(F32 seconds)
    {
        const F32 millis = 1000.0f * seconds;
        if (!(millis > 0.0f)) return 0;
        constexpr F32 kMaxMillis = static_cast<F32>(std::numeric_limits<S32>::max());
        if (millis >= kMaxMillis) return std::numeric_limits<S32>::max();
        return static_cast<S64>(millis);
    }

    std::string listenerNameForCoro()
    {
        std::string name = KZCoros::getName();
        if (!name.empty()) return name;
        // A thread's main coroutine has no name of its own.
        name = KZEventPump::inventName("coro");
        KZ_INFOS("KZEventCoro") << "listenerNameForCoro(): inventing coro name '" << name << "'" << KZ_ENDL;
        return name;
    }

    // One wait for a reply: listening on "KZApp" and on the reply pump from
    // construction, posting the request, and settled by the first of a reply,
    // a status change away from running or (for timed waits) the deadline.
    class PumpWait
    {
    public:
        PumpWait(const char* label, const KZSD& event, const KZEventPumpOrPumpName& requestPump,
                 const KZEventPumpOrPumpName& replyPump, const KZSD& replyPumpNamePath)
        {
            KZCoros::checkStop();
            const bool consuming = KZCoros::get_consuming();
            if (!replyPump)
            {
                KZ_ERRS() << "ASSERT (replyPump required for " << label << ")" << KZ_ENDL;
            }
            mListenerName = listenerNameForCoro();
            mReplyPumpName = replyPump->getName();

            mStatusConnection = KZEventPumps::getInstance()->obtain("KZApp").listen(
                mListenerName, [this](const KZSD& status) { return onStatus(status); });
            mReplyConnection =
                replyPump->listen(mListenerName, [this, consuming](const KZSD& reply) { return onReply(reply, consuming); });

            if (requestPump)
            {
                KZSD request(event);
                if (replyPumpNamePath.isDefined())
                {
                    kzsd::drill_ref(request, replyPumpNamePath) = mReplyPumpName;
                }
                KZ_DEBUGS("kzeventcoro") << label << ": coroutine " << mListenerName << " posting to "
                                         << requestPump->getName() << KZ_ENDL;
                requestPump->post(request);
            }
            KZ_DEBUGS("kzeventcoro") << label << ": coroutine " << mListenerName << " about to wait on KZEventPump "
                                     << mReplyPumpName << KZ_ENDL;
            mFuture = mPromise.get_future();
        }

        const std::string& listenerName() const { return mListenerName; }
        const std::string& replyPumpName() const { return mReplyPumpName; }

        // The reply; raises a Stopping that came first.
        KZSD get() { return mFuture.get(); }

        // Waits at most millis of the client's clock; true when the time ran
        // out first.
        bool waitTimesOut(S64 millis)
        {
            if (mSettled) return false;
            if (millis <= 0) return true;
            const U64 deadline = kz_monotonic_clock_micros() + static_cast<U64>(millis) * 1000u;
            bool expired = false;
            const boost::signals2::scoped_connection watch = KZEventPumps::getInstance()->obtain("mainloop").listen(
                KZEventPump::ANONYMOUS,
                [this, deadline, &expired](const KZSD&)
                {
                    if (!mSettled && kz_monotonic_clock_micros() >= deadline)
                    {
                        expired = true;
                        settle([this] { mPromise.set_value(KZSD()); });
                    }
                    return false;
                });
            mFuture.wait();
            return expired;
        }

    private:
        bool onStatus(const KZSD& event)
        {
            const std::string status = event["status"].asString();
            if (status == "running") return false;
            KZ_DEBUGS("kzeventcoro") << mListenerName << " spotted status " << status << ", throwing Stopping"
                                     << KZ_ENDL;
            // Built without a throw: this runs in whichever coroutine posted.
            KZCoros::Stopping stopping("status " + status);
            annotate_exception_(stopping);
            if (!settle([this, &stopping] { mPromise.set_exception(std::make_exception_ptr(stopping)); }))
            {
                KZ_WARNS("kzeventcoro") << mListenerName << " couldn't throw Stopping because promise already set"
                                        << KZ_ENDL;
            }
            return false;
        }

        bool onReply(const KZSD& reply, bool consuming)
        {
            try
            {
                mPromise.set_value(reply);
                mSettled = true;
            }
            catch (const boost::fibers::future_error& error)
            {
                KZ_DEBUGS("kzeventcoro") << "promise already satisfied in '" << mListenerName << "': " << error.what()
                                         << KZ_ENDL;
                return false;
            }
            return consuming;
        }

        // False when the promise was settled already.
        template <typename SET>
        bool settle(SET set)
        {
            try
            {
                set();
            }
            catch (const boost::fibers::future_error&)
            {
                return false;
            }
            mSettled = true;
            return true;
        }

        std::string mListenerName;
        std::string mReplyPumpName;
        boost::fibers::promise<KZSD> mPromise;
        boost::fibers::future<KZSD> mFuture;
        bool mSettled = false;
        // Declared last so that they are dropped first: their listeners use
        // the promise.
        boost::signals2::scoped_connection mStatusConnection;
        boost::signals2::scoped_connection mReplyConnection;
    };
}

namespace kzcoro
{
    void suspend()
    {
        KZCoros::checkStop();
        const KZCoros::TempStatus status("waiting one tick");
        boost::this_fiber::yield();
    }

    void suspendUntilTimeout(F32 seconds)
    {
        KZCoros::checkStop();
        // Nobody posts here: only the time limit ends the wait.
        KZEventStream timeoutPump("xyzzy", true);
        postAndSuspendWithTimeout(KZSD(), KZEventPumpOrPumpName(), timeoutPump, KZSD(), seconds, KZSD());
    }

    void suspendUntilNextFrame()
    {
        KZCoros::checkStop();
        const KZCoros::TempStatus status("waiting for next frame");
        postAndSuspend(KZSD(), KZEventPumpOrPumpName(), "mainloop", KZSD());
    }

    KZSD postAndSuspend(const KZSD& event, const KZEventPumpOrPumpName& requestPump,
                        const KZEventPumpOrPumpName& replyPump, const KZSD& replyPumpNamePath)
    {
        PumpWait wait("postAndSuspend()", event, requestPump, replyPump, replyPumpNamePath);
        KZSD value;
        {
            const KZCoros::TempStatus status("waiting for " + wait.replyPumpName());
            value = wait.get();
        }
        KZ_DEBUGS("kzeventcoro") << "postAndSuspend(): coroutine " << wait.listenerName() << " resuming with "
                                 << value << KZ_ENDL;
        return value;
    }

    KZSD postAndSuspendWithTimeout(const KZSD& event, const KZEventPumpOrPumpName& requestPump,
                                   const KZEventPumpOrPumpName& replyPump, const KZSD& replyPumpNamePath,
                                   F32 timeout, const KZSD& timeoutResult)
    {
        PumpWait wait("postAndSuspendWithTimeout()", event, requestPump, replyPump, replyPumpNamePath);
        std::ostringstream statusText;
        statusText << "waiting for " << wait.replyPumpName() << " for " << timeout << "s";
        bool timedOut = false;
        {
            const KZCoros::TempStatus status(statusText.str());
            timedOut = wait.waitTimesOut(timeoutMillis(timeout));
        }
        if (timedOut)
        {
            KZ_DEBUGS("kzeventcoro") << "postAndSuspendWithTimeout(): coroutine " << wait.listenerName()
                                     << " timed out after " << timeout << " seconds," << " resuming with "
                                     << timeoutResult << KZ_ENDL;
            return timeoutResult;
        }
        const KZSD value = wait.get();
        KZ_DEBUGS("kzeventcoro") << "postAndSuspendWithTimeout(): coroutine " << wait.listenerName()
                                 << " resuming with " << value << KZ_ENDL;
        return value;
    }

    KZSD suspendUntilEventOnWithTimeout(const KZEventPumpOrPumpName& pump, F32 timeout, const KZSD& timeoutResult)
    {
        return postAndSuspendWithTimeout(KZSD(), KZEventPumpOrPumpName(), pump, KZSD(), timeout, timeoutResult);
    }
}
