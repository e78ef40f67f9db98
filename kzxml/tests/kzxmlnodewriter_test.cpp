#include "kzxmlnode.h"

#include "kzlogcapture.h"
#include "kztempdir.h"
#include "kzxmltesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

using kzxmltest::parse;

namespace
{
    std::string written(const KZPointer<KZXMLNode>& node, bool decorations = true, const std::string& indent = "")
    {
        std::ostringstream out;
        node->writeToOstream(out, indent, decorations);
        return out.str();
    }
}

TEST(KZXMLNodeWriter, Layout)
{
    KZPointer<KZXMLNode> root = new KZXMLNode("settings", false);
    root->createChild("a", true)->setValue("1");
    root->createChild("x", false)->setValue("hi");
    EXPECT_EQ(written(root), "<settings\n"
                             " a=\"1\">\n"
                             "    <x>\n"
                             "        hi\n"
                             "    </x>\n"
                             "</settings>\n");
}

TEST(KZXMLNodeWriter, Nodes)
{
    const struct
    {
        const char* shows;
        std::string document;
        bool decorations;
        std::string indent;
        std::string expected;
    } cases[] = {
        {"an empty node closes on its name line", "<empty/>", true, "", "<empty />\n"},
        {"the indent starts every line", "<a b=\"1\"><c/></a>", true, "  ",
         "  <a\n   b=\"1\">\n      <c />\n  </a>\n"},
        {"markup in values and attributes is escaped, names are not",
         "<a-b.c v=\"&quot;&amp;&apos;&lt;&gt;\">x&quot;&amp;&apos;&lt;&gt;</a-b.c>", true, "",
         "<a-b.c\n v=\"&quot;&amp;&apos;&lt;&gt;\">\n    x&quot;&amp;&apos;&lt;&gt;\n</a-b.c>\n"},
        {"other bytes pass unchanged", "<a>\xC3\xA9\t\x7F</a>", true, "", "<a>\n    \xC3\xA9\t\x7F\n</a>\n"},
        {"the text goes after the children", "<a>before<b/>after</a>", true, "",
         "<a>\n    <b />\n    beforeafter\n</a>\n"},
        {"a quoted value is written unquoted", "<a>  \"q\\\"uote\"  </a>", true, "", "<a>\n    q&quot;uote\n</a>\n"},
        {"attributes in name order", "<a z=\"1\" b=\"2\" m=\"3\"/>", true, "", "<a\n b=\"2\"\n m=\"3\"\n z=\"1\" />\n"},
        {"decorations stand for their attributes",
         "<a id=\"i\" type=\"string\" encoding=\"hex\" precision=\"8\" version=\"1.2\" length=\"2\" size=\"2\" other=\"o\"/>",
         true, "",
         "<a\n id=\"i\"\n type=\"string\"\n encoding=\"hex\"\n version=\"1.2\"\n length=\"2\"\n other=\"o\"\n size=\"2\" />\n"},
        {"without decorations every attribute is written",
         "<a type=\"integer\" precision=\"8\" encoding=\"decimal\"/>", false, "",
         "<a\n encoding=\"decimal\"\n precision=\"8\"\n type=\"integer\" />\n"},
        {"precision only for integers and floats", "<a type=\"integer\" precision=\"32\"/>", true, "",
         "<a\n type=\"integer\"\n precision=\"32\" />\n"},
        {"no precision for a string", "<a type=\"string\" precision=\"32\"/>", true, "", "<a\n type=\"string\" />\n"},
        {"an attribute named type without a typed value", "<a type=\"Integer\"/>", true, "", "<a />\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        KZPointer<KZXMLNode> root = parse(c.document);
        ASSERT_TRUE(root);
        EXPECT_EQ(written(root, c.decorations, c.indent), c.expected);
    }
}

TEST(KZXMLNodeWriter, TypedValuesWriteTheirDecorations)
{
    KZPointer<KZXMLNode> n = new KZXMLNode("n", false);
    const S32 values[] = {5, -6};
    n->setIntValue(2, values, KZXMLNode::ENCODING_DECIMAL);
    EXPECT_EQ(written(n), "<n\n type=\"integer\"\n encoding=\"decimal\"\n precision=\"32\"\n length=\"2\">\n"
                          "    5 -6\n</n>\n");

    // What is written parses back to the same fields.
    KZPointer<KZXMLNode> back = parse(written(n));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getType(), KZXMLNode::TYPE_INTEGER);
    EXPECT_EQ(back->getEncoding(), KZXMLNode::ENCODING_DECIMAL);
    EXPECT_EQ(back->getPrecision(), 32u);
    EXPECT_EQ(back->getLength(), 2u);
    S32 read[2] = {};
    EXPECT_EQ(back->getIntValue(2, read), 2u);
    EXPECT_EQ(read[1], -6);
}

TEST(KZXMLNodeWriter, FileOutputIsByteExact)
{
    kztest::KZTempDir dir;
    const std::string path = dir.file("out.xml");
    KZPointer<KZXMLNode> root = parse("<settings a=\"1\"><x>hi</x><y/></settings>");
    ASSERT_TRUE(root);

    kztest::KZLogCapture log;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    KZXMLNode::writeHeaderToFile(file);
    root->writeToFile(file);
    std::fclose(file);

    const std::string header = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n";
    EXPECT_EQ(header.size(), 57u);
    EXPECT_EQ(kzxmltest::readFile(path), header + "<settings\n"
                                                  " a=\"1\">\n"
                                                  "    <x>\n"
                                                  "        hi\n"
                                                  "    </x>\n"
                                                  "    <y />\n"
                                                  "</settings>\n");
    EXPECT_TRUE(log.lines().empty());
}

TEST(KZXMLNodeWriter, FullyDefaultNodesWriteNothing)
{
    KZPointer<KZXMLNode> defaults = parse("<r><item version=\"1.0\">same</item></r>");
    KZPointer<KZXMLNode> root = parse("<r><item version=\"1.0\" extra=\"ignored\">same</item></r>", defaults.get());
    ASSERT_TRUE(defaults && root);
    EXPECT_TRUE(root->isFullyDefault());

    kztest::KZTempDir dir;
    const std::string path = dir.file("out.xml");
    kztest::KZLogCapture log;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    root->writeToFile(file);
    std::fclose(file);
    EXPECT_EQ(kzxmltest::readFile(path), "");
    EXPECT_TRUE(log.lines().empty());

    // A child that differs is written; its equal sibling is not.
    KZPointer<KZXMLNode> changed = parse("<r><item version=\"1.0\">same</item><item>new</item></r>", defaults.get());
    ASSERT_TRUE(changed);
    EXPECT_EQ(written(changed), "<r>\n    <item>\n        new\n    </item>\n</r>\n");
}

TEST(KZXMLNodeWriter, AShortWriteIsLogged)
{
    KZPointer<KZXMLNode> root = parse("<a>text</a>");
    ASSERT_TRUE(root);
    kztest::KZLogCapture log;
    std::FILE* readOnly = std::fopen("/dev/null", "rb");
    ASSERT_NE(readOnly, nullptr);
    root->writeToFile(readOnly);
    std::fclose(readOnly);
    EXPECT_TRUE(log.contains("Short write"));
}
