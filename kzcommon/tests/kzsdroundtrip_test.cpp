// Every kind of value written by each writer reads back the same through the
// matching reader.
#include "kzsd.h"
#include "kzsdbinaryformatter.h"
#include "kzsdbinaryparser.h"
#include "kzsdnotationformatter.h"
#include "kzsdnotationparser.h"
#include "kzsdxmlformatter.h"
#include "kzsdxmlparser.h"
#include "kzsdbuild.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
    using kztest::arrayOf;
    using kztest::mapOf;

    using Options = KZSDFormatter::e_formatter_options_type;

    // Kind and content alike, recursively; reals and dates exactly.
    ::testing::AssertionResult sameValue(const KZSD& expected, const KZSD& actual, const std::string& path = "")
    {
        if (expected.type() != actual.type())
            return ::testing::AssertionFailure() << "kind differs at '" << path << "'";
        bool same = true;
        switch (expected.type())
        {
        case KZSD::TypeReal: same = expected.asReal() == actual.asReal(); break;
        case KZSD::TypeDate:
            same = expected.asDate().secondsSinceEpoch() == actual.asDate().secondsSinceEpoch();
            break;
        case KZSD::TypeBinary: same = expected.asBinary() == actual.asBinary(); break;
        case KZSD::TypeMap:
        {
            if (expected.size() != actual.size())
                return ::testing::AssertionFailure() << "entry count differs at '" << path << "'";
            for (auto it = expected.beginMap(); it != expected.endMap(); ++it)
            {
                if (!actual.has(it->first))
                    return ::testing::AssertionFailure() << "key '" << it->first << "' missing at '" << path << "'";
                auto result = sameValue(it->second, actual[it->first], path + "/" + it->first);
                if (!result) return result;
            }
            break;
        }
        case KZSD::TypeArray:
        {
            if (expected.size() != actual.size())
                return ::testing::AssertionFailure() << "length differs at '" << path << "'";
            for (size_t i = 0; i < expected.size(); ++i)
            {
                auto result = sameValue(expected[i], actual[i], path + "/" + std::to_string(i));
                if (!result) return result;
            }
            break;
        }
        default: same = expected.asString() == actual.asString(); break;
        }
        if (!same)
            return ::testing::AssertionFailure()
                   << "'" << expected.asString() << "' read back as '" << actual.asString() << "' at '" << path << "'";
        return ::testing::AssertionSuccess();
    }

    template <class Formatter, class Parser>
    void expectRoundTrip(const char* what, const KZSD& value, Options options)
    {
        KZPointer<Formatter> formatter = new Formatter();
        std::ostringstream out;
        const S32 written = formatter->format(value, out, options);

        KZPointer<Parser> parser = new Parser();
        std::istringstream in(out.str());
        KZSD read;
        EXPECT_EQ(parser->parse(in, read, static_cast<S64>(out.str().size())), written) << what;
        EXPECT_TRUE(sameValue(value, read)) << what << " from " << out.str();
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << what << ": every byte was read";
    }

    KZSD::Binary everyByte()
    {
        KZSD::Binary bytes;
        for (int byte = 0; byte < 256; ++byte)
            bytes.push_back(static_cast<U8>(byte));
        return bytes;
    }
}

TEST(KZSDRoundTrip, NotationBinaryAndXml)
{
    std::string allBytes;
    for (const U8 byte : everyByte())
        allBytes.push_back(static_cast<char>(byte));
    const KZUUID id("01234567-89ab-cdef-0123-456789abcdef");

    const struct
    {
        const char* what;
        KZSD value;
        bool xml = true; // XML cannot carry control characters in text
    } cases[] = {
        {"undefined", KZSD()},
        {"true", KZSD(true)},
        {"false", KZSD(false)},
        {"zero", KZSD(0)},
        {"the smallest integer", KZSD(static_cast<S32>(-2147483647 - 1))},
        {"the largest integer", KZSD(2147483647)},
        {"a real", KZSD(-0.25)},
        {"a large real", KZSD(1e10)},
        {"a string", KZSD("plain text")},
        {"every byte in a string", KZSD(allBytes), false},
        {"non-ASCII text", KZSD("gr\xC3\xBC\xC3\x9F dich, \xE4\xB8\x96\xE7\x95\x8C")},
        {"an empty string", KZSD("")},
        {"quotes and backslashes", KZSD("'\"\\'\\\"")},
        {"a UUID", KZSD(id)},
        {"the null UUID", KZSD(KZUUID())},
        {"a date", KZSD(KZDate(1.0))},
        {"a date with a fraction", KZSD(KZDate(1234567890.5))},
        {"a URI", KZSD(KZURI("https://user@example.com:8080/a%20b?q=1&r='x'"))},
        {"binary with every byte", KZSD(everyByte())},
        {"empty binary", KZSD(KZSD::Binary())},
        {"an empty map", KZSD::emptyMap()},
        {"an empty array", KZSD::emptyArray()},
        {"an empty key", mapOf({{"", 1}}), false}, // the XML form drops values under an empty key
        {"a non-ASCII key", mapOf({{"cl\xC3\xA9", "value"}, {"it's", 2}})},
        {"every kind nested",
         mapOf({{"array", arrayOf({1, 2.5, "three", KZSD(), arrayOf({}), mapOf({})})},
                {"map", mapOf({{"inner", mapOf({{"deeper", arrayOf({true, false, id})}})}})},
                {"binary", KZSD(KZSD::Binary{0x00, 0x22, 0x27, 0xFF})},
                {"date", KZDate(86400.0)},
                {"uri", KZURI("http://host/")},
                {"undefined", KZSD()}})},
        {"arrays of arrays", arrayOf({arrayOf({arrayOf({1})}), arrayOf({}), arrayOf({mapOf({{"k", "v"}})})})},
    };
    const struct
    {
        const char* what;
        Options options;
    } notationForms[] = {
        {"compact", KZSDFormatter::OPT_NONE},
        {"pretty", KZSDFormatter::OPT_PRETTY},
        {"hexadecimal binary", KZSDFormatter::OPT_PRETTY_BINARY},
        {"pretty, hexadecimal binary", KZSDFormatter::OPT_PRETTY | KZSDFormatter::OPT_PRETTY_BINARY},
    };
    for (const auto& c : cases)
    {
        for (const auto& form : notationForms)
        {
            const std::string what = std::string(c.what) + ", notation " + form.what;
            expectRoundTrip<KZSDNotationFormatter, KZSDNotationParser>(what.c_str(), c.value, form.options);
        }
        const std::string what = std::string(c.what) + ", binary";
        expectRoundTrip<KZSDBinaryFormatter, KZSDBinaryParser>(what.c_str(), c.value, KZSDFormatter::OPT_NONE);
        if (!c.xml)
            continue;
        for (const Options options : {KZSDFormatter::OPT_NONE, KZSDFormatter::OPT_PRETTY})
        {
            const std::string xmlWhat = std::string(c.what) + (options ? ", pretty XML" : ", XML");
            expectRoundTrip<KZSDXMLFormatter, KZSDXMLParser>(xmlWhat.c_str(), c.value, options);
        }
    }
}
