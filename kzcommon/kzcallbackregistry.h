// An ordered list of named callbacks, fired first to last. The start-up and
// shut-down lists of class initialisers and clean-ups (KZInitClassList,
// KZDestroyClassList) are its singletons. Main thread only.
#pragma once

#include "kzerror.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class KZCallbackRegistry
{
public:
    KZ_LOG_CLASS(KZCallbackRegistry);

    using callback_t = std::function<void()>;

    void registerCallback(const std::string& name, callback_t callback);

    // Logs each name (info, tag "KZInitDestroyClass") before calling it, so
    // the log shows which one a failing start-up or shut-down was in. An
    // empty callback throws std::bad_function_call.
    void fireCallbacks() const;

private:
    std::vector<std::pair<std::string, callback_t>> mCallbacks;
};
