// An event API: a subsystem's operations offered by name on an event pump,
// with a description, in a registry of all APIs by name.
//
//   class KZAgentListener : public KZEventAPI
//   {
//   public:
//       KZAgentListener() : KZEventAPI("KZAgent", "Operations on the avatar")
//       {
//           add("requestSit", "Sit on the object [\"id\"]", [](const KZSD& request)
//           {
//               KZEventAPI::Response response(KZSD(), request);
//               if (!found)
//               {
//                   response.error("no such object");
//                   return;
//               }
//               response["sitting"] = true;
//           });   // the reply leaves when response goes out of scope
//       }
//   };
//
// Requests and replies follow KZDispatchListener: the operation is named
// under the key ("op"), the answer goes to the pump named in "reply" with the
// request's "reqid".
#pragma once

#include "kzdispatchlistener.h"
#include "kzerror.h"
#include "kzinstancetracker.h"
#include "kzsd.h"

#include <string>
#include <utility>
#include <vector>

class KZEventAPI : public KZDispatchListener, public KZInstanceTracker<KZEventAPI, std::string>
{
public:
    // Builds the reply of one request and sends it when destroyed, on every
    // exit path of the operation, exceptions included; nothing is sent when
    // the request names no reply pump under the reply key.
    class Response
    {
        KZ_LOG_CLASS(Response);

    public:
        Response(const KZSD& seed, const KZSD& request, const std::string& replyKey = "reply");
        ~Response();
        Response(const Response&) = delete;
        Response& operator=(const Response&) = delete;

        KZSD& operator[](const std::string& key) { return mResp[key]; }
        const KZSD& operator[](const std::string& key) const { return mResp[key]; }

        // Logged, and appended to the reply's "warnings".
        void warn(const std::string& warning);
        // Logged, and the reply's "error", replacing an earlier one.
        void error(const std::string& error);

        // The reply being built; may be replaced as a whole.
        KZSD mResp;

    private:
        KZSD mReq;
        std::string mKey;
    };

    // The pump has exactly this name (KZEventPump::DupPumpName when it is
    // taken, and nothing is registered); field is the request key.
    KZEventAPI(const std::string& name, const std::string& desc, const std::string& field = "op");
    ~KZEventAPI() override;

    // The API's description. The dispatcher's own description is the pump
    // name, so failures name the pump.
    const std::string& getDesc() const { return mDesc; }
    // The request key; the registry key is the pump name, getName().
    using KZEventDispatcher::getKey;

private:
    std::string mDesc;
};

namespace KZ
{
    // Describes an event API that is built only when first used, so that
    // listings of the APIs can name it and its operations before it exists.
    class LazyEventAPIBase : public KZInstanceTracker<LazyEventAPIBase>
    {
    public:
        // Operation name and description, in the order they were added.
        using NameDesc = std::pair<std::string, std::string>;
        using Operations = std::vector<NameDesc>;

        LazyEventAPIBase(const std::string& name, const std::string& desc, const std::string& field = "op");
        virtual ~LazyEventAPIBase();

        void add(const std::string& name, const std::string& desc) { mOperations.emplace_back(name, desc); }

        // {"name", "desc"} of the first operation of that name; undefined when
        // there is none.
        KZSD getMetadata(const std::string& name) const;

        const Operations& getOperations() const { return mOperations; }
        const std::string& getName() const { return mName; }
        const std::string& getDesc() const { return mDesc; }
        const std::string& getKey() const { return mField; }

    private:
        Operations mOperations;
        std::string mName;
        std::string mDesc;
        std::string mField;
    };
}
