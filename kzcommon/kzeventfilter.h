// Pumps that listen on another pump and pass on what their post makes of
// each event.
#pragma once

#include "kzeventpumps.h"

#include <boost/signals2/connection.hpp>

#include <string>

class KZEventFilter : public KZEventStream
{
public:
    // Listens on source under the filter's registered name; that listening
    // ends with the filter.
    KZEventFilter(KZEventPump& source, const std::string& name, bool tweak);

    bool post(const KZSD& event) override = 0;

protected:
    boost::signals2::scoped_connection mSource;

private:
    bool mListening = false;
};

// Stores, as text, the value at a path inside each event of its source.
class KZStoreListener : public KZEventFilter
{
public:
    // path as a KZSD path: undefined for the event itself, a string or an
    // integer for one step, or an array of such steps. consume is what post
    // answers, so true keeps later listeners of the source from the event.
    KZStoreListener(KZEventPump& source, std::string& target, const KZSD& path = KZSD(), bool consume = false);

    bool post(const KZSD& event) override;

private:
    std::string& mTarget;
    const KZSD mPath;
    const bool mConsume;
};
