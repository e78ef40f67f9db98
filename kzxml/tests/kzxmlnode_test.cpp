#include "kzxmlnode.h"

#include "kzlogcapture.h"
#include "kzstringtable.h"
#include "kztempdir.h"
#include "kzfatalhook.h"
#include "kzxmltesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kzxmltest::parse;

namespace
{
    // Names of the element children in sibling order.
    std::vector<std::string> childNames(const KZPointer<KZXMLNode>& node)
    {
        std::vector<std::string> names;
        for (KZPointer<KZXMLNode> child = node->getFirstChild(); child; child = child->getNextSibling())
        {
            names.push_back(child->getNameText());
        }
        return names;
    }

    std::string attributeValue(const KZPointer<KZXMLNode>& node, const char* name)
    {
        std::string value = "<absent>";
        node->getAttributeString(name, value);
        return value;
    }
}

TEST(KZXMLNode, ParsesElementsWithLineNumbers)
{
    const std::string text = "<?xml version=\"1.0\"?>\n"
                             "<!-- comment -->\n"
                             "<root a=\"1\">\n"
                             "  <child/>\n"
                             "\n"
                             "  <child b=\"x &amp; y\">text</child>\n"
                             "  <other/>\n"
                             "</root>\n";
    KZPointer<KZXMLNode> root = parse(text);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getNameText(), "root");
    EXPECT_EQ(root->getLineNumber(), 3);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"child", "child", "other"}));

    KZPointer<KZXMLNode> first = root->getFirstChild();
    KZPointer<KZXMLNode> second = first->getNextSibling();
    EXPECT_EQ(first->getLineNumber(), 4);
    EXPECT_EQ(second->getLineNumber(), 6);
    EXPECT_EQ(second->getNextSibling()->getLineNumber(), 7);
    EXPECT_EQ(second->getParent(), root.get());

    KZPointer<KZXMLNode> attribute;
    ASSERT_TRUE(second->getAttribute("b", attribute));
    EXPECT_TRUE(attribute->isAttribute());
    EXPECT_EQ(attribute->getValue(), "x & y");
    EXPECT_EQ(attribute->getLineNumber(), 6);
    EXPECT_EQ(attribute->getType(), KZXMLNode::TYPE_UNKNOWN);
    EXPECT_EQ(second->getValue(), "text");
    EXPECT_EQ(second->getType(), KZXMLNode::TYPE_UNKNOWN);
    EXPECT_EQ(first->getType(), KZXMLNode::TYPE_CONTAINER);

    KZPointer<KZXMLNode> found;
    ASSERT_TRUE(root->getChild("child", found));
    EXPECT_EQ(found, first) << "the first child of the name";
    KZXMLNode::child_list_t children;
    root->getChildren("child", children);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children.begin()->second, first);
    EXPECT_EQ(std::next(children.begin())->second, second);
    EXPECT_FALSE(root->getChild("never-seen-name-x9", found));
    EXPECT_TRUE(found.isNull());
}

TEST(KZXMLNode, SingleEmptyElement)
{
    KZPointer<KZXMLNode> root = parse("<a/>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getNameText(), "a");
    EXPECT_TRUE(root->getFirstChild().isNull());
    EXPECT_TRUE(root->getAttributes().empty());
    EXPECT_EQ(root->getValue(), "");
    EXPECT_EQ(root->getType(), KZXMLNode::TYPE_CONTAINER);
    EXPECT_EQ(root->getLineNumber(), 1);
    EXPECT_EQ(root->getPrecision(), 64u);
}

TEST(KZXMLNode, SpecialAttributesSetFields)
{
    const struct
    {
        const char* shows;
        const char* attributes;
        std::string id;
        KZXMLNode::Encoding encoding;
        U32 length;
        U32 precision;
        KZXMLNode::ValueType type;
        U32 major;
        U32 minor;
    } cases[] = {
        {"id", "id=\"panel\"", "panel", KZXMLNode::ENCODING_DEFAULT, 0, 64, KZXMLNode::TYPE_CONTAINER, 0, 0},
        {"hex encoding", "encoding=\"hex\"", "", KZXMLNode::ENCODING_HEX, 0, 64, KZXMLNode::TYPE_CONTAINER, 0, 0},
        {"decimal encoding", "encoding=\"decimal\"", "", KZXMLNode::ENCODING_DECIMAL, 0, 64, KZXMLNode::TYPE_CONTAINER, 0, 0},
        {"encoding keywords are case-sensitive", "encoding=\"HEX\"", "", KZXMLNode::ENCODING_DEFAULT, 0, 64, KZXMLNode::TYPE_CONTAINER, 0, 0},
        {"length", "length=\"3\"", "", KZXMLNode::ENCODING_DEFAULT, 3, 64, KZXMLNode::TYPE_CONTAINER, 0, 0},
        {"size is length", "size=\"3\"", "", KZXMLNode::ENCODING_DEFAULT, 3, 64, KZXMLNode::TYPE_CONTAINER, 0, 0},
        {"length that is no number", "length=\"many\"", "", KZXMLNode::ENCODING_DEFAULT, 0, 64, KZXMLNode::TYPE_CONTAINER, 0, 0},
        {"precision", "precision=\"32\"", "", KZXMLNode::ENCODING_DEFAULT, 0, 32, KZXMLNode::TYPE_CONTAINER, 0, 0},
        {"integer type", "type=\"integer\"", "", KZXMLNode::ENCODING_DEFAULT, 0, 64, KZXMLNode::TYPE_INTEGER, 0, 0},
        {"noderef type", "type=\"noderef\"", "", KZXMLNode::ENCODING_DEFAULT, 0, 64, KZXMLNode::TYPE_NODEREF, 0, 0},
        {"type keywords are case-sensitive", "type=\"Integer\"", "", KZXMLNode::ENCODING_DEFAULT, 0, 64, KZXMLNode::TYPE_CONTAINER, 0, 0},
        {"version major.minor", "version=\"2.3\"", "", KZXMLNode::ENCODING_DEFAULT, 0, 64, KZXMLNode::TYPE_CONTAINER, 2, 3},
        {"version without minor", "version=\"4\"", "", KZXMLNode::ENCODING_DEFAULT, 0, 64, KZXMLNode::TYPE_CONTAINER, 4, 0},
        {"version that is no number", "version=\"new\"", "", KZXMLNode::ENCODING_DEFAULT, 0, 64, KZXMLNode::TYPE_CONTAINER, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        KZPointer<KZXMLNode> root = parse(std::string("<a ") + c.attributes + "/>");
        ASSERT_TRUE(root);
        EXPECT_EQ(root->getID(), c.id);
        EXPECT_EQ(root->getEncoding(), c.encoding);
        EXPECT_EQ(root->getLength(), c.length);
        EXPECT_EQ(root->getPrecision(), c.precision);
        EXPECT_EQ(root->getType(), c.type);
        EXPECT_EQ(root->getVersionMajor(), c.major);
        EXPECT_EQ(root->getVersionMinor(), c.minor);
        // Every special attribute is an ordinary attribute as well.
        ASSERT_EQ(root->getAttributes().size(), 1u);
        const KZPointer<KZXMLNode>& attribute = root->getAttributes().begin()->second;
        EXPECT_EQ(attribute->getNameText() + "=\"" + attribute->getValue() + "\"", c.attributes);
    }
}

TEST(KZXMLNode, DeclaredLengthFromADocumentIsBounded)
{
    const struct
    {
        const char* shows;
        const char* attribute;
        U32 length;
        bool warned;
    } cases[] = {
        {"the largest length accepted", "length=\"65536\"", 65536, false},
        {"beyond the cap", "length=\"65537\"", 0, true},
        {"negative", "size=\"-1\"", 0, true},
        {"beyond 32 bits", "length=\"99999999999\"", 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        kztest::KZLogCapture log;
        KZPointer<KZXMLNode> root = parse(std::string("<a ") + c.attribute + "/>");
        ASSERT_TRUE(root);
        EXPECT_EQ(root->getLength(), c.length);
        EXPECT_EQ(log.contains("not between 0 and 65536"), c.warned);
    }
}

TEST(KZXMLNode, TextContents)
{
    const struct
    {
        const char* shows;
        std::string value;
        std::string expected;
    } cases[] = {
        {"trimmed", " x ", "x"},
        {"only white space", " \t\n ", ""},
        {"carriage returns removed after trimming", "a\r\nb\r", "a\nb"},
        {"one quoted string with escapes", "  \"a\\\"b\"  ", "a\"b"},
        {"an escaped backslash", "\"a\\\\b\"", "a\\b"},
        {"a backslash before another character", "\"a\\nb\"", "anb"},
        {"two quoted strings, one a line", "\"x\" \"y\"", "x\ny\n"},
        {"text between and after quoted strings is ignored", "\"x\" between \"y\" after", "x\ny\n"},
        {"unterminated: what was collected", "\"first\" \"second", "first\n"},
        {"unterminated first string", "\"open", ""},
        {"quotes only count as the first non-blank", "a \"b\"", "a \"b\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        KZPointer<KZXMLNode> node = new KZXMLNode("n", false);
        node->setValue(c.value);
        EXPECT_EQ(node->getTextContents(), c.expected);
        EXPECT_EQ(node->getSanitizedValue(), c.expected);
    }
    KZPointer<KZXMLNode> attribute = new KZXMLNode("a", true);
    attribute->setValue(" \"raw\" ");
    EXPECT_EQ(attribute->getSanitizedValue(), " \"raw\" ");
}

TEST(KZXMLNode, QuotedTextIsUnwrappedOnceAtTheEndTag)
{
    const struct
    {
        const char* shows;
        const char* document;
        bool strip;
        std::string value;
    } cases[] = {
        {"one piece", "<a>\"x\"</a>", true, "x"},
        {"split by an entity reference", "<a>\"x&amp;y\"</a>", true, "x&y"},
        {"split by a character reference", "<a>\"&#65;\"</a>", true, "A"},
        {"split by a CDATA section", "<a>\"x<![CDATA[<y>]]>\"</a>", true, "x<y>"},
        {"escaped quotes and backslashes", "<a>\"say \\\"hi\\\" \\\\ \\n\"</a>", true, "say \"hi\" \\ \\n"},
        {"empty quoted text", "<a>\"\"</a>", true, ""},
        {"a lone quote stays", "<a>\"</a>", true, "\""},
        {"not ending in a quote", "<a>\"x\" </a>", true, "\"x\" "},
        {"switched off", "<a>\"x\"</a>", false, "\"x\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        kzxmltest::ScopedSwitch strip(KZXMLNode::sStripEscapedStrings, c.strip);
        KZPointer<KZXMLNode> root = parse(c.document);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->getValue(), c.value);
    }
}

TEST(KZXMLNode, WhitespaceValuesStripOnlyWhenSwitchedOn)
{
    for (const bool strip : {false, true})
    {
        kzxmltest::ScopedSwitch guard(KZXMLNode::sStripWhitespaceValues, strip);
        KZPointer<KZXMLNode> root = parse("<a> \n\t<b> x </b>\n</a>");
        ASSERT_TRUE(root);
        EXPECT_EQ(root->getValue(), strip ? "" : " \n\t\n");
        EXPECT_EQ(root->getFirstChild()->getValue(), " x ");
    }
}

TEST(KZXMLNode, AttributesReplaceOnesOfTheSameName)
{
    KZPointer<KZXMLNode> node = new KZXMLNode("n", false);
    KZPointer<KZXMLNode> old = node->createChild("k", true);
    old->setValue("1");
    KZPointer<KZXMLNode> newer = new KZXMLNode("k", true);
    newer->setValue("2");
    node->addChild(newer);
    EXPECT_EQ(old->getParent(), nullptr);
    EXPECT_EQ(newer->getParent(), node.get());
    EXPECT_EQ(node->getAttributes().size(), 1u);
    EXPECT_EQ(attributeValue(node, "k"), "2");
    EXPECT_TRUE(node->getFirstChild().isNull()) << "attributes are no element children";

    // Only the very attribute node is removed.
    EXPECT_FALSE(node->removeChild(old.get()));
    EXPECT_TRUE(node->removeChild(newer.get()));
    EXPECT_FALSE(node->hasAttribute("k"));
    EXPECT_FALSE(node->removeChild(nullptr));
}

TEST(KZXMLNode, ChildrenMoveAndRename)
{
    KZPointer<KZXMLNode> parent = parse("<p><a/><b/><c/></p>");
    KZPointer<KZXMLNode> other = parse("<q><x/></q>");
    ASSERT_TRUE(parent && other);
    KZPointer<KZXMLNode> a = parent->getFirstChild();

    parent->addChild(a);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a", "b", "c"})) << "already its parent: no change";

    KZPointer<KZXMLNode> x = other->getFirstChild();
    parent->addChild(x);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a", "b", "c", "x"}));
    EXPECT_TRUE(other->getFirstChild().isNull());
    EXPECT_EQ(x->getParent(), parent.get());

    a->setName("z");
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"b", "c", "x", "z"}));
    KZPointer<KZXMLNode> found;
    EXPECT_FALSE(parent->getChild("a", found));
    EXPECT_TRUE(parent->getChild("z", found));

    KZPointer<KZXMLNode> c;
    ASSERT_TRUE(parent->getChild("c", c));
    EXPECT_TRUE(parent->removeChild(c.get()));
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"b", "x", "z"}));
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_TRUE(c->getNextSibling().isNull());
    EXPECT_FALSE(parent->removeChild(c.get())) << "no longer a child";
    EXPECT_FALSE(other->removeChild(x.get()));
}

TEST(KZXMLNode, RemovingTheOnlyChildReleasesTheContainer)
{
    KZPointer<KZXMLNode> parent = new KZXMLNode("p", false);
    KZPointer<KZXMLNode> child = parent->createChild("only", false);
    EXPECT_EQ(parent->getFirstChild(), child);
    EXPECT_TRUE(parent->deleteChild(child.get()));
    EXPECT_TRUE(parent->getFirstChild().isNull());
    KZPointer<KZXMLNode> found;
    EXPECT_FALSE(parent->getChild("only", found));
}

TEST(KZXMLNode, ReleasingTheRootReleasesTheTree)
{
    KZPointer<KZXMLNode> root = parse("<r><a><b/></a><a/><c x=\"1\"/></r>");
    ASSERT_TRUE(root);
    KZPointer<KZXMLNode> kept = root->getFirstChild()->getNextSibling();
    root = nullptr;
    // The kept child survives alone, its links to the released tree broken.
    EXPECT_EQ(kept->getNumRefs(), 1);
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_TRUE(kept->getNextSibling().isNull());
}

TEST(KZXMLNode, NamelessNode)
{
    KZPointer<KZXMLNode> node = new KZXMLNode();
    EXPECT_TRUE(node->isNull());
    EXPECT_EQ(node->getNameText(), "");
    EXPECT_EQ(node->getLineNumber(), -1);
    EXPECT_FALSE(KZPointer<KZXMLNode>(new KZXMLNode("named", false))->isNull());
}

TEST(KZXMLNode, MalformedBuffersFailAndKeepTheRoot)
{
    const struct
    {
        const char* shows;
        std::string document;
        const char* warning;
    } cases[] = {
        {"mismatched tag", "<a>\n<b></a>", "Error parsing xml error code: mismatched tag on line 2, column 5"},
        {"empty buffer", "", "Error parsing xml error code: no element found"},
        {"two roots", "<a/><b/>", "junk after document element"},
        {"not XML", "hello", "syntax error"},
        {"truncated", "<a><b>", "no element found"},
        {"bad entity", "<a>&nope;</a>", "undefined entity"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        kztest::KZLogCapture log;
        KZPointer<KZXMLNode> previous = new KZXMLNode("previous", false);
        KZPointer<KZXMLNode> root = previous;
        EXPECT_FALSE(KZXMLNode::parseBuffer(c.document.data(), c.document.size(), root, nullptr));
        EXPECT_EQ(root, previous);
        EXPECT_TRUE(log.contains(c.warning)) << (log.lines().empty() ? "" : log.lines().front());
    }
}

TEST(KZXMLNode, NestingIsBounded)
{
    const int limit = KZXMLNode::MAX_PARSE_DEPTH;
    KZPointer<KZXMLNode> deepest = parse(kzxmltest::nested("<a>", "</a>", limit, "x"));
    ASSERT_TRUE(deepest);
    int depth = 1;
    for (KZPointer<KZXMLNode> node = deepest; node->getFirstChild(); node = node->getFirstChild())
        ++depth;
    EXPECT_EQ(depth, limit);

    for (const int levels : {limit + 1, 100000})
    {
        SCOPED_TRACE(levels);
        kztest::KZLogCapture log;
        const std::string text = kzxmltest::nested("<a>", "</a>", levels);
        KZPointer<KZXMLNode> root;
        EXPECT_FALSE(KZXMLNode::parseBuffer(text.data(), text.size(), root, nullptr));
        EXPECT_TRUE(root.isNull());
        EXPECT_TRUE(log.contains("elements nested deeper than 256 levels on line 1"));
    }
    // An empty element refused at the limit fails the same way.
    kztest::KZLogCapture log;
    EXPECT_FALSE(parse(kzxmltest::nested("<a>", "</a>", limit, "<b/>")));
    EXPECT_TRUE(log.contains("nested deeper than"));
}

TEST(KZXMLNode, ParseFile)
{
    kztest::KZTempDir dir;
    const std::string good = dir.file("good.xml");
    const std::string empty = dir.file("empty.xml");
    const std::string broken = dir.file("broken.xml");
    kzxmltest::writeFile(good, "<settings><a>1</a></settings>\n");
    kzxmltest::writeFile(empty, "");
    kzxmltest::writeFile(broken, "<settings>");

    KZPointer<KZXMLNode> root;
    EXPECT_TRUE(KZXMLNode::parseFile(good, root, nullptr));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getNameText(), "settings");

    const struct
    {
        std::string path;
        std::string warning;
    } failures[] = {
        {dir.file("missing.xml"), "no XML file: " + dir.file("missing.xml")},
        {empty, "no XML file: " + empty},
        {dir.path(), "no XML file: " + dir.path()},
        {broken, "Error parsing xml error code: no element found"},
    };
    for (const auto& failure : failures)
    {
        SCOPED_TRACE(failure.path);
        kztest::KZLogCapture log;
        root = new KZXMLNode("previous", false);
        EXPECT_FALSE(KZXMLNode::parseFile(failure.path, root, nullptr));
        EXPECT_TRUE(root.isNull());
        EXPECT_TRUE(log.contains(failure.warning));
    }
}

TEST(KZXMLNode, CreateChildInternsOnce)
{
    KZPointer<KZXMLNode> node = new KZXMLNode("n", false);
    KZPointer<KZXMLNode> byText = node->createChild("same-name", false);
    KZPointer<KZXMLNode> byEntry = node->createChild(byText->getName(), false);
    EXPECT_EQ(byText->getName(), byEntry->getName());
    EXPECT_EQ(byText->getName(), gStringTable.checkStringEntry("same-name"));
    EXPECT_EQ(childNames(node), (std::vector<std::string>{"same-name", "same-name"}));
}

TEST(KZXMLNodeDeathTest, AddingANullChildIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZPointer<KZXMLNode> node = new KZXMLNode("n", false);
            node->addChild(nullptr);
        },
        "FATAL: .*ASSERT \\(newChild.notNull\\(\\)\\)");
}
