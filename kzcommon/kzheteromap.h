// One lazily built object per type, owned by the map:
//
//   KZHeteroMap parts;
//   parts.obtain<std::vector<KZUUID>>().push_back(id);   // built on first use
//
// Main thread only.
#pragma once

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

class KZHeteroMap
{
public:
    KZHeteroMap() = default;
    KZHeteroMap(const KZHeteroMap&) = delete;
    KZHeteroMap& operator=(const KZHeteroMap&) = delete;

    // The map's T, default-constructed on the first call.
    template <typename T>
    T& obtain()
    {
        const std::type_index key(typeid(T));
        auto found = mObjects.find(key);
        if (found == mObjects.end()) found = mObjects.emplace(key, owned_t(new T(), &deleter<T>)).first;
        return *static_cast<T*>(found->second.get());
    }

    // Deletes an object of the map as the type it was built as.
    template <typename T>
    static void deleter(void* object)
    {
        delete static_cast<T*>(object);
    }

private:
    using owned_t = std::unique_ptr<void, void (*)(void*)>;

    std::unordered_map<std::type_index, owned_t> mObjects;
};
