#include "kzinitparam.h"

namespace KZInitParam
{
    namespace
    {
        bool isUnnamed(const BlockDescriptor& descriptor, param_handle_t handle)
        {
            for (const ParamDescriptorPtr& unnamed : descriptor.mUnnamedParams)
            {
                if (unnamed->mParamHandle == handle)
                    return true;
            }
            return false;
        }
    }

    predicate_rule_t default_parse_rules()
    {
        return predicate_rule_t(IS_PROVIDED) && !predicate_rule_t(IS_EMPTY);
    }

    // --- Parser ---------------------------------------------------------------

    Parser::Parser(parser_read_func_map_t& readFuncs, parser_write_func_map_t& writeFuncs,
                   parser_inspect_func_map_t& inspectFuncs)
        : mParserReadFuncs(&readFuncs), mParserWriteFuncs(&writeFuncs), mParserInspectFuncs(&inspectFuncs)
    {
    }

    Parser::~Parser() = default;

    void Parser::parserWarning(const std::string& message)
    {
        if (mParseSilently)
            return;
        KZ_WARNS() << message << KZ_ENDL;
    }

    void Parser::parserError(const std::string& message)
    {
        if (mParseSilently)
            return;
        KZ_ERRS() << message << KZ_ENDL;
    }

    // --- Descriptors ----------------------------------------------------------

    ParamDescriptor::ParamDescriptor(param_handle_t handle, merge_func_t mergeFunc,
                                     deserialize_func_t deserializeFunc, serialize_func_t serializeFunc,
                                     validation_func_t validationFunc, inspect_func_t inspectFunc, S32 minCount,
                                     S32 maxCount)
        : mParamHandle(handle), mMergeFunc(mergeFunc), mDeserializeFunc(deserializeFunc),
          mSerializeFunc(serializeFunc), mInspectFunc(inspectFunc), mValidationFunc(validationFunc),
          mMinCount(minCount), mMaxCount(maxCount)
    {
    }

    BlockDescriptor::BlockDescriptor() { mNamedParams.max_load_factor(1.0f); }

    void BlockDescriptor::aggregateBlockData(const BlockDescriptor& source)
    {
        for (const auto& [name, param] : source.mNamedParams)
        {
            if (mNamedParams.emplace(name, param).second && source.mSynonyms.contains(name))
                mSynonyms.insert(name);
        }
        mUnnamedParams.insert(mUnnamedParams.end(), source.mUnnamedParams.begin(), source.mUnnamedParams.end());
        mValidationList.insert(mValidationList.end(), source.mValidationList.begin(),
                               source.mValidationList.end());
        mAllParams.insert(mAllParams.end(), source.mAllParams.begin(), source.mAllParams.end());
    }

    void BlockDescriptor::checkParamHandle(param_handle_t handle) const
    {
        // A parameter occupies at least one byte, so its offset is below the
        // size of the class it belongs to.
        if (handle >= static_cast<param_handle_t>(mMaxParamOffset))
        {
            KZ_ERRS() << "Attempted to register param with block defined for parent class, make sure to derive "
                         "from KZInitParam::Block<YOUR_CLASS, PARAM_BLOCK_BASE_CLASS>"
                      << KZ_ENDL;
        }
    }

    void BlockDescriptor::addParam(const ParamDescriptorPtr& param, const char* name)
    {
        mAllParams.push_back(param);
        checkParamHandle(param->mParamHandle);
        if (name && *name)
        {
            mNamedParams[name] = param;
            mSynonyms.erase(std::string(name));
        }
        else
            mUnnamedParams.push_back(param);
        if (param->mValidationFunc)
            mValidationList.emplace_back(param->mParamHandle, param->mValidationFunc);
    }

    void BlockDescriptor::registerParam(const Param& param, const char* name, merge_func_t mergeFunc,
                                        deserialize_func_t deserializeFunc, serialize_func_t serializeFunc,
                                        validation_func_t validationFunc, inspect_func_t inspectFunc,
                                        S32 minCount, S32 maxCount)
    {
        if (mInitializationState != INITIALIZING)
            return;
        addParam(std::make_shared<ParamDescriptor>(mCurrentBlockPtr->getHandleFromParam(&param), mergeFunc,
                                                   deserializeFunc, serializeFunc, validationFunc, inspectFunc,
                                                   minCount, maxCount),
                 name);
    }

    // --- Param ----------------------------------------------------------------

    Param::Param(BaseBlock* enclosingBlock) : mIsProvided(0)
    {
        KZ_ASSERT(enclosingBlock != nullptr);
        const param_handle_t offset = enclosingBlock->getHandleFromParam(this);
        if (offset <= 0 || offset > cMaxOffset)
        {
            KZ_ERRS() << "A parameter lies " << offset << " bytes into its block; parameters must lie within "
                      << cMaxOffset << " bytes of the start of their block" << KZ_ENDL;
        }
        const U32 bits = static_cast<U32>(offset);
        mEnclosingBlockOffsetLow[0] = static_cast<U8>(bits & 0xFF);
        mEnclosingBlockOffsetLow[1] = static_cast<U8>((bits >> 8) & 0xFF);
        mEnclosingBlockOffsetHigh = (bits >> 16) & 0x7F;
    }

    const BaseBlock& Param::enclosingBlock() const
    {
        const U32 offset = mEnclosingBlockOffsetLow[0] | (mEnclosingBlockOffsetLow[1] << 8) |
                           (static_cast<U32>(mEnclosingBlockOffsetHigh) << 16);
        return *reinterpret_cast<const BaseBlock*>(reinterpret_cast<const char*>(this) - offset);
    }

    BaseBlock& Param::enclosingBlock()
    {
        return const_cast<BaseBlock&>(static_cast<const Param*>(this)->enclosingBlock());
    }

    void Param::notifyChanged(bool userProvided)
    {
        if (userProvided)
            setProvided(true);
        enclosingBlock().paramChanged(*this, userProvided);
    }

    bool validateProvided(const Param* param) { return param->isProvided(); }

    IgnoredParam::IgnoredParam(BlockDescriptor& blockDescriptor, const char* name)
        : Param(blockDescriptor.mCurrentBlockPtr)
    {
        blockDescriptor.registerParam(*this, name, nullptr, &deserializeParam, nullptr, nullptr, nullptr, 0,
                                      std::numeric_limits<S32>::max());
    }

    bool IgnoredParam::deserializeParam(Param&, Parser&, Parser::name_stack_range_t& range, bool)
    {
        return range.first == range.second;
    }

    // --- BaseBlock ------------------------------------------------------------

    BaseBlock::~BaseBlock() = default;

    BlockDescriptor& BaseBlock::getBlockDescriptor()
    {
        static BlockDescriptor sBlockDescriptor;
        return sBlockDescriptor;
    }

    BlockDescriptor& BaseBlock::mostDerivedBlockDescriptor() { return getBlockDescriptor(); }

    const BlockDescriptor& BaseBlock::mostDerivedBlockDescriptor() const { return getBlockDescriptor(); }

    void BaseBlock::paramChanged(const Param&, bool userProvided)
    {
        if (!userProvided)
            return;
        mValidated = false;
        mBlockProvided = true;
    }

    param_handle_t BaseBlock::getHandleFromParam(const Param* param) const
    {
        return reinterpret_cast<const char*>(param) - reinterpret_cast<const char*>(this);
    }

    Param* BaseBlock::getParamFromHandle(param_handle_t handle)
    {
        return handle == 0 ? nullptr : reinterpret_cast<Param*>(reinterpret_cast<char*>(this) + handle);
    }

    const Param* BaseBlock::getParamFromHandle(param_handle_t handle) const
    {
        return handle == 0 ? nullptr : reinterpret_cast<const Param*>(reinterpret_cast<const char*>(this) + handle);
    }

    void BaseBlock::init(BlockDescriptor& descriptor, BlockDescriptor& baseDescriptor, size_t blockSize)
    {
        descriptor.mCurrentBlockPtr = this;
        descriptor.mMaxParamOffset = blockSize;
        switch (descriptor.mInitializationState)
        {
        case BlockDescriptor::UNINITIALIZED:
            // The base class's constructor has run, so its descriptor is complete.
            descriptor.aggregateBlockData(baseDescriptor);
            descriptor.mInitializationState = BlockDescriptor::INITIALIZING;
            break;
        case BlockDescriptor::INITIALIZING:
            descriptor.mInitializationState = BlockDescriptor::INITIALIZED;
            break;
        case BlockDescriptor::INITIALIZED:
            break;
        }
    }

    void BaseBlock::addSynonym(Param& param, const std::string& synonym)
    {
        BlockDescriptor& descriptor = mostDerivedBlockDescriptor();
        if (descriptor.mInitializationState != BlockDescriptor::INITIALIZING)
            return;
        const param_handle_t handle = getHandleFromParam(&param);
        descriptor.checkParamHandle(handle);
        for (const ParamDescriptorPtr& candidate : descriptor.mAllParams)
        {
            if (candidate->mParamHandle != handle)
                continue;
            if (synonym.empty())
            {
                descriptor.mUnnamedParams.push_back(candidate);
            }
            else
            {
                descriptor.mNamedParams[synonym] = candidate;
                descriptor.mSynonyms.insert(synonym);
            }
            return;
        }
    }

    bool BaseBlock::submitValue(Parser::name_stack_t& nameStack, Parser& parser, bool silent)
    {
        Parser::name_stack_range_t range(nameStack.begin(), nameStack.end());
        const bool placed = deserializeBlock(parser, range, false);
        if (!placed && !silent)
        {
            parser.parserWarning(
                kzformat("Failed to parse parameter \"%s\"", parser.getCurrentElementName().c_str()));
        }
        return placed;
    }

    bool BaseBlock::deserializeBlock(Parser& parser, Parser::name_stack_range_t& range, bool)
    {
        const BlockDescriptor& descriptor = mostDerivedBlockDescriptor();
        const bool namesLeft = range.first != range.second;
        const bool newName = namesLeft ? range.first->second : true;
        if (namesLeft)
        {
            const auto found = descriptor.mNamedParams.find(range.first->first);
            if (found != descriptor.mNamedParams.end())
            {
                // A named match is final: unnamed parameters are not tried.
                const ParamDescriptor& param = *found->second;
                if (!param.mDeserializeFunc)
                    return false;
                Parser::name_stack_range_t rest(std::next(range.first), range.second);
                if (!param.mDeserializeFunc(*getParamFromHandle(param.mParamHandle), parser, rest, newName))
                    return false;
                range.first->second = false;
                return true;
            }
        }
        for (const ParamDescriptorPtr& param : descriptor.mUnnamedParams)
        {
            if (!param->mDeserializeFunc)
                continue;
            // Each candidate starts from the whole range.
            Parser::name_stack_range_t candidateRange = range;
            if (param->mDeserializeFunc(*getParamFromHandle(param->mParamHandle), parser, candidateRange, newName))
                return true;
        }
        if (namesLeft)
            return false;
        // Nothing left to name: the input says only that this block is there.
        Flag flag;
        return parser.readValue(flag);
    }

    bool BaseBlock::serializeBlock(Parser& parser, Parser::name_stack_t& nameStack, const predicate_rule_t& rule,
                                   const BaseBlock* diffBlock) const
    {
        if (!rule.check(predicate_value_t(IS_PROVIDED, mBlockProvided)))
            return false;
        const BlockDescriptor& descriptor = mostDerivedBlockDescriptor();
        // The parameter's own serialiser, when it has one and the rule takes
        // its provided flag; true when it wrote something.
        auto serialize = [&](const ParamDescriptor& param) {
            const Param* value = getParamFromHandle(param.mParamHandle);
            if (!param.mSerializeFunc || !rule.check(predicate_value_t(IS_PROVIDED, value->isProvided())))
                return false;
            const Param* diff = diffBlock ? diffBlock->getParamFromHandle(param.mParamHandle) : nullptr;
            return param.mSerializeFunc(*value, parser, nameStack, rule, diff);
        };

        bool written = false;
        for (const ParamDescriptorPtr& param : descriptor.mUnnamedParams)
            written |= serialize(*param);
        for (const auto& [name, param] : descriptor.mNamedParams)
        {
            // A parameter that is also unnamed was written above, and only
            // there; one with synonyms is written under its own name only.
            if (descriptor.mSynonyms.contains(name) || isUnnamed(descriptor, param->mParamHandle))
                continue;
            nameStack.emplace_back(name, true);
            written |= serialize(*param);
            nameStack.pop_back();
        }
        if (written)
            return true;
        if (!rule.admits(IS_EMPTY))
            return false;
        return parser.writeValue(Flag(), nameStack);
    }

    bool BaseBlock::inspectBlock(Parser& parser, Parser::name_stack_t nameStack, S32, S32) const
    {
        const BlockDescriptor& descriptor = mostDerivedBlockDescriptor();
        auto inspect = [&](const ParamDescriptor& param, const std::string& name, bool isNew) {
            if (!param.mInspectFunc)
                return;
            nameStack.emplace_back(name, isNew);
            param.mInspectFunc(*getParamFromHandle(param.mParamHandle), parser, nameStack, param.mMinCount,
                               param.mMaxCount);
            nameStack.pop_back();
        };
        for (const ParamDescriptorPtr& param : descriptor.mUnnamedParams)
            inspect(*param, std::string(), true);
        for (const auto& [name, param] : descriptor.mNamedParams)
            inspect(*param, name, !isUnnamed(descriptor, param->mParamHandle));
        return true;
    }

    bool BaseBlock::validateBlock(bool emitErrors) const
    {
        if (mValidated)
            return true;
        const BlockDescriptor& descriptor = mostDerivedBlockDescriptor();
        for (const auto& [handle, validate] : descriptor.mValidationList)
        {
            if (validate(getParamFromHandle(handle)))
                continue;
            if (emitErrors)
            {
                std::string name;
                for (const auto& [key, param] : descriptor.mNamedParams)
                {
                    if (param->mParamHandle == handle)
                    {
                        name = key;
                        break;
                    }
                }
                KZ_WARNS() << "Invalid param \"" << name << "\"" << KZ_ENDL;
            }
            return false;
        }
        mValidated = true;
        return true;
    }

    bool BaseBlock::mergeBlock(BlockDescriptor& descriptor, const BaseBlock& other, bool overwrite)
    {
        bool changed = false;
        for (const ParamDescriptorPtr& param : descriptor.mAllParams)
        {
            if (!param->mMergeFunc)
                continue;
            changed |= param->mMergeFunc(*getParamFromHandle(param->mParamHandle),
                                         *other.getParamFromHandle(param->mParamHandle), overwrite);
        }
        return changed;
    }

    bool BaseBlock::mergeBlockParam(bool, bool, BlockDescriptor& descriptor, const BaseBlock& source,
                                    bool overwrite)
    {
        return mergeBlock(descriptor, source, overwrite);
    }
}
