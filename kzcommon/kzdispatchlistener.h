// A dispatcher that is its own event pump: each event posted on the pump is a
// request, and the answer goes to the pump the request names in "reply",
// stamped with the request's "reqid".
//
// Under the key a request holds one operation name, a map of operation names
// to their arguments (each called with its arguments alone; every failure is
// reported), or an array of names and [name, arguments] pairs (arguments of
// a bare name from the same index of the "args" array; the first failure
// ends the walk). Answers: a map result as it is, anything else under "data",
// failures under "error". Without "reply" nothing is sent and a failure
// throws DispatchError to the poster.
#pragma once

#include "kzeventdispatcher.h"
#include "kzeventpumps.h"

#include <boost/signals2/connection.hpp>

#include <string>

class KZDispatchListener : public KZEventDispatcher, public KZEventStream
{
public:
    // Registers the pump under exactly pumpname (DupPumpName when taken).
    KZDispatchListener(const std::string& pumpname, const std::string& key);

    // The request member naming the reply pump.
    static const std::string mReplyKey;

private:
    // Never takes the event off the pump.
    bool process(const KZSD& event);
    void call_one(const KZSD& event) const;
    void call_map(const KZSD& reqmap, const KZSD& event) const;
    void call_array(const KZSD& reqarray, const KZSD& event) const;

    boost::signals2::scoped_connection mBoundListener;
};
