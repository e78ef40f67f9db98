#include "kzsd.h"

#include "kzbase64.h"
#include "kzerror.h"
#include "kzstring.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <istream>
#include <streambuf>

namespace kzsd
{
    std::atomic<S32> sKZSDAllocationCount{0};
    std::atomic<S32> sKZSDNetObjects{0};
}

class KZSD::Impl
{
public:
    Impl() : mUseCount(0) { countNew(); }
    virtual ~Impl() { sOutstandingCount.fetch_sub(1, std::memory_order_relaxed); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    static Impl& safe(Impl* impl);
    static const KZSD& undef();

    // The handle's pointer is passed by reference: these may replace it.
    virtual void makeMap(Impl*& var);
    virtual void makeArray(Impl*& var);
    virtual Type type() const { return TypeUndefined; }

    virtual void assign(Impl*& var, bool value);
    virtual void assign(Impl*& var, S32 value);
    virtual void assign(Impl*& var, F64 value);
    virtual void assign(Impl*& var, const char* value) { assign(var, std::string(value ? value : "")); }
    virtual void assign(Impl*& var, const std::string& value);
    virtual void assign(Impl*& var, const KZUUID& value);
    virtual void assign(Impl*& var, const KZDate& value);
    virtual void assign(Impl*& var, const KZURI& value);
    virtual void assign(Impl*& var, const Binary& value);
    virtual void assign(Impl*& var, std::string&& value);
    virtual void assign(Impl*& var, KZUUID&& value);
    virtual void assign(Impl*& var, KZDate&& value);
    virtual void assign(Impl*& var, KZURI&& value);
    virtual void assign(Impl*& var, Binary&& value);

    virtual bool asBoolean() const { return false; }
    virtual S32 asInteger() const { return 0; }
    virtual F64 asReal() const { return 0.0; }
    virtual std::string asString() const { return std::string(); }
    virtual KZUUID asUUID() const { return KZUUID(); }
    virtual KZDate asDate() const { return KZDate(); }
    virtual KZURI asURI() const { return KZURI(); }
    virtual const Binary& asBinary() const;
    virtual const std::string& asStringRef() const;
    virtual std::string asXMLRPCValue() const { return "<nil/>"; }

    virtual bool has(std::string_view) const { return false; }
    virtual KZSD get(std::string_view) const { return KZSD(); }
    virtual KZSD getKeys() const { return KZSD::emptyArray(); }
    virtual void erase(const std::string&) {}
    virtual const KZSD& ref(std::string_view) const { return undef(); }

    virtual size_t size() const { return 0; }

    virtual KZSD get(size_t) const { return KZSD(); }
    virtual void erase(size_t) {}
    virtual const KZSD& ref(size_t) const { return undef(); }

    virtual map_const_iterator beginMap() const { return emptyMapStatic().end(); }
    virtual map_const_iterator endMap() const { return emptyMapStatic().end(); }
    virtual array_const_iterator beginArray() const { return emptyArrayStatic().end(); }
    virtual array_const_iterator endArray() const { return emptyArrayStatic().end(); }

    virtual void dumpStats() const;
    virtual void calcStats(S32 typeCounts[], S32 shareCounts[]) const;

    bool shared() const { return mUseCount > 1; }

    // Makes var point at impl, sharing it; the old object is released after
    // the new one is taken, so sharing with oneself is harmless.
    static void reset(Impl*& var, Impl* impl);
    static void acquire(Impl* impl)
    {
        if (impl)
            ++impl->mUseCount;
    }
    static void release(Impl* impl);

    static std::atomic<U32> sAllocationCount;  // implementation objects ever created
    static std::atomic<U32> sOutstandingCount; // implementation objects alive

protected:
    static const map_t& emptyMapStatic()
    {
        static const map_t empty;
        return empty;
    }
    static const array_t& emptyArrayStatic()
    {
        static const array_t empty;
        return empty;
    }

private:
    static void countNew()
    {
        sAllocationCount.fetch_add(1, std::memory_order_relaxed);
        sOutstandingCount.fetch_add(1, std::memory_order_relaxed);
    }

    U32 mUseCount;
};

std::atomic<U32> KZSD::Impl::sAllocationCount{0};
std::atomic<U32> KZSD::Impl::sOutstandingCount{0};

namespace
{
    const char* const sTypeNameArray[] = {"Undefined", "Boolean", "Integer", "Real",   "String", "UUID",
                                          "Date",      "URI",     "Binary",  "Map",    "Array"};

    // Destroying a container releases its children. A deep tree freed by plain
    // recursion could overflow the stack, so objects whose count reaches zero
    // while another is being destroyed wait in this list and are destroyed by
    // the outermost release, one after another.
    thread_local std::vector<KZSD::Impl*>* tPendingDeletes = nullptr;

    S32 truncateToInteger(F64 value, S32 nanResult)
    {
        if (std::isnan(value))
            return nanResult;
        const F64 truncated = std::trunc(value);
        if (truncated < static_cast<F64>(INT_MIN) || truncated > static_cast<F64>(INT_MAX))
            return INT_MIN;
        return static_cast<S32>(truncated);
    }

    // An input buffer over the bytes of a string view, without copying them.
    class ViewBuffer : public std::streambuf
    {
    public:
        explicit ViewBuffer(std::string_view text)
        {
            char* begin = const_cast<char*>(text.data());
            setg(begin, begin, begin + text.size());
        }
    };

    std::string escapeXML(const std::string& text)
    {
        return KZStringFn::xml_encode(text, false);
    }

    template <KZSD::Type kind, typename Data, typename DataRef = const Data&, typename DataMove = Data&&>
    class ImplBase : public KZSD::Impl
    {
    public:
        explicit ImplBase(DataRef value) : mValue(value) {}
        explicit ImplBase(Data&& value)
            requires(!std::is_same_v<DataRef, Data>)
            : mValue(std::move(value))
        {
        }

        KZSD::Type type() const override { return kind; }

        using KZSD::Impl::assign;
        void assign(Impl*& var, DataRef value) override
        {
            if (shared())
                KZSD::Impl::assign(var, value);
            else
                mValue = value;
        }
        void assignMove(Impl*& var, Data&& value)
        {
            if (shared())
                KZSD::Impl::assign(var, std::move(value));
            else
                mValue = std::move(value);
        }

    protected:
        Data mValue;
    };

    class ImplBoolean : public ImplBase<KZSD::TypeBoolean, bool, bool>
    {
    public:
        using ImplBase::ImplBase;
        bool asBoolean() const override { return mValue; }
        S32 asInteger() const override { return mValue ? 1 : 0; }
        F64 asReal() const override { return mValue ? 1.0 : 0.0; }
        std::string asString() const override { return mValue ? "true" : ""; }
        std::string asXMLRPCValue() const override { return mValue ? "<boolean>1</boolean>" : "<boolean>0</boolean>"; }
    };

    class ImplInteger : public ImplBase<KZSD::TypeInteger, S32, S32>
    {
    public:
        using ImplBase::ImplBase;
        bool asBoolean() const override { return mValue != 0; }
        S32 asInteger() const override { return mValue; }
        F64 asReal() const override { return mValue; }
        std::string asString() const override { return kzformat("%d", mValue); }
        std::string asXMLRPCValue() const override { return "<int>" + kzformat("%d", mValue) + "</int>"; }
    };

    class ImplReal : public ImplBase<KZSD::TypeReal, F64, F64>
    {
    public:
        using ImplBase::ImplBase;
        bool asBoolean() const override { return !std::isnan(mValue) && mValue != 0.0; }
        S32 asInteger() const override { return truncateToInteger(mValue, 0); }
        F64 asReal() const override { return mValue; }
        std::string asString() const override { return kzformat("%lg", mValue); }
        std::string asXMLRPCValue() const override { return "<double>" + kzformat("%f", mValue) + "</double>"; }
    };

    class ImplString : public ImplBase<KZSD::TypeString, std::string>
    {
    public:
        using ImplBase::ImplBase;
        using ImplBase::assign;
        void assign(Impl*& var, std::string&& value) override { assignMove(var, std::move(value)); }
        void assign(Impl*& var, const std::string& value) override
        {
            // Assigning a String the very string it holds does nothing.
            if (&value != &mValue)
                ImplBase::assign(var, value);
        }
        bool asBoolean() const override { return !mValue.empty(); }
        S32 asInteger() const override { return truncateToInteger(kzsd::string_to_real(mValue), INT_MIN); }
        F64 asReal() const override { return kzsd::string_to_real(mValue); }
        std::string asString() const override { return mValue; }
        KZUUID asUUID() const override { return KZUUID(mValue); }
        KZDate asDate() const override { return KZDate(mValue); }
        KZURI asURI() const override { return KZURI(mValue); }
        const std::string& asStringRef() const override { return mValue; }
        std::string asXMLRPCValue() const override { return "<string>" + escapeXML(mValue) + "</string>"; }
        size_t size() const override { return mValue.size(); }
    };

    class ImplUUID : public ImplBase<KZSD::TypeUUID, KZUUID>
    {
    public:
        using ImplBase::ImplBase;
        using ImplBase::assign;
        void assign(Impl*& var, KZUUID&& value) override { assignMove(var, std::move(value)); }
        std::string asString() const override { return mValue.asString(); }
        KZUUID asUUID() const override { return mValue; }
        std::string asXMLRPCValue() const override { return "<string>" + mValue.asString() + "</string>"; }
    };

    class ImplDate : public ImplBase<KZSD::TypeDate, KZDate>
    {
    public:
        using ImplBase::ImplBase;
        using ImplBase::assign;
        void assign(Impl*& var, KZDate&& value) override { assignMove(var, std::move(value)); }
        S32 asInteger() const override { return truncateToInteger(mValue.secondsSinceEpoch(), INT_MIN); }
        F64 asReal() const override { return mValue.secondsSinceEpoch(); }
        std::string asString() const override { return mValue.asString(); }
        KZDate asDate() const override { return mValue; }
        std::string asXMLRPCValue() const override
        {
            return "<dateTime.iso8601>" + mValue.toHTTPDateString("%FT%T") + "</dateTime.iso8601>";
        }
    };

    class ImplURI : public ImplBase<KZSD::TypeURI, KZURI>
    {
    public:
        using ImplBase::ImplBase;
        using ImplBase::assign;
        void assign(Impl*& var, KZURI&& value) override { assignMove(var, std::move(value)); }
        std::string asString() const override { return mValue.asString(); }
        KZURI asURI() const override { return mValue; }
        std::string asXMLRPCValue() const override { return "<string>" + escapeXML(mValue.asString()) + "</string>"; }
    };

    class ImplBinary : public ImplBase<KZSD::TypeBinary, KZSD::Binary>
    {
    public:
        using ImplBase::ImplBase;
        using ImplBase::assign;
        void assign(Impl*& var, KZSD::Binary&& value) override { assignMove(var, std::move(value)); }
        const KZSD::Binary& asBinary() const override { return mValue; }
        std::string asXMLRPCValue() const override
        {
            return "<base64>" + KZBase64::encode(mValue.data(), mValue.size()) + "</base64>";
        }
    };

    class ImplMap : public KZSD::Impl
    {
    public:
        ImplMap() = default;
        explicit ImplMap(const KZSD::map_t& entries) : mData(entries) {}

        KZSD::Type type() const override { return KZSD::TypeMap; }
        void makeMap(Impl*& var) override
        {
            if (shared())
            {
                ImplMap* copy = new ImplMap(mData);
                reset(var, copy);
            }
        }

        bool asBoolean() const override { return !mData.empty(); }
        std::string asXMLRPCValue() const override
        {
            std::string text = "<struct>";
            for (const auto& [key, value] : mData)
                text += "<member><name>" + escapeXML(key) + "</name>" + value.asXMLRPCValue() + "</member>";
            return text + "</struct>";
        }

        bool has(std::string_view key) const override { return mData.find(key) != mData.end(); }
        KZSD get(std::string_view key) const override { return ref(key); }
        KZSD getKeys() const override
        {
            KZSD keys = KZSD::emptyReservedArray(mData.size());
            for (const auto& entry : mData)
                keys.append(entry.first);
            return keys;
        }
        void erase(const std::string& key) override { mData.erase(key); }
        const KZSD& ref(std::string_view key) const override
        {
            auto it = mData.find(key);
            return it == mData.end() ? undef() : it->second;
        }
        size_t size() const override { return mData.size(); }
        KZSD::map_const_iterator beginMap() const override { return mData.begin(); }
        KZSD::map_const_iterator endMap() const override { return mData.end(); }
        void dumpStats() const override;
        void calcStats(S32 typeCounts[], S32 shareCounts[]) const override
        {
            for (const auto& entry : mData)
                entry.second.calcStats(typeCounts, shareCounts);
            Impl::calcStats(typeCounts, shareCounts);
        }

        KZSD::map_t mData;
    };

    class ImplArray : public KZSD::Impl
    {
    public:
        ImplArray() = default;
        explicit ImplArray(const KZSD::array_t& elements) : mData(elements) {}

        KZSD::Type type() const override { return KZSD::TypeArray; }
        void makeArray(Impl*& var) override
        {
            if (shared())
            {
                ImplArray* copy = new ImplArray(mData);
                reset(var, copy);
            }
        }

        bool asBoolean() const override { return !mData.empty(); }
        std::string asXMLRPCValue() const override
        {
            std::string text = "<array><data>";
            for (const KZSD& element : mData)
                text += element.asXMLRPCValue();
            return text + "</data></array>";
        }

        size_t size() const override { return mData.size(); }
        KZSD get(size_t index) const override { return ref(index); }
        void erase(size_t index) override
        {
            if (index < mData.size())
                mData.erase(mData.begin() + static_cast<std::ptrdiff_t>(index));
        }
        const KZSD& ref(size_t index) const override { return index < mData.size() ? mData[index] : undef(); }
        KZSD::array_const_iterator beginArray() const override { return mData.begin(); }
        KZSD::array_const_iterator endArray() const override { return mData.end(); }
        void calcStats(S32 typeCounts[], S32 shareCounts[]) const override
        {
            for (const KZSD& element : mData)
                element.calcStats(typeCounts, shareCounts);
            Impl::calcStats(typeCounts, shareCounts);
        }

        KZSD::array_t mData;
    };

    // The writable container behind a handle, made so by makeMap/makeArray.
    ImplMap& writableMap(KZSD::Impl*& impl)
    {
        KZSD::Impl::safe(impl).makeMap(impl);
        return static_cast<ImplMap&>(*impl);
    }

    ImplArray& writableArray(KZSD::Impl*& impl)
    {
        KZSD::Impl::safe(impl).makeArray(impl);
        return static_cast<ImplArray&>(*impl);
    }

    constexpr size_t kMaxIndex = 2147483647;
}

KZSD::Impl& KZSD::Impl::safe(Impl* impl)
{
    static Impl* const theUndefined = new Impl; // never attached to a handle
    return impl ? *impl : *theUndefined;
}

const KZSD& KZSD::Impl::undef()
{
    static const KZSD immutableUndefined;
    return immutableUndefined;
}

const KZSD::Binary& KZSD::Impl::asBinary() const
{
    static const Binary empty;
    return empty;
}

const std::string& KZSD::Impl::asStringRef() const
{
    static const std::string empty;
    return empty;
}

void KZSD::Impl::reset(Impl*& var, Impl* impl)
{
    acquire(impl);
    Impl* old = var;
    var = impl;
    release(old);
}

void KZSD::Impl::release(Impl* impl)
{
    if (!impl || --impl->mUseCount > 0)
        return;
    if (tPendingDeletes)
    {
        tPendingDeletes->push_back(impl);
        return;
    }
    std::vector<Impl*> pending{impl};
    tPendingDeletes = &pending;
    while (!pending.empty())
    {
        Impl* next = pending.back();
        pending.pop_back();
        delete next;
    }
    tPendingDeletes = nullptr;
}

void KZSD::Impl::makeMap(Impl*& var)
{
    reset(var, new ImplMap);
}

void KZSD::Impl::makeArray(Impl*& var)
{
    reset(var, new ImplArray);
}

void KZSD::Impl::assign(Impl*& var, bool value) { reset(var, new ImplBoolean(value)); }
void KZSD::Impl::assign(Impl*& var, S32 value) { reset(var, new ImplInteger(value)); }
void KZSD::Impl::assign(Impl*& var, F64 value) { reset(var, new ImplReal(value)); }
void KZSD::Impl::assign(Impl*& var, const std::string& value) { reset(var, new ImplString(value)); }
void KZSD::Impl::assign(Impl*& var, const KZUUID& value) { reset(var, new ImplUUID(value)); }
void KZSD::Impl::assign(Impl*& var, const KZDate& value) { reset(var, new ImplDate(value)); }
void KZSD::Impl::assign(Impl*& var, const KZURI& value) { reset(var, new ImplURI(value)); }
void KZSD::Impl::assign(Impl*& var, const Binary& value) { reset(var, new ImplBinary(value)); }
void KZSD::Impl::assign(Impl*& var, std::string&& value) { reset(var, new ImplString(std::move(value))); }
void KZSD::Impl::assign(Impl*& var, KZUUID&& value) { reset(var, new ImplUUID(std::move(value))); }
void KZSD::Impl::assign(Impl*& var, KZDate&& value) { reset(var, new ImplDate(std::move(value))); }
void KZSD::Impl::assign(Impl*& var, KZURI&& value) { reset(var, new ImplURI(std::move(value))); }
void KZSD::Impl::assign(Impl*& var, Binary&& value) { reset(var, new ImplBinary(std::move(value))); }

void KZSD::Impl::calcStats(S32 typeCounts[], S32 shareCounts[]) const
{
    const S32 kind = type();
    ++typeCounts[kind];
    if (shared())
        ++shareCounts[kind];
}

void KZSD::Impl::dumpStats() const
{
    S32 typeCounts[TypeLLSDNumTypes] = {};
    S32 shareCounts[TypeLLSDNumTypes] = {};
    calcStats(typeCounts, shareCounts);
    for (S32 kind = 0; kind < TypeLLSDNumTypes; ++kind)
    {
        std::printf("%s type %d objects, %d shared\n", sTypeNameArray[kind], typeCounts[kind], shareCounts[kind]);
    }
}

namespace
{
    void ImplMap::dumpStats() const
    {
        std::printf("Map size: %zu\n", mData.size());
        std::printf("KZSD Net Objects: %d\n", kzsd::sKZSDNetObjects.load());
        std::printf("KZSD allocations: %d\n", kzsd::sKZSDAllocationCount.load());
        std::printf("KZSD::Impl Net Objects: %u\n", KZSD::Impl::sOutstandingCount.load());
        std::printf("KZSD::Impl allocations: %u\n", KZSD::Impl::sAllocationCount.load());
        Impl::dumpStats();
    }
}

// --- the handle --------------------------------------------------------------

void KZSD::countConstruction()
{
    kzsd::sKZSDAllocationCount.fetch_add(1, std::memory_order_relaxed);
    kzsd::sKZSDNetObjects.fetch_add(1, std::memory_order_relaxed);
}

KZSD::KZSD(const KZSD& other)
{
    countConstruction();
    assign(other);
}

KZSD::~KZSD()
{
    kzsd::sKZSDNetObjects.fetch_sub(1, std::memory_order_relaxed);
    Impl::release(impl);
}

KZSD& KZSD::operator=(KZSD&& other) noexcept
{
    if (this != &other)
    {
        Impl::release(impl);
        impl = other.impl;
        other.impl = nullptr;
    }
    return *this;
}

#define KZSD_CONSTRUCT_FROM(Arg, expr)                                                             \
    KZSD::KZSD(Arg value)                                                                          \
    {                                                                                              \
        countConstruction();                                                                       \
        assign(expr);                                                                              \
    }
KZSD_CONSTRUCT_FROM(bool, value)
KZSD_CONSTRUCT_FROM(S32, value)
KZSD_CONSTRUCT_FROM(U32, value)
KZSD_CONSTRUCT_FROM(F64, value)
KZSD_CONSTRUCT_FROM(F32, value)
KZSD_CONSTRUCT_FROM(const char*, value)
KZSD_CONSTRUCT_FROM(const std::string&, value)
KZSD_CONSTRUCT_FROM(std::string&&, std::move(value))
KZSD_CONSTRUCT_FROM(const KZUUID&, value)
KZSD_CONSTRUCT_FROM(KZUUID&&, std::move(value))
KZSD_CONSTRUCT_FROM(const KZDate&, value)
KZSD_CONSTRUCT_FROM(KZDate&&, std::move(value))
KZSD_CONSTRUCT_FROM(const KZURI&, value)
KZSD_CONSTRUCT_FROM(const Binary&, value)
KZSD_CONSTRUCT_FROM(Binary&&, std::move(value))
#undef KZSD_CONSTRUCT_FROM

void KZSD::assign(const KZSD& other)
{
    Impl::reset(impl, other.impl);
}

void KZSD::assign(bool value) { Impl::safe(impl).assign(impl, value); }
void KZSD::assign(S32 value) { Impl::safe(impl).assign(impl, value); }
void KZSD::assign(U32 value) { Impl::safe(impl).assign(impl, static_cast<S32>(value)); }
void KZSD::assign(F64 value) { Impl::safe(impl).assign(impl, value); }
void KZSD::assign(F32 value) { Impl::safe(impl).assign(impl, static_cast<F64>(value)); }
void KZSD::assign(const char* value) { Impl::safe(impl).assign(impl, value); }
void KZSD::assign(const std::string& value) { Impl::safe(impl).assign(impl, value); }
void KZSD::assign(std::string&& value) { Impl::safe(impl).assign(impl, std::move(value)); }
void KZSD::assign(const KZUUID& value) { Impl::safe(impl).assign(impl, value); }
void KZSD::assign(KZUUID&& value) { Impl::safe(impl).assign(impl, std::move(value)); }
void KZSD::assign(const KZDate& value) { Impl::safe(impl).assign(impl, value); }
void KZSD::assign(KZDate&& value) { Impl::safe(impl).assign(impl, std::move(value)); }
void KZSD::assign(const KZURI& value) { Impl::safe(impl).assign(impl, value); }
void KZSD::assign(KZURI&& value) { Impl::safe(impl).assign(impl, std::move(value)); }
void KZSD::assign(const Binary& value) { Impl::safe(impl).assign(impl, value); }
void KZSD::assign(Binary&& value) { Impl::safe(impl).assign(impl, std::move(value)); }

void KZSD::clear()
{
    Impl::reset(impl, nullptr);
}

KZSD::Type KZSD::type() const
{
    return Impl::safe(impl).type();
}

std::string KZSD::typeString(Type type)
{
    if (type < 0 || type >= TypeLLSDNumTypes)
        return "** invalid type value " + std::to_string(static_cast<S32>(type));
    return sTypeNameArray[type];
}

bool KZSD::asBoolean() const { return Impl::safe(impl).asBoolean(); }
S32 KZSD::asInteger() const { return Impl::safe(impl).asInteger(); }
F64 KZSD::asReal() const { return Impl::safe(impl).asReal(); }
std::string KZSD::asString() const { return Impl::safe(impl).asString(); }
KZUUID KZSD::asUUID() const { return Impl::safe(impl).asUUID(); }
KZDate KZSD::asDate() const { return Impl::safe(impl).asDate(); }
KZURI KZSD::asURI() const { return Impl::safe(impl).asURI(); }
const KZSD::Binary& KZSD::asBinary() const { return Impl::safe(impl).asBinary(); }
const std::string& KZSD::asStringRef() const { return Impl::safe(impl).asStringRef(); }

std::string KZSD::asXMLRPCValue() const
{
    return "<value>" + Impl::safe(impl).asXMLRPCValue() + "</value>";
}

KZSD KZSD::emptyMap()
{
    KZSD value;
    value.beginMap();
    return value;
}

KZSD KZSD::emptyArray()
{
    KZSD value;
    value.beginArray();
    return value;
}

KZSD KZSD::emptyReservedArray(size_t count)
{
    KZSD value;
    writableArray(value.impl).mData.reserve(count);
    return value;
}

bool KZSD::has(std::string_view key) const { return Impl::safe(impl).has(key); }
KZSD KZSD::get(std::string_view key) const { return Impl::safe(impl).get(key); }
const KZSD& KZSD::operator[](std::string_view key) const { return Impl::safe(impl).ref(key); }

const KZSD& KZSD::operator[](const char* key) const
{
    return key ? (*this)[std::string_view(key)] : *this;
}

KZSD& KZSD::operator[](std::string_view key)
{
    KZSD::map_t& entries = writableMap(impl).mData;
    auto it = entries.find(key);
    if (it == entries.end())
        it = entries.emplace(std::string(key), KZSD()).first;
    return it->second;
}

KZSD& KZSD::operator[](std::string&& key)
{
    return writableMap(impl).mData.try_emplace(std::move(key)).first->second;
}

KZSD& KZSD::operator[](const char* key)
{
    return key ? (*this)[std::string_view(key)] : *this;
}

std::pair<KZSD::map_iterator, bool> KZSD::insert(std::string_view key, const KZSD& value)
{
    KZSD::map_t& entries = writableMap(impl).mData;
    auto it = entries.find(key);
    if (it != entries.end())
        return {it, false};
    return entries.emplace(std::string(key), value);
}

std::pair<KZSD::map_iterator, bool> KZSD::insert(std::string_view key, KZSD&& value)
{
    KZSD::map_t& entries = writableMap(impl).mData;
    auto it = entries.find(key);
    if (it != entries.end())
        return {it, false};
    return entries.emplace(std::string(key), std::move(value));
}

std::pair<KZSD::map_iterator, bool> KZSD::insert(std::string&& key, KZSD&& value)
{
    return writableMap(impl).mData.try_emplace(std::move(key), std::move(value));
}

KZSD& KZSD::with(std::string_view key, const KZSD& value)
{
    insert(key, value);
    return *this;
}

KZSD& KZSD::with(std::string_view key, KZSD&& value)
{
    insert(key, std::move(value));
    return *this;
}

void KZSD::erase(const std::string& key)
{
    writableMap(impl).erase(key);
}

KZSD::map_iterator KZSD::beginMap() { return writableMap(impl).mData.begin(); }
KZSD::map_iterator KZSD::endMap() { return writableMap(impl).mData.end(); }
KZSD::map_const_iterator KZSD::beginMap() const { return Impl::safe(impl).beginMap(); }
KZSD::map_const_iterator KZSD::endMap() const { return Impl::safe(impl).endMap(); }

KZSD KZSD::get(S32 index) const
{
    return index < 0 ? KZSD() : Impl::safe(impl).get(static_cast<size_t>(index));
}

const KZSD& KZSD::operator[](size_t index) const
{
    if (index > kMaxIndex)
        return Impl::undef();
    return Impl::safe(impl).ref(index);
}

KZSD& KZSD::operator[](size_t index)
{
    if (index > kMaxIndex)
        index = 0;
    KZSD::array_t& elements = writableArray(impl).mData;
    if (index >= elements.size())
        elements.resize(index + 1);
    return elements[index];
}

void KZSD::set(S32 index, const KZSD& value)
{
    KZSD::array_t& elements = writableArray(impl).mData;
    if (index < 0)
        return;
    const size_t position = static_cast<size_t>(index);
    if (position >= elements.size())
        elements.resize(position + 1);
    elements[position] = value;
}

void KZSD::insert(S32 index, const KZSD& value)
{
    insert(index, KZSD(value));
}

void KZSD::insert(S32 index, KZSD&& value)
{
    KZSD::array_t& elements = writableArray(impl).mData;
    if (index < 0)
        return;
    const size_t position = static_cast<size_t>(index);
    if (position >= elements.size())
        elements.resize(position + 1);
    elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(position), std::move(value));
}

KZSD& KZSD::append(const KZSD& value)
{
    KZSD::array_t& elements = writableArray(impl).mData;
    elements.push_back(value);
    return elements.back();
}

KZSD& KZSD::append(KZSD&& value)
{
    KZSD::array_t& elements = writableArray(impl).mData;
    elements.push_back(std::move(value));
    return elements.back();
}

void KZSD::erase(S32 index)
{
    ImplArray& array = writableArray(impl);
    if (index >= 0)
        array.erase(static_cast<size_t>(index));
}

KZSD::array_iterator KZSD::beginArray() { return writableArray(impl).mData.begin(); }
KZSD::array_iterator KZSD::endArray() { return writableArray(impl).mData.end(); }
KZSD::array_const_iterator KZSD::beginArray() const { return Impl::safe(impl).beginArray(); }
KZSD::array_const_iterator KZSD::endArray() const { return Impl::safe(impl).endArray(); }
KZSD::reverse_array_iterator KZSD::rbeginArray() { return writableArray(impl).mData.rbegin(); }
KZSD::reverse_array_iterator KZSD::rendArray() { return writableArray(impl).mData.rend(); }

size_t KZSD::size() const
{
    return Impl::safe(impl).size();
}

void KZSD::dumpStats() const
{
    Impl::safe(impl).dumpStats();
}

void KZSD::calcStats(S32 typeCounts[], S32 shareCounts[]) const
{
    if (!impl)
    {
        ++typeCounts[TypeUndefined];
        return;
    }
    impl->calcStats(typeCounts, shareCounts);
}

F64 kzsd::string_to_real(std::string_view text)
{
    ViewBuffer buffer(text);
    std::istream in(&buffer);
    F64 value = 0.0;
    in >> value;
    if (in.fail())
        return 0.0;
    // The whole text must be the number: the next read must find the end.
    if (in.peek() != std::char_traits<char>::eof())
        return 0.0;
    return value;
}
