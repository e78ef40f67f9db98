#include "kzcalc.h"

#include "kzlogcapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace
{
    class KZCalcTest : public testing::Test
    {
    protected:
        void TearDown() override { KZCalc::cleanUp(); }
        KZCalc& calc() { return *KZCalc::getInstance(); }
    };

    const F32 kInf = std::numeric_limits<F32>::infinity();
}

TEST_F(KZCalcTest, EvaluatesExpressions)
{
    struct Case
    {
        const char* input;
        F32 expected;
    };
    const Case cases[] = {
        {"1+2*3", 7.f},
        {"(1+2)*3", 9.f},
        {"7%3", 1.f},
        {"-7%3", -1.f},
        {"2^10", 1024.f},
        {"=5", 5.f},
        {"  4 / 8  ", 0.5f},
        {"sin(30)", 0.5f},
        {"ASIN(1)", 90.f},
        {"ATAN2(1,1)", 0.78539819f},
        {"MIN(3,-2)", -2.f},
        {"MAX(1,2)", 2.f},
        {"FLR(-1.5)", -2.f},
        {"CEIL(1.2)", 2.f},
        {"ABS(-3)", 3.f},
        {"SQRT(16)", 4.f},
        {"EXP(0)", 1.f},
        {"LOG(1)", 0.f},
        {"PI*2", 6.2831855f},
        {"GRAVITY", -9.8f},
        {"-2^2", 4.f},
        {"2^-1", 0.5f},
        {"-(-2)", 2.f},
        {"2^3^2", 64.f},
        {"SIN (90)", 1.f},
        {".5+5.", 5.5f},
        {"1.5E2", 150.f},
        {"FLR(1e20)", 1e20f},
        {"CEIL(-1e20)", -1e20f},
        {"FLR(3e9)", 3e9f},
        {"1/0", kInf},
        {"LOG(0)", -kInf},
    };
    for (const Case& c : cases)
    {
        F32 result = 0.f;
        ASSERT_TRUE(calc().evalString(c.input, result)) << c.input;
        if (std::isinf(c.expected))
            EXPECT_EQ(result, c.expected) << c.input;
        else
            EXPECT_FLOAT_EQ(result, c.expected) << c.input;
        EXPECT_EQ(calc().getLastErrorPos(), 0u) << c.input;
    }
}

TEST_F(KZCalcTest, ReportsErrorsWithTheirPosition)
{
    struct Case
    {
        const char* input;
        const char* message;
        U64 position;
    };
    const Case cases[] = {
        {"", "Calc parser exception: Syntax error at 0", 0},
        {"1+", "Calc parser exception: Syntax error at 2", 2},
        {"(1+2", "Calc parser exception: Syntax error at 4", 4},
        {"--2", "Calc parser exception: Syntax error at 0", 0},
        {"+-2", "Calc parser exception: Syntax error at 0", 0},
        {"2 3", "Unhandled syntax error at 2", 2},
        {"2PI", "Unhandled syntax error at 1", 1},
        {"SQRT(-1)", "Calc parser exception: Domain error at 8", 8},
        {"ASIN(2)", "Calc parser exception: Domain error at 7", 7},
        {"MIN(1 2)", "Calc parser exception: Unknown symbol MIN at 3", 3},
        {"SIN 30", "Calc parser exception: Unknown symbol SIN at 3", 3},
        {"MINX", "Calc parser exception: Unknown symbol MINX at 4", 4},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        F32 result = 0.f;
        EXPECT_FALSE(calc().evalString(c.input, result)) << c.input;
        EXPECT_EQ(calc().getLastErrorPos(), c.position) << c.input;
        EXPECT_EQ(capture.count(std::string(c.message) + " in expression: " + c.input), 1u) << c.input;
    }
}

TEST_F(KZCalcTest, VariablesAreLookedUpAfterTheConstants)
{
    kztest::KZLogCapture capture;
    F32 result = 0.f;
    calc().setVar(KZCalc::X_POS, 10.f);
    ASSERT_TRUE(calc().evalString("px+1", result));
    EXPECT_EQ(result, 11.f);
    EXPECT_TRUE(capture.contains("Math expression: px+1 = 11"));

    calc().clearVar(KZCalc::X_POS);
    calc().clearVar("NEVER_SET");
    EXPECT_FALSE(calc().evalString("px+1", result));
    EXPECT_EQ(calc().getLastErrorPos(), 2u);
    EXPECT_TRUE(capture.contains("Unknown symbol PX at 2"));

    calc().setVar("PI", 1.f);
    ASSERT_TRUE(calc().evalString("PI", result));
    EXPECT_EQ(std::bit_cast<U32>(result), 0x40490FDBu);

    calc().setVar(KZCalc::TEX_GLOW, 0.25f);
    calc().clearAllVariables();
    EXPECT_FALSE(calc().evalString("GLOW", result));

    calc().setVar("HLW", 3.f);
    KZCalc::cleanUp();
    EXPECT_FALSE(calc().evalString("HLW", result));
}

TEST_F(KZCalcTest, ParserWithoutConstantsRefusesEveryName)
{
    F32 result = 0.f;
    KZCalcParser::SymbolTable variables{{"X", 1.f}};
    KZCalcParser parser(result, nullptr, &variables);
    size_t stopped = 0;
    try
    {
        parser.parse("1+X", stopped);
        ADD_FAILURE() << "no error";
    }
    catch (const KZCalcParser::Error& error)
    {
        EXPECT_EQ(error.message, "Missing constants table");
        EXPECT_EQ(error.position, 3u);
    }
}

TEST_F(KZCalcTest, OverlongOrDeeplyNestedInputIsRefusedQuietly)
{
    struct Case
    {
        const char* name;
        std::string input;
        bool valid;
    };
    const std::string deep = std::string(KZCalcParser::MAX_NESTING, '(') + "1" + std::string(KZCalcParser::MAX_NESTING, ')');
    const std::string tooDeep = "(" + deep + ")";
    std::string longest = "1";
    while (longest.size() + 2 <= KZCalcParser::MAX_EXPRESSION_LENGTH)
        longest += "+1";
    const Case cases[] = {
        {"nesting at the limit", deep.substr(1, deep.size() - 2), true},
        {"nesting beyond the limit", tooDeep, false},
        {"length at the limit", longest, true},
        {"length beyond the limit", longest + "+1", false},
        {"a million parentheses", std::string(1000000, '('), false},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        F32 result = 0.f;
        EXPECT_EQ(calc().evalString(c.input, result), c.valid) << c.name;
        for (KZError::ELevel level : capture.levels())
            EXPECT_LT(level, KZError::LEVEL_WARN) << c.name;
    }
}
