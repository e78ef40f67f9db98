#include "kzxmltree.h"

#include "kzxmltreeparser.h"

namespace
{
    constexpr S32 kAttributeKeyBuckets = 1024;
    constexpr S32 kNodeNameBuckets = 512;
}

KZStdStringTable KZXmlTree::sAttributeKeys(kAttributeKeyBuckets);

KZXmlTree::KZXmlTree() : mNodeNames(kNodeNameBuckets) {}

KZXmlTree::~KZXmlTree()
{
    // The nodes go before the names their child maps are keyed by.
    mRoot.reset();
    mNodeNames.cleanup();
}

bool KZXmlTree::parseFile(const std::string& path, bool keepContents)
{
    mRoot.reset();
    KZXmlTreeParser parser(this);
    const bool parsed = parser.parseFile(path, mRoot, keepContents);
    if (!parsed)
    {
        KZ_WARNS() << "KZXmlTree parse failed.  Line " << parser.getCurrentLineNumber() << ": "
                   << parser.getErrorString() << KZ_ENDL;
    }
    return parsed;
}
