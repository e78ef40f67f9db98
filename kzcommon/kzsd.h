// KZSD: the client's dynamically typed value (undefined, boolean, integer,
// real, string, UUID, date, URI, binary, map or array).
//
// A KZSD is one pointer to a reference-counted implementation object shared
// between copies; a write through a handle whose object is shared first gives
// the handle an object of its own (copy-on-write). Every operation is defined
// for every kind: a mismatched read gives undefined, zero or empty, and a
// container write turns the value into the container it needs.
//
// Threads: use counts are plain integers. A value, and every handle sharing
// its objects, is used by one thread at a time.
#pragma once

#include "kzdate.h"
#include "kzstdtypes.h"
#include "kzuri.h"
#include "kzuuid.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KZSD
{
public:
    enum Type
    {
        TypeUndefined = 0,
        TypeBoolean = 1,
        TypeInteger = 2,
        TypeReal = 3,
        TypeString = 4,
        TypeUUID = 5,
        TypeDate = 6,
        TypeURI = 7,
        TypeBinary = 8,
        TypeMap = 9,
        TypeArray = 10,
        TypeLLSDNumTypes
    };

    using Boolean = bool;
    using Integer = S32;
    using Real = F64;
    using String = std::string;
    using UUID = KZUUID;
    using Date = KZDate;
    using URI = KZURI;
    using Binary = std::vector<U8>;

    // Keys compare as byte strings; lookups take a string view.
    using map_t = std::map<std::string, KZSD, std::less<>>;
    using array_t = std::vector<KZSD>;
    using map_iterator = map_t::iterator;
    using map_const_iterator = map_t::const_iterator;
    using array_iterator = array_t::iterator;
    using array_const_iterator = array_t::const_iterator;
    using reverse_array_iterator = array_t::reverse_iterator;

    class Impl;

    KZSD() { countConstruction(); }
    KZSD(const KZSD& other);
    KZSD(KZSD&& other) noexcept : impl(other.impl) { other.impl = nullptr; countConstruction(); }
    ~KZSD();

    KZSD(bool value);
    KZSD(S32 value);
    KZSD(U32 value); // stored as an Integer (two's complement)
    KZSD(F64 value);
    KZSD(F32 value);
    KZSD(const char* value); // null gives the empty String
    KZSD(const std::string& value);
    KZSD(std::string&& value);
    KZSD(const KZUUID& value);
    KZSD(KZUUID&& value);
    KZSD(const KZDate& value);
    KZSD(KZDate&& value);
    KZSD(const KZURI& value);
    KZSD(const Binary& value);
    KZSD(Binary&& value);

    KZSD& operator=(const KZSD& other)
    {
        assign(other);
        return *this;
    }
    KZSD& operator=(KZSD&& other) noexcept;

    void assign(const KZSD& other);
    void assign(bool value);
    void assign(S32 value);
    void assign(U32 value);
    void assign(F64 value);
    void assign(F32 value);
    void assign(const char* value);
    void assign(const std::string& value);
    void assign(std::string&& value);
    void assign(const KZUUID& value);
    void assign(KZUUID&& value);
    void assign(const KZDate& value);
    void assign(KZDate&& value);
    void assign(const KZURI& value);
    void assign(KZURI&& value);
    void assign(const Binary& value);
    void assign(Binary&& value);
    template <typename T>
    KZSD& operator=(T&& value)
        requires(!std::is_same_v<std::decay_t<T>, KZSD>)
    {
        assign(std::forward<T>(value));
        return *this;
    }

    void clear();

    Type type() const;
    static std::string typeString(Type type);

    bool isUndefined() const { return type() == TypeUndefined; }
    bool isDefined() const { return type() != TypeUndefined; }
    bool isBoolean() const { return type() == TypeBoolean; }
    bool isInteger() const { return type() == TypeInteger; }
    bool isReal() const { return type() == TypeReal; }
    bool isString() const { return type() == TypeString; }
    bool isUUID() const { return type() == TypeUUID; }
    bool isDate() const { return type() == TypeDate; }
    bool isURI() const { return type() == TypeURI; }
    bool isBinary() const { return type() == TypeBinary; }
    bool isMap() const { return type() == TypeMap; }
    bool isArray() const { return type() == TypeArray; }

    bool asBoolean() const;
    S32 asInteger() const;
    F64 asReal() const;
    std::string asString() const;
    KZUUID asUUID() const;
    KZDate asDate() const;
    KZURI asURI() const;
    const Binary& asBinary() const;
    const std::string& asStringRef() const;
    std::string asXMLRPCValue() const;

    static KZSD emptyMap();
    static KZSD emptyArray();
    static KZSD emptyReservedArray(size_t count);

    // Maps
    bool has(std::string_view key) const;
    KZSD get(std::string_view key) const;
    const KZSD& operator[](std::string_view key) const;
    const KZSD& operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }
    const KZSD& operator[](const char* key) const;
    KZSD& operator[](std::string_view key);
    KZSD& operator[](const std::string& key) { return (*this)[std::string_view(key)]; }
    KZSD& operator[](std::string&& key);
    KZSD& operator[](const char* key); // null refers to the value itself
    std::pair<map_iterator, bool> insert(std::string_view key, const KZSD& value);
    std::pair<map_iterator, bool> insert(std::string_view key, KZSD&& value);
    std::pair<map_iterator, bool> insert(std::string&& key, KZSD&& value);
    std::pair<map_iterator, bool> insert(const char* key, const KZSD& value)
    {
        return insert(std::string_view(key), value);
    }
    std::pair<map_iterator, bool> insert(const char* key, KZSD&& value)
    {
        return insert(std::string_view(key), std::move(value));
    }
    KZSD& with(std::string_view key, const KZSD& value);
    KZSD& with(std::string_view key, KZSD&& value);
    void erase(const std::string& key);
    void erase(const char* key) { erase(std::string(key ? key : "")); }
    map_iterator beginMap();
    map_iterator endMap();
    map_const_iterator beginMap() const;
    map_const_iterator endMap() const;

    // Arrays
    KZSD get(S32 index) const;
    const KZSD& operator[](size_t index) const;
    const KZSD& operator[](int index) const { return (*this)[static_cast<size_t>(index)]; }
    KZSD& operator[](size_t index);
    KZSD& operator[](int index) { return (*this)[static_cast<size_t>(index)]; }
    void set(S32 index, const KZSD& value);
    void insert(S32 index, const KZSD& value);
    void insert(S32 index, KZSD&& value);
    KZSD& append(const KZSD& value);
    KZSD& append(KZSD&& value);
    void erase(S32 index);
    array_iterator beginArray();
    array_iterator endArray();
    array_const_iterator beginArray() const;
    array_const_iterator endArray() const;
    reverse_array_iterator rbeginArray();
    reverse_array_iterator rendArray();

    // Entries of a map, elements of an array, bytes of a String; 0 otherwise.
    size_t size() const;

    // Diagnostic counts written to standard output.
    void dumpStats() const;
    void calcStats(S32 typeCounts[], S32 shareCounts[]) const;

private:
    void countConstruction();

    Impl* impl = nullptr;
};

namespace kzsd
{
    // The text-to-number rule of String values: the whole text must be one
    // number (leading blanks allowed), otherwise 0.
    F64 string_to_real(std::string_view text);

    // Diagnostic counters. Values on different threads touch them at once,
    // so they are atomic (relaxed: only the statistics dump reads them).
    extern std::atomic<S32> sKZSDAllocationCount; // every KZSD constructed
    extern std::atomic<S32> sKZSDNetObjects;      // KZSD handles alive
}
