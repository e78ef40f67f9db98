#include "kzuri.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace
{
    // A text and what an operation makes of it.
    struct TextCase
    {
        const char* what;
        const char* text;
        const char* result;
    };
}

// --- Parsing -------------------------------------------------------------------------

TEST(KZURIParse, SplitsIntoParts)
{
    const struct
    {
        const char* what;
        const char* text;
        const char* scheme;
        const char* authority;
        const char* path;
        const char* query;
        const char* userInfo;
        const char* host;
        U16 port;
    } cases[] = {
        {"every part", "http://user@host:8080/p/q?x=1", "http", "user@host:8080", "/p/q", "x=1", "user",
         "host", 8080},
        {"an upper-case scheme", "HTTP://host/p", "HTTP", "host", "/p", "", "", "host", 0},
        {"a mixed-case scheme", "Https://host/p", "Https", "host", "/p", "", "", "host", 0},
        {"authority alone", "https://host", "https", "host", "", "", "", "host", 0},
        {"a query straight after the host", "http://host?x=1", "http", "host", "", "x=1", "", "host", 0},
        {"a \"?\" before any \"/\" ends the authority", "http://host?a/b", "http", "host", "", "a/b", "",
         "host", 0},
        {"the query starts at the first \"?\"", "http://host/a?b?c", "http", "host", "/a", "b?c", "",
         "host", 0},
        {"user and password", "ftp://me:secret@files:21/", "ftp", "me:secret@files:21", "/", "", "me:secret",
         "files", 21},
        {"escapes are undone by the accessors", "http://h%20st/a%20b?q=%41", "http", "h st", "/a b", "q=A", "",
         "h st", 0},
        {"an IPv6 host keeps its brackets", "http://[::1]:8080/x", "http", "[::1]:8080", "/x", "", "",
         "[::1]", 8080},
        {"a port that is no number", "http://host:web/", "http", "host:web", "/", "", "", "host", 0},
        {"a port out of range", "http://host:70000/", "http", "host:70000", "/", "", "", "host", 0},
        {"a grid scheme", "vantora://grid.example/region/128/128/20", "vantora", "grid.example",
         "/region/128/128/20", "", "", "grid.example", 0},
        {"a location scheme", "x-grid-location-info://grid.example/r", "x-grid-location-info",
         "grid.example", "/r", "", "", "grid.example", 0},
        {"http without \"//\" has no authority or path", "http:host/p", "http", "", "", "", "", "", 0},
        {"about: the opaque part is the path", "about:blank", "about", "", "blank", "", "", "", 0},
        {"ABOUT is about", "ABOUT:blank", "ABOUT", "", "blank", "", "", "", 0},
        {"other schemes keep only the opaque part", "mailto:someone@example.com", "mailto", "", "", "", "",
         "", 0},
        {"no colon: no scheme", "just text", "", "", "", "", "", "", 0},
        {"empty", "", "", "", "", "", "", "", 0},
    };
    for (const auto& c : cases)
    {
        const KZURI uri(c.text);
        EXPECT_EQ(uri.scheme(), c.scheme) << c.what;
        EXPECT_EQ(uri.authority(), c.authority) << c.what;
        EXPECT_EQ(uri.path(), c.path) << c.what;
        EXPECT_EQ(uri.query(), c.query) << c.what;
        EXPECT_EQ(uri.userInfo(), c.userInfo) << c.what;
        EXPECT_EQ(uri.hostName(), c.host) << c.what;
        EXPECT_EQ(uri.port(), c.port) << c.what;
        EXPECT_EQ(uri.asString(), c.text) << c.what << ": the text form is the text taken apart";
    }
}

TEST(KZURIParse, ComparesByTextForm)
{
    EXPECT_TRUE(KZURI("http://a/") != KZURI("http://b/"));
    EXPECT_FALSE(KZURI("http://a/") != KZURI("http://a/"));
    EXPECT_FALSE(KZURI() != KZURI(""));
    const KZURI copy = KZURI("http://user@host:8080/p?x=1");
    EXPECT_EQ(copy.hostName(), "host");
    EXPECT_EQ(copy.query(), "x=1");
}

// --- Escaping ------------------------------------------------------------------------

TEST(KZURIEscape, EveryCharacterSet)
{
    // "a", then a space, " # % & / : @ = ' ? ; [ ~ and the two bytes of ü.
    const std::string probe = "a \"#%&/:@='?;[~\xC3\xBC";
    const struct
    {
        const char* what;
        std::string_view set;
        const char* escaped;
    } cases[] = {
        {"unreserved", KZURI::sUnreservedChars, "a%20%22%23%25%26%2F%3A%40%3D%27%3F%3B%5B~%C3%BC"},
        {"URI path", KZURI::sURIPathChars, "a%20%22#%&/:@='?;[~%C3%BC"},
        {"path component", KZURI::sPathComponentChars, "a%20%22%23%25&%2F:@='%3F;%5B~%C3%BC"},
        {"authority", KZURI::sAuthorityChars, "a%20%22%23%25&%2F:%40='%3F;%5B~%C3%BC"},
        {"query of a whole URL", KZURI::sPathAndDataQueryChars, "a%20%22%23%&/:@=%27?;%5B~%C3%BC"},
        {"data", KZURI::sDataChars, "a%20%22%23%%26%2F%3A%40%3D%27%3F%3B%5B~%C3%BC"},
        {"query key", KZURI::sQueryKeyChars, "a%20%22%23%25%26%2F:@%3D'%3F%3B%5B~%C3%BC"},
        {"query value", KZURI::sQueryValueChars, "a%20%22%23%25%26%2F:@='%3F%3B%5B~%C3%BC"},
    };
    // Long enough that an unsorted set is sorted for the call.
    std::string longProbe;
    std::string longExpected;
    for (const auto& c : cases)
    {
        const std::string reversed(c.set.rbegin(), c.set.rend());
        longProbe.clear();
        longExpected.clear();
        while (longProbe.size() <= 2 * c.set.size())
        {
            longProbe += probe;
            longExpected += c.escaped;
        }
        EXPECT_EQ(KZURI::escape(probe, c.set, true), c.escaped) << c.what << ", sorted";
        EXPECT_EQ(KZURI::escape(probe, reversed, false), c.escaped) << c.what << ", searched in turn";
        EXPECT_EQ(KZURI::escape(longProbe, reversed, false), longExpected) << c.what << ", sorted for the call";
    }
}

TEST(KZURIEscape, DefaultSetAndSingleCharacters)
{
    EXPECT_EQ(KZURI::escape("a b"), "a%20b");
    EXPECT_EQ(KZURI::escape("\xC3\xBC"), "%C3%BC");
    EXPECT_EQ(KZURI::escape("Az09-._~"), "Az09-._~");

    std::ostringstream out;
    out << std::setfill('*') << std::dec;
    KZURI::encodeCharacter(out, '\xFF');
    KZURI::encodeCharacter(out, '\n');
    out << std::setw(3) << 10;
    EXPECT_EQ(out.str(), "%FF%0A*10") << "the stream's formatting is untouched";
}

TEST(KZURIEscape, Unescape)
{
    const TextCase cases[] = {
        {"an escape", "%41", "A"},
        {"lower-case digits", "%4a%4A", "JJ"},
        {"UTF-8 bytes", "%C3%BC", "\xC3\xBC"},
        {"a trailing %", "ab%", "ab"},
        {"a trailing % and one digit", "ab%4", "ab"},
        {"no digits", "%zz", "%zz"},
        {"one digit", "%4z", "@z"},
        {"a % after a %", "%%41", "%%41"},
        {"+ is no space", "a+b", "a+b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KZURI::unescape(c.text), c.result) << c.what;
}

TEST(KZURIEscape, EveryByteRoundTripsThroughEverySet)
{
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    for (std::string_view set : {KZURI::sUnreservedChars, KZURI::sPathComponentChars, KZURI::sAuthorityChars,
                                 KZURI::sQueryKeyChars, KZURI::sQueryValueChars})
    {
        EXPECT_EQ(KZURI::unescape(KZURI::escape(bytes, set, true)), bytes) << set;
    }
}

TEST(KZURIEscape, PathAndData)
{
    const TextCase cases[] = {
        {"base64 data is left alone", "data:text/plain;base64,SGk+/w== x", "data:text/plain;base64,SGk+/w== x"},
        {"other data keeps its escapes", "data:text/plain,a b%20c/d", "data:text/plain,a%20b%20c%2Fd"},
        {"an upper-case data scheme is data too", "DATA:text/plain;charset=utf-8,a b",
         "DATA:text/plain;charset=utf-8,a%20b"},
        {"data without a comma is escaped whole", "data:text/plain a\"b", "data:text/plain%20a%22b"},
        {"query and fragment", "http://h/p a?x=1 2&y=%41/z#frag ment",
         "http://h/p%20a?x=1%202&y=%41/z#frag%20ment"},
        {"a \"#\" before the \"?\" stays in the path", "http://h/a#b?c d", "http://h/a#b?c%20d"},
        {"the query set escapes quotes and commas", "http://h/?a=\"b\",c", "http://h/?a=%22b%22%2Cc"},
        {"\";\" starts the query without a \"?\"", "http://h/p;x=1 2", "http://h/p;x=1%202"},
        {"no query", "http://h/p q", "http://h/p%20q"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KZURI::escapePathAndData(c.text), c.result) << c.what;
}
