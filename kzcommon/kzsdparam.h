// Parameter blocks read from and written to KZSD values.
//
// Reading walks a KZSD tree into name paths (map keys are parameter names,
// array elements unnamed levels) and submits every leaf to the block at its
// path. Writing builds map entries and array elements from the block's name
// stacks. A KZSD from outside never ends the process: a leaf that fits no
// parameter is skipped with a warning, a leaf of another kind is converted,
// and levels nested deeper than cMaxSDDepth are skipped with a warning.
//
//   KZParamSDParser parser;
//   parser.readSD(request, params);      // false when anything was skipped
//   KZSD reply;
//   parser.writeSD(reply, params);       // every provided parameter
#pragma once

#include "kzinitparam.h"
#include "kzsd.h"

#include <functional>

namespace KZParamSDParserUtilities
{
    // Maps and arrays deeper than this below the value walked are skipped.
    inline constexpr size_t cMaxSDDepth = 64;

    using read_sd_cb_t = std::function<void(const KZSD& leaf, KZInitParam::Parser::name_stack_t& nameStack)>;

    // Calls the callback for every leaf below the value, in map-key and
    // array order, with the path to it pushed on the name stack (a key as
    // (key, true), an array element as ("", true)); an undefined leaf is
    // passed as the no-value marker (isNoValueMarker). Empty maps and arrays
    // give no leaf. False when levels deeper than cMaxSDDepth were skipped.
    bool readSDValues(const read_sd_cb_t& callback, const KZSD& sd, KZInitParam::Parser::name_stack_t& nameStack);

    // The node at the path of the range, created as needed: a name is a map
    // entry; an empty name is an array element, a new one when the entry is
    // marked new (or the array is empty), else the last one. Clears the new
    // marks it passes, so that later writes of the same element continue it.
    KZSD& getSDWriteNode(KZSD& sd, KZInitParam::Parser::name_stack_range_t& range);

    // True for the stand-in of undefined leaves: an element present without
    // a value.
    bool isNoValueMarker(const KZSD* value);
}

namespace KZInitParam
{
    // A parameter holding a free-form KZSD. A parser with a KZSD reader fills
    // it whole (or the leaf at the remaining path); one that reads only text
    // builds a map tree of strings from nested elements.
    template <>
    class ParamValue<KZSD, TypeValues<KZSD>, false> : public Block<ParamValue<KZSD, TypeValues<KZSD>, false>>
    {
    public:
        ParamValue() = default;
        ParamValue(const KZSD& value) : mValue(value) {}

        void setValue(const KZSD& value) { mValue = value; }
        const KZSD& getValue() const { return mValue; }
        KZSD& getValue() { return mValue; }

        bool deserializeBlock(Parser& parser, Parser::name_stack_range_t& range, bool newName);
        // Whole through the parser's KZSD writer, else leaf by leaf as text.
        // Always true.
        bool serializeBlock(Parser& parser, Parser::name_stack_t& nameStack, const predicate_rule_t& rule,
                            const BaseBlock* diffBlock) const;
        // Merged as a whole value.
        bool mergeBlockParam(bool sourceProvided, bool targetProvided, BlockDescriptor& descriptor,
                             const BaseBlock& source, bool overwrite);

    private:
        KZSD mValue;
    };
}

class KZParamSDParser : public KZInitParam::Parser
{
    KZ_LOG_CLASS(KZParamSDParser);

public:
    KZParamSDParser();

    // Submits every leaf of the value to the block. False when a leaf fitted
    // no parameter (each one is warned about unless silent) or the value
    // nested too deep.
    bool readSD(const KZSD& sd, KZInitParam::BaseBlock& block, bool silent = false);

    // Writes the block into the value. Unless the rule leaves "equals
    // default" open (the default rule does), parameters are compared with a
    // default block when no diff block is given. True when anything was
    // written.
    template <typename BLOCK>
    bool writeSD(KZSD& sd, const BLOCK& block,
                 const KZInitParam::predicate_rule_t& rule = KZInitParam::default_parse_rules(),
                 const KZInitParam::BaseBlock* diffBlock = nullptr)
    {
        if (!diffBlock && !rule.isAmbivalent(KZInitParam::EQUALS_DEFAULT))
            diffBlock = &KZInitParam::defaultValue<BLOCK>();
        return writeSDImpl(sd, block, rule, diffBlock);
    }

    // "sd" and each name of the path in brackets, e.g. sd[follows][][left].
    std::string getCurrentElementName() override;
    std::string getCurrentFileName() override { return std::string(); }

private:
    bool writeSDImpl(KZSD& sd, const KZInitParam::BaseBlock& block, const KZInitParam::predicate_rule_t& rule,
                     const KZInitParam::BaseBlock* diffBlock);
    bool submit(KZInitParam::BaseBlock& block, const KZSD& leaf, name_stack_t& nameStack);

    static bool readFlag(Parser& parser, void* value);
    template <typename T>
    static bool readTypedValue(Parser& parser, void* value);
    static bool writeFlag(Parser& parser, const void* value, name_stack_t& nameStack);
    template <typename T>
    static bool writeTypedValue(Parser& parser, const void* value, name_stack_t& nameStack);
    static void fillTables();

    name_stack_t mNameStack;
    const KZSD* mCurReadSD = nullptr; // the leaf being submitted
    KZSD* mWriteRootSD = nullptr;     // the value being written into
};

// A block that converts from and to KZSD: event payloads and requests become
// typed parameters this way. Keys that fit no parameter are skipped silently.
template <typename BLOCK>
class KZSDParamAdapter : public BLOCK
{
public:
    KZSDParamAdapter() = default;
    KZSDParamAdapter(const KZSD& sd)
    {
        KZParamSDParser parser;
        parser.readSD(sd, *this, true);
    }

    operator KZSD() const
    {
        KZParamSDParser parser;
        KZSD sd;
        parser.writeSD(sd, static_cast<const BLOCK&>(*this));
        return sd;
    }
};
