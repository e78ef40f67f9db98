// The element children of one KZXMLNode: indexed by interned name, and the
// two ends of their sibling chain (document order).
#pragma once

#include "kzpointer.h"
#include "kzrefcount.h"

#include <map>

class KZXMLNode;
struct KZStringTableEntry;

class KZXMLChildren : public KZThreadSafeRefCount
{
public:
    // Keyed by the name entry's address; one name keeps insertion order.
    using child_map_t = std::multimap<KZStringTableEntry*, KZPointer<KZXMLNode>>;

    child_map_t mMap;
    KZPointer<KZXMLNode> mHead;
    KZPointer<KZXMLNode> mTail;

protected:
    ~KZXMLChildren() override;
};
