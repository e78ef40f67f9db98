#include "kzsingleton.h"

#include "kzdependencies.h"
#include "kzerror.h"
#include "kzexception.h"

#include <boost/fiber/fss.hpp>

#include <algorithm>
#include <iterator>
#include <unordered_map>

class KZSingletonBase::MasterList : public KZSingleton<KZSingletonBase::MasterList>
{
    KZSINGLETON_EMPTY_CTOR(MasterList);

public:
    class LockedInitializing;

    // Guards mAllSingletons, every coroutine's stack and every mDependsOn.
    std::recursive_mutex mListMutex;
    // Every live singleton but this list, in order of construction.
    list_t mAllSingletons;
    // The stack of singletons being built, per coroutine: fiber-local, so that
    // code outside any coroutine uses its thread's own main fiber. Bottom at
    // the front, the singleton being built now at the back.
    boost::fibers::fiber_specific_ptr<list_t> mInitStacks;
};

// The only way to a coroutine's stack: holds the list mutex and the stack
// until the stack is released for being empty. A stack is made only for a
// push: fiber-local data of a thread's main fiber is not freed when the thread
// ends, so threads that merely ask for singletons must not leave one behind.
class KZSingletonBase::MasterList::LockedInitializing
{
public:
    explicit LockedInitializing(bool forPush = false)
        : mMaster(MasterList::getInstance()), mLock(mMaster->mListMutex), mStack(mMaster->mInitStacks.get())
    {
        if (mStack) return;
        if (forPush)
        {
            mStack = new list_t;
            mMaster->mInitStacks.reset(mStack);
        }
        else
        {
            mStack = &mNoStack;
        }
    }

    list_t& get()
    {
        if (!mStack)
        {
            KZ_THROW(KZException("Trying to use LockedInitializing after cleanup_initializing()"));
        }
        return *mStack;
    }

    // Releases the (empty) stack.
    void cleanup_initializing()
    {
        mMaster->mInitStacks.reset(nullptr);
        mStack = nullptr;
    }

    // The debug trace: the verb, the name, then the stack from the top.
    void log(const char* verb, const char* mangledName)
    {
        KZ_DEBUGS("KZSingleton") << verb << ' ' << demangle(mangledName) << ';' << stackText() << KZ_ENDL;
    }

private:
    std::string stackText() const
    {
        std::string text;
        if (!mStack) return text;
        for (auto it = mStack->rbegin(); it != mStack->rend(); ++it)
        {
            text += ' ' + classname(*it);
        }
        return text;
    }

    MasterList* mMaster;
    std::unique_lock<std::recursive_mutex> mLock;
    list_t* mStack;
    // Stands in for a stack this coroutine does not have.
    list_t mNoStack;
};

namespace
{
    std::string joined(std::initializer_list<std::string_view> fragments)
    {
        std::string text;
        for (std::string_view fragment : fragments) text += fragment;
        return text;
    }
}

KZSingletonBase::KZSingletonBase(const char* mangledName, bool onStack)
{
    if (onStack) push_initializing(mangledName);
}

KZSingletonBase::~KZSingletonBase() = default;

void KZSingletonBase::cleanup_()
{
    const std::string name = classname(this);
    logdebugs({"calling ", name, "::cleanupSingleton()"});
    try
    {
        cleanupSingleton();
    }
    catch (...)
    {
        LOG_UNHANDLED_EXCEPTION(name + "::cleanupSingleton()");
    }
}

void KZSingletonBase::capture_dependency()
{
    MasterList::LockedInitializing locked;
    const list_t& stack = locked.get();
    if (stack.empty()) return;

    const auto found = std::find(stack.begin(), stack.end(), this);
    if (found == stack.end())
    {
        KZSingletonBase* const building = stack.back();
        if (building->mDependsOn.insert(this).second)
        {
            logdebugs({classname(building), " depends on ", classname(this)});
        }
        return;
    }

    // Asked for again by itself or by something built on its behalf: no
    // dependency, and the caller gets the instance still initialising.
    std::string chain;
    for (auto it = found; it != stack.end(); ++it)
    {
        chain += classname(*it) + " -> ";
    }
    if (std::next(found) == stack.end())
        logdebugs({"KZSingleton circularity: ", chain, classname(this)});
    else
        logwarns({"KZSingleton circularity: ", chain, classname(this)});
}

void KZSingletonBase::push_initializing(const char* mangledName)
{
    MasterList::LockedInitializing locked(true);
    locked.log("Pushing", mangledName);
    locked.get().push_back(this);
}

void KZSingletonBase::pop_initializing()
{
    MasterList::LockedInitializing locked;
    list_t& stack = locked.get();
    if (stack.empty())
    {
        logerrs({"Underflow in stack of currently-initializing KZSingletons at ", classname(this),
                 "::getInstance()"});
        return;
    }
    KZSingletonBase* const popped = stack.back();
    stack.pop_back();
    if (stack.empty()) locked.cleanup_initializing();
    if (popped != this)
    {
        logerrs({"Push/pop mismatch in stack of currently-initializing KZSingletons: ", classname(this),
                 "::getInstance() trying to pop ", classname(popped)});
    }
    locked.log("Popping", typeid(*popped).name());
}

size_t KZSingletonBase::get_initializing_size()
{
    MasterList::LockedInitializing locked;
    return locked.get().size();
}

void KZSingletonBase::reset_initializing(size_t size)
{
    MasterList::LockedInitializing locked;
    list_t& stack = locked.get();
    while (stack.size() > size) stack.pop_back();
    if (stack.empty()) locked.cleanup_initializing();
}

void KZSingletonBase::add_master()
{
    MasterList* const master = MasterList::getInstance();
    std::lock_guard<std::recursive_mutex> lock(master->mListMutex);
    master->mAllSingletons.push_back(this);
}

void KZSingletonBase::remove_master()
{
    MasterList* const master = MasterList::getInstance();
    std::lock_guard<std::recursive_mutex> lock(master->mListMutex);
    master->mAllSingletons.remove(this);
    // No singleton keeps the address of a deleted one: a later singleton at
    // the same address would inherit dependencies it never had.
    for (KZSingletonBase* singleton : master->mAllSingletons)
    {
        singleton->mDependsOn.erase(this);
    }
}

std::string KZSingletonBase::demangle(const char* mangled)
{
    return KZError::Log::demangle(mangled);
}

std::string KZSingletonBase::classname(const KZSingletonBase* singleton)
{
    return demangle(typeid(*singleton).name());
}

void KZSingletonBase::logdebugs(std::initializer_list<std::string_view> fragments)
{
    KZ_DEBUGS("KZSingleton") << joined(fragments) << KZ_ENDL;
}

void KZSingletonBase::loginfos(std::initializer_list<std::string_view> fragments)
{
    KZ_INFOS("KZSingleton") << joined(fragments) << KZ_ENDL;
}

void KZSingletonBase::logwarns(std::initializer_list<std::string_view> fragments)
{
    KZ_WARNS("KZSingleton") << joined(fragments) << KZ_ENDL;
}

void KZSingletonBase::logerrs(std::initializer_list<std::string_view> fragments)
{
    KZ_ERRS("KZSingleton") << joined(fragments) << KZ_ENDL;
}

KZSingletonBase::vec_t KZSingletonBase::dep_sort()
{
    return sortSingletons(false);
}

KZSingletonBase::vec_t KZSingletonBase::sortSingletons(bool breakCycles)
{
    MasterList* const master = MasterList::getInstance();
    std::lock_guard<std::recursive_mutex> lock(master->mListMutex);

    std::unordered_map<const KZSingletonBase*, size_t> builtAt;
    for (KZSingletonBase* singleton : master->mAllSingletons)
    {
        builtAt.emplace(singleton, builtAt.size());
    }

    KZDependencies<KZSingletonBase*, KZDependenciesEmpty> graph;
    for (KZSingletonBase* singleton : master->mAllSingletons)
    {
        // Each singleton comes before everything it depends on.
        vec_t before;
        for (KZSingletonBase* dependency : singleton->mDependsOn)
        {
            if (breakCycles && builtAt.at(dependency) > builtAt.at(singleton)) continue;
            before.push_back(dependency);
        }
        graph.add(singleton, KZDependenciesEmpty(), {}, before);
    }

    vec_t order;
    order.reserve(master->mAllSingletons.size() + 1);
    for (const auto& [singleton, unused] : graph.sort())
    {
        order.push_back(singleton);
    }
    order.push_back(master);
    return order;
}

void KZSingletonBase::deleteAll()
{
    vec_t order;
    try
    {
        order = dep_sort();
    }
    catch (const KZDependenciesBase::Cycle& cycle)
    {
        logwarns({"Circular singleton dependencies; where they conflict, singletons are deleted in reverse "
                  "construction order. ",
                  cycle.what()});
        order = sortSingletons(true);
    }
    if (order.empty()) return;
    order.pop_back(); // the master list: deleted last, below, by its type

    for (KZSingletonBase* singleton : order)
    {
        // An earlier singleton's clean-up or destructor may have deleted this
        // one: only the master list says whether the address still is a
        // singleton, so nothing is read from it before that.
        std::string name;
        void (*deleteSingleton)() = nullptr;
        {
            MasterList* const master = MasterList::getInstance();
            std::lock_guard<std::recursive_mutex> lock(master->mListMutex);
            const list_t& all = master->mAllSingletons;
            if (std::find(all.begin(), all.end(), singleton) == all.end()) continue;
            name = classname(singleton);
            deleteSingleton = singleton->mDeleteSingleton;
        }
        if (!deleteSingleton)
        {
            logwarns({name, "::mDeleteSingleton not initialized!"});
            continue;
        }
        logdebugs({"calling ", name, "::deleteSingleton()"});
        try
        {
            deleteSingleton();
        }
        catch (const std::exception& error)
        {
            logwarns({"Exception in ", name, "::deleteSingleton(): ", error.what()});
        }
        catch (...)
        {
            logwarns({"Unknown exception in ", name, "::deleteSingleton()"});
        }
    }

    const std::string masterName = classname<MasterList>();
    logdebugs({"calling ", masterName, "::deleteSingleton()"});
    MasterList::deleteSingleton();
}
