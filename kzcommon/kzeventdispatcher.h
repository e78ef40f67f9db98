// Calls the operation that a KZSD request names under a key.
//
//   KZEventDispatcher dispatcher("settings", "op");
//   KZSD required;
//   required["name"] = KZSD();                  // a request must hold "name"
//   dispatcher.add("get", "read one setting", [](const KZSD& request) { ...; return value; }, required);
//   KZSD result = dispatcher(request);          // request["op"] == "get"
//
// Failures raise DispatchError (DispatchMissing for an unknown name) after a
// warning; the message starts with the dispatcher text, as written by
// operator<<: the class, the description and the call in progress, e.g.
// KZAgentListener(KZAgent)[op=requestSit].
#pragma once

#include "kzerror.h"
#include "kzexception.h"
#include "kzsd.h"

#include <boost/fiber/fss.hpp>

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

class KZEventDispatcher
{
    KZ_LOG_CLASS(KZEventDispatcher);

public:
    class DispatchError : public KZException
    {
    public:
        explicit DispatchError(const std::string& what) : KZException(what) {}
    };
    // The request names an operation that does not exist.
    class DispatchMissing : public DispatchError
    {
    public:
        explicit DispatchMissing(const std::string& what) : DispatchError(what) {}
    };

    class DispatchEntry
    {
    public:
        DispatchEntry(const KZEventDispatcher* parent, const std::string& desc) : mParent(parent), mDesc(desc) {}
        virtual ~DispatchEntry() = default;

        // desc prefixes a failure's parts; fromMap tells whether the request
        // came as a whole event (not an argument of a map or array request).
        virtual KZSD call(const std::string& desc, const KZSD& event, bool fromMap,
                          const std::string& argskey) const = 0;
        virtual KZSD getMetadata() const = 0;

        const std::string& getDesc() const { return mDesc; }

    protected:
        const KZEventDispatcher* mParent;
        std::string mDesc;
    };

    using Callable = std::function<KZSD(const KZSD&)>;

    // Calls its callable with the whole request once the request has the
    // shape of the required prototype.
    class KZSDDispatchEntry : public DispatchEntry
    {
    public:
        KZSDDispatchEntry(const KZEventDispatcher* parent, const std::string& desc, const Callable& func,
                          const KZSD& required)
            : DispatchEntry(parent, desc), mFunc(func), mRequired(required)
        {
        }

        KZSD call(const std::string& desc, const KZSD& event, bool fromMap,
                  const std::string& argskey) const override;
        // A map holding the prototype under "required".
        KZSD getMetadata() const override;

    private:
        Callable mFunc;
        KZSD mRequired;
    };

    using DispatchMap = std::map<std::string, std::unique_ptr<DispatchEntry>>;
    using const_iterator = DispatchMap::const_iterator;

    KZEventDispatcher(const std::string& desc, const std::string& key);
    KZEventDispatcher(const std::string& desc, const std::string& key, const std::string& argskey);
    virtual ~KZEventDispatcher();
    KZEventDispatcher(const KZEventDispatcher&) = delete;
    KZEventDispatcher& operator=(const KZEventDispatcher&) = delete;

    // A name already taken keeps its first entry; the answer tells which.
    std::pair<DispatchMap::iterator, bool> addKZSD(const std::string& name, const std::string& desc,
                                                   const Callable& callable, const KZSD& required = KZSD());

    // callable: (const KZSD&) to anything a KZSD holds, or to nothing (an
    // undefined result).
    template <typename CALLABLE>
        requires std::invocable<CALLABLE&, const KZSD&>
    std::pair<DispatchMap::iterator, bool> add(const std::string& name, const std::string& desc,
                                               CALLABLE callable, const KZSD& required = KZSD())
    {
        return addKZSD(name, desc, wrap(std::move(callable)), required);
    }

    // A member function of the class derived from this dispatcher, called on
    // this object.
    template <typename CLASS, typename RESULT>
        requires std::derived_from<CLASS, KZEventDispatcher>
    std::pair<DispatchMap::iterator, bool> addMethod(const std::string& name, const std::string& desc,
                                                     RESULT (CLASS::*method)(const KZSD&),
                                                     const KZSD& required = KZSD())
    {
        CLASS* const self = static_cast<CLASS*>(this);
        return add(name, desc, [self, method](const KZSD& event) { return (self->*method)(event); }, required);
    }
    template <typename CLASS, typename RESULT>
        requires std::derived_from<CLASS, KZEventDispatcher>
    std::pair<DispatchMap::iterator, bool> addMethod(const std::string& name, const std::string& desc,
                                                     RESULT (CLASS::*method)(const KZSD&) const,
                                                     const KZSD& required = KZSD())
    {
        const CLASS* const self = static_cast<const CLASS*>(this);
        return add(name, desc, [self, method](const KZSD& event) { return (self->*method)(event); }, required);
    }

    // Calls the operation name with the request; key only words the
    // failures and the call state.
    KZSD try_call(const std::string& key, const std::string& name, const KZSD& event) const;
    // Calls the operation the request names under this dispatcher's key.
    KZSD operator()(const KZSD& event) const;
    // As operator(), dropping the result; false when the operation does not
    // exist. Other failures still throw.
    bool try_call(const KZSD& event) const;

    // The entry's metadata with "name" and "desc"; undefined for an unknown
    // name.
    KZSD getMetadata(const std::string& name) const;

    // The operations in name order.
    const_iterator begin() const { return mDispatch.begin(); }
    const_iterator end() const { return mDispatch.end(); }

    // The calling coroutine's call in progress, e.g. "[op=get]"; empty when
    // none.
    std::string getState() const;

    const std::string& getDesc() const { return mDesc; }
    const std::string& getKey() const { return mKey; }
    const std::string& getArgsKey() const { return mArgskey; }

    friend std::ostream& operator<<(std::ostream& out, const KZEventDispatcher& self);

protected:
    // Installs a call state for its lifetime when the coroutine has none, so
    // the outermost call describes every failure below it.
    class SetState
    {
    public:
        SetState(const KZEventDispatcher& dispatcher, const std::string& state);
        virtual ~SetState();
        SetState(const SetState&) = delete;
        SetState& operator=(const SetState&) = delete;

    private:
        const KZEventDispatcher& mDispatcher;
        bool mSet = false;
    };

    // Warns with, and throws EXCEPTION carrying, the dispatcher text, ": "
    // and the parts.
    template <typename EXCEPTION = DispatchError, typename... PARTS>
    [[noreturn]] void callFail(const PARTS&... parts) const
    {
        std::ostringstream text;
        text << *this << ": ";
        (text << ... << parts);
        raise<EXCEPTION>(text.str());
    }
    // The same without the dispatcher text.
    template <typename EXCEPTION = DispatchError, typename... PARTS>
    [[noreturn]] static void sCallFail(const PARTS&... parts)
    {
        std::ostringstream text;
        (text << ... << parts);
        raise<EXCEPTION>(text.str());
    }

private:
    template <typename EXCEPTION>
    [[noreturn]] static void raise(const std::string& message)
    {
        warn(message);
        KZ_THROW(EXCEPTION(message));
    }
    static void warn(const std::string& message);

    template <typename CALLABLE>
    static Callable wrap(CALLABLE callable)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<CALLABLE&, const KZSD&>>)
        {
            return [callable = std::move(callable)](const KZSD& event) mutable
            {
                callable(event);
                return KZSD();
            };
        }
        else
        {
            return [callable = std::move(callable)](const KZSD& event) mutable { return KZSD(callable(event)); };
        }
    }

    std::string mDesc;
    std::string mKey;
    std::string mArgskey;
    DispatchMap mDispatch;
    // One call state per coroutine, for those suspended inside an operation.
    mutable boost::fibers::fiber_specific_ptr<std::string> mState;
};
