#include "kzxmltreeparser.h"

#include "kzstring.h"
#include "kzxmltree.h"
#include "kzxmltreenode.h"

KZXmlTreeParser::KZXmlTreeParser(KZXmlTree* tree) : mTree(tree) {}

KZXmlTreeParser::~KZXmlTreeParser() = default;

bool KZXmlTreeParser::parseFile(const std::string& path, std::unique_ptr<KZXmlTreeNode>& root, bool keepContents)
{
    mKeepContents = keepContents;
    const bool parsed = KZXmlParser::parseFile(path);
    root = std::move(mRoot);
    mCurrent = nullptr;
    return parsed;
}

std::unique_ptr<KZXmlTreeNode> KZXmlTreeParser::CreateXmlTreeNode(const std::string& name, KZXmlTreeNode* parent)
{
    return std::make_unique<KZXmlTreeNode>(name, parent, mTree);
}

void KZXmlTreeParser::startElement(const char* name, const char** attributes)
{
    if (mStopped) return;
    if (mDepth >= MAX_DEPTH)
    {
        mStopped = true;
        stopParser("elements nested deeper than " + std::to_string(MAX_DEPTH) + " levels");
        return;
    }
    std::unique_ptr<KZXmlTreeNode> node = CreateXmlTreeNode(name, mCurrent);
    for (size_t i = 0; attributes[i] && attributes[i + 1]; i += 2)
    {
        node->addAttribute(attributes[i], attributes[i + 1]);
    }
    KZXmlTreeNode* created = node.get();
    if (mCurrent)
        mCurrent->addChild(std::move(node));
    else
        mRoot = std::move(node);
    mCurrent = created;
    ++mDepth;
}

void KZXmlTreeParser::endElement(const char* /*name*/)
{
    if (mStopped || !mCurrent) return;
    std::string& contents = mCurrent->mContents;
    if (!contents.empty())
    {
        KZStringUtil::trim(contents);
        KZStringUtil::removeCRLF(contents);
    }
    mCurrent = mCurrent->mParent;
    --mDepth;
}

void KZXmlTreeParser::characterData(const char* text, int length)
{
    if (mStopped || !mKeepContents || !mCurrent) return;
    mCurrent->mContents.append(text, static_cast<size_t>(length));
}
