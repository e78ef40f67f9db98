#include "kzxmlnode.h"

#include "kzlogcapture.h"
#include "kztempdir.h"
#include "kzxmltesting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using kzxmltest::parse;

namespace
{
    // The tree without decorations, for whole-tree comparisons.
    std::string shape(const KZPointer<KZXMLNode>& root)
    {
        std::ostringstream out;
        root->writeToOstream(out, "", false);
        return out.str();
    }

    // Each document as a file in the directory; the list of their paths.
    std::vector<std::string> files(const kztest::KZTempDir& dir, const std::vector<std::string>& documents)
    {
        std::vector<std::string> paths;
        for (size_t i = 0; i < documents.size(); ++i)
        {
            paths.push_back(dir.file("layer" + std::to_string(i) + ".xml"));
            kzxmltest::writeFile(paths.back(), documents[i]);
        }
        return paths;
    }
}

TEST(KZXMLNodeLayers, BaseSkinAndLanguageMergeByName)
{
    kztest::KZTempDir dir;
    const std::vector<std::string> paths = files(dir, {
        // base
        "<panel name=\"login\" title=\"Base\" width=\"100\">"
        "<button name=\"ok\" label=\"OK\" tip=\"Go\"/>"
        "<button name=\"cancel\" label=\"Cancel\"/>"
        "<text name=\"hint\">base hint</text>"
        "</panel>",
        // skin
        "<panel name=\"login\" width=\"120\" height=\"50\">"
        "<button name=\"ok\" label=\"Okay\"/>"
        "<button name=\"extra\" label=\"X\"><inner name=\"i\"/></button>"
        "</panel>",
        // language, children in another order
        "<panel name=\"login\" title=\"Connexion\">"
        "<text name=\"hint\">indice</text>"
        "<button name=\"cancel\" label=\"Annuler\"/>"
        "</panel>",
    });
    KZPointer<KZXMLNode> root;
    ASSERT_TRUE(KZXMLNode::getLayeredXMLNode(root, paths));
    ASSERT_TRUE(root);
    EXPECT_EQ(shape(root), "<panel\n"
                           " name=\"login\"\n"
                           " title=\"Connexion\"\n"
                           " width=\"120\">\n"
                           "    <button\n"
                           "     label=\"Okay\"\n"
                           "     name=\"ok\"\n"
                           "     tip=\"Go\" />\n"
                           "    <button\n"
                           "     label=\"Annuler\"\n"
                           "     name=\"cancel\" />\n"
                           "    <text\n"
                           "     name=\"hint\">\n"
                           "        indice\n"
                           "    </text>\n"
                           "</panel>\n");
}

TEST(KZXMLNodeLayers, Layering)
{
    const struct
    {
        const char* shows;
        std::vector<std::string> documents;
        std::string expected;
    } cases[] = {
        {"one file is the base", {"<a x=\"1\"/>"}, "<a\n x=\"1\" />\n"},
        {"a layer of another name is ignored", {"<a name=\"p\" x=\"1\"/>", "<a name=\"q\" x=\"2\"/>"},
         "<a\n name=\"p\"\n x=\"1\" />\n"},
        {"roots both without a name merge", {"<a x=\"1\"/>", "<b x=\"2\"/>"}, "<a\n x=\"2\" />\n"},
        {"attributes only the layer has are not added", {"<a/>", "<a x=\"2\"/>"}, "<a />\n"},
        {"children without a base match are dropped", {"<a><c name=\"k\"/></a>", "<a><c name=\"other\" v=\"1\"/></a>"},
         "<a>\n    <c\n     name=\"k\" />\n</a>\n"},
        {"repeated names pair up in order",
         {"<a><c name=\"a\" n=\"1\"/><c name=\"b\" n=\"2\"/><c name=\"a\" n=\"3\"/></a>",
          "<a><c name=\"a\" n=\"x\"/><c name=\"a\" n=\"y\"/></a>"},
         "<a>\n    <c\n     n=\"x\"\n     name=\"a\" />\n    <c\n     n=\"2\"\n     name=\"b\" />\n"
         "    <c\n     n=\"y\"\n     name=\"a\" />\n</a>\n"},
        {"an only child matches again",
         {"<a><c name=\"k\" n=\"1\"/></a>", "<a><c name=\"k\" n=\"2\"/><c name=\"k\" n=\"3\"/></a>"},
         "<a>\n    <c\n     n=\"3\"\n     name=\"k\" />\n</a>\n"},
        {"children without a name match by value",
         {"<a><item value=\"v1\" t=\"0\"/><item value=\"v2\" t=\"0\"/></a>", "<a><item value=\"v2\" t=\"9\"/></a>"},
         "<a>\n    <item\n     t=\"0\"\n     value=\"v1\" />\n    <item\n     t=\"9\"\n     value=\"v2\" />\n</a>\n"},
        {"matching by value falls back to a base child's name",
         {"<a><item name=\"v1\" t=\"0\"/></a>", "<a><item value=\"v1\" t=\"9\"/></a>"},
         "<a>\n    <item\n     name=\"v1\"\n     t=\"9\" />\n</a>\n"},
        {"a child without name or value never matches", {"<a><c t=\"0\"/></a>", "<a><c t=\"9\"/></a>"},
         "<a>\n    <c\n     t=\"0\" />\n</a>\n"},
        {"an empty text clears the base text", {"<a><c name=\"k\">text</c></a>", "<a><c name=\"k\"></c></a>"},
         "<a>\n    <c\n     name=\"k\" />\n</a>\n"},
        {"later layers win", {"<a x=\"1\"/>", "<a x=\"2\"/>", "<a x=\"3\"/>"}, "<a\n x=\"3\" />\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        kztest::KZTempDir dir;
        KZPointer<KZXMLNode> root;
        ASSERT_TRUE(KZXMLNode::getLayeredXMLNode(root, files(dir, c.documents)));
        EXPECT_EQ(shape(root), c.expected);
    }
}

TEST(KZXMLNodeLayers, PathsThatAreSkipped)
{
    kztest::KZTempDir dir;
    const std::string base = dir.file("base.xml");
    kzxmltest::writeFile(base, "<a x=\"1\"/>");
    KZPointer<KZXMLNode> root;
    EXPECT_TRUE(KZXMLNode::getLayeredXMLNode(root, {base, "", base}));
    EXPECT_EQ(shape(root), "<a\n x=\"1\" />\n");

    EXPECT_FALSE(KZXMLNode::getLayeredXMLNode(root, {}));
    EXPECT_FALSE(KZXMLNode::getLayeredXMLNode(root, {"", base}));
}

TEST(KZXMLNodeLayers, UnreadableFilesFail)
{
    kztest::KZTempDir dir;
    const std::vector<std::string> paths = files(dir, {"<a x=\"1\"/>", "<a x=\"2\"/>", "<a><broken></a>", "<a x=\"4\"/>"});

    kztest::KZLogCapture log;
    KZPointer<KZXMLNode> root;
    EXPECT_FALSE(KZXMLNode::getLayeredXMLNode(root, paths));
    ASSERT_TRUE(root);
    EXPECT_EQ(shape(root), "<a\n x=\"2\" />\n") << "layers before the broken one stay merged";
    EXPECT_TRUE(log.contains("Problem reading localized UI description file: " + paths[2]));

    log.clear();
    const std::string missing = dir.file("missing.xml");
    EXPECT_FALSE(KZXMLNode::getLayeredXMLNode(root, {missing, paths[0]}));
    EXPECT_TRUE(root.isNull());
    EXPECT_TRUE(log.contains("Problem reading UI description file: " + missing + " "));
}

TEST(KZXMLNodeLayers, UpdateNodeNeedsBothSides)
{
    kztest::KZLogCapture log;
    KZPointer<KZXMLNode> node = new KZXMLNode("n", false);
    EXPECT_FALSE(KZXMLNode::updateNode(node, nullptr));
    EXPECT_FALSE(KZXMLNode::updateNode(nullptr, node));
    EXPECT_EQ(log.count("Node invalid"), 2u);
}

TEST(KZXMLNodeDefaults, ResolvedByNameAndVersion)
{
    KZPointer<KZXMLNode> defaults = parse("<settings color=\"red\">"
                                          "<item version=\"1.0\" size=\"small\"><part>p1</part></item>"
                                          "<item version=\"2.0\" size=\"large\"/>"
                                          "</settings>");
    KZPointer<KZXMLNode> root = parse("<settings><item version=\"2.0\"/><item version=\"1.0\"/><item version=\"3.0\"/></settings>",
                                      defaults.get());
    ASSERT_TRUE(defaults && root);
    EXPECT_EQ(root->getDefault(), defaults);

    KZPointer<KZXMLNode> version2 = root->getFirstChild();
    KZPointer<KZXMLNode> version1 = version2->getNextSibling();
    KZPointer<KZXMLNode> version3 = version1->getNextSibling();
    EXPECT_EQ(version2->getDefault()->getVersionMajor(), 2u);
    EXPECT_EQ(version1->getDefault()->getVersionMajor(), 1u);
    EXPECT_TRUE(version3->getDefault().isNull());

    // Lookups fall back to the default node, one level.
    std::string text;
    EXPECT_TRUE(root->getAttributeString("color", text));
    EXPECT_EQ(text, "red");
    EXPECT_TRUE(version1->getAttributeString("size", text));
    EXPECT_EQ(text, "small");
    KZPointer<KZXMLNode> attribute;
    EXPECT_FALSE(version1->getAttribute("size", attribute, false));
    KZPointer<KZXMLNode> part;
    EXPECT_TRUE(version1->getChild("part", part));
    EXPECT_EQ(part->getValue(), "p1");
    EXPECT_FALSE(version1->getChild("part", part, false));
    KZXMLNode::child_list_t parts;
    version1->getChildren("part", parts);
    EXPECT_EQ(parts.size(), 1u);
    EXPECT_FALSE(version3->hasAttribute("size"));

    // A node added later resolves its default too.
    KZPointer<KZXMLNode> added = new KZXMLNode("item", false);
    root->addChild(added);
    EXPECT_TRUE(added->getDefault().isNull()) << "version 0.0 has no default";
    KZPointer<KZXMLNode> plain = parse("<item version=\"2.0\"/>");
    root->addChild(plain);
    EXPECT_EQ(plain->getDefault(), version2->getDefault());
}

TEST(KZXMLNodeDefaults, FullyDefault)
{
    KZPointer<KZXMLNode> defaults = parse("<r><a>x</a><b><c>1</c></b></r>");
    ASSERT_TRUE(defaults);
    const struct
    {
        const char* shows;
        std::string document;
        bool fullyDefault;
    } cases[] = {
        {"equal values", "<r><a>x</a><b><c>1</c></b></r>", true},
        {"attributes take no part", "<r k=\"v\"><a other=\"1\">x</a></r>", true},
        {"a different value", "<r><a>y</a></r>", false},
        {"a different child deep down", "<r><b><c>2</c></b></r>", false},
        {"a child without default", "<r><z/></r>", false},
        {"a different type", "<r><a type=\"string\">x</a></r>", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        KZPointer<KZXMLNode> root = parse(c.document, defaults.get());
        ASSERT_TRUE(root);
        EXPECT_EQ(root->isFullyDefault(), c.fullyDefault);
    }
    KZPointer<KZXMLNode> alone = parse("<r/>");
    EXPECT_FALSE(alone->isFullyDefault()) << "no default node";
}
