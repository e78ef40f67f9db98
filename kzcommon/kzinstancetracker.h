// Class-wide registries of live instances, and the lock holder over a lazily
// built static that carries their data.
//
//   class KZWorkQueue : public KZInstanceTracker<KZWorkQueue, std::string>
//   {
//   public:
//       explicit KZWorkQueue(const std::string& name) : KZInstanceTracker(name) {}
//   };
//   std::shared_ptr<KZWorkQueue> queue = KZWorkQueue::getInstance("General");
//   for (KZWorkQueue& each : KZWorkQueue::instance_snapshot()) ...
//
// An instance registers itself when built and unregisters when destroyed; the
// registry never owns or deletes it. The strong references it hands out only
// say that the instance was registered when they were taken: they do not keep
// it alive. Snapshots copy the registry under its lock and are then walked
// without it, skipping instances destroyed meanwhile, so the walker may create
// and destroy tracked instances as it goes.
//
// Thread rule: every registry operation may run on any thread (one plain mutex
// per registry, held for a single operation, never across a callback), but an
// instance's lifetime is its owner's business: destroy tracked instances on the
// threads that use them.
#pragma once

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kzthread
{
    // Locks the function-local static Static (built on first use, destroyed at
    // program exit) for the lifetime of the holder. Static carries its own
    // mutex as its first member, mMutex.
    template <typename Static>
    class LockStatic
    {
    public:
        LockStatic() : mData(getStatic()), mLock(mData.mMutex) {}
        LockStatic(const LockStatic&) = delete;
        LockStatic& operator=(const LockStatic&) = delete;

        Static* get() const { return &mData; }
        Static* operator->() const { return &mData; }
        Static& operator*() const { return mData; }
        // Releases the mutex early; the holder must not be dereferenced after.
        void unlock() { mLock.unlock(); }

        static Static& getStatic()
        {
            static Static sData;
            return sData;
        }

    private:
        Static& mData;
        std::unique_lock<decltype(Static::mMutex)> mLock;
    };
}

// What registering an already registered key does.
enum EInstanceTrackerAllowKeyCollisions
{
    KeyCollisionIsFatal = 0,
    KeyCollisionReplaces = 1 // the earlier instance stays alive, unregistered
};

namespace KZInstanceTrackerPrivate
{
    // Fatal (tag "KZInstanceTracker"): the readable class name followed
    // directly by the three texts.
    void logerrs(const char* mangledClass, const std::string& first, const std::string& second,
                 const std::string& third);

    // What one snapshot entry yields, by kind of snapshot.
    template <typename Key, typename S, bool Instances>
    struct Yield
    {
        using reference = S&;
        template <typename Entry>
        static reference get(const Entry&, const std::shared_ptr<S>& live)
        {
            return *live;
        }
    };

    template <typename S>
    struct Yield<void, S, false>
    {
        using reference = std::shared_ptr<S>;
        template <typename Entry>
        static reference get(const Entry&, const std::shared_ptr<S>& live)
        {
            return live;
        }
    };

    template <typename Key, typename S>
    struct Yield<Key, S, false>
    {
        using reference = std::pair<Key, std::shared_ptr<S>>;
        template <typename Entry>
        static reference get(const Entry& entry, const std::shared_ptr<S>& live)
        {
            return reference(entry.first, live);
        }
    };

    // A copy of one registry taken under its lock. Iteration yields only the
    // instances still registered (and of class S) when reached, in registry
    // order: ascending key, or ascending address for unkeyed registries.
    template <typename Tracker, typename S, bool Instances>
    class Snapshot
    {
        using Entry = typename Tracker::entry_type;
        using Entries = std::vector<Entry>;
        using YieldOf = Yield<typename Tracker::key_type, S, Instances>;

    public:
        class iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using difference_type = std::ptrdiff_t;
            using reference = typename YieldOf::reference;
            using value_type = std::remove_cvref_t<reference>;
            using pointer = void;

            iterator() = default;
            iterator(typename Entries::const_iterator position, typename Entries::const_iterator end)
                : mPosition(position), mEnd(end)
            {
                skipDead();
            }

            reference operator*() const { return YieldOf::get(*mPosition, mLive); }
            iterator& operator++()
            {
                ++mPosition;
                skipDead();
                return *this;
            }
            iterator operator++(int)
            {
                iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const iterator& other) const { return mPosition == other.mPosition; }

        private:
            void skipDead()
            {
                for (; mPosition != mEnd; ++mPosition)
                {
                    mLive = Tracker::template strengthen<S>(*mPosition);
                    if (mLive) return;
                }
                mLive.reset();
            }

            typename Entries::const_iterator mPosition{};
            typename Entries::const_iterator mEnd{};
            // The entry under the iterator, strengthened once, so that what
            // operator* yields cannot vanish between the test and the use.
            std::shared_ptr<S> mLive;
        };

        Snapshot() { Tracker::copyEntries(mEntries); }

        iterator begin() const { return iterator(mEntries.begin(), mEntries.end()); }
        iterator end() const { return iterator(mEntries.end(), mEntries.end()); }

        // Deletes, through their virtual destructors, the instances still
        // registered when reached; each unregisters itself as it goes.
        void deleteAll()
            requires Instances
        {
            for (S& instance : *this)
            {
                delete &instance;
            }
        }

    private:
        Entries mEntries;
    };

    // The snapshots of every registry: snapshot_of<S> yields strong
    // references (with their keys, when keyed), instance_snapshot_of<S> the
    // instances themselves, for T or a subclass S of it.
    template <typename Tracker, typename T>
    class SnapshotTypes
    {
    public:
        template <typename S = T>
        using snapshot_of = Snapshot<Tracker, S, false>;
        template <typename S = T>
        using instance_snapshot_of = Snapshot<Tracker, S, true>;
        using snapshot = snapshot_of<T>;
        using instance_snapshot = instance_snapshot_of<T>;
    };

    // Strong references carry this deleter: the registry never deletes.
    template <typename Root>
    std::shared_ptr<Root> registration(Root* instance)
    {
        return std::shared_ptr<Root>(instance, [](Root*) {});
    }
}

// Keyed registry: one instance per key K. T derives from
// KZInstanceTracker<T, K, ...>, so each tracked class has its own registry.
template <typename T, typename K = void,
          EInstanceTrackerAllowKeyCollisions KEY_COLLISION_BEHAVIOR = KeyCollisionIsFatal>
class KZInstanceTracker
    : public KZInstanceTrackerPrivate::SnapshotTypes<KZInstanceTracker<T, K, KEY_COLLISION_BEHAVIOR>, T>
{
public:
    using key_type = K;
    using ptr_t = std::shared_ptr<T>;

    KZInstanceTracker(const KZInstanceTracker&) = delete;
    KZInstanceTracker& operator=(const KZInstanceTracker&) = delete;

    // Empty when nothing is registered under the key.
    static ptr_t getInstance(const K& key)
    {
        std::shared_ptr<KZInstanceTracker> found;
        {
            LockStatic lock;
            const auto it = lock->mMap.find(key);
            if (it != lock->mMap.end()) found = it->second;
        }
        return std::dynamic_pointer_cast<T>(found);
    }

    static size_t instanceCount()
    {
        LockStatic lock;
        return lock->mMap.size();
    }

    // The key for messages: a string between single quotes, anything else as
    // a stream writes it.
    static std::string report(const K& key)
    {
        if constexpr (std::is_same_v<K, std::string>)
        {
            return "'" + key + "'";
        }
        else
        {
            std::ostringstream out;
            if constexpr (std::is_enum_v<K>)
                out << static_cast<std::underlying_type_t<K>>(key);
            else
                out << key;
            return out.str();
        }
    }

    virtual const K& getKey() const { return mKey; }

    // Moves this instance's entry to the new key, with the collision handling
    // of registration. An instance displaced from its old key registers anew.
    virtual void setKey(K key)
    {
        LockStatic lock;
        std::shared_ptr<KZInstanceTracker> self;
        const auto it = lock->mMap.find(mKey);
        if (it != lock->mMap.end() && it->second.get() == this)
        {
            self = std::move(it->second);
            lock->mMap.erase(it);
        }
        else
        {
            self = KZInstanceTrackerPrivate::registration(this);
            mSelfRef = self;
        }
        add_(*lock, key, std::move(self), typeid(*this).name());
    }

protected:
    explicit KZInstanceTracker(const K& key)
    {
        std::shared_ptr<KZInstanceTracker> self = KZInstanceTrackerPrivate::registration(this);
        mSelfRef = self;
        LockStatic lock;
        // T's constructor has not run yet, so the dynamic type would be this base.
        add_(*lock, key, std::move(self), typeid(T).name());
    }

    virtual ~KZInstanceTracker()
    {
        LockStatic lock;
        const auto it = lock->mMap.find(mKey);
        // Under the replacing policy the key may belong to a successor by now.
        if (it != lock->mMap.end() && it->second.get() == this)
        {
            lock->mMap.erase(it);
        }
    }

private:
    template <typename, typename, bool>
    friend class KZInstanceTrackerPrivate::Snapshot;

    struct StaticData
    {
        std::mutex mMutex; // guards mMap
        std::map<K, std::shared_ptr<KZInstanceTracker>> mMap;
    };
    using LockStatic = kzthread::LockStatic<StaticData>;
    using entry_type = std::pair<K, std::weak_ptr<KZInstanceTracker>>;

    void add_(StaticData& data, const K& key, std::shared_ptr<KZInstanceTracker> self,
              const char* mangledClass)
    {
        mKey = key;
        const auto [it, inserted] = data.mMap.emplace(key, self);
        if (inserted) return;
        if constexpr (KEY_COLLISION_BEHAVIOR == KeyCollisionIsFatal)
        {
            KZInstanceTrackerPrivate::logerrs(mangledClass, " instance with key ", report(key),
                                              " already exists!");
        }
        else
        {
            it->second = std::move(self);
        }
    }

    static void copyEntries(std::vector<entry_type>& entries)
    {
        LockStatic lock;
        entries.reserve(lock->mMap.size());
        for (const auto& [key, instance] : lock->mMap)
        {
            entries.emplace_back(key, instance);
        }
    }

    // Empty when the instance has left the registry or is not an S. The
    // dynamic cast also refuses an instance whose T part is already destroyed.
    template <typename S>
    static std::shared_ptr<S> strengthen(const entry_type& entry)
    {
        return std::dynamic_pointer_cast<S>(entry.second.lock());
    }

    // Shares the control block of the registry's entry: expires when the
    // entry goes.
    std::weak_ptr<KZInstanceTracker> mSelfRef;
    K mKey;
};

// Unkeyed registry: the set of live instances, by address.
template <typename T, EInstanceTrackerAllowKeyCollisions KEY_COLLISION_BEHAVIOR>
class KZInstanceTracker<T, void, KEY_COLLISION_BEHAVIOR>
    : public KZInstanceTrackerPrivate::SnapshotTypes<KZInstanceTracker<T, void, KEY_COLLISION_BEHAVIOR>, T>
{
public:
    using key_type = void;
    using ptr_t = std::shared_ptr<T>;

    KZInstanceTracker(const KZInstanceTracker&) = delete;
    KZInstanceTracker& operator=(const KZInstanceTracker&) = delete;

    static size_t instanceCount()
    {
        LockStatic lock;
        return lock->mSet.size();
    }

protected:
    KZInstanceTracker()
    {
        std::shared_ptr<KZInstanceTracker> self = KZInstanceTrackerPrivate::registration(this);
        mSelfRef = self;
        LockStatic lock;
        lock->mSet.insert(std::move(self));
    }

    virtual ~KZInstanceTracker()
    {
        LockStatic lock;
        if (const std::shared_ptr<KZInstanceTracker> self = mSelfRef.lock())
        {
            lock->mSet.erase(self);
        }
    }

private:
    template <typename, typename, bool>
    friend class KZInstanceTrackerPrivate::Snapshot;

    struct StaticData
    {
        std::mutex mMutex; // guards mSet
        std::set<std::shared_ptr<KZInstanceTracker>> mSet;
    };
    using LockStatic = kzthread::LockStatic<StaticData>;
    using entry_type = std::weak_ptr<KZInstanceTracker>;

    static void copyEntries(std::vector<entry_type>& entries)
    {
        LockStatic lock;
        entries.assign(lock->mSet.begin(), lock->mSet.end());
    }

    template <typename S>
    static std::shared_ptr<S> strengthen(const entry_type& entry)
    {
        return std::dynamic_pointer_cast<S>(entry.lock());
    }

    std::weak_ptr<KZInstanceTracker> mSelfRef;
};

// Base for a subclass SUB of a keyed tracked class BASE: SUB shares BASE's
// registry, and its getInstance answers only instances that are SUBs.
//   class KZDerived : public KZInstanceTrackerSubclass<KZDerived, KZTracked> ...
template <typename SUB, typename BASE>
class KZInstanceTrackerSubclass : public BASE
{
public:
    using BASE::BASE;

    static std::shared_ptr<SUB> getInstance(const typename BASE::key_type& key)
    {
        return std::dynamic_pointer_cast<SUB>(BASE::getInstance(key));
    }
};
