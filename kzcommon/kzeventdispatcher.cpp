#include "kzeventdispatcher.h"

#include "kzsdutil.h"

#include <iomanip>

// ---------------------------------------------------------------------------
// Entries

KZSD KZEventDispatcher::KZSDDispatchEntry::call(const std::string& desc, const KZSD& event, bool,
                                                 const std::string&) const
{
    const std::string wrong = kzsd_matches(mRequired, event, std::string());
    if (!wrong.empty())
    {
        mParent->callFail(desc, ": bad request: ", wrong);
    }
    return mFunc(event);
}

KZSD KZEventDispatcher::KZSDDispatchEntry::getMetadata() const
{
    KZSD metadata;
    metadata["required"] = mRequired;
    return metadata;
}

// ---------------------------------------------------------------------------
// Call state

KZEventDispatcher::SetState::SetState(const KZEventDispatcher& dispatcher, const std::string& state)
    : mDispatcher(dispatcher)
{
    if (!state.empty() && !mDispatcher.mState.get())
    {
        mDispatcher.mState.reset(new std::string(state));
        mSet = true;
    }
}

KZEventDispatcher::SetState::~SetState()
{
    if (mSet) mDispatcher.mState.reset(nullptr);
}

// ---------------------------------------------------------------------------
// KZEventDispatcher

KZEventDispatcher::KZEventDispatcher(const std::string& desc, const std::string& key)
    : KZEventDispatcher(desc, key, "args")
{
}

KZEventDispatcher::KZEventDispatcher(const std::string& desc, const std::string& key, const std::string& argskey)
    : mDesc(desc), mKey(key), mArgskey(argskey)
{
}

KZEventDispatcher::~KZEventDispatcher() = default;

std::pair<KZEventDispatcher::DispatchMap::iterator, bool> KZEventDispatcher::addKZSD(const std::string& name,
                                                                                    const std::string& desc,
                                                                                    const Callable& callable,
                                                                                    const KZSD& required)
{
    const auto found = mDispatch.find(name);
    if (found != mDispatch.end()) return {found, false};
    return mDispatch.emplace(name, std::make_unique<KZSDDispatchEntry>(this, desc, callable, required));
}

KZSD KZEventDispatcher::try_call(const std::string& key, const std::string& name, const KZSD& event) const
{
    if (name.empty())
    {
        if (key.empty())
            callFail("attempting to call with no name");
        else
            callFail("no ", key);
    }
    const auto found = mDispatch.find(name);
    if (found == mDispatch.end())
    {
        if (key.empty())
            callFail<DispatchMissing>(std::quoted(name), " not found");
        else
            callFail<DispatchMissing>("bad ", key, " value ", std::quoted(name));
    }
    const SetState transient(*this, key.empty() ? "[" + name + "]" : "[" + key + "=" + name + "]");
    return found->second->call(std::string(), event, !key.empty(), mArgskey);
}

KZSD KZEventDispatcher::operator()(const KZSD& event) const
{
    return try_call(mKey, event[mKey].asString(), event);
}

bool KZEventDispatcher::try_call(const KZSD& event) const
{
    try
    {
        (*this)(event);
    }
    catch (const DispatchMissing&)
    {
        return false;
    }
    return true;
}

KZSD KZEventDispatcher::getMetadata(const std::string& name) const
{
    const auto found = mDispatch.find(name);
    if (found == mDispatch.end()) return KZSD();
    KZSD metadata = found->second->getMetadata();
    metadata["name"] = name;
    metadata["desc"] = found->second->getDesc();
    return metadata;
}

std::string KZEventDispatcher::getState() const
{
    const std::string* const state = mState.get();
    return state ? *state : std::string();
}

std::ostream& operator<<(std::ostream& out, const KZEventDispatcher& self)
{
    return out << KZError::Log::demangle(typeid(self).name()) << '(' << self.mDesc << ')' << self.getState();
}

void KZEventDispatcher::warn(const std::string& message)
{
    KZ_WARNS("KZEventDispatcher") << message << KZ_ENDL;
}
