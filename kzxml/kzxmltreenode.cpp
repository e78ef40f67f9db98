#include "kzxmltreenode.h"

#include "kzcolor4u.h"
#include "kzerror.h"
#include "kzquaternion.h"
#include "kzstring.h"
#include "kzuuid.h"
#include "kzvector3.h"
#include "kzvector3d.h"
#include "v4color.h"
#include "kzxmltree.h"

#include <cmath>
#include <limits>
#include <tuple>

KZXmlTreeNode::KZXmlTreeNode(const std::string& name, KZXmlTreeNode* parent, KZXmlTree* tree)
    : mName(name), mNamedCurrent(mChildMap.end()), mNamedEnd(mChildMap.end()), mParent(parent), mTree(tree)
{
}

KZXmlTreeNode::~KZXmlTreeNode() = default;

KZXmlTreeNode* KZXmlTreeNode::getFirstChild()
{
    mNextChild = 0;
    return getNextChild();
}

KZXmlTreeNode* KZXmlTreeNode::getNextChild()
{
    if (mNextChild >= mChildren.size()) return nullptr;
    return mChildren[mNextChild++].get();
}

KZXmlTreeNode* KZXmlTreeNode::getChildByName(const std::string& name)
{
    const std::string* handle = mTree->mNodeNames.checkString(name);
    if (!handle)
    {
        mNamedCurrent = mNamedEnd = mChildMap.end();
        return nullptr;
    }
    std::tie(mNamedCurrent, mNamedEnd) = mChildMap.equal_range(handle);
    return mNamedCurrent == mNamedEnd ? nullptr : mNamedCurrent->second;
}

KZXmlTreeNode* KZXmlTreeNode::getNextNamedChild()
{
    if (mNamedCurrent == mNamedEnd) return nullptr;
    ++mNamedCurrent;
    return mNamedCurrent == mNamedEnd ? nullptr : mNamedCurrent->second;
}

void KZXmlTreeNode::addChild(std::unique_ptr<KZXmlTreeNode> child)
{
    KZ_ASSERT(mTree != nullptr);
    child->mParent = this;
    mChildMap.emplace(mTree->mNodeNames.insert(child->mName), child.get());
    mChildren.push_back(std::move(child));
}

void KZXmlTreeNode::addAttribute(const std::string& name, const std::string& value)
{
    mAttributes[KZXmlTree::sAttributeKeys.insert(name)] = value;
}

bool KZXmlTreeNode::hasAttribute(const std::string& name)
{
    return findValue(KZXmlTree::sAttributeKeys.insert(name)) != nullptr;
}

const std::string* KZXmlTreeNode::findValue(const std::string* key) const
{
    const auto found = mAttributes.find(key);
    return found == mAttributes.end() ? nullptr : &found->second;
}

template <typename Value>
bool KZXmlTreeNode::parsed(const std::string* key, Value& value, bool (*parse)(const std::string&, Value*)) const
{
    const std::string* text = findValue(key);
    return text && parse(*text, &value);
}

template <typename Value>
bool KZXmlTreeNode::getRangedAttribute(const std::string& name, Value& value, S32 low, S32 high)
{
    S32 number = 0;
    if (!getAttributeS32(name, number) || number < low || number > high) return false;
    value = static_cast<Value>(number);
    return true;
}

bool KZXmlTreeNode::getAttributeBOOL(const std::string& name, bool& value)
{
    return getFastAttributeBOOL(KZXmlTree::sAttributeKeys.insert(name), value);
}

bool KZXmlTreeNode::getAttributeU8(const std::string& name, U8& value)
{
    return getRangedAttribute(name, value, 0, std::numeric_limits<U8>::max());
}

bool KZXmlTreeNode::getAttributeS8(const std::string& name, S8& value)
{
    return getRangedAttribute(name, value, std::numeric_limits<S8>::min(), std::numeric_limits<S8>::max());
}

bool KZXmlTreeNode::getAttributeU16(const std::string& name, U16& value)
{
    return getRangedAttribute(name, value, 0, std::numeric_limits<U16>::max());
}

bool KZXmlTreeNode::getAttributeS16(const std::string& name, S16& value)
{
    return getRangedAttribute(name, value, std::numeric_limits<S16>::min(), std::numeric_limits<S16>::max());
}

bool KZXmlTreeNode::getAttributeU32(const std::string& name, U32& value)
{
    return getFastAttributeU32(KZXmlTree::sAttributeKeys.insert(name), value);
}

bool KZXmlTreeNode::getAttributeS32(const std::string& name, S32& value)
{
    return getFastAttributeS32(KZXmlTree::sAttributeKeys.insert(name), value);
}

bool KZXmlTreeNode::getAttributeF32(const std::string& name, F32& value)
{
    return getFastAttributeF32(KZXmlTree::sAttributeKeys.insert(name), value);
}

bool KZXmlTreeNode::getAttributeF64(const std::string& name, F64& value)
{
    const std::string* text = findValue(KZXmlTree::sAttributeKeys.insert(name));
    return text && KZStringUtil::convertToF64(*text, value);
}

bool KZXmlTreeNode::getAttributeColor(const std::string& name, KZColor4& value)
{
    return parsed(KZXmlTree::sAttributeKeys.insert(name), value, &KZColor4::parseColor);
}

bool KZXmlTreeNode::getAttributeColor4(const std::string& name, KZColor4& value)
{
    return parsed(KZXmlTree::sAttributeKeys.insert(name), value, &KZColor4::parseColor4);
}

bool KZXmlTreeNode::getAttributeColor4U(const std::string& name, KZColor4U& value)
{
    return getFastAttributeColor4U(KZXmlTree::sAttributeKeys.insert(name), value);
}

bool KZXmlTreeNode::getAttributeVector3(const std::string& name, KZVector3& value)
{
    return getFastAttributeVector3(KZXmlTree::sAttributeKeys.insert(name), value);
}

bool KZXmlTreeNode::getAttributeVector3d(const std::string& name, KZVector3d& value)
{
    return parsed(KZXmlTree::sAttributeKeys.insert(name), value, &KZVector3d::parseVector3d);
}

bool KZXmlTreeNode::getAttributeQuat(const std::string& name, KZQuaternion& value)
{
    return parsed(KZXmlTree::sAttributeKeys.insert(name), value, &KZQuaternion::parseQuat);
}

bool KZXmlTreeNode::getAttributeUUID(const std::string& name, KZUUID& value)
{
    return getFastAttributeUUID(KZXmlTree::sAttributeKeys.insert(name), value);
}

bool KZXmlTreeNode::getAttributeString(const std::string& name, std::string& value)
{
    return getFastAttributeString(KZXmlTree::sAttributeKeys.insert(name), value);
}

bool KZXmlTreeNode::getFastAttributeBOOL(const std::string* key, bool& value)
{
    const std::string* text = findValue(key);
    return text && KZStringUtil::convertToBOOL(*text, value);
}

bool KZXmlTreeNode::getFastAttributeU32(const std::string* key, U32& value)
{
    const std::string* text = findValue(key);
    return text && KZStringUtil::convertToU32(*text, value);
}

bool KZXmlTreeNode::getFastAttributeS32(const std::string* key, S32& value)
{
    const std::string* text = findValue(key);
    return text && KZStringUtil::convertToS32(*text, value);
}

bool KZXmlTreeNode::getFastAttributeF32(const std::string* key, F32& value)
{
    const std::string* text = findValue(key);
    F64 number = 0.0;
    if (!text || !KZStringUtil::convertToF64(*text, number)) return false;
    if (std::fabs(number) > std::numeric_limits<F32>::max()) return false;
    value = static_cast<F32>(number);
    return true;
}

bool KZXmlTreeNode::getFastAttributeColor4U(const std::string* key, KZColor4U& value)
{
    return parsed(key, value, &KZColor4U::parseColor4U);
}

bool KZXmlTreeNode::getFastAttributeVector3(const std::string* key, KZVector3& value)
{
    return parsed(key, value, &KZVector3::parseVector3);
}

bool KZXmlTreeNode::getFastAttributeUUID(const std::string* key, KZUUID& value)
{
    return parsed(key, value, &KZUUID::parseUUID);
}

bool KZXmlTreeNode::getFastAttributeString(const std::string* key, std::string& value)
{
    const std::string* text = findValue(key);
    if (!text) return false;
    value = *text;
    return true;
}
