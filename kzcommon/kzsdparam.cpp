#include "kzsdparam.h"

using KZInitParam::Parser;

namespace
{
    // Undefined leaves are submitted as this object, so that the Flag reader
    // can tell "present without a value" from a value by identity.
    const KZSD NO_VALUE_MARKER;

    // The tables of the parser class, one per map type; readers and writers
    // are added by the first parser constructed, inspectors never (this
    // parser describes no schema).
    template <typename MAP>
    MAP& typeTable()
    {
        static MAP sTable = [] {
            MAP table;
            table.max_load_factor(1.0f);
            return table;
        }();
        return sTable;
    }

    // The KZSD conversions, which give the type's default for other kinds.
    void convert(const KZSD& sd, S32& out) { out = sd.asInteger(); }
    void convert(const KZSD& sd, U32& out) { out = static_cast<U32>(sd.asInteger()); }
    void convert(const KZSD& sd, F32& out) { out = static_cast<F32>(sd.asReal()); }
    void convert(const KZSD& sd, F64& out) { out = sd.asReal(); }
    void convert(const KZSD& sd, bool& out) { out = sd.asBoolean(); }
    void convert(const KZSD& sd, std::string& out) { out = sd.asString(); }
    void convert(const KZSD& sd, KZUUID& out) { out = sd.asUUID(); }
    void convert(const KZSD& sd, KZDate& out) { out = sd.asDate(); }
    void convert(const KZSD& sd, KZURI& out) { out = sd.asURI(); }
    void convert(const KZSD& sd, KZSD& out) { out = sd; }

    bool walk(const KZParamSDParserUtilities::read_sd_cb_t& callback, const KZSD& sd,
              Parser::name_stack_t& nameStack, size_t depth)
    {
        if (sd.isMap() || sd.isArray())
        {
            if (depth >= KZParamSDParserUtilities::cMaxSDDepth)
                return false;
            bool complete = true;
            if (sd.isMap())
            {
                for (auto it = sd.beginMap(); it != sd.endMap(); ++it)
                {
                    nameStack.emplace_back(it->first, true);
                    complete &= walk(callback, it->second, nameStack, depth + 1);
                    nameStack.pop_back();
                }
            }
            else
            {
                for (auto it = sd.beginArray(); it != sd.endArray(); ++it)
                {
                    nameStack.emplace_back(std::string(), true);
                    complete &= walk(callback, *it, nameStack, depth + 1);
                    nameStack.pop_back();
                }
            }
            return complete;
        }
        if (callback)
            callback(sd.isUndefined() ? NO_VALUE_MARKER : sd, nameStack);
        return true;
    }
}

namespace KZParamSDParserUtilities
{
    bool readSDValues(const read_sd_cb_t& callback, const KZSD& sd, Parser::name_stack_t& nameStack)
    {
        return walk(callback, sd, nameStack, 0);
    }

    KZSD& getSDWriteNode(KZSD& sd, Parser::name_stack_range_t& range)
    {
        KZSD* node = &sd;
        for (auto level = range.first; level != range.second; ++level)
        {
            if (!level->first.empty())
            {
                node = &(*node)[std::string_view(level->first)];
            }
            else
            {
                // Anything but an array here was written by another path;
                // the array takes its place.
                if (!node->isArray())
                    *node = KZSD::emptyArray();
                const size_t size = node->size();
                node = &(*node)[(level->second || size == 0) ? size : size - 1];
            }
            level->second = false;
        }
        return *node;
    }

    bool isNoValueMarker(const KZSD* value) { return value == &NO_VALUE_MARKER; }
}

// --- The KZSD parameter value ----------------------------------------------

namespace KZInitParam
{
    bool ParamValue<KZSD, TypeValues<KZSD>, false>::deserializeBlock(Parser& parser,
                                                                     Parser::name_stack_range_t& range, bool)
    {
        // Read before placing, so that a failed read leaves no empty node.
        // A parser that gives whole values keeps the leaf's kind at any depth.
        KZSD value;
        if (!parser.readValue(value))
        {
            std::string text;
            if (!parser.readValue(text))
                return false;
            value = text;
        }
        KZParamSDParserUtilities::getSDWriteNode(mValue, range) = value;
        return true;
    }

    bool ParamValue<KZSD, TypeValues<KZSD>, false>::serializeBlock(Parser& parser, Parser::name_stack_t& nameStack,
                                                                   const predicate_rule_t&, const BaseBlock*) const
    {
        if (parser.writeValue(mValue, nameStack))
            return true;
        const bool complete = KZParamSDParserUtilities::readSDValues(
            [&parser](const KZSD& leaf, Parser::name_stack_t& leafPath) {
                parser.writeValue(leaf.asString(), leafPath);
            },
            mValue, nameStack);
        if (!complete)
        {
            parser.parserWarning(kzformat("Skipped the parts of \"%s\" nested deeper than %zu levels",
                                          parser.getCurrentElementName().c_str(),
                                          KZParamSDParserUtilities::cMaxSDDepth));
        }
        return true;
    }

    bool ParamValue<KZSD, TypeValues<KZSD>, false>::mergeBlockParam(bool sourceProvided, bool targetProvided,
                                                                    BlockDescriptor&, const BaseBlock& source,
                                                                    bool overwrite)
    {
        if (!sourceProvided || (!overwrite && targetProvided))
            return false;
        mValue = static_cast<const ParamValue&>(source).mValue;
        return true;
    }
}

// --- KZParamSDParser ---------------------------------------------------------

KZParamSDParser::KZParamSDParser()
    : Parser(typeTable<parser_read_func_map_t>(), typeTable<parser_write_func_map_t>(),
             typeTable<parser_inspect_func_map_t>())
{
    static const bool sFilled = (fillTables(), true);
    (void)sFilled;
}

void KZParamSDParser::fillTables()
{
    parser_read_func_map_t& readers = typeTable<parser_read_func_map_t>();
    if (!readers.empty())
        return;
    parser_write_func_map_t& writers = typeTable<parser_write_func_map_t>();
    readers[typeid(KZInitParam::Flag)] = &readFlag;
    writers[typeid(KZInitParam::Flag)] = &writeFlag;

    auto add = [&]<typename T>(std::type_identity<T>) {
        readers[typeid(T)] = &readTypedValue<T>;
        writers[typeid(T)] = &writeTypedValue<T>;
    };
    add(std::type_identity<S32>());
    // Written as the integer of the same bits.
    add(std::type_identity<U32>());
    add(std::type_identity<F32>());
    add(std::type_identity<F64>());
    add(std::type_identity<bool>());
    add(std::type_identity<std::string>());
    add(std::type_identity<KZUUID>());
    add(std::type_identity<KZDate>());
    add(std::type_identity<KZURI>());
    add(std::type_identity<KZSD>());
}

bool KZParamSDParser::readFlag(Parser& parser, void*)
{
    return KZParamSDParserUtilities::isNoValueMarker(static_cast<KZParamSDParser&>(parser).mCurReadSD);
}

template <typename T>
bool KZParamSDParser::readTypedValue(Parser& parser, void* value)
{
    const KZSD* current = static_cast<KZParamSDParser&>(parser).mCurReadSD;
    if (!current)
        return false;
    convert(*current, *static_cast<T*>(value));
    return true;
}

bool KZParamSDParser::writeFlag(Parser& parser, const void*, name_stack_t& nameStack)
{
    KZSD* root = static_cast<KZParamSDParser&>(parser).mWriteRootSD;
    if (!root)
        return false;
    name_stack_range_t range(nameStack.begin(), nameStack.end());
    KZParamSDParserUtilities::getSDWriteNode(*root, range);
    return true;
}

template <typename T>
bool KZParamSDParser::writeTypedValue(Parser& parser, const void* value, name_stack_t& nameStack)
{
    KZSD* root = static_cast<KZParamSDParser&>(parser).mWriteRootSD;
    if (!root)
        return false;
    name_stack_range_t range(nameStack.begin(), nameStack.end());
    KZParamSDParserUtilities::getSDWriteNode(*root, range) = KZSD(*static_cast<const T*>(value));
    return true;
}

bool KZParamSDParser::readSD(const KZSD& sd, KZInitParam::BaseBlock& block, bool silent)
{
    mCurReadSD = nullptr;
    mNameStack.clear();
    setParseSilently(silent);
    bool allPlaced = true;
    const bool complete = KZParamSDParserUtilities::readSDValues(
        [&](const KZSD& leaf, name_stack_t& nameStack) { allPlaced &= submit(block, leaf, nameStack); }, sd,
        mNameStack);
    mCurReadSD = nullptr;
    if (!complete)
    {
        parserWarning(kzformat("Skipped the values nested deeper than %zu levels",
                               KZParamSDParserUtilities::cMaxSDDepth));
    }
    return complete && allPlaced;
}

bool KZParamSDParser::submit(KZInitParam::BaseBlock& block, const KZSD& leaf, name_stack_t& nameStack)
{
    mCurReadSD = &leaf;
    return block.submitValue(nameStack, *this, false);
}

bool KZParamSDParser::writeSDImpl(KZSD& sd, const KZInitParam::BaseBlock& block,
                                  const KZInitParam::predicate_rule_t& rule, const KZInitParam::BaseBlock* diffBlock)
{
    mNameStack.clear();
    mWriteRootSD = &sd;
    name_stack_t nameStack;
    const bool written = block.serializeBlock(*this, nameStack, rule, diffBlock);
    mWriteRootSD = nullptr;
    return written;
}

std::string KZParamSDParser::getCurrentElementName()
{
    std::string name = "sd";
    for (const auto& level : mNameStack)
        name += "[" + level.first + "]";
    return name;
}
