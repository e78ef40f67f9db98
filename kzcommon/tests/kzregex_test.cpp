#include "kzregex.h"

#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    TEST(KZRegexTest, MatchesTheWholeText)
    {
        const boost::regex expression("[^.].*\\.xml");
        struct Case
        {
            const char* text;
            bool matches;
        };
        const Case cases[] = {
            {"a.xml", true},
            {".a.xml", false},   // the first character may not be a dot
            {"a.xml.bak", false}, // a match inside the text is not enough
            {"A.XML", false},    // case-sensitive
        };
        for (const Case& c : cases)
        {
            boost::smatch results;
            EXPECT_EQ(kz_regex_match(c.text, results, expression), c.matches) << c.text;
        }
    }

    TEST(KZRegexTest, AMatcherThatGivesUpIsNoMatchAndAWarning)
    {
        // Nested repeats over a long text that almost matches exhaust the
        // matcher's step budget.
        const boost::regex expression("(a*)*b");
        const std::string text(64, 'a');
        kztest::KZLogCapture log;
        boost::smatch results;
        EXPECT_FALSE(kz_regex_match(text, results, expression));
        EXPECT_TRUE(log.contains("error matching with '(a*)*b': ")) << (log.lines().empty() ? "" : log.lines()[0]);
    }
}
