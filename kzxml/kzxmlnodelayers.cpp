// Layered files and defaults of KZXMLNode. A UI description file has a base
// version and versions for skins and languages; the caller finds them (base
// first) and getLayeredXMLNode overlays the later ones on the base, which
// decides the structure. A node may also point into a parallel tree of
// defaults, which lookups fall back to and the writer leaves out.
#include "kzxmlnode.h"

#include "kzstringtable.h"

#include <cerrno>

namespace
{
    // The attribute as getAttributeString reads it; empty when absent.
    std::string attributeText(KZXMLNode& node, const char* name)
    {
        std::string text;
        node.getAttributeString(name, text);
        return text;
    }

    // The key by which a base child is matched: its "name", or when
    // matching by "value", its "value" falling back to its "name".
    std::string matchKey(KZXMLNode& node, bool byValue)
    {
        std::string key;
        if (byValue && node.getAttributeString("value", key)) return key;
        return attributeText(node, "name");
    }

    KZPointer<KZXMLNode> nextAround(const KZPointer<KZXMLNode>& child, const KZXMLNode& parent)
    {
        KZPointer<KZXMLNode> next = child->getNextSibling();
        return next ? next : parent.getFirstChild();
    }
}

bool KZXMLNode::getLayeredXMLNode(KZPointer<KZXMLNode>& root, const std::vector<std::string>& paths)
{
    if (paths.empty()) return false;
    const std::string& basePath = paths.front();
    if (basePath.empty()) return false;

    if (!parseFile(basePath, root, nullptr))
    {
        KZ_WARNS("XMLNode") << "Problem reading UI description file: " << basePath << " " << errno << KZ_ENDL;
        return false;
    }

    const std::string baseName = attributeText(*root, "name");
    for (size_t i = 1; i < paths.size(); ++i)
    {
        const std::string& layerPath = paths[i];
        if (layerPath.empty() || layerPath == basePath) continue;
        KZPointer<KZXMLNode> layer;
        if (!parseFile(layerPath, layer, nullptr))
        {
            KZ_WARNS("XMLNode") << "Problem reading localized UI description file: " << layerPath << KZ_ENDL;
            return false;
        }
        // A layer written for another file of the same name stays out.
        if (attributeText(*layer, "name") == baseName) updateNode(root, layer);
    }
    return true;
}

bool KZXMLNode::updateNode(const KZPointer<KZXMLNode>& node, const KZPointer<KZXMLNode>& update)
{
    if (!node || !update)
    {
        KZ_WARNS("XMLNode") << "Node invalid" << KZ_ENDL;
        return false;
    }

    node->mValue = update->mValue;
    for (const auto& [name, updateAttribute] : update->mAttributes)
    {
        const auto found = node->mAttributes.find(name);
        if (found != node->mAttributes.end()) found->second->mValue = updateAttribute->mValue;
    }

    // Each search goes once around the base children, starting after the
    // last match, so repeated keys pair up in order.
    KZPointer<KZXMLNode> cursor = node->getFirstChild();
    if (!cursor) return true;
    KZPointer<KZXMLNode> stop = cursor;
    for (KZPointer<KZXMLNode> updateChild = update->getFirstChild(); updateChild;
         updateChild = updateChild->getNextSibling())
    {
        bool byValue = false;
        std::string key = attributeText(*updateChild, "name");
        if (key.empty())
        {
            key = attributeText(*updateChild, "value");
            byValue = true;
        }
        if (key.empty()) continue;

        while (true)
        {
            const bool matched = matchKey(*cursor, byValue) == key;
            if (matched)
            {
                updateNode(cursor, updateChild);
                stop = cursor;
                cursor = nextAround(cursor, *node);
                break;
            }
            cursor = nextAround(cursor, *node);
            if (cursor == stop) break;
        }
    }
    return true;
}

void KZXMLNode::updateDefault()
{
    if (mParent && mParent->mDefault)
    {
        mDefault = nullptr;
        findDefault(mParent->mDefault.get());
    }
    if (mChildren)
    {
        for (auto& entry : mChildren->mMap)
        {
            entry.second->updateDefault();
        }
    }
}

void KZXMLNode::findDefault(KZXMLNode* defaults)
{
    if (defaults)
    {
        child_list_t candidates;
        defaults->getChildren(getNameText().c_str(), candidates, true);
        for (const auto& entry : candidates)
        {
            const KZPointer<KZXMLNode>& candidate = entry.second;
            if (candidate->mVersionMajor == mVersionMajor && candidate->mVersionMinor == mVersionMinor)
            {
                mDefault = candidate;
                return;
            }
        }
    }
    mDefault = nullptr;
}

bool KZXMLNode::isFullyDefault() const
{
    if (!mDefault) return false;
    const KZXMLNode& other = *mDefault;
    if (mValue != other.mValue || mIsAttribute != other.mIsAttribute) return false;
    if (!mIsAttribute && (mLength != other.mLength || mPrecision != other.mPrecision ||
                          mType != other.mType || mEncoding != other.mEncoding))
    {
        return false;
    }
    if (mChildren)
    {
        for (const auto& entry : mChildren->mMap)
        {
            if (!entry.second->isFullyDefault()) return false;
        }
    }
    return true;
}
