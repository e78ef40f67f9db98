#include "kzxmlnode.h"

#include "kzfile.h"
#include "kzstring.h"
#include "kzstringtable.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

bool KZXMLNode::sStripEscapedStrings = true;
bool KZXMLNode::sStripWhitespaceValues = false;

struct KZXMLNode::ParseState
{
    XML_Parser mParser = nullptr;
    // Elements open below the pseudo-root.
    S32 mDepth = 0;
    bool mTooDeep = false;
};

namespace
{
    // expat takes the length of one chunk as an int.
    constexpr size_t kMaxParseChunk = size_t{1} << 30;

    // The white space of values: space, tab and line feed, never a carriage return.
    constexpr const char* kWhitespace = " \t\n";

    constexpr std::pair<std::string_view, KZXMLNode::ValueType> kTypeKeywords[] = {
        {"boolean", KZXMLNode::TYPE_BOOLEAN}, {"integer", KZXMLNode::TYPE_INTEGER},
        {"float", KZXMLNode::TYPE_FLOAT},     {"string", KZXMLNode::TYPE_STRING},
        {"uuid", KZXMLNode::TYPE_UUID},       {"noderef", KZXMLNode::TYPE_NODEREF},
    };

    // A signed decimal number as "%d" reads it (leading white space and a
    // sign allowed, trailing text ignored); false when no digit converts or
    // the number does not fit 32 bits. end receives the position after it.
    bool scanInt(const char* text, S32& value, const char** end = nullptr)
    {
        char* stop = nullptr;
        errno = 0;
        const long long number = std::strtoll(text, &stop, 10);
        if (stop == text || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
        value = static_cast<S32>(number);
        if (end) *end = stop;
        return true;
    }

    // Every byte of the file; empty when it is missing or unreadable (a
    // directory, say).
    std::string readWholeFile(const std::string& path)
    {
        std::string contents;
        std::FILE* file = KZFile::fopen(path, "rb");
        if (!file) return contents;
        char buffer[16384];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        {
            contents.append(buffer, read);
        }
        if (std::ferror(file)) contents.clear();
        std::fclose(file);
        return contents;
    }

    // Between the outer quotes, \" and \\ lose their backslash; any other
    // backslash stays.
    std::string unquote(const std::string& quoted)
    {
        std::string text;
        const size_t last = quoted.size() - 1;
        for (size_t i = 1; i < last; ++i)
        {
            if (quoted[i] == '\\' && i + 1 < last && (quoted[i + 1] == '"' || quoted[i + 1] == '\\'))
            {
                ++i;
            }
            text += quoted[i];
        }
        return text;
    }
}

bool KZXMLNode::CompareAttributes::operator()(const KZStringTableEntry* lhs,
                                              const KZStringTableEntry* rhs) const
{
    if (!lhs || !rhs) return !lhs && rhs;
    return lhs->mString < rhs->mString;
}

KZXMLNode::KZXMLNode() = default;

KZXMLNode::KZXMLNode(const char* name, bool isAttribute)
    : mIsAttribute(isAttribute), mName(gStringTable.addStringEntry(name))
{
}

KZXMLNode::KZXMLNode(KZStringTableEntry* name, bool isAttribute) : mIsAttribute(isAttribute), mName(name)
{
}

KZXMLNode::~KZXMLNode()
{
    // Siblings reference each other; breaking the links lets children that
    // nobody else holds go with the container.
    if (mChildren)
    {
        for (auto& entry : mChildren->mMap)
        {
            KZXMLNode* child = entry.second.get();
            child->mParent = nullptr;
            child->mPrev = nullptr;
            child->mNext = nullptr;
        }
    }
    for (auto& entry : mAttributes)
    {
        KZXMLNode* attribute = entry.second.get();
        attribute->mParent = nullptr;
        attribute->mPrev = nullptr;
        attribute->mNext = nullptr;
    }
    mChildren = nullptr;
    mAttributes.clear();
    mDefault = nullptr;
    mPrev = nullptr;
    mNext = nullptr;
}

KZPointer<KZXMLNode> KZXMLNode::createChild(const char* name, bool isAttribute)
{
    return createChild(gStringTable.addStringEntry(name), isAttribute);
}

KZPointer<KZXMLNode> KZXMLNode::createChild(KZStringTableEntry* name, bool isAttribute)
{
    KZPointer<KZXMLNode> child = new KZXMLNode(name, isAttribute);
    addChild(child);
    return child;
}

void KZXMLNode::addChild(const KZPointer<KZXMLNode>& newChild)
{
    KZ_ASSERT(newChild.notNull());
    // A copy: the reference passed in may live in the container of the
    // parent the child leaves.
    const KZPointer<KZXMLNode> child = newChild;
    if (child->mParent == this) return;
    if (child->mParent) child->mParent->removeChild(child.get());
    child->mParent = this;

    if (child->mIsAttribute)
    {
        const auto existing = mAttributes.find(child->mName);
        if (existing != mAttributes.end()) removeChild(existing->second.get());
        mAttributes.emplace(child->mName, child);
    }
    else
    {
        if (!mChildren)
        {
            mChildren = new KZXMLChildren();
            mChildren->mHead = child;
            mChildren->mTail = child;
        }
        // After the entries already there under this name.
        mChildren->mMap.emplace(child->mName, child);
        if (mChildren->mTail != child)
        {
            mChildren->mTail->mNext = child;
            child->mPrev = mChildren->mTail;
            mChildren->mTail = child;
        }
    }
    child->updateDefault();
}

bool KZXMLNode::removeChild(KZXMLNode* target)
{
    if (!target) return false;
    if (target->mIsAttribute)
    {
        const auto found = mAttributes.find(target->mName);
        if (found == mAttributes.end() || found->second.get() != target) return false;
        target->mParent = nullptr;
        mAttributes.erase(found);
        return true;
    }

    if (!mChildren) return false;
    auto [begin, end] = mChildren->mMap.equal_range(target->mName);
    const auto found = std::find_if(begin, end, [target](const auto& entry) { return entry.second.get() == target; });
    if (found == end) return false;

    const KZPointer<KZXMLNode> child = found->second;
    if (mChildren->mHead == child) mChildren->mHead = child->mNext;
    if (mChildren->mTail == child) mChildren->mTail = child->mPrev;
    if (child->mPrev) child->mPrev->mNext = child->mNext;
    if (child->mNext) child->mNext->mPrev = child->mPrev;
    child->mPrev = nullptr;
    child->mNext = nullptr;
    child->mParent = nullptr;
    mChildren->mMap.erase(found);
    if (mChildren->mMap.empty()) mChildren = nullptr;
    return true;
}

void KZXMLNode::setName(const std::string& name)
{
    setName(gStringTable.addStringEntry(name));
}

void KZXMLNode::setName(KZStringTableEntry* name)
{
    if (!mParent)
    {
        mName = name;
        return;
    }
    // Re-entered under the new name, which also resolves the default again.
    const KZPointer<KZXMLNode> self = this;
    KZXMLNode* parent = mParent;
    parent->removeChild(this);
    mName = name;
    parent->addChild(self);
}

void KZXMLNode::setValue(const std::string& value)
{
    if (mType == TYPE_CONTAINER) mType = TYPE_UNKNOWN;
    mValue = value;
}

bool KZXMLNode::getAttribute(const char* name, KZPointer<KZXMLNode>& node, bool useDefaultIfMissing)
{
    KZStringTableEntry* entry = gStringTable.checkStringEntry(name);
    if (!entry) return false;
    auto found = mAttributes.find(entry);
    if (found != mAttributes.end())
    {
        node = found->second;
        return true;
    }
    if (useDefaultIfMissing && mDefault)
    {
        found = mDefault->mAttributes.find(entry);
        if (found != mDefault->mAttributes.end())
        {
            node = found->second;
            return true;
        }
    }
    return false;
}

bool KZXMLNode::hasAttribute(const char* name)
{
    KZPointer<KZXMLNode> node;
    return getAttribute(name, node, true);
}

bool KZXMLNode::getAttributeString(const char* name, std::string& value)
{
    KZPointer<KZXMLNode> node;
    if (!getAttribute(name, node, true)) return false;
    value = node->mValue;
    return true;
}

bool KZXMLNode::getChild(const char* name, KZPointer<KZXMLNode>& node, bool useDefaultIfMissing)
{
    KZStringTableEntry* entry = gStringTable.checkStringEntry(name);
    if (entry && mChildren)
    {
        // The first of the name: equal keys keep insertion order.
        const auto found = mChildren->mMap.lower_bound(entry);
        if (found != mChildren->mMap.end() && found->first == entry)
        {
            node = found->second;
            return true;
        }
    }
    if (useDefaultIfMissing && mDefault) return mDefault->getChild(name, node, false);
    node = nullptr;
    return false;
}

void KZXMLNode::getChildren(const char* name, child_list_t& children, bool useDefaultIfMissing) const
{
    KZStringTableEntry* entry = gStringTable.checkStringEntry(name);
    if (entry && mChildren)
    {
        auto [begin, end] = mChildren->mMap.equal_range(entry);
        for (auto it = begin; it != end; ++it)
        {
            children.emplace(entry->mString, it->second);
        }
    }
    if (children.empty() && useDefaultIfMissing && mDefault)
    {
        mDefault->getChildren(name, children, false);
    }
}

KZPointer<KZXMLNode> KZXMLNode::getFirstChild() const
{
    return mChildren ? mChildren->mHead : nullptr;
}

KZPointer<KZXMLNode> KZXMLNode::getNextSibling() const
{
    return mNext;
}

const std::string& KZXMLNode::getNameText() const
{
    static const std::string sNoName;
    return mName ? mName->mString : sNoName;
}

std::string KZXMLNode::getTextContents() const
{
    std::string contents = mValue;
    size_t quote = contents.find_first_not_of(kWhitespace);
    if (quote == std::string::npos) return std::string();
    if (contents[quote] != '"')
    {
        const size_t last = contents.find_last_not_of(kWhitespace);
        return utf8str_removeCRLF(contents.substr(quote, last - quote + 1));
    }

    // One or more quoted strings, one a line; text around them is ignored.
    std::string text;
    S32 strings = 0;
    while (true)
    {
        const size_t start = quote + 1;
        size_t close = start;
        while (true)
        {
            close = contents.find_first_of("\"\\", close);
            if (close == std::string::npos) return text;
            if (contents[close] == '"') break;
            // The escaped character stays, whatever it is.
            contents.erase(close, 1);
            ++close;
        }
        text.append(contents, start, close - start);
        text += '\n';
        ++strings;
        quote = contents.find('"', close + 1);
        if (quote == std::string::npos) break;
    }
    if (strings == 1) text.pop_back();
    return text;
}

std::string KZXMLNode::getSanitizedValue() const
{
    return mIsAttribute ? mValue : getTextContents();
}

std::string KZXMLNode::getXMLRPCTextContents() const
{
    const size_t first = mValue.find_first_not_of(kWhitespace);
    if (first == std::string::npos) return std::string();
    const size_t last = mValue.find_last_not_of(kWhitespace);
    return utf8str_removeCRLF(mValue.substr(first, last - first + 1));
}

bool KZXMLNode::parseFile(const std::string& filename, KZPointer<KZXMLNode>& node, KZXMLNode* defaults)
{
    const std::string contents = readWholeFile(filename);
    if (contents.empty())
    {
        KZ_WARNS("XMLNode") << "no XML file: " << filename << KZ_ENDL;
        node = nullptr;
        return false;
    }
    if (!parseBuffer(contents.data(), contents.size(), node, defaults))
    {
        node = nullptr;
        return false;
    }
    return true;
}

bool KZXMLNode::parseBuffer(const char* buffer, size_t length, KZPointer<KZXMLNode>& node,
                            KZXMLNode* defaults)
{
    ParseState state;
    state.mParser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(state.mParser, StartXMLNode, EndXMLNode);
    XML_SetCharacterDataHandler(state.mParser, XMLData);

    KZPointer<KZXMLNode> pseudoRoot = new KZXMLNode("XML", false);
    pseudoRoot->mParseState = &state;
    XML_SetUserData(state.mParser, pseudoRoot.get());

    // One document, handed over in as few chunks as expat's int lengths allow.
    bool parsed = true;
    size_t offset = 0;
    do
    {
        const size_t chunk = std::min(length - offset, kMaxParseChunk);
        const bool last = offset + chunk == length;
        if (XML_Parse(state.mParser, buffer + offset, static_cast<int>(chunk), last) != XML_STATUS_OK)
        {
            parsed = false;
            break;
        }
        offset += chunk;
    } while (offset < length);

    if (!parsed)
    {
        if (state.mTooDeep)
        {
            KZ_WARNS("XMLNode") << "Error parsing xml: elements nested deeper than " << MAX_PARSE_DEPTH
                                << " levels on line " << XML_GetCurrentLineNumber(state.mParser) << KZ_ENDL;
        }
        else
        {
            KZ_WARNS("XMLNode") << "Error parsing xml error code: "
                                << XML_ErrorString(XML_GetErrorCode(state.mParser)) << " on line "
                                << XML_GetCurrentLineNumber(state.mParser) << ", column "
                                << XML_GetCurrentColumnNumber(state.mParser) << KZ_ENDL;
        }
    }
    XML_ParserFree(state.mParser);
    pseudoRoot->mParseState = nullptr;
    if (!parsed) return false;

    if (!pseudoRoot->mChildren || pseudoRoot->mChildren->mMap.size() != 1)
    {
        KZ_WARNS("XMLNode") << "Parse failure - wrong number of top-level nodes xml." << KZ_ENDL;
        node = nullptr;
        return false;
    }
    KZPointer<KZXMLNode> root = pseudoRoot->getFirstChild();
    root->mDefault = defaults;
    root->updateDefault();
    // Releasing the pseudo-root clears the root's parent link.
    pseudoRoot = nullptr;
    node = root;
    return true;
}

void KZXMLNode::StartXMLNode(void* userData, const char* name, const char** attributes)
{
    KZXMLNode* parent = static_cast<KZXMLNode*>(userData);
    if (!parent)
    {
        KZ_WARNS("XMLNode") << "parent (userData) is NULL; aborting function" << KZ_ENDL;
        return;
    }
    ParseState* state = parent->mParseState;
    if (state->mDepth >= MAX_PARSE_DEPTH)
    {
        state->mTooDeep = true;
        XML_StopParser(state->mParser, XML_FALSE);
        return;
    }

    KZPointer<KZXMLNode> node = new KZXMLNode(name, false);
    const S32 line = static_cast<S32>(XML_GetCurrentLineNumber(state->mParser));
    node->mParseState = state;
    node->mLineNumber = line;
    XML_SetUserData(state->mParser, node.get());

    for (size_t i = 0; attributes[i] && attributes[i + 1]; i += 2)
    {
        const char* attributeName = attributes[i];
        const std::string_view key = attributeName;
        const char* value = attributes[i + 1];
        S32 number = 0;
        if (key == "id")
        {
            node->mID = value;
        }
        else if (key == "encoding")
        {
            if (std::strcmp(value, "hex") == 0) node->mEncoding = ENCODING_HEX;
            else if (std::strcmp(value, "decimal") == 0) node->mEncoding = ENCODING_DECIMAL;
        }
        else if (key == "length" || key == "size")
        {
            if (scanInt(value, number))
            {
                if (number >= 0 && static_cast<U32>(number) <= MAX_DECLARED_LENGTH)
                {
                    node->mLength = static_cast<U32>(number);
                }
                else
                {
                    KZ_WARNS("XMLNode") << "Ignoring " << key << " " << number << " on line " << line
                                        << ": not between 0 and " << MAX_DECLARED_LENGTH << KZ_ENDL;
                }
            }
        }
        else if (key == "precision")
        {
            if (scanInt(value, number)) node->mPrecision = static_cast<U32>(number);
        }
        else if (key == "type")
        {
            for (const auto& [keyword, type] : kTypeKeywords)
            {
                if (keyword == value) node->mType = type;
            }
        }
        else if (key == "version")
        {
            S32 major = 0;
            S32 minor = 0;
            const char* rest = nullptr;
            if (scanInt(value, major, &rest))
            {
                if (*rest == '.') scanInt(rest + 1, minor);
                node->mVersionMajor = static_cast<U32>(major);
                node->mVersionMinor = static_cast<U32>(minor);
            }
        }

        KZPointer<KZXMLNode> attribute;
        if (!node->getAttribute(attributeName, attribute, false))
        {
            attribute = new KZXMLNode(attributeName, true);
            attribute->mLineNumber = line;
        }
        attribute->setValue(value);
        node->addChild(attribute);
    }

    parent->addChild(node);
    ++state->mDepth;
}

void KZXMLNode::EndXMLNode(void* userData, const char* /*name*/)
{
    KZXMLNode* node = static_cast<KZXMLNode*>(userData);
    if (!node) return;
    ParseState* state = node->mParseState;
    // expat may still close an empty element refused by StartXMLNode.
    if (!state || state->mTooDeep) return;

    std::string& value = node->mValue;
    if (sStripWhitespaceValues && value.find_first_not_of(kWhitespace) == std::string::npos)
    {
        node->setValue(std::string());
    }
    // Done here, on the whole text: expat may split one text into several
    // chunks anywhere, entity references included.
    if (sStripEscapedStrings && value.size() >= 2 && value.front() == '"' && value.back() == '"')
    {
        value = unquote(value);
    }

    XML_SetUserData(state->mParser, node->mParent);
    node->mParseState = nullptr;
    --state->mDepth;
}

void KZXMLNode::XMLData(void* userData, const char* text, int length)
{
    KZXMLNode* node = static_cast<KZXMLNode*>(userData);
    if (!node) return;
    if (node->mType == TYPE_CONTAINER) node->mType = TYPE_UNKNOWN;
    node->mValue.append(text, static_cast<size_t>(length));
}
