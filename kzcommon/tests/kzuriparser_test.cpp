#include "kzuriparser.h"

#include <gtest/gtest.h>

TEST(KZUriParser, Normalizes)
{
    const struct
    {
        const char* what;
        const char* input;
        bool parses;
        const char* normalized;
    } cases[] = {
        {"no scheme: read as https, given back without it", "HOST/path", true, "host/path"},
        {"scheme and host lower-cased, the path keeps its case", "HTTP://HOST/Path", true, "http://host/Path"},
        {"escapes in the authority normalised", "http://%7euser@h%6Fst/%7e", true, "http://~user@host/%7e"},
        {"a space fails and stays as given", "http://host/a b", false, "http://host/a b"},
        {"a space without scheme fails too", "host/a b", false, "host/a b"},
        {"query and fragment kept", "Http://Host:80/p?Q=1#F", true, "http://host:80/p?Q=1#F"},
    };
    for (const auto& c : cases)
    {
        KZUriParser parser(c.input);
        EXPECT_EQ(parser.normalize(), c.parses) << c.what;
        EXPECT_EQ(parser.normalizedUri(), c.normalized) << c.what;
    }
}

TEST(KZUriParser, ExtractsDecodedParts)
{
    const struct
    {
        const char* what;
        const char* input;
        bool normalizeFirst;
        const char* scheme;
        const char* host;
        const char* port;
        const char* path;
        const char* query;
        const char* fragment;
    } cases[] = {
        {"no scheme, as written", "HOST/path", false, "", "HOST", "", "/path", "", ""},
        {"no scheme, normalised", "HOST/path", true, "", "host", "", "/path", "", ""},
        {"every part decoded, \"+\" kept", "http://h%41st:8080/a%20b?q=%31+2#f%20g", false, "http", "hAst",
         "8080", "/a b", "q=1+2", "f g"},
        {"a failed parse gives nothing", "http://host/a b", false, "", "", "", "", "", ""},
    };
    for (const auto& c : cases)
    {
        KZUriParser parser(c.input);
        if (c.normalizeFirst) parser.normalize();
        parser.extractParts();
        EXPECT_EQ(parser.scheme(), c.scheme) << c.what;
        EXPECT_EQ(parser.host(), c.host) << c.what;
        EXPECT_EQ(parser.port(), c.port) << c.what;
        EXPECT_EQ(parser.path(), c.path) << c.what;
        EXPECT_EQ(parser.query(), c.query) << c.what;
        EXPECT_EQ(parser.fragment(), c.fragment) << c.what;
    }
}

TEST(KZUriParser, GlueFirst)
{
    const struct
    {
        const char* input;
        bool useScheme;
        const char* first;
    } cases[] = {
        {"http://host/p?q=1", true, "http://host"},
        {"http://host/p?q=1", false, "host"},
        {"host/p", true, "host"},
        {"http://host/a b", true, ""},
    };
    for (const auto& c : cases)
    {
        KZUriParser parser(c.input);
        parser.extractParts();
        std::string first = "overwritten";
        parser.glueFirst(first, c.useScheme);
        EXPECT_EQ(first, c.first) << c.input << " " << c.useScheme;
    }
}
