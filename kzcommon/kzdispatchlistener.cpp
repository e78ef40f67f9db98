#include "kzdispatchlistener.h"

#include "kzreqid.h"
#include "kzsdserialize.h"

#include <exception>

const std::string KZDispatchListener::mReplyKey = "reply";

KZDispatchListener::KZDispatchListener(const std::string& pumpname, const std::string& key)
    : KZEventDispatcher(pumpname, key),
      KZEventStream(pumpname, false),
      mBoundListener(listen("self", [this](const KZSD& event) { return process(event); }))
{
}

bool KZDispatchListener::process(const KZSD& event)
{
    const KZSD& request = event[getKey()];
    if (request.isMap())
        call_map(request, event);
    else if (request.isArray())
        call_array(request, event);
    else
        call_one(event);
    return false;
}

void KZDispatchListener::call_one(const KZSD& event) const
{
    KZSD result;
    try
    {
        result = (*this)(event);
    }
    catch (const DispatchError& error)
    {
        if (!event.has(mReplyKey)) throw;
        KZSD reply;
        reply["error"] = error.what();
        sendReply(reply, event, mReplyKey);
        return;
    }
    if (result.isUndefined()) return;
    if (!result.isMap())
    {
        KZSD wrapped;
        wrapped["data"] = result;
        result = wrapped;
    }
    sendReply(result, event, mReplyKey);
}

void KZDispatchListener::call_map(const KZSD& reqmap, const KZSD& event) const
{
    KZSD reply;
    std::string errors;
    for (auto member = reqmap.beginMap(); member != reqmap.endMap(); ++member)
    {
        const std::string& name = member->first;
        try
        {
            const SetState transient(*this, "[" + getKey() + "[" + name + "]]");
            reply[name] = try_call(std::string(), name, member->second);
        }
        catch (const std::exception& error)
        {
            if (!errors.empty()) errors += '\n';
            errors += exception_class_name(error) + ": " + error.what();
        }
    }
    if (!errors.empty())
    {
        if (!event.has(mReplyKey)) sCallFail(errors);
        reply["error"] = errors;
    }
    sendReply(reply, event, mReplyKey);
}

void KZDispatchListener::call_array(const KZSD& reqarray, const KZSD& event) const
{
    const KZSD& argsarray = event[getArgsKey()];
    KZSD results;
    std::string error;
    for (size_t i = 0; i < reqarray.size(); ++i)
    {
        const KZSD& element = reqarray[i];
        std::string name;
        KZSD args;
        if (element.isString())
        {
            name = element.asString();
            args = argsarray[i];
        }
        else if (element.isArray() && element.size() == 2 && element[0].isString())
        {
            name = element[0].asString();
            args = element[1];
        }
        else
        {
            std::ostringstream text;
            text << *this << ": " << getKey() << "[" << i << "] " << element << " unsupported";
            error = text.str();
            break;
        }
        try
        {
            const SetState transient(*this, "[" + getKey() + "[" + std::to_string(i) + "]=" + name + "]");
            results.append(try_call(std::string(), name, args));
        }
        catch (const std::exception& caught)
        {
            error = exception_class_name(caught) + ": " + caught.what();
            break;
        }
    }

    KZSD reply;
    if (!error.empty())
    {
        if (!event.has(mReplyKey)) sCallFail(error);
        reply["error"] = error;
    }
    if (results.size() > 0) reply["data"] = results;
    sendReply(reply, event, mReplyKey);
}
