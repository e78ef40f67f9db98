// Event pumps: named channels on which KZSD events are posted and heard by
// listeners in a fixed order.
//
//   KZEventPump& pump = KZEventPumps::getInstance()->obtain("mainloop");
//   KZBoundListener bound = pump.listen("idle", [](const KZSD& event) { ...; return false; },
//                                       {"timers"});   // after "timers"
//   pump.post(KZSD());
//   pump.stopListening("idle");
//
// A listener returning true has taken the event: later listeners do not see
// it. A named listener's position is fixed when it starts listening; one whose
// constraints would move a listener already placed is refused (OrderChange).
// The pump remembers named connections; an anonymous listener's connection is
// the caller's to disconnect. Holding the result in a
// boost::signals2::scoped_connection ends the listening when that is dropped.
//
// Threads: the main thread and its coroutines. Listening and stopping take
// the pump's fiber mutex (a coroutine waits, not the thread); posting takes no
// lock and works on its own reference to the signal, so a listener may
// listen, stop, clear or reset the same pump while an event is delivered.
#pragma once

#include "kzdependencies.h"
#include "kzerror.h"
#include "kzexception.h"
#include "kzhandle.h"
#include "kzsd.h"
#include "kzsingleton.h"

#include <boost/fiber/mutex.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KZEventPump;

// Calls listeners in ascending position until one answers true. A listener
// throwing KZContinueError is reported and skipped.
struct KZStopWhenHandled
{
    using result_type = bool;

    template <typename InputIterator>
    bool operator()(InputIterator first, InputIterator last) const
    {
        for (; first != last; ++first)
        {
            try
            {
                if (*first) return true;
            }
            catch (const KZContinueError&)
            {
                reportSkipped();
            }
        }
        return false;
    }

private:
    static void reportSkipped();
};

using KZStandardSignal = boost::signals2::signal<bool(const KZSD&), KZStopWhenHandled, float>;
using KZEventListener = KZStandardSignal::slot_type;
using KZBoundListener = boost::signals2::connection;

// The process-wide registry of pumps by name.
class KZEventPumps : public KZSingleton<KZEventPumps>, public KZHandleProvider<KZEventPumps>
{
    KZSINGLETON(KZEventPumps);
    KZ_LOG_CLASS(KZEventPumps);

public:
    class BadType : public KZException
    {
    public:
        explicit BadType(const std::string& what) : KZException("BadType: " + what) {}
    };

    ~KZEventPumps() override;

    // The pump of that name; a new KZEventStream under exactly that name when
    // there is none.
    KZEventPump& obtain(const std::string& name);
    // A new pump of the type ("KZEventStream" when empty; BadType when
    // unknown), owned by the registry. With tweak a taken name gets the
    // smallest free number from 1 appended; without it a taken name throws
    // KZEventPump::DupPumpName.
    KZEventPump& make(const std::string& name, bool tweak = false, const std::string& type = std::string());
    // False when no pump has that name; none is created.
    bool post(const std::string& name, const KZSD& event);
    // Resets every registered pump, in name order.
    void reset(bool log = false);

private:
    friend class KZEventPump;

    using Factory = std::function<std::unique_ptr<KZEventPump>(const std::string& name, bool tweak,
                                                               const std::string& type)>;

    // The name the pump is registered under.
    std::string registerNew(KZEventPump& pump, const std::string& name, bool tweak);
    void unregister(const KZEventPump& pump);

    std::map<std::string, KZEventPump*> mPumpMap; // not owning
    // What obtain and make created; deleted with the registry.
    std::map<const KZEventPump*, std::unique_ptr<KZEventPump>> mOwned;
    std::map<std::string, Factory> mFactories;
};

class KZEventPump : public boost::signals2::trackable
{
    KZ_LOG_CLASS(KZEventPump);

public:
    using NameList = std::vector<std::string>;

    static const std::string ANONYMOUS; // the empty name

    class DupPumpName : public KZException
    {
    public:
        explicit DupPumpName(const std::string& what) : KZException("DupPumpName: " + what) {}
    };
    class ListenError : public KZException
    {
    public:
        explicit ListenError(const std::string& what) : KZException(what) {}
    };
    class DupListenerName : public ListenError
    {
    public:
        explicit DupListenerName(const std::string& what) : ListenError("DupListenerName: " + what) {}
    };
    class Cycle : public ListenError
    {
    public:
        explicit Cycle(const std::string& what) : ListenError("Cycle: " + what) {}
    };
    class OrderChange : public ListenError
    {
    public:
        explicit OrderChange(const std::string& what) : ListenError("OrderChange: " + what) {}
    };

    // Registers under the name, or under a free variant of it with tweak.
    KZEventPump(const std::string& name, bool tweak = false);
    virtual ~KZEventPump();
    KZEventPump(const KZEventPump&) = delete;
    KZEventPump& operator=(const KZEventPump&) = delete;

    // The registered name, possibly tweaked.
    const std::string& getName() const { return mName; }

    // after and before name listeners this one must follow or precede. An
    // empty connection when the pump has been reset.
    KZBoundListener listen(const std::string& name, const KZEventListener& listener,
                           const NameList& after = NameList(), const NameList& before = NameList())
    {
        return listen_impl(name, listener, after, before);
    }

    // The named listener's connection; empty for an unknown name.
    virtual KZBoundListener getListener(const std::string& name);
    // Nothing for an unknown name.
    virtual void stopListening(const std::string& name);
    // True when a listener took the event.
    virtual bool post(const KZSD& event) = 0;
    virtual void enable(bool enabled = true) { mEnabled = enabled; }
    virtual bool enabled() const { return mEnabled; }
    virtual void flush() {}
    // Drops every listener; the pump stays usable. Positions already given
    // out still bind later listeners.
    virtual void clear();
    // Drops every listener and the signal: listening fails from then on.
    virtual void reset();

    // prefix followed by the next number of a process-wide count from 0.
    static std::string inventName(const std::string& prefix);

protected:
    virtual KZBoundListener listen_impl(const std::string& name, const KZEventListener& listener,
                                        const NameList& after, const NameList& before);

    std::string mName;
    KZHandle<KZEventPumps> mRegistry;
    // Guards mSignal (as a pointer), mConnections and mDeps while listening.
    boost::fibers::mutex mMutex;
    std::shared_ptr<KZStandardSignal> mSignal;
    bool mEnabled = true;
    std::map<std::string, KZBoundListener> mConnections; // named listeners only
    // Every named listener ever placed, with its position; stopping leaves it.
    KZDependencies<std::string, float> mDeps;

private:
    // Position of the new listener, or throws Cycle or OrderChange (the name
    // is then gone from the graph again). mMutex held.
    float placeListener(const std::string& name, const NameList& after, const NameList& before);
};

// Delivers each event to the listeners present at that moment.
class KZEventStream : public KZEventPump
{
public:
    KZEventStream(const std::string& name, bool tweak = false) : KZEventPump(name, tweak) {}

    // False when disabled, reset, or nobody took the event.
    bool post(const KZSD& event) override;
};

// Keeps every event nobody took, without limit, and offers the kept events,
// oldest first, to each new listener before it is connected.
class KZEventMailDrop : public KZEventStream
{
public:
    KZEventMailDrop(const std::string& name, bool tweak = false) : KZEventStream(name, tweak) {}

    bool post(const KZSD& event) override;
    // Forgets the kept events.
    void discard() { mHistory.clear(); }

protected:
    KZBoundListener listen_impl(const std::string& name, const KZEventListener& listener,
                                const NameList& after, const NameList& before) override;

private:
    std::list<KZSD> mHistory;
};
