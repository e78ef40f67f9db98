// A plain read-only XML tree read from a file, for large definition files
// read at start-up. Element names are interned per tree and attribute names
// in one static table, so lookups compare addresses; readers that ask for
// the same attribute often keep its key from sAttributeKeys.insert() in a
// static and use the fast getters of KZXmlTreeNode.
#pragma once

#include "kzerror.h"
#include "kzstdstringtable.h"
#include "kzxmltreenode.h"

#include <memory>
#include <string>

class KZXmlTree
{
    KZ_LOG_CLASS(KZXmlTree);

public:
    // Attribute names of every tree; handles live until the program ends.
    static KZStdStringTable sAttributeKeys;

    KZXmlTree();
    virtual ~KZXmlTree();
    KZXmlTree(const KZXmlTree&) = delete;
    KZXmlTree& operator=(const KZXmlTree&) = delete;

    // Replaces the tree with the file's. After a failure the root holds
    // what was built before the error. keepContents collects element text.
    virtual bool parseFile(const std::string& path, bool keepContents = true);

    // Null before a parse.
    KZXmlTreeNode* getRoot() const { return mRoot.get(); }

private:
    friend class KZXmlTreeNode;

    std::unique_ptr<KZXmlTreeNode> mRoot;
    // Element names; they stay interned across parses into this tree.
    KZStdStringTable mNodeNames;
};
