// The grammar behind KZCalc: one object per evaluation, on upper-cased text.
//
//   statement  := ["="] expression END
//   expression := term { ("+" | "-") term }
//   term       := power { ("*" | "/" | "%") power }
//   power      := unary { "^" unary }                 left-associative
//   unary      := ["+" | "-"] factor                  one sign at most
//   factor     := number | "(" expression ")" | function | identifier
//
// Spaces are skipped between tokens. A missing operand or closing
// parenthesis, a NaN factor ("Domain error") or an unknown name raises
// KZCalcParser::Error with the offset where it was found. Arithmetic is in
// single precision; infinities pass.
#pragma once

#include "kzstdtypes.h"

#include <map>
#include <string>

class KZCalcParser
{
public:
    using SymbolTable = std::map<std::string, F32>;

    struct Error
    {
        std::string message;
        size_t position;
    };

    // User input: longer texts and deeper nesting are refused with an Error.
    static constexpr size_t MAX_EXPRESSION_LENGTH = 1024;
    static constexpr U32 MAX_NESTING = 64;

    // Either table may be null.
    KZCalcParser(F32& result, const SymbolTable* constants, const SymbolTable* variables);

    // Parses the statement. True when it matched (the result is then set);
    // stopped is where parsing ended, the text's length when all was used.
    bool parse(const std::string& text, size_t& stopped);

    // The functions of the grammar; angles of the trigonometric ones in degrees.
    F32 _sin(F32 a) const;
    F32 _cos(F32 a) const;
    F32 _tan(F32 a) const;
    F32 _asin(F32 a) const;
    F32 _acos(F32 a) const;
    F32 _atan(F32 a) const;
    F32 _sqrt(F32 a) const;
    F32 _log(F32 a) const;
    F32 _exp(F32 a) const;
    F32 _fabs(F32 a) const;
    F32 _floor(F32 a) const;
    F32 _ceil(F32 a) const;
    // In radians.
    F32 _atan2(F32 a, F32 b) const;
    F32 _min(F32 a, F32 b) const;
    F32 _max(F32 a, F32 b) const;
    // False for NaN; infinities pass.
    bool checkNaN(F32 a) const;
    // The value of the text between begin and end: constants first, then variables.
    F32 lookup(size_t begin, size_t end) const;

private:
    using UnaryFunction = F32 (KZCalcParser::*)(F32) const;
    using BinaryFunction = F32 (KZCalcParser::*)(F32, F32) const;

    void skipSpaces();
    bool literal(const char* text);
    [[noreturn]] void fail(const char* message) const;

    bool expression(F32& value);
    void requiredExpression(F32& value);
    bool term(F32& value);
    bool power(F32& value);
    bool unary(F32& value);
    bool factor(F32& value);
    bool number(F32& value);
    bool group(F32& value);
    bool unaryFunction(F32& value);
    bool binaryFunction(F32& value);
    bool identifier(F32& value);
    void closingParenthesis();

    F32& mResult;
    const SymbolTable* mConstants;
    const SymbolTable* mVariables;
    const std::string* mText = nullptr;
    size_t mPos = 0;
    U32 mDepth = 0;
};
