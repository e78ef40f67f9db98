// Builds one KZXmlTree from a file through the expat parser base.
#pragma once

#include "kzxmlparser.h"

#include <memory>
#include <string>

class KZXmlTree;
class KZXmlTreeNode;

class KZXmlTreeParser : public KZXmlParser
{
public:
    // Refused deeper nesting keeps the recursive teardown of a tree bounded.
    static constexpr S32 MAX_DEPTH = 256;

    explicit KZXmlTreeParser(KZXmlTree* tree);
    ~KZXmlTreeParser() override;

    // root receives what was built, also after a failure.
    bool parseFile(const std::string& path, std::unique_ptr<KZXmlTreeNode>& root, bool keepContents);

protected:
    void startElement(const char* name, const char** attributes) override;
    void endElement(const char* name) override;
    void characterData(const char* text, int length) override;

    // A node with that name, parent and tree, not yet linked into the parent.
    virtual std::unique_ptr<KZXmlTreeNode> CreateXmlTreeNode(const std::string& name, KZXmlTreeNode* parent);

private:
    KZXmlTree* mTree = nullptr;
    std::unique_ptr<KZXmlTreeNode> mRoot;
    KZXmlTreeNode* mCurrent = nullptr;
    bool mKeepContents = false;
    S32 mDepth = 0;
    bool mStopped = false;
};
