// The waits of a coroutine (kzcoros.h): yield, sleep, the next frame, and a
// request posted on one pump with its reply awaited on another.
//
//   KZSD reply = kzcoro::postAndSuspend(request, "KZViewerControl", replyPump, "reply");
//   kzcoro::suspendUntilTimeout(2.f);
//
// Every wait first calls KZCoros::checkStop. A pump wait also ends with
// KZCoros::Stopping when the application's status, heard on "KZApp", changes
// away from running meanwhile. Its listeners are connected before the request
// is posted, so a reply sent during the post is not missed. While waiting,
// the coroutine's status text says what for.
//
// Frames and time: the main loop posts on "mainloop" once per frame, then lets
// every ready coroutine run. Timed waits are measured on the client's clock
// (kz_monotonic_clock_micros) and checked at each "mainloop" post, so their
// resolution is one frame and they need the main loop: use them in coroutines
// of the main thread, never on its main coroutine.
#pragma once

#include "kzeventpumporpumpname.h"
#include "kzsd.h"
#include "kzstdtypes.h"

namespace kzcoro
{
    // Lets every other ready coroutine of this thread run once.
    void suspend();

    // Returns once the seconds have passed.
    void suspendUntilTimeout(F32 seconds);

    // Returns after the next post on "mainloop".
    void suspendUntilNextFrame();

    // Posts event on requestPump (none: only waits), with replyPump's name
    // stored at replyPumpNamePath inside it (undefined: unchanged), and
    // returns the first event that arrives on replyPump.
    KZSD postAndSuspend(const KZSD& event, const KZEventPumpOrPumpName& requestPump,
                        const KZEventPumpOrPumpName& replyPump, const KZSD& replyPumpNamePath);

    // The same, giving up after timeout seconds (whole milliseconds) with a
    // copy of timeoutResult.
    KZSD postAndSuspendWithTimeout(const KZSD& event, const KZEventPumpOrPumpName& requestPump,
                                   const KZEventPumpOrPumpName& replyPump, const KZSD& replyPumpNamePath,
                                   F32 timeout, const KZSD& timeoutResult);

    // The next event on pump, or timeoutResult.
    KZSD suspendUntilEventOnWithTimeout(const KZEventPumpOrPumpName& pump, F32 timeout, const KZSD& timeoutResult);
}
