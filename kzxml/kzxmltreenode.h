// An element of a KZXmlTree: name, text contents, attributes and children in
// document order. Nodes own their children and their attribute values.
#pragma once

#include "kzstdtypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class KZColor4;
class KZColor4U;
class KZQuaternion;
class KZUUID;
class KZVector3;
class KZVector3d;
class KZXmlTree;

class KZXmlTreeNode
{
public:
    // Not linked into the parent: the parent's addChild does that.
    KZXmlTreeNode(const std::string& name, KZXmlTreeNode* parent, KZXmlTree* tree);
    virtual ~KZXmlTreeNode();
    KZXmlTreeNode(const KZXmlTreeNode&) = delete;
    KZXmlTreeNode& operator=(const KZXmlTreeNode&) = delete;

    const std::string& getName() const { return mName; }
    // Empty unless the tree was parsed with contents kept.
    const std::string& getContents() const { return mContents; }
    KZXmlTreeNode* getParent() const { return mParent; }

    // Children in document order, null once exhausted; one iteration at a time.
    KZXmlTreeNode* getFirstChild();
    KZXmlTreeNode* getNextChild();
    // The children of one name in document order; a name this tree never
    // had matches nothing.
    KZXmlTreeNode* getChildByName(const std::string& name);
    KZXmlTreeNode* getNextNamedChild();

    void addChild(std::unique_ptr<KZXmlTreeNode> child);
    // A second value for the same name replaces the first.
    void addAttribute(const std::string& name, const std::string& value);
    bool hasAttribute(const std::string& name);

    // False for a missing attribute or a value that does not convert; the
    // range-checked ones (U8, S8, U16, S16, F32) then leave value alone.
    // Every name asked for stays in KZXmlTree::sAttributeKeys.
    virtual bool getAttributeBOOL(const std::string& name, bool& value);
    virtual bool getAttributeU8(const std::string& name, U8& value);
    virtual bool getAttributeS8(const std::string& name, S8& value);
    virtual bool getAttributeU16(const std::string& name, U16& value);
    virtual bool getAttributeS16(const std::string& name, S16& value);
    virtual bool getAttributeU32(const std::string& name, U32& value);
    virtual bool getAttributeS32(const std::string& name, S32& value);
    virtual bool getAttributeF32(const std::string& name, F32& value);
    virtual bool getAttributeF64(const std::string& name, F64& value);
    // A colour name or 2 to 4 numbers (KZColor4::parseColor).
    virtual bool getAttributeColor(const std::string& name, KZColor4& value);
    // Four numbers.
    virtual bool getAttributeColor4(const std::string& name, KZColor4& value);
    virtual bool getAttributeColor4U(const std::string& name, KZColor4U& value);
    virtual bool getAttributeVector3(const std::string& name, KZVector3& value);
    virtual bool getAttributeVector3d(const std::string& name, KZVector3d& value);
    virtual bool getAttributeQuat(const std::string& name, KZQuaternion& value);
    virtual bool getAttributeUUID(const std::string& name, KZUUID& value);
    virtual bool getAttributeString(const std::string& name, std::string& value);

    // The same by a key from KZXmlTree::sAttributeKeys.insert(); any other
    // pointer matches nothing.
    bool getFastAttributeBOOL(const std::string* key, bool& value);
    bool getFastAttributeU32(const std::string* key, U32& value);
    bool getFastAttributeS32(const std::string* key, S32& value);
    bool getFastAttributeF32(const std::string* key, F32& value);
    bool getFastAttributeColor4U(const std::string* key, KZColor4U& value);
    bool getFastAttributeVector3(const std::string* key, KZVector3& value);
    bool getFastAttributeUUID(const std::string* key, KZUUID& value);
    bool getFastAttributeString(const std::string* key, std::string& value);

private:
    friend class KZXmlTreeParser; // collects the contents

    using attribute_map_t = std::map<const std::string*, std::string>;
    using child_map_t = std::multimap<const std::string*, KZXmlTreeNode*>;

    // The value stored under the key, or null.
    const std::string* findValue(const std::string* key) const;
    // The value at the key converted by parse(text, &value).
    template <typename Value>
    bool parsed(const std::string* key, Value& value, bool (*parse)(const std::string&, Value*)) const;
    // S32 text within [low, high]; value is left alone otherwise.
    template <typename Value>
    bool getRangedAttribute(const std::string& name, Value& value, S32 low, S32 high);

    attribute_map_t mAttributes; // keyed by sAttributeKeys handles
    std::string mName;
    std::string mContents;
    std::vector<std::unique_ptr<KZXmlTreeNode>> mChildren;
    size_t mNextChild = 0;
    child_map_t mChildMap; // keyed by the tree's node-name handles
    child_map_t::iterator mNamedCurrent;
    child_map_t::iterator mNamedEnd;
    KZXmlTreeNode* mParent = nullptr;
    KZXmlTree* mTree = nullptr;
};
