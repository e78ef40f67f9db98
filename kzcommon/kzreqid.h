// The request/reply convention of event APIs: a request names the pump for
// its reply in "reply", and the reply carries the request's "reqid" back.
//
//   KZReqID reqID(request);
//   KZSD reply = ...;
//   reqID.stamp(reply);
//   // or all at once:
//   sendReply(reply, request);
#pragma once

#include "kzerror.h"
#include "kzsd.h"

#include <string>

class KZReqID
{
    KZ_LOG_CLASS(KZReqID);

public:
    // Takes the request's "reqid" (undefined when it has none).
    explicit KZReqID(const KZSD& request) : mReqID(request["reqid"]) {}

    const KZSD& getReqID() const { return mReqID; }

    // Sets the response's "reqid" (an undefined response becomes a map).
    // A response that is no map, or already holds a different "reqid", is
    // left as it is, with an info line.
    void stamp(KZSD& response) const;

private:
    KZSD mReqID;
};

// Posts a stamped copy of the reply on the pump that the request names under
// replyKey, creating that pump if need be, and answers that post's result;
// false, posting nothing, when the request has no such member.
bool sendReply(const KZSD& reply, const KZSD& request, const std::string& replyKey = "reply");
