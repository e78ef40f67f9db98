#include "kzleaplistener.h"

#include "kzuuid.h"

#include <set>

namespace
{
    // A prototype requiring each of the named members.
    KZSD required(std::initializer_list<const char*> names)
    {
        KZSD prototype;
        for (const char* name : names) prototype[name] = KZSD();
        return prototype;
    }

    // The name, description, key and operations of an API, into the reply.
    template <typename API>
    void reportAPI(KZEventAPI::Response& reply, const API& api, KZSD ops)
    {
        reply["name"] = api.getName();
        reply["desc"] = api.getDesc();
        reply["key"] = api.getKey();
        reply["ops"] = ops;
    }
}

KZLeapListener::KZLeapListener(const ConnectFunc& connect)
    : KZEventAPI(KZUUID::generateNewID().asString(),
                 "Operations relating to the KZSD Event API Plugin (LEAP) protocol", "op"),
      mConnect(connect)
{
    add("newpump",
        "Instantiate a new KZEventPump named like [\"name\"] and listen to it.\n"
        "[\"type\"] == \"KZEventStream\", \"KZEventMailDrop\" et al.\n"
        "Events sent through new KZEventPump will be decorated with [\"pump\"]=name.\n"
        "Returns actual name in [\"name\"] (may be different if collision).",
        [this](const KZSD& request) { newpump(request); }, required({"name"}));
    add("listen",
        "Listen to an existing KZEventPump named [\"source\"], with listener name\n"
        "[\"listener\"].\n"
        "By default, send events on [\"source\"] to the plugin, decorated\n"
        "with [\"pump\"]=[\"source\"].\n"
        "If [\"dest\"] specified, send undecorated events on [\"source\"] to the\n"
        "KZEventPump named [\"dest\"].\n"
        "Returns [\"status\"] boolean indicating whether the connection was made.",
        [this](const KZSD& request) { listenOp(request); }, required({"source", "listener"}));
    add("stoplistening",
        "Disconnect a connection previously established by \"listen\".\n"
        "Pass same [\"source\"] and [\"listener\"] arguments.\n"
        "Returns [\"status\"] boolean indicating whether such a listener existed.",
        [this](const KZSD& request) { stoplistening(request); }, required({"source", "listener"}));
    add("ping", "No arguments, just a round-trip sanity check.", [this](const KZSD& request) { ping(request); });
    add("getAPIs", "Enumerate all KZEventAPI instances by name and description.",
        [this](const KZSD& request) { getAPIs(request); });
    add("getAPI", "Get name, description, dispatch key and operations for KZEventAPI [\"api\"].",
        [this](const KZSD& request) { getAPI(request); }, required({"api"}));
    add("getFeatures", "Return an KZSD map of feature strings (deltas from baseline LEAP protocol)",
        [this](const KZSD& request) { getFeaturesOp(request); });
    add("getFeature", "Return the feature value with key [\"feature\"]",
        [this](const KZSD& request) { getFeature(request); }, required({"feature"}));
}

KZLeapListener::~KZLeapListener()
{
    for (auto& saved : mListeners) saved.second.disconnect();
    mListeners.clear();
    mConnect = ConnectFunc();
}

KZSD KZLeapListener::getFeatures()
{
    static const KZSD sFeatures = KZSD::emptyMap();
    return sFeatures;
}

void KZLeapListener::saveListener(const std::string& pumpName, const std::string& listenerName,
                                  const KZBoundListener& connection)
{
    mListeners.emplace(std::make_pair(pumpName, listenerName), connection);
}

void KZLeapListener::newpump(const KZSD& request)
{
    Response reply(KZSD(), request);
    const std::string name = request["name"].asString();
    const std::string type = request["type"].asString();
    try
    {
        KZEventPump& pump = KZEventPumps::getInstance()->make(name, true, type);
        const std::string actual = pump.getName();
        reply["name"] = actual;
        saveListener(actual, "kzleap", mConnect(pump, "kzleap"));
    }
    catch (const KZEventPumps::BadType& error)
    {
        reply.error(error.what());
    }
}

void KZLeapListener::listenOp(const KZSD& request)
{
    Response reply(KZSD(), request);
    const std::string sourceName = request["source"].asString();
    const std::string destName = request["dest"].asString();
    const std::string listenerName = request["listener"].asString();
    KZEventPump& source = KZEventPumps::getInstance()->obtain(sourceName);
    reply["status"] = false;
    const auto key = std::make_pair(sourceName, listenerName);
    if (mListeners.count(key)) return;
    try
    {
        KZBoundListener connection;
        if (request["dest"].isDefined())
        {
            KZEventPumps::getInstance()->obtain(destName);
            // By name, not by reference: the destination may go before the source.
            connection = source.listen(listenerName, [destName](const KZSD& event)
                                       { return KZEventPumps::getInstance()->post(destName, event); });
        }
        else
        {
            connection = mConnect(source, listenerName);
        }
        saveListener(sourceName, listenerName, connection);
        reply["status"] = true;
    }
    catch (const KZEventPump::DupListenerName&)
    {
        // Someone else's listener of that name: status stays false.
    }
}

void KZLeapListener::stoplistening(const KZSD& request)
{
    Response reply(KZSD(), request);
    reply["status"] = false;
    const auto found = mListeners.find(std::make_pair(request["source"].asString(), request["listener"].asString()));
    if (found == mListeners.end()) return;
    reply["status"] = true;
    found->second.disconnect();
    mListeners.erase(found);
}

void KZLeapListener::ping(const KZSD& request) const
{
    Response reply(KZSD(), request);
}

void KZLeapListener::getAPIs(const KZSD& request) const
{
    Response reply(KZSD(), request);
    std::set<std::string> seen;
    for (KZEventAPI& api : KZEventAPI::instance_snapshot())
    {
        seen.insert(api.getName());
        reply[api.getName()]["desc"] = api.getDesc();
    }
    for (KZ::LazyEventAPIBase& lazy : KZ::LazyEventAPIBase::instance_snapshot())
    {
        if (seen.count(lazy.getName())) continue;
        reply[lazy.getName()]["desc"] = lazy.getDesc();
    }
}

void KZLeapListener::getAPI(const KZSD& request) const
{
    Response reply(KZSD(), request);
    const std::string name = request["api"].asString();
    if (const KZEventAPI::ptr_t api = KZEventAPI::getInstance(name))
    {
        KZSD ops = KZSD::emptyArray();
        for (const auto& operation : *api) ops.append(api->getMetadata(operation.first));
        reportAPI(reply, *api, ops);
        return;
    }
    for (KZ::LazyEventAPIBase& lazy : KZ::LazyEventAPIBase::instance_snapshot())
    {
        if (lazy.getName() != name) continue;
        KZSD ops = KZSD::emptyArray();
        for (const auto& operation : lazy.getOperations()) ops.append(lazy.getMetadata(operation.first));
        reportAPI(reply, lazy, ops);
        return;
    }
}

void KZLeapListener::getFeaturesOp(const KZSD& request) const
{
    Response reply(getFeatures(), request);
}

void KZLeapListener::getFeature(const KZSD& request) const
{
    Response reply(KZSD(), request);
    const KZSD features = getFeatures();
    const KZSD& value = features[request["feature"].asString()];
    if (value.isDefined()) reply["feature"] = value;
}
