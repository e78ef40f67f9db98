#include "kzeventpumps.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <typeinfo>
#include <utility>

namespace
{
    template <typename PUMP>
    std::unique_ptr<KZEventPump> makePump(const std::string& name, bool tweak, const std::string&)
    {
        return std::make_unique<PUMP>(name, tweak);
    }

    // Names joined by ", ".
    template <typename RANGE>
    std::string joinNames(const RANGE& names)
    {
        std::string joined;
        for (const std::string& name : names)
        {
            if (!joined.empty()) joined += ", ";
            joined += name;
        }
        return joined;
    }

    // Main thread and its coroutines only.
    U64 sInventedNames = 0;
}

void KZStopWhenHandled::reportSkipped()
{
    LOG_UNHANDLED_EXCEPTION("KZEventPump");
}

// ---------------------------------------------------------------------------
// KZEventPumps

KZEventPumps::KZEventPumps()
{
    mFactories.emplace("KZEventStream", &makePump<KZEventStream>);
    mFactories.emplace("KZEventMailDrop", &makePump<KZEventMailDrop>);
}

KZEventPumps::~KZEventPumps()
{
    // Each deletion unregisters the pump, which must not find it in mOwned
    // any more.
    std::map<const KZEventPump*, std::unique_ptr<KZEventPump>> owned;
    owned.swap(mOwned);
    while (!owned.empty())
    {
        owned.erase(owned.begin());
    }
    // What is left belongs to other code and may outlive the registry; its
    // handle to the registry goes dead with the provider base.
    for (const auto& [name, pump] : mPumpMap)
    {
        pump->reset();
    }
}

KZEventPump& KZEventPumps::obtain(const std::string& name)
{
    const auto found = mPumpMap.find(name);
    if (found != mPumpMap.end()) return *found->second;
    return make(name, false, std::string());
}

KZEventPump& KZEventPumps::make(const std::string& name, bool tweak, const std::string& type)
{
    const auto factory = mFactories.find(type.empty() ? std::string("KZEventStream") : type);
    if (factory == mFactories.end())
    {
        KZ_THROW(BadType(type));
    }
    std::unique_ptr<KZEventPump> pump = factory->second(name, tweak, type);
    KZEventPump& made = *pump;
    mOwned.emplace(&made, std::move(pump));
    return made;
}

bool KZEventPumps::post(const std::string& name, const KZSD& event)
{
    const auto found = mPumpMap.find(name);
    if (found == mPumpMap.end()) return false;
    return found->second->post(event);
}

void KZEventPumps::reset(bool log)
{
    if (log)
    {
        KZ_INFOS() << "Resetting " << mPumpMap.size() << " pumps" << KZ_ENDL;
    }
    for (const auto& [name, pump] : mPumpMap)
    {
        if (log)
        {
            KZ_INFOS() << "Resetting pump " << name << KZ_ENDL;
        }
        pump->reset();
    }
}

std::string KZEventPumps::registerNew(KZEventPump& pump, const std::string& name, bool tweak)
{
    const auto [registered, inserted] = mPumpMap.emplace(name, &pump);
    if (inserted) return name;
    if (!tweak)
    {
        KZ_THROW(KZEventPump::DupPumpName("Duplicate KZEventPump name '" + name + "'"));
    }

    // Names extending this one sort right after it, those whose next
    // character is a digit together; a digit run that does not convert (as
    // in "x1a") is not a number in use.
    std::set<S32> suffixes;
    for (auto other = std::next(registered); other != mPumpMap.end(); ++other)
    {
        const std::string& otherName = other->first;
        if (otherName.compare(0, name.size(), name) != 0) break;
        const char next = otherName[name.size()];
        if (next > '9') break;
        if (next < '0') continue;
        try
        {
            suffixes.insert(boost::lexical_cast<S32>(otherName.substr(name.size())));
        }
        catch (const boost::bad_lexical_cast&)
        {
        }
    }
    S32 suffix = 1;
    while (suffixes.contains(suffix)) ++suffix;
    return registerNew(pump, name + std::to_string(suffix), true);
}

void KZEventPumps::unregister(const KZEventPump& pump)
{
    const auto found = mPumpMap.find(pump.getName());
    if (found != mPumpMap.end() && found->second == &pump)
    {
        mPumpMap.erase(found);
    }
    const auto owned = mOwned.find(&pump);
    if (owned != mOwned.end())
    {
        // Whoever deleted it owned it after all.
        (void)owned->second.release();
        mOwned.erase(owned);
    }
}

// ---------------------------------------------------------------------------
// KZEventPump

const std::string KZEventPump::ANONYMOUS;

KZEventPump::KZEventPump(const std::string& name, bool tweak)
    : mName(KZEventPumps::getInstance()->registerNew(*this, name, tweak)),
      mRegistry(KZEventPumps::getInstance()->getHandle()),
      mSignal(std::make_shared<KZStandardSignal>())
{
}

KZEventPump::~KZEventPump()
{
    if (KZEventPumps* registry = mRegistry.get())
    {
        registry->unregister(*this);
    }
}

KZBoundListener KZEventPump::getListener(const std::string& name)
{
    std::lock_guard<boost::fibers::mutex> lock(mMutex);
    const auto found = mConnections.find(name);
    return found == mConnections.end() ? KZBoundListener() : found->second;
}

void KZEventPump::stopListening(const std::string& name)
{
    std::lock_guard<boost::fibers::mutex> lock(mMutex);
    const auto found = mConnections.find(name);
    if (found == mConnections.end()) return;
    found->second.disconnect();
    mConnections.erase(found);
}

void KZEventPump::clear()
{
    std::lock_guard<boost::fibers::mutex> lock(mMutex);
    mSignal = std::make_shared<KZStandardSignal>();
    mConnections.clear();
}

void KZEventPump::reset()
{
    std::lock_guard<boost::fibers::mutex> lock(mMutex);
    for (auto& [name, connection] : mConnections)
    {
        connection.disconnect();
    }
    mConnections.clear();
    mSignal.reset();
}

std::string KZEventPump::inventName(const std::string& prefix)
{
    return prefix + std::to_string(sInventedNames++);
}

KZBoundListener KZEventPump::listen_impl(const std::string& name, const KZEventListener& listener,
                                         const NameList& after, const NameList& before)
{
    if (!mSignal)
    {
        KZ_WARNS() << "Can't connect listener" << KZ_ENDL;
        return KZBoundListener();
    }
    std::lock_guard<boost::fibers::mutex> lock(mMutex);
    float position = 1.0f;
    if (!name.empty())
    {
        const auto existing = mConnections.find(name);
        if (existing != mConnections.end() && existing->second.connected())
        {
            KZ_THROW(DupListenerName("Attempt to register duplicate listener name '" + name + "' on " +
                                     typeid(*this).name() + " '" + mName + "'"));
        }
        position = placeListener(name, after, before);
    }
    KZBoundListener connection = mSignal->connect(position, listener, boost::signals2::at_back);
    if (!name.empty())
    {
        mConnections[name] = connection;
    }
    return connection;
}

float KZEventPump::placeListener(const std::string& name, const NameList& after, const NameList& before)
{
    mDeps.add(name, -1.0f, after, before);
    const std::string where = std::string(typeid(*this).name()) + " '" + mName + "'";
    try
    {
        mDeps.sort();
    }
    catch (const KZDependenciesBase::Cycle& cycle)
    {
        mDeps.remove(name);
        KZ_THROW(Cycle("New listener '" + name + "' on " + where + " would cause cycle: " + cycle.what()));
    }

    // Existing listeners keep their positions: the sorted order must already
    // run through ascending positions, with the new one fitting in between.
    const auto sorted = mDeps.sort();
    float previous = 0.0f;
    float myPrevious = 0.0f;
    bool seenSelf = false;
    std::optional<float> following; // position of the entry right after the new one
    const std::string* moved = nullptr;
    for (auto&& [key, entryPosition] : sorted)
    {
        if (key == name)
        {
            myPrevious = previous;
            seenSelf = true;
            continue;
        }
        if (seenSelf && !following) following = entryPosition;
        if (previous > entryPosition)
        {
            moved = &key;
            break;
        }
        previous = entryPosition;
    }

    if (moved)
    {
        std::vector<std::pair<float, std::string>> old;
        std::vector<std::string> now;
        for (auto&& [key, entryPosition] : sorted)
        {
            now.push_back(key);
            if (key != name) old.emplace_back(entryPosition, key);
        }
        std::sort(old.begin(), old.end());
        std::vector<std::string> oldNames;
        for (const auto& [entryPosition, key] : old) oldNames.push_back(key);
        const std::string message = "New listener '" + name + "' on " + where + " would move previous listener '" +
                                    *moved + "'\nwas: " + joinNames(oldNames) + "\nnow: " + joinNames(now);
        mDeps.remove(name);
        KZ_THROW(OrderChange(message));
    }

    const float position = following ? (myPrevious + *following) * 0.5f : std::ceil(myPrevious) + 1.0f;
    for (auto&& [key, entryPosition] : sorted)
    {
        if (key == name) entryPosition = position;
    }
    return position;
}

// ---------------------------------------------------------------------------
// KZEventStream, KZEventMailDrop

bool KZEventStream::post(const KZSD& event)
{
    if (!mEnabled || !mSignal) return false;
    // Our own reference: a listener may clear or reset this pump meanwhile.
    const std::shared_ptr<KZStandardSignal> signal = mSignal;
    return (*signal)(event);
}

bool KZEventMailDrop::post(const KZSD& event)
{
    if (KZEventStream::post(event)) return true;
    mHistory.push_back(event);
    return false;
}

KZBoundListener KZEventMailDrop::listen_impl(const std::string& name, const KZEventListener& listener,
                                             const NameList& after, const NameList& before)
{
    // The kept events are taken out while they are offered, so that what
    // the listener posts here meanwhile queues behind them and is not offered
    // to it in this round.
    std::list<KZSD> offered;
    offered.swap(mHistory);
    std::list<KZSD> refused;
    try
    {
        while (!offered.empty())
        {
            if (listener(offered.front()))
                offered.pop_front();
            else
                refused.splice(refused.end(), offered, offered.begin());
        }
    }
    catch (...)
    {
        refused.splice(refused.end(), offered);
        mHistory.splice(mHistory.begin(), refused);
        throw;
    }
    mHistory.splice(mHistory.begin(), refused);
    return KZEventPump::listen_impl(name, listener, after, before);
}
