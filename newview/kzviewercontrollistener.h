// The settings event API on the pump "KZViewerControl": event clients (the
// child processes the user starts, talking the child-process protocol) read,
// set, toggle and list the settings of every group by name. Requests name the
// operation under "op"; replies go to the pump named under "reply", carrying
// the request's "reqid".
//
//   {"op":"get", "group":"Global", "key":"RenderFarClip", "reply":"mine"}
//     -> {"name":..., "type":"F32", "value":..., "comment":..., "reqid":...}
//
// Anything that can post on the pump may change any setting, as the user
// could in the preferences: the API must stay reachable from trusted local
// clients only.
//
// Thread rule: main thread (requests are served on the posting thread).
#pragma once

#include "kzdispatchlistener.h"
#include "kzerror.h"
#include "kzsd.h"

class KZViewerControlListener : public KZDispatchListener
{
    KZ_LOG_CLASS(KZViewerControlListener);

public:
    // Build it once the settings groups exist: the help texts list the
    // groups registered at that moment.
    KZViewerControlListener();

private:
    static void set(const KZSD& request);
    static void toggle(const KZSD& request);
    static void get(const KZSD& request);
    static void groups(const KZSD& request);
    static void vars(const KZSD& request);
};
