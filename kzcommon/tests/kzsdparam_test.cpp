#include "kzsdparam.h"

#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdshow.h"
#include "kztestparamparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kztest::arrayOf;
using kztest::mapOf;
using kztest::shown;

namespace
{
    struct Point : KZInitParam::Block<Point>
    {
        Optional<S32> x{"x"};
        Optional<S32> y{"y"};
    };

    struct Fill : KZInitParam::ChoiceBlock<Fill>
    {
        Alternative<S32> level{"level"};
        Alternative<Point> at{"at"};
    };

    struct Profile : KZInitParam::Block<Profile>
    {
        Mandatory<std::string> name{"name"};
        Optional<S32> age{"age"};
        Optional<U32> mask{"mask"};
        Optional<F32> scale{"scale"};
        Optional<F64> height{"height"};
        Optional<bool> active{"active"};
        Optional<KZUUID> id{"id"};
        Optional<KZDate> born{"born"};
        Optional<KZURI> home{"home"};
        Optional<KZInitParam::Flag> flag{"flag"};
        Optional<Point> origin{"origin"};
        Multiple<S32> scores{"scores"};
        Multiple<Point> path{"path"};
        Optional<Fill> fill{"fill"};
        Optional<KZSD> extra{"extra"};
        Multiple<KZSD> notes{"notes"};
    };


    std::string written(const Profile& profile)
    {
        KZSD sd;
        KZParamSDParser().writeSD(sd, profile);
        return shown(sd);
    }

    KZSD nested(size_t depth, const KZSD& leaf)
    {
        KZSD sd = leaf;
        for (size_t i = 0; i < depth; ++i)
            sd = mapOf({{"a", sd}});
        return sd;
    }

    // "list+/[]/y+": names separated by '/', "[]" an array level, '+' new.
    KZInitParam::Parser::name_stack_t stackOf(const std::string& path)
    {
        KZInitParam::Parser::name_stack_t stack;
        size_t start = 0;
        while (start <= path.size())
        {
            size_t stop = path.find('/', start);
            if (stop == std::string::npos)
                stop = path.size();
            std::string level = path.substr(start, stop - start);
            const bool isNew = !level.empty() && level.back() == '+';
            if (isNew)
                level.pop_back();
            stack.emplace_back(level == "[]" ? std::string() : level, isNew);
            start = stop + 1;
        }
        return stack;
    }
}

TEST(KZParamSDParser, EveryKindOfParameterSurvivesARoundTrip)
{
    const KZSD input = mapOf({
        {"name", "Ann"},
        {"age", 41},
        {"mask", 0xFFFFFFFFu},
        {"scale", 0.5},
        {"height", 1.75},
        {"active", true},
        {"id", KZUUID("01234567-89ab-cdef-0123-456789abcdef")},
        {"born", KZDate(1e9)},
        {"home", KZURI("http://example.com/a")},
        {"flag", KZSD()},
        {"origin", mapOf({{"x", 1}, {"y", 2}})},
        {"scores", arrayOf({3, 1, 2})},
        {"path", arrayOf({mapOf({{"x", 1}}), mapOf({{"x", 2}, {"y", 3}})})},
        {"fill", mapOf({{"at", mapOf({{"y", 4}})}})},
        {"extra", mapOf({{"a", 1}, {"b", arrayOf({2.5, "s"})}, {"c", mapOf({{"d", true}})}})},
        {"notes", arrayOf({"first", mapOf({{"a", 1}, {"b", arrayOf({2})}})})},
    });
    Profile profile;
    KZParamSDParser parser;
    ASSERT_TRUE(parser.readSD(input, profile));
    EXPECT_TRUE(profile.validateBlock());
    EXPECT_EQ(0xFFFFFFFFu, profile.mask());
    EXPECT_EQ(0.5f, profile.scale());
    EXPECT_EQ(1e9, profile.born().secondsSinceEpoch());
    EXPECT_TRUE(profile.flag.isProvided());
    ASSERT_EQ(3u, profile.scores.size());
    EXPECT_EQ(1, profile.scores[1]);
    ASSERT_EQ(2u, profile.path.size());
    EXPECT_EQ(3, profile.path[1].y());
    EXPECT_TRUE(profile.fill.at.isChosen());
    EXPECT_EQ(2.5, profile.extra().get("b").get(0).asReal());
    ASSERT_EQ(2u, profile.notes.size());
    EXPECT_EQ(1, profile.notes[1].get("a").asInteger());

    KZSD output;
    EXPECT_TRUE(parser.writeSD(output, profile));
    EXPECT_EQ(shown(input), shown(output));
}

TEST(KZParamSDParser, LeavesThatFitNoParameterAreSkippedWithAWarning)
{
    const struct
    {
        const char* shows;
        KZSD input;
        bool complete;
        std::vector<std::string> warned; // element names
        std::string result; // the block written back
    } cases[] = {
        {"unknown key", mapOf({{"nickname", "x"}, {"age", 3}}), false, {"sd[nickname]"}, "{'age':i3}"},
        {"text for a number is converted", mapOf({{"age", "41"}}), true, {}, "{'age':i41}"},
        {"text that is no number gives 0", mapOf({{"age", "old"}}), true, {}, "{'age':i0}"},
        {"number for a text is converted", mapOf({{"name", 7}}), true, {}, "{'name':'7'}"},
        {"array for a single value", mapOf({{"age", arrayOf({1, 2})}}), false, {"sd[age][]", "sd[age][]"}, "!"},
        {"map for a single value", mapOf({{"age", mapOf({{"v", 1}})}}), false, {"sd[age][v]"}, "!"},
        {"map for a list of values", mapOf({{"scores", mapOf({{"a", 1}})}}), false, {"sd[scores][a]"}, "!"},
        {"value for a block", mapOf({{"origin", 5}}), false, {"sd[origin]"}, "!"},
        {"value for a list element block", mapOf({{"path", arrayOf({1})}}), false, {"sd[path][]"}, "!"},
        {"0 is not a flag", mapOf({{"flag", 0}}), false, {"sd[flag]"}, "!"},
        {"later alternative wins", mapOf({{"fill", mapOf({{"at", mapOf({{"x", 2}})}, {"level", 1}})}}), true, {},
         "{'fill':{'level':i1}}"},
        {"any value for a free-form parameter", mapOf({{"extra", 5}}), true, {}, "{'extra':i5}"},
        {"array at the top", arrayOf({1}), false, {"sd[]"}, "!"},
        {"value at the top", KZSD(5), false, {"sd"}, "!"},
        {"deep path in a list element", mapOf({{"follows", arrayOf({mapOf({{"left", 1}})})}}), false,
         {"sd[follows][][left]"}, "!"},
    };
    for (const auto& c : cases)
    {
        kztest::KZLogCapture log;
        Profile profile;
        EXPECT_EQ(c.complete, KZParamSDParser().readSD(c.input, profile)) << c.shows;
        std::vector<std::string> expected;
        for (const std::string& name : c.warned)
            expected.push_back("Failed to parse parameter \"" + name + "\"");
        std::vector<std::string> lines = log.lines();
        ASSERT_EQ(expected.size(), lines.size()) << c.shows;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(std::string::npos, lines[i].find(expected[i])) << c.shows << ": " << lines[i];
        EXPECT_EQ(c.result, written(profile)) << c.shows;
    }
}

TEST(KZParamSDParser, SilentReadWarnsNothing)
{
    kztest::KZLogCapture log;
    Profile profile;
    EXPECT_FALSE(KZParamSDParser().readSD(mapOf({{"nickname", "x"}}), profile, true));
    EXPECT_FALSE(KZParamSDParser().readSD(nested(100, 1), profile, true));
    EXPECT_TRUE(log.lines().empty());
}

TEST(KZParamSDParser, DeepNestingIsCutOffWithAWarning)
{
    kztest::KZLogCapture log;
    Profile profile;
    KZParamSDParser parser;
    EXPECT_FALSE(parser.readSD(mapOf({{"extra", nested(100, 1)}, {"age", 2}}), profile));
    EXPECT_EQ(1u, log.count("Skipped the values nested deeper than 64 levels"));
    EXPECT_EQ(2, profile.age());

    // Within the limit, the free-form parameter takes the whole path.
    EXPECT_TRUE(parser.readSD(mapOf({{"extra", nested(60, 1)}}), profile));
    EXPECT_EQ(shown(nested(60, 1)), shown(profile.extra()));
}

TEST(KZParamSDParser, WritingWithADiffRuleLeavesOutDefaults)
{
    Profile profile;
    profile.age = 0;
    profile.name = "Ann";
    KZParamSDParser parser;
    KZSD everything;
    parser.writeSD(everything, profile);
    EXPECT_EQ("{'age':i0,'name':'Ann'}", shown(everything));

    const KZInitParam::predicate_rule_t changed =
        KZInitParam::default_parse_rules() && !KZInitParam::predicate_rule_t(KZInitParam::EQUALS_DEFAULT);
    KZSD changesOnly;
    parser.writeSD(changesOnly, profile, changed);
    EXPECT_EQ("{'name':'Ann'}", shown(changesOnly));
}

TEST(KZParamSDParser, NothingIsWrittenWithoutAWriteRoot)
{
    KZParamSDParser parser;
    KZInitParam::Parser::name_stack_t stack = stackOf("a+");
    EXPECT_FALSE(parser.writeValue(S32(1), stack));
    EXPECT_FALSE(parser.writeValue(KZInitParam::Flag(), stack));
    Profile profile;
    KZSD untouched;
    EXPECT_FALSE(parser.writeSD(untouched, profile));
    EXPECT_TRUE(untouched.isUndefined());
}

TEST(KZParamSDParserUtilities, WriteNodeFollowsTheNewMarks)
{
    const struct
    {
        const char* shows;
        std::vector<std::pair<const char*, KZSD>> writes;
        std::string result;
    } cases[] = {
        {"map entry", {{"a+", 1}}, "{'a':i1}"},
        {"new elements", {{"a+/[]+", 1}, {"a/[]+", 2}}, "{'a':[i1,i2]}"},
        {"an element continued, then a new one",
         {{"list+/[]+/x+", 1}, {"list/[]/y+", 2}, {"list/[]+/x+", 3}},
         "{'list':[{'x':i1,'y':i2},{'x':i3}]}"},
        {"an empty array starts an element", {{"[]", 1}}, "[i1]"},
        {"a value gives way to an array", {{"a+", 1}, {"a+/[]+", 2}}, "{'a':[i2]}"},
    };
    for (const auto& c : cases)
    {
        KZSD root;
        for (const auto& [path, value] : c.writes)
        {
            KZInitParam::Parser::name_stack_t stack = stackOf(path);
            KZInitParam::Parser::name_stack_range_t range(stack.begin(), stack.end());
            KZParamSDParserUtilities::getSDWriteNode(root, range) = value;
            for (const auto& level : stack)
                EXPECT_FALSE(level.second) << c.shows;
        }
        EXPECT_EQ(c.result, shown(root)) << c.shows;
    }
}

TEST(KZParamSDParserUtilities, WalkSubmitsEveryLeafOnceWithItsPath)
{
    const KZSD sd = mapOf({{"b", arrayOf({1, KZSD()})}, {"a", mapOf({{"c", "x"}})}, {"e", KZSD::emptyMap()}});
    std::vector<std::string> seen;
    KZInitParam::Parser::name_stack_t stack;
    EXPECT_TRUE(KZParamSDParserUtilities::readSDValues(
        [&seen](const KZSD& leaf, KZInitParam::Parser::name_stack_t& path) {
            std::string line = kztest::KZTestParamParser::pathOf(path) + "=" + leaf.asString();
            if (KZParamSDParserUtilities::isNoValueMarker(&leaf))
                line += " (no value)";
            seen.push_back(line);
        },
        sd, stack));
    EXPECT_EQ((std::vector<std::string>{"a/c=x", "b/[]=1", "b/[]= (no value)"}), seen);
    EXPECT_TRUE(stack.empty());
    EXPECT_TRUE(KZParamSDParserUtilities::readSDValues(nullptr, sd, stack));
}

TEST(KZParamSDParser, FreeFormParameterFromATextOnlyParserHoldsStrings)
{
    Profile profile;
    kztest::KZTestParamParser parser;
    parser.supportText();
    ASSERT_TRUE(parser.read(profile, "extra/a/b", "1"));
    ASSERT_TRUE(parser.read(profile, "extra/list/[]", "x"));
    ASSERT_TRUE(parser.read(profile, "extra/list/[]", "y"));
    EXPECT_EQ("{'a':{'b':'1'},'list':['x','y']}", shown(profile.extra()));

    parser.write(profile);
    EXPECT_EQ((std::vector<std::string>{"extra/a/b=1", "extra/list/[]=x", "extra/list/[]=y"}), parser.writes());
}

TEST(KZParamSDParser, FreeFormParameterMergesWhole)
{
    Profile target;
    Profile source;
    target.extra = mapOf({{"a", 1}});
    source.extra = mapOf({{"b", 2}});
    EXPECT_FALSE(target.fillFrom(source));
    EXPECT_EQ("{'a':i1}", shown(target.extra()));
    EXPECT_TRUE(target.overwriteFrom(source));
    EXPECT_EQ("{'b':i2}", shown(target.extra()));
}

TEST(KZSDParamAdapter, ConvertsFromAndToStructuredData)
{
    kztest::KZLogCapture log;
    const KZSD request = mapOf({{"name", "Bo"}, {"scores", arrayOf({4})}, {"unknown", 1}});
    const KZSDParamAdapter<Profile> params(request);
    EXPECT_EQ("Bo", params.name());
    EXPECT_EQ(1u, params.scores.size());
    EXPECT_TRUE(log.lines().empty());

    const KZSD reply = params;
    EXPECT_EQ("{'name':'Bo','scores':[i4]}", shown(reply));
}
