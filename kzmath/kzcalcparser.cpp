#include "kzcalcparser.h"

#include "kzmath.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace
{
    constexpr F32 kDegToRad = 0.017453292f;
    constexpr F32 kRadToDeg = 57.29578f;

    bool isSpace(char c)
    {
        return std::isspace(static_cast<unsigned char>(c)) != 0;
    }
    bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }
    bool startsIdentifier(char c)
    {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    }
    bool continuesIdentifier(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    }
}

KZCalcParser::KZCalcParser(F32& result, const SymbolTable* constants, const SymbolTable* variables)
    : mResult(result), mConstants(constants), mVariables(variables)
{
}

bool KZCalcParser::parse(const std::string& text, size_t& stopped)
{
    mText = &text;
    mPos = 0;
    mDepth = 0;
    if (text.size() > MAX_EXPRESSION_LENGTH)
    {
        mPos = MAX_EXPRESSION_LENGTH;
        fail("Expression too long");
    }
    skipSpaces();
    literal("=");
    F32 value = 0.f;
    requiredExpression(value);
    mResult = value;
    skipSpaces();
    stopped = mPos;
    return true;
}

void KZCalcParser::skipSpaces()
{
    while (mPos < mText->size() && isSpace((*mText)[mPos]))
        ++mPos;
}

bool KZCalcParser::literal(const char* text)
{
    skipSpaces();
    size_t length = 0;
    while (text[length] != '\0')
    {
        if (mPos + length >= mText->size() || (*mText)[mPos + length] != text[length])
            return false;
        ++length;
    }
    mPos += length;
    return true;
}

void KZCalcParser::fail(const char* message) const
{
    throw Error{message, mPos};
}

bool KZCalcParser::expression(F32& value)
{
    if (!term(value))
        return false;
    while (true)
    {
        const size_t before = mPos;
        F32 operand = 0.f;
        if (literal("+"))
        {
            if (!term(operand))
                fail("Syntax error");
            value += operand;
        }
        else if (literal("-"))
        {
            if (!term(operand))
                fail("Syntax error");
            value -= operand;
        }
        else
        {
            mPos = before;
            return true;
        }
    }
}

void KZCalcParser::requiredExpression(F32& value)
{
    if (++mDepth > MAX_NESTING)
        fail("Expression nested too deeply");
    if (!expression(value))
    {
        skipSpaces();
        fail("Syntax error");
    }
    --mDepth;
}

bool KZCalcParser::term(F32& value)
{
    if (!power(value))
        return false;
    while (true)
    {
        const size_t before = mPos;
        F32 operand = 0.f;
        if (literal("*"))
        {
            if (!power(operand))
                fail("Syntax error");
            value *= operand;
        }
        else if (literal("/"))
        {
            if (!power(operand))
                fail("Syntax error");
            value /= operand;
        }
        else if (literal("%"))
        {
            if (!power(operand))
                fail("Syntax error");
            value = std::fmod(value, operand);
        }
        else
        {
            mPos = before;
            return true;
        }
    }
}

bool KZCalcParser::power(F32& value)
{
    if (!unary(value))
        return false;
    while (true)
    {
        const size_t before = mPos;
        if (!literal("^"))
        {
            mPos = before;
            return true;
        }
        F32 exponent = 0.f;
        if (!unary(exponent))
            fail("Syntax error");
        value = std::pow(value, exponent);
    }
}

bool KZCalcParser::unary(F32& value)
{
    const size_t before = mPos;
    if (literal("-"))
    {
        if (!factor(value))
        {
            mPos = before;
            return false;
        }
        value = -value;
        return true;
    }
    literal("+");
    if (!factor(value))
    {
        mPos = before;
        return false;
    }
    return true;
}

bool KZCalcParser::factor(F32& value)
{
    skipSpaces();
    if (!(number(value) || group(value) || unaryFunction(value) || binaryFunction(value) || identifier(value)))
        return false;
    if (!checkNaN(value))
        fail("Domain error");
    return true;
}

bool KZCalcParser::number(F32& value)
{
    const std::string& text = *mText;
    size_t end = mPos;
    size_t digits = 0;
    while (end < text.size() && isDigit(text[end]))
        ++end, ++digits;
    if (end < text.size() && text[end] == '.')
    {
        ++end;
        while (end < text.size() && isDigit(text[end]))
            ++end, ++digits;
    }
    if (digits == 0)
        return false;
    // An exponent counts only with digits after it.
    if (end < text.size() && text[end] == 'E')
    {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < text.size() && isDigit(text[exponent]))
        {
            end = exponent;
            while (end < text.size() && isDigit(text[end]))
                ++end;
        }
    }
    value = static_cast<F32>(std::strtod(text.substr(mPos, end - mPos).c_str(), nullptr));
    mPos = end;
    return true;
}

bool KZCalcParser::group(F32& value)
{
    if (!literal("("))
        return false;
    requiredExpression(value);
    closingParenthesis();
    return true;
}

void KZCalcParser::closingParenthesis()
{
    if (!literal(")"))
        fail("Syntax error");
}

bool KZCalcParser::unaryFunction(F32& value)
{
    struct Entry
    {
        const char* name;
        UnaryFunction function;
    };
    static const Entry kFunctions[] = {
        {"SIN", &KZCalcParser::_sin},   {"COS", &KZCalcParser::_cos},   {"TAN", &KZCalcParser::_tan},
        {"ASIN", &KZCalcParser::_asin}, {"ACOS", &KZCalcParser::_acos}, {"ATAN", &KZCalcParser::_atan},
        {"SQRT", &KZCalcParser::_sqrt}, {"LOG", &KZCalcParser::_log},   {"EXP", &KZCalcParser::_exp},
        {"ABS", &KZCalcParser::_fabs},  {"FLR", &KZCalcParser::_floor}, {"CEIL", &KZCalcParser::_ceil},
    };
    const size_t start = mPos;
    for (const Entry& entry : kFunctions)
    {
        mPos = start;
        if (literal(entry.name) && literal("("))
        {
            F32 argument = 0.f;
            requiredExpression(argument);
            closingParenthesis();
            value = (this->*entry.function)(argument);
            return true;
        }
    }
    mPos = start;
    return false;
}

bool KZCalcParser::binaryFunction(F32& value)
{
    struct Entry
    {
        const char* name;
        BinaryFunction function;
    };
    static const Entry kFunctions[] = {
        {"ATAN2", &KZCalcParser::_atan2},
        {"MIN", &KZCalcParser::_min},
        {"MAX", &KZCalcParser::_max},
    };
    const size_t start = mPos;
    for (const Entry& entry : kFunctions)
    {
        mPos = start;
        if (literal(entry.name) && literal("("))
        {
            F32 first = 0.f;
            requiredExpression(first);
            // Without the comma the name is tried as an identifier instead.
            if (!literal(","))
                continue;
            F32 second = 0.f;
            requiredExpression(second);
            closingParenthesis();
            value = (this->*entry.function)(first, second);
            return true;
        }
    }
    mPos = start;
    return false;
}

bool KZCalcParser::identifier(F32& value)
{
    const std::string& text = *mText;
    if (mPos >= text.size() || !startsIdentifier(text[mPos]))
        return false;
    const size_t begin = mPos;
    while (mPos < text.size() && continuesIdentifier(text[mPos]))
        ++mPos;
    value = lookup(begin, mPos);
    return true;
}

F32 KZCalcParser::lookup(size_t begin, size_t end) const
{
    if (!mConstants)
        throw Error{"Missing constants table", end};
    const std::string name = mText->substr(begin, end - begin);
    if (const auto constant = mConstants->find(name); constant != mConstants->end())
        return constant->second;
    if (mVariables)
    {
        if (const auto variable = mVariables->find(name); variable != mVariables->end())
            return variable->second;
    }
    throw Error{"Unknown symbol " + name, end};
}

F32 KZCalcParser::_sin(F32 a) const
{
    return std::sin(a * kDegToRad);
}

F32 KZCalcParser::_cos(F32 a) const
{
    return std::cos(a * kDegToRad);
}

F32 KZCalcParser::_tan(F32 a) const
{
    return std::tan(a * kDegToRad);
}

F32 KZCalcParser::_asin(F32 a) const
{
    return std::asin(a) * kRadToDeg;
}

F32 KZCalcParser::_acos(F32 a) const
{
    return std::acos(a) * kRadToDeg;
}

F32 KZCalcParser::_atan(F32 a) const
{
    return std::atan(a) * kRadToDeg;
}

F32 KZCalcParser::_sqrt(F32 a) const
{
    return std::sqrt(a);
}

F32 KZCalcParser::_log(F32 a) const
{
    return std::log(a);
}

F32 KZCalcParser::_exp(F32 a) const
{
    return std::exp(a);
}

F32 KZCalcParser::_fabs(F32 a) const
{
    return std::fabs(a);
}

// In floating point throughout: an integer round trip is undefined for
// values beyond its range (FLR(1e20)).
F32 KZCalcParser::_floor(F32 a) const
{
    return std::floor(a);
}

F32 KZCalcParser::_ceil(F32 a) const
{
    return std::ceil(a);
}

F32 KZCalcParser::_atan2(F32 a, F32 b) const
{
    return std::atan2(a, b);
}

F32 KZCalcParser::_min(F32 a, F32 b) const
{
    return a < b ? a : b;
}

F32 KZCalcParser::_max(F32 a, F32 b) const
{
    return a > b ? a : b;
}

bool KZCalcParser::checkNaN(F32 a) const
{
    return !std::isnan(a);
}
