#include "kzinitparam.h"

#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kztestparamparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using kztest::KZTestParamParser;
using KZInitParam::predicate_rule_t;
using KZInitParam::predicate_value_t;

namespace
{
    enum class EShape : S32
    {
        Circle = 0,
        Square = 1,
        Star = 7
    };

    struct Size
    {
        S32 width = 0;
        S32 height = 0;
        bool operator==(const Size&) const = default;
    };
}

template <>
struct KZInitParam::TypeValues<EShape> : KZInitParam::TypeValuesHelper<EShape, KZInitParam::TypeValues<EShape>>
{
    static void declareValues()
    {
        declare("circle", EShape::Circle);
        declare("square", EShape::Square);
        declare("star", EShape::Star);
    }
};

// A size is read whole ("3x4") by parsers that know the type, else as its
// width and height.
template <>
class KZInitParam::ParamValue<Size> : public KZInitParam::CustomParamValue<Size>
{
public:
    Optional<S32> width{"width"};
    Optional<S32> height{"height"};

    ParamValue(const Size& value = Size()) : CustomParamValue<Size>(value) { updateBlockFromValue(false); }

    void updateValueFromBlock()
    {
        mValue.width = width;
        mValue.height = height;
    }
    void updateBlockFromValue(bool userProvided)
    {
        width.set(mValue.width, userProvided);
        height.set(mValue.height, userProvided);
    }
};

namespace
{
    struct Inner : KZInitParam::Block<Inner>
    {
        Optional<S32> x{"x"};
        Optional<S32> y{"y"};
    };

    struct Outer : KZInitParam::Block<Outer>
    {
        Mandatory<std::string> name{"name"};
        Optional<S32> count{"count", 5};
        Optional<EShape> shape{"shape", EShape::Circle};
        Optional<std::string> text; // unnamed: the element's own text
        Optional<Inner> inner{"inner"};
        Multiple<S32> values{"value"};
        Multiple<Inner> items{"item"};
        Ignored comment{"comment"};

        Outer() { addSynonym(count, "num"); }
    };

    // Takes over Outer's parameters; its own "count" replaces Outer's.
    struct Derived : KZInitParam::Block<Derived, Outer>
    {
        Optional<S32> extra{"extra"};
        Optional<S32> ownCount{"count"};
    };

    // Reachable by name and, through an empty synonym, unnamed.
    struct Titled : KZInitParam::Block<Titled>
    {
        Optional<std::string> title{"title"};
        Titled() { addSynonym(title, ""); }
    };

    struct Counted : KZInitParam::Block<Counted>
    {
        Multiple<S32, AtLeast<2>> pair{"pair"};
        Multiple<S32, AtMost<1>> single{"single"};
    };

    struct Fill : KZInitParam::ChoiceBlock<Fill>
    {
        Alternative<S32> level{"level"};
        Alternative<std::string> color{"color"};
        Alternative<Inner> pattern{"pattern"};
    };

    struct Styled : KZInitParam::Block<Styled>
    {
        Optional<Fill> fill{"fill"};
    };

    struct Window : KZInitParam::Block<Window>
    {
        Optional<Size> size{"size"};
    };

    bool parseShape(const std::string& text, EShape& shape)
    {
        return KZInitParam::TypeValues<EShape>::getValueFromName(text, shape);
    }

    std::string printShape(const EShape& shape)
    {
        return std::to_string(static_cast<S32>(shape));
    }

    bool parseSize(const std::string& text, Size& size)
    {
        return std::sscanf(text.c_str(), "%dx%d", &size.width, &size.height) == 2;
    }

    std::string printSize(const Size& size)
    {
        return std::to_string(size.width) + "x" + std::to_string(size.height);
    }

    KZTestParamParser fullParser()
    {
        KZTestParamParser parser;
        parser.supportText().supportInteger().supportFlag();
        return parser;
    }

    std::vector<std::string> sorted(std::vector<std::string> lines)
    {
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // What the parser writes for the block, sorted (named parameters come in
    // no defined order).
    std::vector<std::string> writesOf(const KZInitParam::BaseBlock& block,
                                      const predicate_rule_t& rule = KZInitParam::default_parse_rules(),
                                      const KZInitParam::BaseBlock* diff = nullptr)
    {
        KZTestParamParser parser = fullParser();
        parser.write(block, rule, diff);
        return sorted(parser.writes());
    }

    std::vector<S32> valuesOf(const Outer& block)
    {
        std::vector<S32> values;
        for (size_t i = 0; i < block.values.size(); ++i)
            values.push_back(block.values[i]);
        return values;
    }
}

TEST(KZInitParamPredicate, FactsNarrowTheCombinationsARuleMustMeet)
{
    using KZInitParam::EQUALS_DEFAULT;
    using KZInitParam::IS_EMPTY;
    using KZInitParam::IS_PROVIDED;
    using KZInitParam::IS_VALID;

    predicate_value_t open;
    EXPECT_EQ(0xFFFFFFFFu, open.flags());
    EXPECT_EQ(0xAAAAAAAAu, predicate_value_t(IS_PROVIDED, true).flags());
    EXPECT_EQ(0x55555555u, predicate_value_t(IS_PROVIDED, false).flags());
    predicate_value_t notEmptyProvided(IS_EMPTY, false);
    notEmptyProvided.set(IS_PROVIDED, true);
    EXPECT_EQ(0x0000AAAAu, notEmptyProvided.flags());

    const predicate_rule_t defaults = KZInitParam::default_parse_rules();
    EXPECT_EQ(0x0000AAAAu, defaults.flags());

    const struct
    {
        const char* shows;
        predicate_rule_t rule;
        predicate_value_t value;
        bool accepted;
    } cases[] = {
        {"default rule takes a provided value", defaults, notEmptyProvided, true},
        {"default rule rejects an unprovided value", defaults, predicate_value_t(IS_PROVIDED, false), false},
        {"default rule rejects an empty value", defaults, predicate_value_t(IS_EMPTY, true), false},
        {"an open fact never rejects", defaults, predicate_value_t(IS_VALID, false), true},
        {"negated fact", !predicate_rule_t(EQUALS_DEFAULT), predicate_value_t(EQUALS_DEFAULT, true), false},
        {"either fact", predicate_rule_t(IS_PROVIDED) || predicate_rule_t(IS_EMPTY),
         predicate_value_t(IS_EMPTY, true), true},
        {"the empty rule takes nothing", predicate_rule_t(IS_PROVIDED) && !predicate_rule_t(IS_PROVIDED),
         open, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, c.rule.check(c.value)) << c.shows;

    EXPECT_TRUE(defaults.isAmbivalent(EQUALS_DEFAULT));
    EXPECT_FALSE(defaults.isAmbivalent(IS_PROVIDED));
    EXPECT_FALSE((defaults && !predicate_rule_t(EQUALS_DEFAULT)).isAmbivalent(EQUALS_DEFAULT));
    EXPECT_FALSE((defaults && predicate_rule_t(EQUALS_DEFAULT)).isAmbivalent(EQUALS_DEFAULT));
    EXPECT_FALSE(defaults.admits(IS_EMPTY));
    EXPECT_TRUE((defaults || predicate_rule_t(IS_EMPTY)).admits(IS_EMPTY));
}

TEST(KZInitParam, FirstConstructionRegistersEachParameterOnce)
{
    Outer first;
    Outer second;
    const KZInitParam::BlockDescriptor& descriptor = Outer::getBlockDescriptor();
    EXPECT_EQ(KZInitParam::BlockDescriptor::INITIALIZED, descriptor.mInitializationState);

    std::vector<std::string> names;
    for (const auto& [name, param] : descriptor.mNamedParams)
        names.push_back(name);
    EXPECT_EQ((std::vector<std::string>{"comment", "count", "inner", "item", "name", "num", "shape", "value"}),
              sorted(names));
    EXPECT_EQ(descriptor.mNamedParams.at("count"), descriptor.mNamedParams.at("num"));
    ASSERT_EQ(1u, descriptor.mUnnamedParams.size());
    EXPECT_EQ(first.getHandleFromParam(&first.text), descriptor.mUnnamedParams[0]->mParamHandle);
    EXPECT_EQ(8u, descriptor.mAllParams.size());
    // Mandatory and Multiple parameters have checks; the rest are always valid.
    EXPECT_EQ(3u, descriptor.mValidationList.size());

    // A third object adds nothing; each object's parameters find their own block.
    Outer third;
    EXPECT_EQ(8u, descriptor.mAllParams.size());
    EXPECT_EQ(3u, descriptor.mValidationList.size());
    third.count = 9;
    EXPECT_EQ(9, third.count());
    EXPECT_EQ(5, second.count());
    EXPECT_TRUE(third.isProvided());
    EXPECT_FALSE(second.isProvided());
    EXPECT_EQ(&third, &third.count.enclosingBlock());
    EXPECT_EQ(&third.inner, &third.inner.x.enclosingBlock());
}

TEST(KZInitParam, DerivedBlockTakesOverItsBaseParameters)
{
    Derived derived;
    const KZInitParam::BlockDescriptor& descriptor = Derived::getBlockDescriptor();
    EXPECT_EQ(10u, descriptor.mAllParams.size());
    EXPECT_EQ(derived.getHandleFromParam(&derived.ownCount), descriptor.mNamedParams.at("count")->mParamHandle);
    EXPECT_EQ(derived.getHandleFromParam(&derived.Outer::count), descriptor.mNamedParams.at("num")->mParamHandle);

    KZTestParamParser parser = fullParser();
    EXPECT_TRUE(parser.read(derived, "count", "3"));
    EXPECT_TRUE(parser.read(derived, "name", "Ann"));
    EXPECT_TRUE(parser.read(derived, "extra", "4"));
    EXPECT_EQ(3, derived.ownCount());
    EXPECT_EQ(5, derived.Outer::count());
    EXPECT_EQ("Ann", derived.name());
    EXPECT_EQ(4, derived.extra());
}

TEST(KZInitParam, ReadingPlacesAValueByItsPath)
{
    const struct
    {
        const char* shows;
        const char* path;
        KZTestParamParser::Input input;
        bool placed;
        std::vector<std::string> written;
    } cases[] = {
        {"by name", "name", "Ann", true, {"name=Ann"}},
        {"by synonym, written under the name", "num", "7", true, {"count=7"}},
        {"unnamed: the element's own text", "", "hello", true, {"=hello"}},
        {"nested block", "inner/x", "3", true, {"inner/x=3"}},
        {"repeatable value in an array", "value/[]", "1", true, {"value/[]=1"}},
        {"repeatable value without an array level", "value", "2", true, {"value/[]=2"}},
        {"repeatable block", "item/[]/y", "4", true, {"item/[]/y=4"}},
        {"declared name of a value", "shape", "square", true, {"shape=square"}},
        {"number of a value without a name", "shape", "7", true, {"shape=7"}},
        {"ignored name", "comment", "anything", true, {}},
        {"bare nested block", "inner", std::nullopt, true, {}},
        {"wrong kind", "count", "many", false, {}},
        {"unknown value name", "shape", "hexagon", false, {}},
        {"unknown name", "colour", "red", false, {}},
        {"too deep for a value", "name/first", "Ann", false, {}},
        {"too deep for an ignored name", "comment/more", "x", false, {}},
        {"value missing", "count", std::nullopt, false, {}},
    };
    for (const auto& c : cases)
    {
        Outer block;
        KZTestParamParser parser = fullParser();
        EXPECT_EQ(c.placed, parser.read(block, c.path, c.input, true)) << c.shows;
        EXPECT_EQ(c.written, writesOf(block)) << c.shows;
    }
}

TEST(KZInitParam, ProvidedFlagsComeOnlyFromSetsReadsAndMerges)
{
    Outer block;
    KZTestParamParser parser = fullParser();
    auto provided = [&block] {
        return std::vector<bool>{block.isProvided(), block.count.isProvided(), block.inner.isProvided(),
                                 block.inner.x.isProvided(), block.values.isProvided()};
    };
    EXPECT_EQ((std::vector<bool>{false, false, false, false, false}), provided());

    block.count.set(3, false);
    EXPECT_FALSE(parser.read(block, "count", "three", true));
    EXPECT_TRUE(parser.read(block, "comment", "dropped"));
    EXPECT_EQ(3, block.count());
    EXPECT_EQ((std::vector<bool>{false, false, false, false, false}), provided());

    ASSERT_TRUE(parser.read(block, "inner/x", "1"));
    EXPECT_EQ((std::vector<bool>{true, false, true, true, false}), provided());
    block.count = 4;
    block.values.add(1);
    EXPECT_EQ((std::vector<bool>{true, true, true, true, true}), provided());

    const Outer copy = block;
    EXPECT_TRUE(copy.count.isProvided());
    EXPECT_EQ(&copy, &copy.count.enclosingBlock());
}

TEST(KZInitParam, FailedReadWarnsWithTheElementName)
{
    kztest::KZLogCapture log;
    Outer block;
    KZTestParamParser parser = fullParser();
    EXPECT_FALSE(parser.read(block, "inner/z", "1"));
    EXPECT_EQ(1u, log.count("Failed to parse parameter \"inner/z\""));
    EXPECT_EQ(KZError::LEVEL_WARN, log.levels().back());

    log.clear();
    EXPECT_FALSE(parser.read(block, "inner/z", "1", true));
    parser.setParseSilently(true);
    EXPECT_FALSE(parser.read(block, "inner/z", "1"));
    EXPECT_TRUE(log.lines().empty());
}

TEST(KZInitParam, BareBlockNeedsAFlagReader)
{
    Outer block;
    KZTestParamParser parser;
    parser.supportText();
    EXPECT_FALSE(parser.read(block, "inner", std::nullopt, true));
    EXPECT_FALSE(block.inner.isProvided());
    parser.supportFlag();
    EXPECT_TRUE(parser.read(block, "inner", std::nullopt, true));
    EXPECT_TRUE(block.inner.isProvided());
}

TEST(KZInitParam, NamedValueIsWrittenByTheNameItWasReadBy)
{
    Outer block;
    KZTestParamParser parser = fullParser();
    ASSERT_TRUE(parser.read(block, "shape", "star"));
    EXPECT_EQ(EShape::Star, block.shape());
    EXPECT_EQ((std::vector<std::string>{"shape=star"}), writesOf(block));

    // Set directly, the value has no name: a parser that writes numbers
    // writes the number, one that writes only text the declared name.
    block.shape = EShape::Square;
    EXPECT_EQ((std::vector<std::string>{"shape=1"}), writesOf(block));
    KZTestParamParser textOnly;
    textOnly.supportText();
    textOnly.write(block);
    EXPECT_EQ((std::vector<std::string>{"shape=square"}), textOnly.writes());

    // Without a text reader the name cannot be read, the number can.
    KZTestParamParser numbersOnly;
    numbersOnly.supportInteger();
    EXPECT_FALSE(numbersOnly.read(block, "shape", "circle", true));
    EXPECT_TRUE(numbersOnly.read(block, "shape", "7", true));
    EXPECT_EQ(EShape::Star, block.shape());
}

TEST(KZInitParam, WritingFollowsTheRule)
{
    Outer untouched;
    EXPECT_EQ(std::vector<std::string>{}, writesOf(untouched));
    KZTestParamParser parser = fullParser();
    EXPECT_FALSE(parser.write(untouched));

    // A rule that admits "empty" writes a block that wrote nothing as a bare
    // element: here the whole block, there the nested one only.
    const predicate_rule_t orEmpty = KZInitParam::default_parse_rules() || predicate_rule_t(KZInitParam::IS_EMPTY);
    EXPECT_EQ(std::vector<std::string>{""}, writesOf(Titled(), orEmpty));
    EXPECT_EQ(std::vector<std::string>{"inner"}, writesOf(untouched, orEmpty));

    // A rule that takes everything writes every value that is there.
    EXPECT_EQ((std::vector<std::string>{"=", "count=5", "inner/x=0", "inner/y=0", "name=", "shape=0"}),
              writesOf(untouched, predicate_rule_t()));
}

TEST(KZInitParam, WritingAgainstADiffBlockSkipsEqualValues)
{
    Outer block;
    KZTestParamParser parser = fullParser();
    ASSERT_TRUE(parser.read(block, "count", "5"));
    ASSERT_TRUE(parser.read(block, "name", "Ann"));
    ASSERT_TRUE(parser.read(block, "shape", "circle"));
    EXPECT_EQ((std::vector<std::string>{"count=5", "name=Ann", "shape=circle"}), writesOf(block));

    Outer reference;
    ASSERT_TRUE(parser.read(reference, "shape", "circle"));
    EXPECT_EQ((std::vector<std::string>{"name=Ann"}), writesOf(block, KZInitParam::default_parse_rules(), &reference));
    // A rule that asks for values different from the diff block's.
    const predicate_rule_t changedOnly = KZInitParam::default_parse_rules() && !predicate_rule_t(KZInitParam::EQUALS_DEFAULT);
    EXPECT_EQ((std::vector<std::string>{"name=Ann"}),
              writesOf(block, changedOnly, &KZInitParam::defaultValue<Outer>()));
}

TEST(KZInitParam, ParameterReachableByNameAndUnnamedIsWrittenOnce)
{
    Titled block;
    const KZInitParam::BlockDescriptor& descriptor = Titled::getBlockDescriptor();
    ASSERT_EQ(1u, descriptor.mUnnamedParams.size());
    EXPECT_EQ(descriptor.mNamedParams.at("title"), descriptor.mUnnamedParams[0]);

    KZTestParamParser parser = fullParser();
    ASSERT_TRUE(parser.read(block, "title", "Hello"));
    EXPECT_EQ(std::vector<std::string>{"=Hello"}, writesOf(block));
    ASSERT_TRUE(parser.read(block, "", "Again"));
    EXPECT_EQ("Again", block.title());
}

TEST(KZInitParam, InspectingReportsEveryParameterWithItsCounts)
{
    KZTestParamParser parser = fullParser();
    parser.support<EShape>(&parseShape, &printShape);
    Outer().inspectBlock(parser);
    EXPECT_EQ((std::vector<std::string>{"[] 0 1", "count 0 1", "inner/x 0 1", "inner/y 0 1", "item/x 0 1",
                                        "item/y 0 1", "name 1 1", "num 0 1", "shape 0 1 circle square star",
                                        "value 0 2147483647"}),
              sorted(parser.inspections()));

    parser.clearRecords();
    Titled().inspectBlock(parser);
    EXPECT_EQ((std::vector<std::string>{"[] 0 1", "title 0 1"}), sorted(parser.inspections()));
}

TEST(KZInitParam, ValidationNamesTheFirstInvalidParameter)
{
    kztest::KZLogCapture log;
    Outer block;
    EXPECT_FALSE(block.validateBlock());
    EXPECT_EQ(1u, log.count("Invalid param \"name\""));
    EXPECT_FALSE(block.validateBlock(false));
    EXPECT_EQ(1u, log.lines().size());

    block.name = "Ann";
    EXPECT_TRUE(block.validateBlock());

    // A passed check is cached until the block's user changes a parameter.
    block.name.setProvided(false);
    EXPECT_TRUE(block.validateBlock());
    block.count.set(1, false);
    EXPECT_TRUE(block.validateBlock());
    block.count = 2;
    EXPECT_FALSE(block.validateBlock(false));
}

TEST(KZInitParam, MultipleIsValidWithinItsRange)
{
    const struct
    {
        size_t pairs;
        size_t singles;
        bool valid;
    } cases[] = {
        {0, 0, false}, {1, 0, false}, {2, 0, true}, {5, 1, true}, {2, 2, false},
    };
    for (const auto& c : cases)
    {
        Counted block;
        for (size_t i = 0; i < c.pairs; ++i)
            block.pair.add(static_cast<S32>(i));
        for (size_t i = 0; i < c.singles; ++i)
            block.single.add(static_cast<S32>(i));
        EXPECT_EQ(c.valid, block.validateBlock(false)) << c.pairs << " pairs, " << c.singles << " singles";
    }
}

TEST(KZInitParam, MergeOverwritesOrFillsOnlyFromProvidedValues)
{
    struct Side
    {
        std::optional<S32> count; // provided value, if any
        std::vector<S32> values;
    };
    const struct
    {
        const char* shows;
        Side target;
        Side source;
        bool overwrite;
        bool changed;
        S32 count;
        std::vector<S32> values;
    } cases[] = {
        {"overwrite replaces", {1, {}}, {2, {}}, true, true, 2, {}},
        {"fill keeps a provided value", {1, {}}, {2, {}}, false, false, 1, {}},
        {"fill gives a missing value", {std::nullopt, {}}, {2, {}}, false, true, 2, {}},
        {"nothing provided, nothing copied", {1, {}}, {std::nullopt, {}}, true, false, 1, {}},
        {"overwrite appends values", {std::nullopt, {1}}, {std::nullopt, {2, 3}}, true, true, 5, {1, 2, 3}},
        {"fill puts the source's values first", {std::nullopt, {1}}, {std::nullopt, {2, 3}}, false, true, 5,
         {2, 3, 1}},
        {"no source values", {std::nullopt, {1}}, {std::nullopt, {}}, true, false, 5, {1}},
    };
    for (const auto& c : cases)
    {
        Outer target;
        Outer source;
        auto fill = [](Outer& block, const Side& side) {
            if (side.count)
                block.count = *side.count;
            for (S32 value : side.values)
                block.values.add(value);
        };
        fill(target, c.target);
        fill(source, c.source);
        source.count.set(9, false); // a value never provided is never copied
        if (c.source.count)
            source.count = *c.source.count;

        const bool changed = c.overwrite ? target.overwriteFrom(source) : target.fillFrom(source);
        EXPECT_EQ(c.changed, changed) << c.shows;
        EXPECT_EQ(c.count, target.count()) << c.shows;
        EXPECT_EQ(c.values, valuesOf(target)) << c.shows;
        EXPECT_EQ(c.target.count || c.source.count, target.count.isProvided()) << c.shows;
    }
}

TEST(KZInitParam, MergeReachesIntoNestedBlocksAndKeepsValueNames)
{
    KZTestParamParser parser = fullParser();
    Outer target;
    Outer source;
    ASSERT_TRUE(parser.read(target, "inner/y", "1"));
    ASSERT_TRUE(parser.read(source, "inner/x", "4"));
    ASSERT_TRUE(parser.read(source, "inner/y", "2"));
    ASSERT_TRUE(parser.read(source, "shape", "star"));
    EXPECT_TRUE(target.fillFrom(source));
    EXPECT_EQ(4, target.inner.x());
    EXPECT_EQ(1, target.inner.y());
    EXPECT_TRUE(target.inner.isProvided());
    EXPECT_EQ((std::vector<std::string>{"inner/x=4", "inner/y=1", "shape=star"}), writesOf(target));
}

TEST(KZInitParam, ChoiceBlockKeepsOneAlternative)
{
    Styled block;
    KZTestParamParser parser = fullParser();
    EXPECT_EQ(nullptr, block.fill.getCurrentChoice());
    ASSERT_TRUE(parser.read(block, "fill/level", "3"));
    EXPECT_TRUE(block.fill.level.isChosen());
    ASSERT_TRUE(parser.read(block, "fill/color", "red"));
    EXPECT_TRUE(block.fill.color.isChosen());
    EXPECT_FALSE(block.fill.level.isChosen());
    EXPECT_FALSE(block.fill.level.isProvided());
    EXPECT_EQ(std::vector<std::string>{"fill/color=red"}, writesOf(block));

    ASSERT_TRUE(parser.read(block, "fill/pattern/x", "1"));
    EXPECT_TRUE(block.fill.pattern.isChosen());
    EXPECT_EQ(std::vector<std::string>{"fill/pattern/x=1"}, writesOf(block));
}

TEST(KZInitParam, ChoiceMergeTakesTheSourcesAlternativeOnlyWhenItOverrides)
{
    using Reads = std::vector<std::pair<const char*, const char*>>;
    const struct
    {
        const char* shows;
        Reads target;
        Reads source;
        bool overwrite;
        bool changed;
        std::vector<std::string> written;
    } cases[] = {
        {"overwrite switches", {{"fill/level", "1"}}, {{"fill/color", "red"}}, true, true, {"fill/color=red"}},
        {"fill keeps a provided choice", {{"fill/level", "1"}}, {{"fill/color", "red"}}, false, false,
         {"fill/level=1"}},
        {"fill gives a missing choice", {}, {{"fill/color", "red"}}, false, true, {"fill/color=red"}},
        {"the same alternative merges inside it", {{"fill/pattern/x", "1"}},
         {{"fill/pattern/x", "5"}, {"fill/pattern/y", "2"}}, false, true, {"fill/pattern/x=1", "fill/pattern/y=2"}},
    };
    KZTestParamParser parser = fullParser();
    for (const auto& c : cases)
    {
        Styled target;
        Styled source;
        for (const auto& [path, value] : c.target)
            ASSERT_TRUE(parser.read(target, path, value)) << c.shows;
        for (const auto& [path, value] : c.source)
            ASSERT_TRUE(parser.read(source, path, value)) << c.shows;
        const bool changed = c.overwrite ? target.overwriteFrom(source) : target.fillFrom(source);
        EXPECT_EQ(c.changed, changed) << c.shows;
        EXPECT_EQ(c.written, writesOf(target)) << c.shows;
    }
}

TEST(KZInitParam, CustomValueIsReadWholeOrByComponents)
{
    KZTestParamParser whole = fullParser();
    whole.support<Size>(&parseSize, &printSize);
    Window window;
    ASSERT_TRUE(whole.read(window, "size", "3x4"));
    EXPECT_EQ((Size{3, 4}), window.size());
    ASSERT_TRUE(whole.read(window, "size/width", "5"));
    EXPECT_EQ((Size{5, 4}), window.size());
    whole.write(window);
    EXPECT_EQ(std::vector<std::string>{"size=5x4"}, whole.writes());

    // Without a reader and writer for the type: only the components.
    KZTestParamParser parts = fullParser();
    Window other;
    EXPECT_FALSE(parts.read(other, "size", "3x4", true));
    ASSERT_TRUE(parts.read(other, "size/height", "6"));
    EXPECT_EQ((Size{0, 6}), other.size());
    other.size.set(Size{7, 8});
    EXPECT_EQ(7, other.size.width());
    parts.write(other);
    EXPECT_EQ((std::vector<std::string>{"size/height=8", "size/width=7"}), sorted(parts.writes()));

    Window merged;
    EXPECT_TRUE(merged.fillFrom(other));
    EXPECT_EQ((Size{7, 8}), merged.size());
    EXPECT_FALSE(merged.fillFrom(window));
}

TEST(KZInitParam, RepeatableBlockStartsAnElementPerNewLevel)
{
    Outer block;
    KZTestParamParser parser = fullParser();
    // Each read here marks every level new, so each starts an element.
    ASSERT_TRUE(parser.read(block, "item/[]/x", "1"));
    ASSERT_TRUE(parser.read(block, "item/[]/x", "2"));
    // A failed read leaves no element behind.
    EXPECT_FALSE(parser.read(block, "item/[]/z", "3", true));
    ASSERT_EQ(2u, block.items.size());
    EXPECT_EQ(1, block.items[0].x());
    EXPECT_EQ(2, block.items[1].x());

    Inner& added = block.items.add();
    added.y = 9;
    EXPECT_EQ(3u, block.items.size());
    EXPECT_EQ((std::vector<std::string>{"item/[]/x=1", "item/[]/x=2", "item/[]/y=9"}), writesOf(block));
}

TEST(KZInitParamDeathTest, ParameterOfAClassWithoutItsOwnBlockStepIsFatal)
{
    // The parent's last member fills its size, so the child's parameter
    // lies beyond it.
    struct Parent : KZInitParam::Block<Parent>
    {
        Optional<S64> a{"a"};
    };
    struct Child : Parent
    {
        Optional<S64> b{"b"};
    };
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            Child child;
        },
        "FATAL: Attempted to register param with block defined for parent class, make sure to derive from "
        "KZInitParam::Block<YOUR_CLASS, PARAM_BLOCK_BASE_CLASS>");
}

TEST(KZInitParamDeathTest, ParameterBeyondTheOffsetRangeIsFatal)
{
    struct Huge : KZInitParam::Block<Huge>
    {
        std::array<char, (1 << 23)> padding{};
        Optional<S32> far{"far"};
    };
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            auto huge = std::make_unique<Huge>();
        },
        "FATAL: A parameter lies [0-9]+ bytes into its block");
}

TEST(KZInitParamDeathTest, ParserErrorIsFatalUnlessSilent)
{
    KZTestParamParser parser;
    parser.setParseSilently(true);
    parser.parserError("quiet");
    parser.setParseSilently(false);
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            parser.parserError("broken input");
        },
        "FATAL: broken input");
}
