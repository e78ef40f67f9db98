#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsd.h"
#include "kzuri.h"

#include <gtest/gtest.h>

using kztest::arrayOf;

TEST(KZURIBuildHTTP, PathsAndPrefixes)
{
    const struct
    {
        const char* what;
        const char* prefix;
        KZSD path;
        const char* uri;
        const char* escapedPath;
    } cases[] = {
        {"an authority and a path array", "host:12043", arrayOf({"a b", "c"}), "http://host:12043/a%20b/c",
         "/a%20b/c"},
        {"elements are written as text", "host", arrayOf({7, true}), "http://host/7/true", "/7/true"},
        {"a \"/\" in an element is escaped", "host", arrayOf({"a/b"}), "http://host/a%2Fb", "/a%2Fb"},
        {"a \"/\" in a bare authority is escaped", "host/x", KZSD(), "http://host%2Fx", ""},
        {"a path string drops empty pieces and keeps the trailing \"/\"", "host", KZSD("/a//b/"),
         "http://host/a/b/", "/a/b/"},
        {"a path string of \"/\" alone", "host", KZSD("/"), "http://host/", "/"},
        {"pieces of a path string are escaped", "host", KZSD("a b/c"), "http://host/a%20b/c", "/a%20b/c"},
        {"an empty path string", "host", KZSD(""), "http://host", ""},
        {"a whole URI as prefix keeps its scheme and path", "https://host:8/base", arrayOf({"x"}),
         "https://host:8/base/x", "/base/x"},
        {"no path", "host", KZSD(), "http://host", ""},
    };
    for (const auto& c : cases)
    {
        const KZURI uri = KZURI::buildHTTP(c.prefix, c.path);
        EXPECT_EQ(uri.asString(), c.uri) << c.what;
        EXPECT_EQ(uri.path(), KZURI::unescape(c.escapedPath)) << c.what;
    }
}

TEST(KZURIBuildHTTP, LogsEachArraySegment)
{
    kztest::KZLogCapture log;
    KZURI::buildHTTP("host", arrayOf({"a b", "c"}));
    EXPECT_EQ(log.count("PATH: inserting a b"), 1u);
    EXPECT_EQ(log.count("PATH: inserting c"), 1u);
}

TEST(KZURIBuildHTTP, OtherPathKindsWarnAndAddNothing)
{
    kztest::KZLogCapture log;
    KZSD map;
    map["a"] = "b";
    const struct
    {
        KZSD path;
        const char* number;
    } cases[] = {{KZSD(12), "2"}, {KZSD(1.5), "3"}, {map, "9"}};
    for (const auto& c : cases)
    {
        log.clear();
        EXPECT_EQ(KZURI::buildHTTP("host", c.path).asString(), "http://host") << c.number;
        EXPECT_TRUE(log.contains(
            std::string("Valid path arguments to buildHTTP are array, string, or undef, you passed type") +
            c.number))
            << c.number;
        ASSERT_EQ(log.levels().size(), 1u);
        EXPECT_EQ(log.levels()[0], KZError::LEVEL_WARN);
    }
}

TEST(KZURIBuildHTTP, WithAQuery)
{
    KZSD query;
    query["b"] = "x y";
    query["a"] = KZSD();
    const KZURI uri = KZURI::buildHTTP("host:12043", arrayOf({"p"}), query);
    EXPECT_EQ(uri.asString(), "http://host:12043/p?a&b=x%20y");
    EXPECT_EQ(uri.query(), "a&b=x y");
    EXPECT_EQ(uri.path(), "/p");

    // An empty map adds nothing.
    const KZURI plain = KZURI::buildHTTP("host", arrayOf({"p"}), KZSD::emptyMap());
    EXPECT_EQ(plain.asString(), "http://host/p");
    EXPECT_EQ(plain.query(), "");
}

TEST(KZURIQueryString, FromMaps)
{
    KZSD escaped;
    escaped["k&=y"] = "v&=w";
    escaped["n"] = 3;
    KZSD single;
    single["a"] = KZSD();
    const struct
    {
        const char* what;
        KZSD map;
        const char* text;
    } cases[] = {
        {"not a map", KZSD("a=b"), ""},
        {"an array", arrayOf({"a"}), ""},
        {"an empty map", KZSD::emptyMap(), ""},
        {"an undefined value writes the key alone", single, "?a"},
        {"keys and values are escaped by their sets", escaped, "?k%26%3Dy=v%26=w&n=3"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(KZURI::mapToQueryString(c.map), c.text) << c.what;
    }
}

TEST(KZURIQueryString, ToMaps)
{
    const KZSD map = KZURI::queryMap("a=1&b&&c=%20&d=x=y&a%3D=%41");
    ASSERT_TRUE(map.isMap());
    EXPECT_EQ(map.size(), 5u);
    EXPECT_EQ(map["a"].asString(), "1");
    EXPECT_TRUE(map["a"].isString());
    EXPECT_TRUE(map["b"].isBoolean());
    EXPECT_TRUE(map["b"].asBoolean());
    EXPECT_EQ(map["c"].asString(), " ");
    EXPECT_EQ(map["d"].asString(), "x=y") << "the key ends at the first \"=\"";
    EXPECT_EQ(map["a="].asString(), "A");

    EXPECT_EQ(KZURI::queryMap("a=1&a=2")["a"].asString(), "2") << "a later key overwrites";

    for (const char* empty : {"", "&", "&&&"})
    {
        const KZSD none = KZURI::queryMap(empty);
        EXPECT_TRUE(none.isArray()) << empty;
        EXPECT_EQ(none.size(), 0u) << empty;
    }

    // The member reads the URI's own escaped query.
    const KZSD fromUri = KZURI("http://host/p?x=%20&y").queryMap();
    EXPECT_EQ(fromUri["x"].asString(), " ");
    EXPECT_TRUE(fromUri["y"].asBoolean());
}

TEST(KZURIQueryString, RoundTrip)
{
    KZSD map;
    map["name"] = "A & B = C?";
    map["flag"] = true;
    map["empty"] = "";
    const std::string text = KZURI::mapToQueryString(map);
    const KZSD back = KZURI::queryMap(text.substr(1));
    EXPECT_EQ(back["name"].asString(), "A & B = C?");
    EXPECT_EQ(back["flag"].asString(), "true");
    EXPECT_EQ(back["empty"].asString(), "");
}

TEST(KZURIQueryString, LogsThePairs)
{
    kztest::KZLogCapture log;
    KZURI::queryMap("a=%31&b");
    EXPECT_EQ(log.count("KZURI::queryMap query params: a=%31&b"), 1u);
    EXPECT_EQ(log.count("inserting key a value 1"), 1u);
    EXPECT_EQ(log.count("inserting key b value true"), 1u);
}

TEST(KZURIPathArray, SegmentsStayEscaped)
{
    const struct
    {
        const char* uri;
        std::vector<std::string> segments;
    } cases[] = {
        {"http://host/a%20b//c/", {"a%20b", "c"}},
        {"http://host/x?q=/y", {"x"}},
        {"about:blank", {"blank"}},
    };
    for (const auto& c : cases)
    {
        const KZSD segments = KZURI(c.uri).pathArray();
        ASSERT_TRUE(segments.isArray()) << c.uri;
        std::vector<std::string> texts;
        for (auto it = segments.beginArray(); it != segments.endArray(); ++it)
            texts.push_back(it->asString());
        EXPECT_EQ(texts, c.segments) << c.uri;
    }
    for (const char* none : {"http://host/", "http://host", "http://host//"})
    {
        EXPECT_TRUE(KZURI(none).pathArray().isUndefined()) << none;
    }
}
