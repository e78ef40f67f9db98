// The command pump of one child process driven through the event protocol
// (KZLeap). Through it the child makes pumps, asks to hear existing pumps or
// to forward them elsewhere, drops those connections again, and looks up the
// event APIs the client offers:
//
//   {"op": "listen", "source": "KZApp", "listener": "mine", "reply": <reply pump>, "reqid": 1}
//
// The pump is named with a fresh UUID, sent to the child in its first frame.
// Every connection made for the child is dropped when the listener goes.
//
// Threads: the main thread, inside the delivery of the command pump.
#pragma once

#include "kzeventapi.h"
#include "kzeventpumps.h"
#include "kzsd.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

class KZLeapListener : public KZEventAPI
{
    KZ_LOG_CLASS(KZLeapListener);

public:
    // Makes the named listener on the pump that writes each of its events
    // to the child, wrapped with "pump" = the pump's name.
    using ConnectFunc = std::function<KZBoundListener(KZEventPump& pump, const std::string& listener)>;

    explicit KZLeapListener(const ConnectFunc& connect);
    ~KZLeapListener() override;

    // Differences from the baseline protocol: none, so an empty map.
    static KZSD getFeatures();

private:
    void newpump(const KZSD& request);
    void listenOp(const KZSD& request); // "listen"; the pump's own listen stays visible
    void stoplistening(const KZSD& request);
    void ping(const KZSD& request) const;
    void getAPIs(const KZSD& request) const;
    void getAPI(const KZSD& request) const;
    void getFeaturesOp(const KZSD& request) const; // "getFeatures"
    void getFeature(const KZSD& request) const;

    // Keeps the first connection saved under the pair.
    void saveListener(const std::string& pumpName, const std::string& listenerName,
                      const KZBoundListener& connection);

    ConnectFunc mConnect;
    // (pump name, listener name) to the connection made for the child.
    std::map<std::pair<std::string, std::string>, KZBoundListener> mListeners;
};
