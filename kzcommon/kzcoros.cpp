#include "kzcoros.h"

#include "kzapp.h"
#include "kzcallstacks.h"
#include "kztimer.h"

#include <boost/context/detail/exception.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <boost/context/stack_context.hpp>
#include <boost/fiber/fiber.hpp>
#include <boost/fiber/operations.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <sstream>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <boost/fiber/algo/round_robin.hpp>
#include <boost/fiber/context.hpp>

#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>

#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace
{
    // Numbers the threads' main records.
    std::atomic<S32> sMainRecords{0};
    // Appended to a taken prefix; main thread.
    U64 sNameSuffix = 0;

#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer follows one stack per thread and cannot see the
    // switches between coroutine stacks. On a stack it does not know it skips
    // the clean-up it does before every throw ("ignoring requested
    // __asan_handle_no_return"), so the red zones of unwound frames stay
    // marked and the next code placed there is reported as overflowing. So
    // the coroutine stacks are registered, and the scheduler tells ASan,
    // through its fiber interface, which stack each switch goes to.

    struct StackBounds
    {
        const void* mBottom = nullptr;
        size_t mSize = 0;
    };

    // The live coroutine stacks of every thread, by low end.
    struct CoroStacks
    {
        std::mutex mMutex; // guards mStacks
        std::map<uintptr_t, size_t> mStacks;
    };

    CoroStacks& coroStacks()
    {
        static CoroStacks sStacks;
        return sStacks;
    }

    // mSize 0 when the address is on no coroutine stack.
    StackBounds findCoroStack(const void* address)
    {
        const uintptr_t place = reinterpret_cast<uintptr_t>(address);
        CoroStacks& stacks = coroStacks();
        std::lock_guard<std::mutex> lock(stacks.mMutex);
        auto above = stacks.mStacks.upper_bound(place);
        if (above == stacks.mStacks.begin()) return {};
        const auto& [bottom, size] = *std::prev(above);
        if (place >= bottom + size) return {};
        return {reinterpret_cast<const void*>(bottom), size};
    }

    // The thread's own stack, as ASan knew it before the first announcement.
    thread_local StackBounds tThreadStack;

    void announceStack(const StackBounds& stack)
    {
        __sanitizer_start_switch_fiber(nullptr, stack.mBottom, stack.mSize);
        StackBounds previous;
        __sanitizer_finish_switch_fiber(nullptr, &previous.mBottom, &previous.mSize);
        if (!tThreadStack.mBottom) tThreadStack = previous;
    }

    // A context object lives on its own stack. Stacks not allocated here
    // (the scheduler's own) are not announced; nothing is thrown on them.
    void announceContext(boost::fibers::context* context)
    {
        if (context->is_context(boost::fibers::type::main_context))
        {
            // Unknown only while nothing was announced yet, so ASan still
            // has the thread's stack.
            if (tThreadStack.mBottom) announceStack(tThreadStack);
            return;
        }
        const StackBounds stack = findCoroStack(context);
        if (stack.mSize != 0) announceStack(stack);
    }

    class AnnouncingRoundRobin : public boost::fibers::algo::round_robin
    {
    public:
        // Runs on the stack being left, right before the switch.
        boost::fibers::context* pick_next() noexcept override
        {
            boost::fibers::context* const next = round_robin::pick_next();
            if (next) announceContext(next);
            return next;
        }
    };

    void registerStack(const boost::context::stack_context& stack)
    {
        // sp is the high end; the stack grows down from it.
        char* const bottom = static_cast<char*>(stack.sp) - stack.size;
        // A finished coroutine's last frames are left by a switch, never by a
        // return, so their red zones stay marked: a stack mapped at the same
        // place later must not inherit them.
        ASAN_UNPOISON_MEMORY_REGION(bottom, stack.size);
        CoroStacks& stacks = coroStacks();
        std::lock_guard<std::mutex> lock(stacks.mMutex);
        stacks.mStacks[reinterpret_cast<uintptr_t>(bottom)] = stack.size;
    }

    void unregisterStack(const boost::context::stack_context& stack)
    {
        char* const bottom = static_cast<char*>(stack.sp) - stack.size;
        {
            CoroStacks& stacks = coroStacks();
            std::lock_guard<std::mutex> lock(stacks.mMutex);
            stacks.mStacks.erase(reinterpret_cast<uintptr_t>(bottom));
        }
        ASAN_UNPOISON_MEMORY_REGION(bottom, stack.size);
    }

    // Before the thread's first coroutine.
    void useAnnouncingScheduler()
    {
        thread_local bool tInstalled = false;
        if (tInstalled) return;
        tInstalled = true;
        boost::fibers::use_scheduling_algorithm<AnnouncingRoundRobin>();
    }

    // A new coroutine is switched to directly, not picked: it announces its
    // own stack.
    void announceNewCoroutine(const void* local)
    {
        const StackBounds stack = findCoroStack(local);
        if (stack.mSize != 0) announceStack(stack);
    }
#else
    void registerStack(const boost::context::stack_context&) {}
    void unregisterStack(const boost::context::stack_context&) {}
    void useAnnouncingScheduler() {}
    void announceNewCoroutine(const void*) {}
#endif

    // Stacks with a guard page below them, so that an overflow faults at once
    // instead of corrupting the neighbouring memory.
    class CoroStackAllocator
    {
    public:
        explicit CoroStackAllocator(size_t size) : mStacks(size) {}

        boost::context::stack_context allocate()
        {
            boost::context::stack_context stack = mStacks.allocate();
            registerStack(stack);
            return stack;
        }

        void deallocate(boost::context::stack_context& stack) noexcept
        {
            unregisterStack(stack);
            mStacks.deallocate(stack);
        }

    private:
        boost::context::protected_fixedsize_stack mStacks;
    };

    // The slot points at records owned by the coroutines themselves.
    void leaveRecord(KZCoros::CoroData*) {}

    // Built the first time the thread asks while outside any coroutine;
    // unregistered when the thread ends.
    KZCoros::CoroData& mainRecord()
    {
        thread_local KZCoros::CoroData tMainRecord(sMainRecords++);
        return tMainRecord;
    }
}

// ---------------------------------------------------------------------------
// KZCoros::CoroData, KZCoros::TempStatus

KZCoros::CoroData::CoroData(const std::string& name)
    : KZInstanceTracker(name), mName(name), mCreationTime(KZTimer::getTotalSeconds())
{
}

KZCoros::CoroData::CoroData(S32 n)
    : KZInstanceTracker("main" + std::to_string(n)), mCreationTime(KZTimer::getTotalSeconds())
{
}

KZCoros::TempStatus::TempStatus(const std::string& status) : mOldStatus(getStatus())
{
    setStatus(status);
}

KZCoros::TempStatus::~TempStatus()
{
    setStatus(mOldStatus);
}

// ---------------------------------------------------------------------------
// KZCoros

KZCoros::KZCoros() : mCurrentCoro(&leaveRecord) {}

KZCoros::~KZCoros() = default;

std::string KZCoros::launch(const std::string& prefix, const callable_t& callable)
{
    const std::string name = generateDistinctName(prefix);
    useAnnouncingScheduler();
    try
    {
        boost::fibers::fiber fiber(boost::fibers::launch::dispatch, std::allocator_arg,
                                   CoroStackAllocator(static_cast<size_t>(mStackSize)),
                                   [name, callable] { toplevel(name, callable); });
        fiber.detach();
    }
    catch (const std::bad_alloc&)
    {
        KZError::KZUserWarningMsg::showOutOfMemory();
        printActiveCoroutines();
        KZ_ERRS("KZCoros") << "Bad memory allocation in KZCoros::launch(" << prefix << ")!" << KZ_ENDL;
    }
    return name;
}

std::string KZCoros::generateDistinctName(const std::string& prefix)
{
    if (prefix.empty())
    {
        KZ_ERRS("KZCoros") << "KZCoros::launch(): pass non-empty name string" << KZ_ENDL;
    }
    std::string name = prefix;
    while (CoroData::getInstance(name))
    {
        name = prefix + std::to_string(sNameSuffix++);
    }
    return name;
}

void KZCoros::toplevel(const std::string& name, const callable_t& callable)
{
    CoroData data(name);
    announceNewCoroutine(&data);
    boost::fibers::fiber_specific_ptr<CoroData>& current = getInstance()->mCurrentCoro;
    if (current.get() != &data) current.reset(&data);
    try
    {
        callable();
    }
    catch (const boost::context::detail::forced_unwind&)
    {
        // The unwinding of an abandoned stack must run to its end.
        throw;
    }
    catch (const Stop& stop)
    {
        KZ_INFOS("KZCoros") << "coroutine " << name << " terminating because " << stop.what() << KZ_ENDL;
    }
    catch (const KZContinueError&)
    {
        LOG_UNHANDLED_EXCEPTION("coroutine " + name);
    }
    catch (...)
    {
        KZ_WARNS("KZCoros") << "Capturing uncaught exception in coroutine " << name << KZ_ENDL;
        // Nobody rethrows once the manager is gone: the failure is logged.
        if (wasDeleted())
            LOG_UNHANDLED_EXCEPTION("coroutine " + name);
        else
            getInstance()->mExceptionQueue.push(ExceptionData{name, std::current_exception()});
    }
}

KZCoros::CoroData& KZCoros::get_CoroData()
{
    if (!wasDeleted())
    {
        if (CoroData* const current = getInstance()->mCurrentCoro.get()) return *current;
    }
    return mainRecord();
}

std::string KZCoros::getName()
{
    return get_CoroData().mName;
}

bool KZCoros::on_main_coro()
{
    return !instanceExists() || getName().empty();
}

std::string KZCoros::getStatus()
{
    return get_CoroData().mStatus;
}

void KZCoros::setStatus(const std::string& status)
{
    get_CoroData().mStatus = status;
}

void KZCoros::set_consuming(bool consuming)
{
    CoroData& data = get_CoroData();
    KZ_ASSERT(! data.mName.empty());
    data.mConsuming = consuming;
}

bool KZCoros::get_consuming()
{
    return get_CoroData().mConsuming;
}

void KZCoros::checkStop()
{
    if (wasDeleted())
    {
        KZ_THROW(Shutdown("KZCoros was deleted"));
    }
    if (getName().empty()) return;
    const KZApp::e_app_status status = KZApp::getStatus();
    if (status == KZApp::APP_STATUS_STOPPED)
    {
        KZ_THROW(Stopped("viewer is stopped"));
    }
    if (status != KZApp::APP_STATUS_RUNNING)
    {
        KZ_THROW(Stopping("viewer is stopping"));
    }
}

void KZCoros::rethrow()
{
    if (mExceptionQueue.empty()) return;
    const ExceptionData failure = std::move(mExceptionQueue.front());
    mExceptionQueue.pop();
    KZ_WARNS("KZCoros") << "Rethrowing exception from coroutine " << failure.mName << KZ_ENDL;
    std::rethrow_exception(failure.mException);
}

void KZCoros::setStackSize(S32 bytes)
{
    const S32 used = std::clamp(bytes, MIN_STACK_SIZE, MAX_STACK_SIZE);
    if (used != bytes)
    {
        KZ_WARNS("KZCoros") << "Coroutine stack size " << bytes << " is outside [" << MIN_STACK_SIZE << ", "
                            << MAX_STACK_SIZE << "], using " << used << KZ_ENDL;
    }
    KZ_DEBUGS("KZCoros") << "Setting coroutine stack size to " << used << KZ_ENDL;
    mStackSize = used;
}

void KZCoros::printActiveCoroutines(const std::string& when)
{
    const size_t count = CoroData::instanceCount();
    KZ_INFOS("KZCoros") << "Number of active coroutines " << when << ": " << count << KZ_ENDL;
    if (count == 0) return;

    const F64 now = KZTimer::getTotalSeconds();
    std::ostringstream list;
    list << "-------------- List of active coroutines ------------";
    for (const auto& [key, data] : CoroData::snapshot())
    {
        list << "\n" << key << " " << data->mStatus << " life: " << (now - data->mCreationTime);
    }
    KZ_INFOS("KZCoros") << list.str() << KZ_ENDL;
    KZ_INFOS("KZCoros") << "-----------------------------------------------------" << KZ_ENDL;
}

void KZCoros::cleanupSingleton()
{
    printActiveCoroutines("at entry to ~KZCoros()");
    // Lets the coroutines that can finish do so; a thread's main record
    // counts too, so this usually takes all its turns.
    for (S32 turn = 0; turn < 10 && CoroData::instanceCount() > 0; ++turn)
    {
        boost::this_fiber::yield();
    }
    printActiveCoroutines("after pumping");
}
