#include "kzcommoncontrol.h"

#include "kzeventpumps.h"

#include <boost/signals2/connection.hpp>

#include <utility>

namespace KZ
{
    KZSD CommonControl::access(const KZSD& request)
    {
        KZSD response;
        {
            // Any free variant of the name: a pump of that name elsewhere, or
            // a call made while the settings API answers this one, must not
            // take the reply or fail the call.
            KZEventStream replyPump("CommonControlReply", true);
            const auto keep = [&response](const KZSD& event)
            {
                response = event;
                return false;
            };
            const boost::signals2::scoped_connection connection = replyPump.listen("listener", keep);
            KZSD forwarded(request);
            forwarded["reply"] = replyPump.getName();
            KZEventPumps::getInstance()->obtain("KZViewerControl").post(forwarded);
        }
        if (response.isUndefined())
        {
            KZ_THROW(NoListener("No KZViewerControl listener instantiated"));
        }
        const KZSD& error = std::as_const(response)["error"];
        if (error.isDefined())
        {
            KZ_THROW(ParamError(error.asString()));
        }
        if (response.isMap())
        {
            response.erase("error");
            response.erase("reqid");
        }
        return response;
    }

    KZSD CommonControl::get(const std::string& group, const std::string& key)
    {
        KZSD request;
        request["op"] = "get";
        request["group"] = group;
        request["key"] = key;
        const KZSD response = access(request);
        return response["value"];
    }
}
