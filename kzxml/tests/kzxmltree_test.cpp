#include "kzxmltree.h"

#include "kzcolor4u.h"
#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzquaternion.h"
#include "kzstdstringtable.h"
#include "kztempdir.h"
#include "kzuuid.h"
#include "kzvector3.h"
#include "kzvector3d.h"
#include "kzxmltesting.h"
#include "kzxmltreenode.h"
#include "kzxmltreeparser.h"
#include "v4color.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
    // A tree parsed from the text (through a file, as trees are read).
    bool parseText(KZXmlTree& tree, const std::string& text, bool keepContents = true)
    {
        kztest::KZTempDir dir;
        const std::string path = dir.file("tree.xml");
        kzxmltest::writeFile(path, text);
        return tree.parseFile(path, keepContents);
    }

    // The components of a maths value, separated by spaces.
    template <typename Value>
    std::string components(const Value& value)
    {
        constexpr int kCount = std::is_same_v<Value, KZVector3> || std::is_same_v<Value, KZVector3d> ? 3 : 4;
        std::ostringstream out;
        for (int i = 0; i < kCount; ++i)
            out << (i ? " " : "") << +value[i];
        return out.str();
    }

    // A getter call on the attribute "v" with the output preset (7 for
    // numbers); out shows the output afterwards.
    template <typename Value>
    std::function<bool(KZXmlTreeNode&, std::string&)> reading(bool (KZXmlTreeNode::*getter)(const std::string&, Value&))
    {
        return [getter](KZXmlTreeNode& node, std::string& out) {
            Value value{};
            if constexpr (std::is_arithmetic_v<Value> && !std::is_same_v<Value, bool>) value = 7;
            const bool converted = (node.*getter)("v", value);
            if constexpr (std::is_same_v<Value, bool>)
                out = value ? "true" : "false";
            else if constexpr (std::is_same_v<Value, KZUUID>)
                out = value.asString();
            else if constexpr (std::is_same_v<Value, std::string>)
                out = value;
            else if constexpr (std::is_arithmetic_v<Value>)
                out = std::to_string(+value);
            else
                out = components(value);
            return converted;
        };
    }

    std::vector<std::string> attributeValuesOf(KZXmlTreeNode* first, std::function<KZXmlTreeNode*()> next)
    {
        std::vector<std::string> values;
        for (KZXmlTreeNode* node = first; node; node = next())
        {
            std::string value = node->getName();
            node->getAttributeString("i", value);
            values.push_back(value);
        }
        return values;
    }
}

TEST(KZStdStringTable, TableSizes)
{
    const struct
    {
        S32 requested;
        S32 size;
    } cases[] = {
        {0, 256}, {-5, 256}, {1, 1}, {2, 2}, {3, 4}, {383, 256}, {384, 512}, {600, 512}, {768, 1024}, {1024, 1024},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(KZStdStringTable(c.requested).getTableSize(), c.size);
    }
}

TEST(KZStdStringTable, EqualTextsShareOneHandle)
{
    KZStdStringTable table(4);
    std::string text = "name";
    const std::string* handle = table.insert(text);
    text[0] = 'g';
    EXPECT_EQ(*handle, "name") << "the table keeps its own copy";
    EXPECT_EQ(table.insert("name"), handle);
    EXPECT_EQ(table.checkString("name"), handle);
    EXPECT_NE(table.insert("game"), handle);
    EXPECT_NE(table.insert("nam"), handle);
    EXPECT_EQ(table.checkString("absent"), nullptr);
    const std::string* empty = table.insert("");
    EXPECT_EQ(table.checkString(""), empty);

    table.cleanup();
    EXPECT_EQ(table.checkString("name"), nullptr);
}

TEST(KZXmlTree, AttributeGetters)
{
    KZXmlTree tree;
    ASSERT_TRUE(parseText(tree, "<r/>"));
    KZXmlTreeNode* node = tree.getRoot();
    ASSERT_NE(node, nullptr);

    using N = KZXmlTreeNode;
    const struct
    {
        const char* shows;
        const char* value;
        std::function<bool(KZXmlTreeNode&, std::string&)> get;
        bool converts;
        std::string expected;
    } cases[] = {
        {"U8 255", "255", reading<U8>(&N::getAttributeU8), true, "255"},
        {"U8 256 leaves the output", "256", reading<U8>(&N::getAttributeU8), false, "7"},
        {"U8 -1", "-1", reading<U8>(&N::getAttributeU8), false, "7"},
        {"S8 -128", "-128", reading<S8>(&N::getAttributeS8), true, "-128"},
        {"S8 128", "128", reading<S8>(&N::getAttributeS8), false, "7"},
        {"U16 65535", "65535", reading<U16>(&N::getAttributeU16), true, "65535"},
        {"U16 65536", "65536", reading<U16>(&N::getAttributeU16), false, "7"},
        {"S16 -32768", "-32768", reading<S16>(&N::getAttributeS16), true, "-32768"},
        {"S16 32768", "32768", reading<S16>(&N::getAttributeS16), false, "7"},
        {"U32", "4294967295", reading<U32>(&N::getAttributeU32), true, "4294967295"},
        {"S32 trimmed", " -42 ", reading<S32>(&N::getAttributeS32), true, "-42"},
        {"S32 of a word", "many", reading<S32>(&N::getAttributeS32), false, "7"},
        {"F32 3.4e38", "3.4e38", reading<F32>(&N::getAttributeF32), true, std::to_string(3.4e38f)},
        {"F32 1e39 leaves the output", "1e39", reading<F32>(&N::getAttributeF32), false, std::to_string(7.0f)},
        {"F64 1e39", "1e39", reading<F64>(&N::getAttributeF64), true, std::to_string(1e39)},
        {"Color of four numbers", "0, 0.5, 1, 0.25", reading<KZColor4>(&N::getAttributeColor), true, "0 0.5 1 0.25"},
        {"Color by name", "red", reading<KZColor4>(&N::getAttributeColor), true, "1 0 0 1"},
        {"Color4 of four numbers", "1 0.5 0.25 0", reading<KZColor4>(&N::getAttributeColor4), true, "1 0.5 0.25 0"},
        {"Color4 of two numbers", "1 0.5", reading<KZColor4>(&N::getAttributeColor4), false, "0 0 0 0"},
        {"Color4U", "255, 128, 0, 7", reading<KZColor4U>(&N::getAttributeColor4U), true, "255 128 0 7"},
        {"Color4U beyond a byte", "256 0 0 0", reading<KZColor4U>(&N::getAttributeColor4U), false, "0 0 0 0"},
        {"Vector3", "1 2.5 -3", reading<KZVector3>(&N::getAttributeVector3), true, "1 2.5 -3"},
        {"Vector3 of two numbers", "1 2", reading<KZVector3>(&N::getAttributeVector3), false, "0 0 0"},
        {"Vector3d", "0.125 -2 1e10", reading<KZVector3d>(&N::getAttributeVector3d), true, "0.125 -2 1e+10"},
        {"Quat normalised", "0 0 0 2", reading<KZQuaternion>(&N::getAttributeQuat), true, "0 0 0 1"},
        {"BOOL", "true", reading<bool>(&N::getAttributeBOOL), true, "true"},
        {"BOOL of a word", "perhaps", reading<bool>(&N::getAttributeBOOL), false, "false"},
        {"UUID", "01234567-89ab-cdef-0123-456789abcdef", reading<KZUUID>(&N::getAttributeUUID), true,
         "01234567-89ab-cdef-0123-456789abcdef"},
        {"UUID of a word", "nope", reading<KZUUID>(&N::getAttributeUUID), false, "00000000-0000-0000-0000-000000000000"},
        {"String as it is", " as is ", reading<std::string>(&N::getAttributeString), true, " as is "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        node->addAttribute("v", c.value);
        std::string out;
        EXPECT_EQ(c.get(*node, out), c.converts);
        EXPECT_EQ(out, c.expected);
    }

    std::string text = "kept";
    EXPECT_FALSE(node->getAttributeString("absent", text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(node->hasAttribute("absent"));
    EXPECT_TRUE(node->hasAttribute("v"));
}

TEST(KZXmlTree, FastGettersCompareKeysByAddress)
{
    KZXmlTree tree;
    ASSERT_TRUE(parseText(tree, "<r flag=\"1\" count=\"-3\" scale=\"0.5\" big=\"7\" id=\"01234567-89ab-cdef-0123-456789abcdef\""
                                " tint=\"1 2 3 4\" at=\"1 2 3\"/>"));
    KZXmlTreeNode* node = tree.getRoot();
    static const std::string* const kFlag = KZXmlTree::sAttributeKeys.insert("flag");
    static const std::string* const kCount = KZXmlTree::sAttributeKeys.insert("count");
    static const std::string* const kScale = KZXmlTree::sAttributeKeys.insert("scale");
    static const std::string* const kBig = KZXmlTree::sAttributeKeys.insert("big");
    static const std::string* const kId = KZXmlTree::sAttributeKeys.insert("id");
    static const std::string* const kTint = KZXmlTree::sAttributeKeys.insert("tint");
    static const std::string* const kAt = KZXmlTree::sAttributeKeys.insert("at");

    bool flag = false;
    S32 count = 0;
    F32 scale = 0;
    U32 big = 0;
    KZUUID id;
    std::string text;
    EXPECT_TRUE(node->getFastAttributeBOOL(kFlag, flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(node->getFastAttributeS32(kCount, count));
    EXPECT_EQ(count, -3);
    EXPECT_TRUE(node->getFastAttributeF32(kScale, scale));
    EXPECT_EQ(scale, 0.5f);
    EXPECT_TRUE(node->getFastAttributeU32(kBig, big));
    EXPECT_EQ(big, 7u);
    EXPECT_TRUE(node->getFastAttributeUUID(kId, id));
    EXPECT_EQ(id.asString(), "01234567-89ab-cdef-0123-456789abcdef");
    KZColor4U tint;
    EXPECT_TRUE(node->getFastAttributeColor4U(kTint, tint));
    EXPECT_EQ(components(tint), "1 2 3 4");
    KZVector3 at;
    EXPECT_TRUE(node->getFastAttributeVector3(kAt, at));
    EXPECT_EQ(components(at), "1 2 3");
    EXPECT_TRUE(node->getFastAttributeString(kCount, text));
    EXPECT_EQ(text, "-3");

    const std::string lookalike = "count";
    EXPECT_FALSE(node->getFastAttributeS32(&lookalike, count)) << "an equal text that is no key";
    EXPECT_FALSE(node->getFastAttributeString(&lookalike, text));
}

TEST(KZXmlTree, ChildrenInDocumentOrderAndByName)
{
    KZXmlTree tree;
    ASSERT_TRUE(parseText(tree, "<r><a i=\"1\"/><b/><a i=\"2\"/><c/><a i=\"3\"/></r>"));
    KZXmlTreeNode* root = tree.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "r");
    EXPECT_EQ(root->getParent(), nullptr);

    EXPECT_EQ(attributeValuesOf(root->getFirstChild(), [root] { return root->getNextChild(); }),
              (std::vector<std::string>{"1", "b", "2", "c", "3"}));
    EXPECT_EQ(root->getNextChild(), nullptr);

    EXPECT_EQ(attributeValuesOf(root->getChildByName("a"), [root] { return root->getNextNamedChild(); }),
              (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(root->getNextNamedChild(), nullptr) << "again after the last";

    EXPECT_EQ(root->getChildByName("name-never-seen"), nullptr);
    EXPECT_EQ(root->getNextNamedChild(), nullptr);
    EXPECT_EQ(root->getChildByName("r"), nullptr) << "a known name no child has";

    KZXmlTreeNode* b = root->getChildByName("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParent(), root);
    EXPECT_EQ(b->getFirstChild(), nullptr);
}

TEST(KZXmlTree, Contents)
{
    const std::string text = "<r>  a\r\n b  <c>inner</c></r>";
    for (const bool keep : {true, false})
    {
        SCOPED_TRACE(keep);
        KZXmlTree tree;
        ASSERT_TRUE(parseText(tree, text, keep));
        EXPECT_EQ(tree.getRoot()->getContents(), keep ? "a\n b" : "");
        EXPECT_EQ(tree.getRoot()->getFirstChild()->getContents(), keep ? "inner" : "");
    }
}

TEST(KZXmlTree, FailedParsesKeepWhatWasBuilt)
{
    const struct
    {
        const char* shows;
        std::string text;
        std::string warning;
        int levels;
    } cases[] = {
        {"a file that breaks off", "<r>\n<a>\n<b>", "KZXmlTree parse failed.  Line 3: no element found", 3},
        {"a mismatched tag", "<r><a></r>", "KZXmlTree parse failed.  Line 1: mismatched tag", 2},
        {"nesting too deep", kzxmltest::nested("<a>", "</a>", 100000),
         "elements nested deeper than 256 levels", KZXmlTreeParser::MAX_DEPTH},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        kztest::KZLogCapture log;
        KZXmlTree tree;
        EXPECT_FALSE(parseText(tree, c.text));
        EXPECT_TRUE(log.contains(c.warning)) << log.lines().back();
        int levels = 0;
        for (KZXmlTreeNode* node = tree.getRoot(); node; node = node->getFirstChild())
            ++levels;
        EXPECT_EQ(levels, c.levels);
    }
}

TEST(KZXmlTree, ASecondParseReplacesTheTree)
{
    KZXmlTree tree;
    ASSERT_TRUE(parseText(tree, "<first><x/></first>"));
    ASSERT_TRUE(parseText(tree, "<second/>"));
    EXPECT_EQ(tree.getRoot()->getName(), "second");
    EXPECT_EQ(tree.getRoot()->getFirstChild(), nullptr);
}

TEST(KZXmlTreeNodeDeathTest, AddingAChildToANodeWithoutTreeIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            KZXmlTreeNode orphan("orphan", nullptr, nullptr);
            orphan.addChild(std::make_unique<KZXmlTreeNode>("child", nullptr, nullptr));
        },
        "FATAL: .*ASSERT \\(mTree != nullptr\\)");
}
