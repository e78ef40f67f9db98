#include "kzeventdispatcher.h"

#include <iomanip>

namespace
{
    // "" when the data has the prototype's shape, otherwise what is wrong:
    // an undefined prototype takes anything, a map one needs each of its keys
    // (matching in turn), an array one an array at least as long (matching
    // element by element). Scalar prototypes take any value.
    std::string mismatch(const KZSD& prototype, const KZSD& data, const std::string& prefix)
    {
        const std::string lead = prefix.empty() ? std::string() : prefix + ": ";
        if (prototype.isArray())
        {
            if (!data.isArray())
                return lead + "Array required instead of " + KZSD::typeString(data.type());
            if (data.size() < prototype.size())
                return lead + "Array size " + std::to_string(prototype.size()) + " required instead of Array size " +
                       std::to_string(data.size());
            for (size_t i = 0; i < prototype.size(); ++i)
            {
                std::string inner = mismatch(prototype[i], data[i], "[" + std::to_string(i) + "]");
                if (!inner.empty()) return inner;
            }
            return std::string();
        }
        if (prototype.isMap())
        {
            if (!data.isMap())
                return lead + "Map required instead of " + KZSD::typeString(data.type());
            std::string missing;
            for (auto entry = prototype.beginMap(); entry != prototype.endMap(); ++entry)
            {
                if (data.has(entry->first)) continue;
                missing += missing.empty() ? "Map missing keys: " : ", ";
                missing += entry->first;
            }
            if (!missing.empty()) return lead + missing;
            for (auto entry = prototype.beginMap(); entry != prototype.endMap(); ++entry)
            {
                std::string inner = mismatch(entry->second, data[entry->first], "['" + entry->first + "']");
                if (!inner.empty()) return inner;
            }
        }
        return std::string();
    }
}

// ---------------------------------------------------------------------------
// Entries

KZSD KZEventDispatcher::KZSDDispatchEntry::call(const std::string& desc, const KZSD& event, bool,
                                                 const std::string&) const
{
    const std::string wrong = mismatch(mRequired, event, std::string());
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
