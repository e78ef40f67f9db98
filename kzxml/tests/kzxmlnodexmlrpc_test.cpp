#include "kzxmlnode.h"

#include "kzdate.h"
#include "kzlogcapture.h"
#include "kzsd.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"
#include "kzsdutil.h"
#include "kzxmltesting.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;

namespace
{
    // Replies are parsed the way the XML-RPC transaction parses them:
    // double quotes in text mean nothing there.
    KZPointer<KZXMLNode> parseReply(const std::string& text)
    {
        kzxmltest::ScopedSwitch raw(KZXMLNode::sStripEscapedStrings, false);
        return kzxmltest::parse(text);
    }

    KZPointer<KZXMLNode> parseReplyFile(const std::string& path)
    {
        kzxmltest::ScopedSwitch raw(KZXMLNode::sStripEscapedStrings, false);
        KZPointer<KZXMLNode> root;
        EXPECT_TRUE(KZXMLNode::parseFile(path, root, nullptr)) << path;
        return root;
    }

    // The <value> of every <param> of a call or response, or the <value>
    // of a fault.
    std::vector<KZPointer<KZXMLNode>> topValues(const KZPointer<KZXMLNode>& root)
    {
        std::vector<KZPointer<KZXMLNode>> values;
        KZPointer<KZXMLNode> holder;
        if (root->getChild("fault", holder))
        {
            values.push_back(holder->getFirstChild());
            return values;
        }
        if (!root->getChild("params", holder)) return values;
        for (KZPointer<KZXMLNode> param = holder->getFirstChild(); param; param = param->getNextSibling())
        {
            values.push_back(param->getFirstChild());
        }
        return values;
    }

    KZSD binary(const std::vector<U8>& bytes)
    {
        return KZSD(KZSD::Binary(bytes));
    }

    KZSD utc(S32 year, S32 month, S32 day, S32 hour, S32 minute, S32 second)
    {
        KZDate date;
        EXPECT_TRUE(date.fromYMDHMS(year, month, day, hour, minute, second));
        return date;
    }

    std::vector<U8> firstBytes(size_t count)
    {
        std::vector<U8> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<U8>(i);
        return bytes;
    }
}

// The fixtures were written once by Python's xmlrpc.client.dumps.
TEST(KZXMLNodeXMLRPC, DocumentsWrittenByPython)
{
    const struct
    {
        const char* file;
        std::vector<KZSD> expected;
    } cases[] = {
        {"xmlrpc_ints.xml", {42, -7, 2147483647, -2147483647 - 1}},
        {"xmlrpc_strings.xml",
         {"a & b <c> d", "literal &lt; text", "padded", "\"quoted\"", "line1\nline2", ""}},
        {"xmlrpc_doubles.xml", {0.1, -2.5, 1e300, std::numeric_limits<F64>::denorm_min()}},
        {"xmlrpc_booleans.xml", {true, false}},
        {"xmlrpc_base64.xml", {binary({0, 1, 2, 255}), binary(firstBytes(100))}},
        {"xmlrpc_datetime.xml", {utc(2024, 5, 1, 12, 30, 45)}},
        {"xmlrpc_nested.xml",
         {mapOf({{"name", "Ann"},
                 {"ids", arrayOf({1, 2, mapOf({{"deep", arrayOf({"x", true})}})})},
                 // Empty arrays and structs stay undefined.
                 {"empty", KZSD()},
                 {"none", KZSD()}})}},
        {"xmlrpc_response.xml",
         {mapOf({{"login", "true"}, {"agent_id", "a2e76fcd-9360-4f6d-a924-000000000003"}, {"seconds", 3600}})}},
        {"xmlrpc_fault.xml", {mapOf({{"faultCode", 42}, {"faultString", "Login failed: <bad> & \"wrong\""}})}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        kztest::KZLogCapture log;
        KZPointer<KZXMLNode> root = parseReplyFile(kzxmltest::fixturePath(c.file));
        ASSERT_TRUE(root);
        const std::vector<KZPointer<KZXMLNode>> values = topValues(root);
        ASSERT_EQ(values.size(), c.expected.size());
        for (size_t i = 0; i < values.size(); ++i)
        {
            KZSD value;
            EXPECT_TRUE(values[i]->fromXMLRPCValue(value));
            EXPECT_TRUE(kzsd_equals(value, c.expected[i]))
                << kztest::shown(value) << " != " << kztest::shown(c.expected[i]);
        }
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
}

TEST(KZXMLNodeXMLRPC, Values)
{
    const struct
    {
        const char* shows;
        std::string document;
        KZSD expected;
        const char* warning;
    } cases[] = {
        {"text without a type element", "<value>hello</value>", "hello", "No inner XML element (value type expected)"},
        {"an unknown type element", "<value><custom> t </custom></value>", "t",
         "Unknown inner XML element (known value type expected)"},
        {"entities are decoded once", "<value><string>&amp;lt;</string></value>", "&lt;", nullptr},
        {"an entity and trimmed line feeds", "<value><string>\n&lt;\n</string></value>", "<", nullptr},
        {"a carriage return inside a string", "<value><string>a&#13;\nb</string></value>", "a\nb", nullptr},
        {"i4", "<value><i4>42</i4></value>", 42, nullptr},
        {"an int with trailing text", "<value><int> 7x</int></value>", 7, nullptr},
        {"boolean 0", "<value><boolean>0</boolean></value>", false, nullptr},
        {"boolean 1", "<value><boolean>1</boolean></value>", true, nullptr},
        {"a double", "<value><double>-0.5e1</double></value>", -5.0, nullptr},
        {"an array of three", "<value><array><data><value><string>a</string></value><value><i4>1</i4></value>"
         "<value><string/></value></data></array></value>",
         arrayOf({"a", 1, ""}), nullptr},
        {"an empty array", "<value><array><data/></array></value>", KZSD(), nullptr},
        {"an empty struct", "<value><struct/></value>", KZSD(), nullptr},
        {"a repeated member keeps the first",
         "<value><struct><member><name>k</name><value><i4>1</i4></value></member>"
         "<member><name>k</name><value><i4>2</i4></value></member></struct></value>",
         mapOf({{"k", 1}}), nullptr},
        {"a member without value",
         "<value><struct><member><name>k</name></member></struct></value>", mapOf({{"k", KZSD()}}), nullptr},
        {"the last value of a member wins",
         "<value><struct><member><value>1</value><name>k</name><value><i4>2</i4></value></member></struct></value>",
         mapOf({{"k", 2}}), "No inner XML element (value type expected)"},
        {"a member name is taken as it stands", "<value><struct><member><name>a&amp;lt;b</name><value><string/></value></member></struct></value>",
         mapOf({{"a&lt;b", ""}}), nullptr},
        {"a date in the extended form", "<value><dateTime.iso8601>2024-05-01T12:30:45Z</dateTime.iso8601></value>",
         utc(2024, 5, 1, 12, 30, 45), nullptr},
        {"a date in the basic form with a zone",
         "<value><dateTime.iso8601>20240501T13:30:45+01:00</dateTime.iso8601></value>", utc(2024, 5, 1, 12, 30, 45), nullptr},
        {"base64 gives every byte", "<value><base64>AAE=</base64></value>", binary({0, 1}), nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        kztest::KZLogCapture log;
        KZPointer<KZXMLNode> root = parseReply(c.document);
        ASSERT_TRUE(root);
        KZSD value;
        EXPECT_TRUE(root->fromXMLRPCValue(value));
        EXPECT_TRUE(kzsd_equals(value, c.expected)) << kztest::shown(value);
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning));
        else
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
}

TEST(KZXMLNodeXMLRPC, MalformedValuesFail)
{
    const struct
    {
        const char* shows;
        std::string document;
        const char* warning;
    } cases[] = {
        {"not a value element", "<foo/>", "Invalid XML element (<value> expected), got: <foo>"},
        {"two type elements", "<value><i4>1</i4><i4>2</i4></value>", "Multiple inner XML elements (single expected)"},
        {"an int that is no number", "<value><int>abc</int></value>", "Invalid XML-RPC <int> value: 'abc'"},
        {"an empty int", "<value><i4></i4></value>", "Invalid XML-RPC <i4> value: ''"},
        {"an int beyond 32 bits", "<value><int>2147483648</int></value>", "Invalid XML-RPC <int> value: '2147483648'"},
        {"a double beyond range", "<value><double>1e999</double></value>", "Invalid XML-RPC <double> value: '1e999'"},
        {"a double that is no number", "<value><double>x1</double></value>", "Invalid XML-RPC <double> value"},
        {"a boolean that is no number", "<value><boolean>true</boolean></value>", "Invalid XML-RPC <boolean> value"},
        {"a date that is no date", "<value><dateTime.iso8601>yesterday</dateTime.iso8601></value>",
         "Invalid XML-RPC <dateTime.iso8601> value: 'yesterday'"},
        {"an array without data", "<value><array/></value>", "No inner XML element."},
        {"an array of something else", "<value><array><value/></array></value>",
         "No inner XML element (<data> expected, got: value)"},
        {"an array of two data", "<value><array><data/><data/></array></value>",
         "Multiple inner XML elements (single <data> expected)"},
        {"a bad element fails the whole array",
         "<value><array><data><value><i4>1</i4></value><value><i4>1</i4><i4>2</i4></value></data></array></value>",
         "Multiple inner XML elements (single expected)"},
        {"a struct of something else", "<value><struct><foo/></struct></value>",
         "Invalid inner XML element (<member> expected, got: <foo>"},
        {"a member without a name", "<value><struct><member><value>1</value></member></struct></value>",
         "Empty struct member name"},
        {"a member part that is no value", "<value><struct><member><name>k</name><foo/></member></struct></value>",
         "Invalid XML element (<value> expected), got: <foo>"},
        {"a bad number deep down",
         "<value><struct><member><name>k</name><value><array><data><value><int>x1</int></value>"
         "</data></array></value></member></struct></value>",
         nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        kztest::KZLogCapture log;
        KZPointer<KZXMLNode> root = parseReply(c.document);
        ASSERT_TRUE(root);
        KZSD value = "previous";
        EXPECT_FALSE(root->fromXMLRPCValue(value));
        EXPECT_TRUE(value.isUndefined()) << kztest::shown(value);
        if (c.warning)
        {
            EXPECT_TRUE(log.contains(c.warning)) << log.lines().front();
        }
    }
}

TEST(KZXMLNodeXMLRPC, DeepRepliesFailCleanly)
{
    // Each array level nests three elements: value, array, data.
    const std::string open = "<value><array><data>";
    const std::string close = "</data></array></value>";
    KZPointer<KZXMLNode> shallow = parseReply(kzxmltest::nested(open, close, 80, "<value><i4>1</i4></value>"));
    ASSERT_TRUE(shallow);
    KZSD value;
    EXPECT_TRUE(shallow->fromXMLRPCValue(value));
    EXPECT_TRUE(kzsd_equals(value, kztest::nestedArrays(81, 1))) << "80 arrays around the integer";

    kztest::KZLogCapture log;
    EXPECT_TRUE(parseReply(kzxmltest::nested(open, close, 100000)).isNull());
    EXPECT_TRUE(log.contains("nested deeper than 256 levels"));
}
