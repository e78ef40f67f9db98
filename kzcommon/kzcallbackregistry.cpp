#include "kzcallbackregistry.h"

void KZCallbackRegistry::registerCallback(const std::string& name, callback_t callback)
{
    mCallbacks.emplace_back(name, std::move(callback));
}

void KZCallbackRegistry::fireCallbacks() const
{
    for (const auto& [name, callback] : mCallbacks)
    {
        KZ_INFOS("KZInitDestroyClass") << "calling " << name << "()" << KZ_ENDL;
        callback();
    }
}
