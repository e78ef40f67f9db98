// Singletons: built on first use, on the main thread, and deleted at shut-down
// dependents first.
//
//   class KZTextureCache : public KZSingleton<KZTextureCache>
//   {
//       KZSINGLETON(KZTextureCache);     // declares the private constructor
//       void initSingleton() override;   // may ask for other singletons
//       void cleanupSingleton() override;
//   };
//   KZTextureCache::getInstance()->...
//
//   class KZDiskCache : public KZParamSingleton<KZDiskCache>
//   {
//       KZSINGLETON(KZDiskCache, const std::string& path, U64 maxBytes);
//   };
//   KZDiskCache::initParamSingleton(path, maxBytes);   // once, before any getInstance
//
// Every singleton that another one asks for while being built (in its
// constructor or initSingleton) is recorded as a dependency of the one being
// built; deleteAll deletes each singleton before those it depends on, running
// its cleanupSingleton just before its deletion.
//
// Threads: construction always happens on the main thread. Another thread
// asking for a singleton not yet built blocks, holding no singleton lock,
// until the main loop's timer pass has built it (KZMainThreadTask), so a
// thread the main thread waits for must not ask for an unbuilt singleton.
// Locks: a type's own recursive mutex (held through construction and
// deletion) may be held when the master list's mutex is taken, never the
// other way round.
#pragma once

#include "kzinstancetracker.h"
#include "kzmainthreadtask.h"
#include "kzstdtypes.h"
#include "kzthread.h"

#include <cstddef>
#include <exception>
#include <initializer_list>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

class KZSingletonBase
{
public:
    // Life of one singleton type; the numbers are fixed.
    enum EInitState : S32
    {
        ABSENT = 0,               // never built
        AWAITING_MAIN_THREAD = 1, // asked for on another thread
        IN_CONSTRUCTOR = 2,
        IN_INIT = 3, // initSingleton() running
        READY = 4,
        DESTROYED = 5 // deleted, or its constructor failed
    };

    using vec_t = std::vector<KZSingletonBase*>;

    KZSingletonBase(const KZSingletonBase&) = delete;
    KZSingletonBase& operator=(const KZSingletonBase&) = delete;

    // Shut-down, once: deletes every singleton, dependents first and the
    // master list last. Singletons built meanwhile are left alive.
    static void deleteAll();
    // Every singleton, dependents before what they depend on, the master list
    // last. Throws KZDependenciesBase::Cycle when the recorded dependencies
    // form a cycle.
    static vec_t dep_sort();

protected:
    // The master list of all singletons and every coroutine's stack of
    // singletons being built (defined in kzsingleton.cpp).
    class MasterList;

    using set_t = std::unordered_set<KZSingletonBase*>;
    using list_t = std::list<KZSingletonBase*>;

    // Pushes the new singleton on the current coroutine's stack of singletons
    // being built, except for the master list (onStack false).
    KZSingletonBase(const char* mangledName, bool onStack);
    virtual ~KZSingletonBase();

    // Once, right after construction; may ask for other singletons.
    virtual void initSingleton() {}
    // Right before deletion; anything it throws is logged and swallowed.
    virtual void cleanupSingleton() {}

    void cleanup_();
    // Called on a singleton just handed out: records it as a dependency of
    // the singleton now being built by this coroutine, if any.
    void capture_dependency();
    void push_initializing(const char* mangledName);
    void pop_initializing();
    static size_t get_initializing_size();
    static void reset_initializing(size_t size);
    void add_master();
    void remove_master();

    static std::string demangle(const char* mangled);
    // The readable name of the singleton's dynamic type.
    static std::string classname(const KZSingletonBase* singleton);
    template <typename T>
    static std::string classname()
    {
        return demangle(typeid(T).name());
    }

    // The fragments joined without separators, tag "KZSingleton"; logerrs is fatal.
    static void logdebugs(std::initializer_list<std::string_view> fragments);
    static void loginfos(std::initializer_list<std::string_view> fragments);
    static void logwarns(std::initializer_list<std::string_view> fragments);
    static void logerrs(std::initializer_list<std::string_view> fragments);

    // The singletons this one asked for while it was being built. Guarded by
    // the master list's mutex.
    set_t mDependsOn;
    // The concrete type's static deleteSingleton.
    void (*mDeleteSingleton)() = nullptr;

private:
    // dep_sort's order; with breakCycles, a dependency on a singleton built
    // after its dependent is left out, which breaks every cycle in reverse
    // construction order.
    static vec_t sortSingletons(bool breakCycles);
};

template <typename T>
class KZSingleton : public KZSingletonBase
{
public:
    // The instance, built first if need be (on the main thread).
    static T* getInstance()
    {
        {
            LockStatic lock;
            switch (lock->mLifeState)
            {
            case IN_INIT:
            case READY:
                capture(lock->mSingletonPtr);
                return lock->mSingletonPtr;
            case IN_CONSTRUCTOR:
                logerrs({"Tried to access singleton ", classname<T>(), " from singleton constructor!"});
                return lock->mSingletonPtr;
            case DESTROYED:
                logwarns({"Trying to access deleted singleton ", classname<T>(), " -- creating new instance"});
                [[fallthrough]];
            case ABSENT:
            case AWAITING_MAIN_THREAD:
                if (on_main_thread())
                {
                    T* const instance = constructSingleton(lock);
                    capture(instance);
                    return instance;
                }
                lock->mLifeState = AWAITING_MAIN_THREAD;
                break;
            }
        }
        // Another thread, holding no lock while the main thread builds.
        loginfos({classname<T>(), "::getInstance() dispatching to main thread"});
        T* const instance = KZMainThreadTask::dispatch(
            []
            {
                loginfos({classname<T>(), "::getInstance() on main thread"});
                return getInstance();
            });
        capture(instance);
        loginfos({classname<T>(), "::getInstance() returning on requesting thread"});
        return instance;
    }

    // True only once built and initialised.
    static bool instanceExists() { return LockStatic()->mLifeState == READY; }
    static bool wasDeleted() { return LockStatic()->mLifeState == DESTROYED; }

    // Runs cleanupSingleton, then deletes the instance, all under the type's
    // lock; nothing when there is no instance.
    static void deleteSingleton()
    {
        LockStatic lock;
        if (T* const instance = lock->mSingletonPtr)
        {
            instance->cleanup_();
            if (lock->mSingletonPtr) delete lock->mSingletonPtr;
        }
    }

protected:
    KZSingleton() : KZSingletonBase(typeid(T).name(), !sIsMasterList)
    {
        mDeleteSingleton = &deleteSingleton;
        if constexpr (!sIsMasterList) add_master();
    }

    ~KZSingleton() override
    {
        LockStatic lock;
        lock->mSingletonPtr = nullptr;
        lock->mLifeState = DESTROYED;
        if constexpr (!sIsMasterList) remove_master();
    }

    // Implemented by KZSINGLETON, so that no singleton class skips the macro
    // that makes this machinery its only builder.
    virtual void you_must_use_KZSINGLETON_macro() = 0;

    struct SingletonData
    {
        std::recursive_mutex mMutex; // guards the fields below; held through construction
        EInitState mLifeState = ABSENT;
        T* mSingletonPtr = nullptr;
    };
    using LockStatic = kzthread::LockStatic<SingletonData>;

    // The master list stands outside the lists and stacks it keeps.
    static constexpr bool sIsMasterList = std::is_same_v<T, KZSingletonBase::MasterList>;

    static void capture(T* instance)
    {
        if constexpr (!sIsMasterList)
        {
            if (instance) instance->capture_dependency();
        }
    }

    // Main thread, T's lock held: constructor, then initSingleton().
    template <typename... Args>
    static T* constructSingleton(LockStatic& lock, Args&&... args)
    {
        const size_t depth = sIsMasterList ? 0 : get_initializing_size();
        lock->mLifeState = IN_CONSTRUCTOR;
        try
        {
            lock->mSingletonPtr = new T(std::forward<Args>(args)...);
        }
        catch (...)
        {
            // The constructed base parts have left the master list again;
            // the stack may still hold what T's construction pushed.
            if constexpr (!sIsMasterList) reset_initializing(depth);
            lock->mLifeState = DESTROYED;
            warnAboutCurrentException("Error constructing ", ": ");
            throw;
        }

        T* const instance = lock->mSingletonPtr;
        lock->mLifeState = IN_INIT;
        try
        {
            static_cast<KZSingleton*>(instance)->initSingleton();
        }
        catch (...)
        {
            if constexpr (!sIsMasterList) instance->pop_initializing();
            warnAboutCurrentException("Error in ", "::initSingleton(): ");
            deleteSingleton();
            throw;
        }
        lock->mLifeState = READY;
        if constexpr (!sIsMasterList) instance->pop_initializing();
        return instance;
    }

private:
    // Inside a catch block: prefix + T + infix + the message, for standard
    // exceptions only (anything else propagates without a word).
    static void warnAboutCurrentException(std::string_view prefix, std::string_view infix)
    {
        try
        {
            throw;
        }
        catch (const std::exception& error)
        {
            logwarns({prefix, classname<T>(), infix, error.what()});
        }
        catch (...)
        {
        }
    }
};

// A singleton whose constructor takes arguments: built once by
// initParamSingleton, never by getInstance, and never rebuilt.
template <typename T>
class KZParamSingleton : public KZSingleton<T>
{
    using Base = KZSingleton<T>;
    using typename Base::LockStatic;

public:
    template <typename... Args>
    static T* initParamSingleton(Args&&... args)
    {
        {
            LockStatic lock;
            const KZSingletonBase::EInitState state = lock->mLifeState;
            // On the main thread a pending request from another thread is
            // what is being served here.
            const bool absent = state == KZSingletonBase::ABSENT ||
                                (state == KZSingletonBase::AWAITING_MAIN_THREAD && on_main_thread());
            if (!absent)
            {
                Base::logerrs({"Tried to initialize singleton ", Base::template classname<T>(), " twice!"});
                return nullptr;
            }
            if (on_main_thread())
            {
                Base::logdebugs({Base::template classname<T>(), "::initParamSingleton()"});
                return Base::constructSingleton(lock, std::forward<Args>(args)...);
            }
            lock->mLifeState = KZSingletonBase::AWAITING_MAIN_THREAD;
        }
        Base::loginfos({Base::template classname<T>(), "::initParamSingleton() dispatching to main thread"});
        // The arguments are used in place: this thread stays blocked until
        // the main thread is done with them.
        T* const instance = KZMainThreadTask::dispatch(
            [&]
            {
                Base::loginfos({Base::template classname<T>(), "::initParamSingleton() on main thread"});
                return initParamSingleton(std::forward<Args>(args)...);
            });
        Base::loginfos({Base::template classname<T>(), "::initParamSingleton() returning on requesting thread"});
        return instance;
    }

    static T* getInstance()
    {
        LockStatic lock;
        switch (lock->mLifeState)
        {
        case KZSingletonBase::IN_INIT:
        case KZSingletonBase::READY:
            Base::capture(lock->mSingletonPtr);
            return lock->mSingletonPtr;
        case KZSingletonBase::IN_CONSTRUCTOR:
            Base::logerrs({"Tried to access param singleton ", Base::template classname<T>(),
                           " from singleton constructor!"});
            break;
        case KZSingletonBase::DESTROYED:
            Base::logerrs({"Trying to access deleted param singleton ", Base::template classname<T>()});
            break;
        case KZSingletonBase::ABSENT:
        case KZSingletonBase::AWAITING_MAIN_THREAD:
            Base::logerrs({"Uninitialized param singleton ", Base::template classname<T>()});
            break;
        }
        return nullptr;
    }
};

// Declares a singleton class's private constructor (with the given parameter
// types), to be defined by the class; only the singleton machinery builds it.
#define KZSINGLETON(DERIVED_CLASS, ...)                                                            \
private:                                                                                           \
    friend class KZSingleton<DERIVED_CLASS>;                                                       \
    void you_must_use_KZSINGLETON_macro() override {}                                              \
    DERIVED_CLASS(__VA_ARGS__)

// The same with an empty constructor.
#define KZSINGLETON_EMPTY_CTOR(DERIVED_CLASS)                                                      \
    KZSINGLETON(DERIVED_CLASS)                                                                     \
    {                                                                                              \
    }
