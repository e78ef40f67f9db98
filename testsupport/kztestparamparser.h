// A parameter-block parser for tests: it reads one input at a time from a
// path, and records what it writes and inspects as lines of text. Each
// object supports only the types it was told about, so that tests can show
// what the blocks do when a parser lacks a reader or a writer.
//
//   KZTestParamParser parser;
//   parser.supportText().supportFlag();
//   parser.read(block, "outer/[]/name", "value");  // "[]" is an array level
//   block.serializeBlock(parser, stack);           // parser.writes(): "outer/[]/name=value"
#pragma once

#include "kzinitparam.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace kztest
{
    // The tables live in a base constructed before the Parser base that
    // refers to them.
    struct KZTestParamParserTables
    {
        KZInitParam::Parser::parser_read_func_map_t mReadFuncs;
        KZInitParam::Parser::parser_write_func_map_t mWriteFuncs;
        KZInitParam::Parser::parser_inspect_func_map_t mInspectFuncs;
    };

    class KZTestParamParser : private KZTestParamParserTables, public KZInitParam::Parser
    {
    public:
        // Without a value the input is an element present without one.
        using Input = std::optional<std::string>;

        KZTestParamParser();

        // Reads and writes T as text; parse returns false for text that is
        // not a T. Inspecting a T records "path min max names".
        template <typename T>
        KZTestParamParser& support(bool (*parse)(const std::string& text, T& value),
                                   std::string (*print)(const T& value));
        // std::string, taking any text.
        KZTestParamParser& supportText();
        // S32, taking only whole decimal numbers.
        KZTestParamParser& supportInteger();
        // Flag: reads as present for an input without a value; writes "path".
        KZTestParamParser& supportFlag();

        // Submits one input at the path ("a/[]/b", all levels new).
        bool read(KZInitParam::BaseBlock& block, std::string_view path, const Input& input, bool silent = false);
        // Writes the block with a fresh name stack; the lines are in writes().
        bool write(const KZInitParam::BaseBlock& block,
                   const KZInitParam::predicate_rule_t& rule = KZInitParam::default_parse_rules(),
                   const KZInitParam::BaseBlock* diffBlock = nullptr);

        const std::vector<std::string>& writes() const { return mWrites; }
        const std::vector<std::string>& inspections() const { return mInspections; }
        void clearRecords();

        std::string getCurrentElementName() override { return mCurrentPath; }
        std::string getCurrentFileName() override { return "test"; }

        static std::string pathOf(const KZInitParam::Parser::name_stack_t& nameStack);

    private:
        struct TextForm
        {
            std::function<bool(const std::string&, void*)> parse;
            std::function<std::string(const void*)> print;
        };

        template <typename T>
        static bool readText(Parser& parser, void* value);
        template <typename T>
        static bool writeText(Parser& parser, const void* value, name_stack_t& nameStack);

        std::map<std::type_index, TextForm> mTextForms;
        Input mInput;
        std::string mCurrentPath;
        std::vector<std::string> mWrites;
        std::vector<std::string> mInspections;
    };

    template <typename T>
    KZTestParamParser& KZTestParamParser::support(bool (*parse)(const std::string& text, T& value),
                                                  std::string (*print)(const T& value))
    {
        mTextForms[typeid(T)] = TextForm{
            [parse](const std::string& text, void* value) { return parse(text, *static_cast<T*>(value)); },
            [print](const void* value) { return print(*static_cast<const T*>(value)); }};
        mReadFuncs[typeid(T)] = &readText<T>;
        mWriteFuncs[typeid(T)] = &writeText<T>;
        mInspectFuncs[typeid(T)] = [this](name_stack_t& nameStack, S32 minCount, S32 maxCount,
                                          const possible_values_t* possibleValues) {
            std::string line = pathOf(nameStack) + " " + std::to_string(minCount) + " " + std::to_string(maxCount);
            if (possibleValues)
            {
                for (const std::string& name : *possibleValues)
                    line += " " + name;
            }
            mInspections.push_back(line);
        };
        return *this;
    }

    template <typename T>
    bool KZTestParamParser::readText(Parser& parser, void* value)
    {
        KZTestParamParser& self = static_cast<KZTestParamParser&>(parser);
        return self.mInput && self.mTextForms.at(typeid(T)).parse(*self.mInput, value);
    }

    template <typename T>
    bool KZTestParamParser::writeText(Parser& parser, const void* value, name_stack_t& nameStack)
    {
        KZTestParamParser& self = static_cast<KZTestParamParser&>(parser);
        self.mWrites.push_back(pathOf(nameStack) + "=" + self.mTextForms.at(typeid(T)).print(value));
        return true;
    }
}
