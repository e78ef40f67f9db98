#include "kztestparamparser.h"

#include <charconv>

namespace kztest
{
    KZTestParamParser::KZTestParamParser() : Parser(mReadFuncs, mWriteFuncs, mInspectFuncs) {}

    KZTestParamParser& KZTestParamParser::supportText()
    {
        return support<std::string>(
            [](const std::string& text, std::string& value) {
                value = text;
                return true;
            },
            [](const std::string& value) { return value; });
    }

    KZTestParamParser& KZTestParamParser::supportInteger()
    {
        return support<S32>(
            [](const std::string& text, S32& value) {
                const char* end = text.data() + text.size();
                const auto [stop, error] = std::from_chars(text.data(), end, value);
                return error == std::errc() && stop == end && !text.empty();
            },
            [](const S32& value) { return std::to_string(value); });
    }

    KZTestParamParser& KZTestParamParser::supportFlag()
    {
        mReadFuncs[typeid(KZInitParam::Flag)] = [](Parser& parser, void*) {
            return !static_cast<KZTestParamParser&>(parser).mInput.has_value();
        };
        mWriteFuncs[typeid(KZInitParam::Flag)] = [](Parser& parser, const void*, name_stack_t& nameStack) {
            static_cast<KZTestParamParser&>(parser).mWrites.push_back(pathOf(nameStack));
            return true;
        };
        return *this;
    }

    std::string KZTestParamParser::pathOf(const name_stack_t& nameStack)
    {
        std::string path;
        for (const auto& level : nameStack)
        {
            if (!path.empty())
                path += "/";
            path += level.first.empty() ? "[]" : level.first;
        }
        return path;
    }

    bool KZTestParamParser::read(KZInitParam::BaseBlock& block, std::string_view path, const Input& input,
                                 bool silent)
    {
        name_stack_t nameStack;
        size_t start = 0;
        while (start < path.size())
        {
            size_t stop = path.find('/', start);
            if (stop == std::string_view::npos)
                stop = path.size();
            const std::string_view level = path.substr(start, stop - start);
            nameStack.emplace_back(level == "[]" ? std::string() : std::string(level), true);
            start = stop + 1;
        }
        mInput = input;
        mCurrentPath = std::string(path);
        const bool placed = block.submitValue(nameStack, *this, silent);
        mCurrentPath.clear();
        return placed;
    }

    bool KZTestParamParser::write(const KZInitParam::BaseBlock& block, const KZInitParam::predicate_rule_t& rule,
                                  const KZInitParam::BaseBlock* diffBlock)
    {
        name_stack_t nameStack;
        return block.serializeBlock(*this, nameStack, rule, diffBlock);
    }

    void KZTestParamParser::clearRecords()
    {
        mWrites.clear();
        mInspections.clear();
    }
}
