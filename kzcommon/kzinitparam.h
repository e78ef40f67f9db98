// Parameter blocks: declarative parameter structures that parsers fill from
// documents and write back out.
//
// A block class derives from Block<ItsClass, ItsBaseBlock> and declares its
// parameters as members:
//
//   struct ButtonParams : KZInitParam::Block<ButtonParams, WidgetParams>
//   {
//       Mandatory<std::string> label{"label"};
//       Optional<S32> padding{"padding", 4};
//       Multiple<std::string> tags{"tag"};
//       ButtonParams() { addSynonym(padding, "pad"); }
//   };
//
// The first construction of a block class records, in one BlockDescriptor per
// class, each parameter's offset inside the object, its name and its handler
// functions. Parsers then read, write, inspect, merge and validate any block
// through that descriptor without knowing the concrete class.
//
// Members: Optional, Mandatory (invalid until provided), Multiple<T, RANGE>
// (repeatable; RANGE is AnyAmount, AtLeast<N> or AtMost<N>) and Ignored (a
// name accepted and dropped). A member whose type is a block is a nested
// block. A ChoiceBlock holds Alternatives, one of them current. A value type
// can have declared names (TypeValues) or be read through components
// (CustomParamValue); KZSD members need kzsdparam.h.
//
// Provided flags: a parameter is "provided" once a reader, a merge or an
// explicit set gave it a value. Writing with the default rule writes only
// provided parameters. Merging copies only provided values: overwriteFrom
// replaces ours, fillFrom only fills ours that are not provided; repeatable
// parameters collect the values of both.
//
// Parsers: a Parser derivation owns three tables keyed by value type (readers,
// writers and inspectors). Paths through a document are name stacks: one
// (name, new) pair per level, the empty name for an array element or an
// unnamed level; "new" marks an element seen for the first time, so that a
// repeatable parameter starts a new value instead of continuing the last one.
//
// Threads: a block class's first construction fills its descriptor, which is
// only read afterwards; construct the first object of each class on one
// thread. A block object belongs to one thread at a time.
#pragma once

#include "kzerror.h"
#include "kzpredicate.h"
#include "kzstdtypes.h"

#include <concepts>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class KZSD;

namespace KZInitParam
{
    class BaseBlock;
    class Param;

    // A value without content: reading one asks whether the current element
    // is present without a value; writing one creates the element empty.
    struct Flag
    {
    };

    // Facts about a parameter that a serialisation rule can test.
    enum ESerializePredicates
    {
        IS_PROVIDED = 0,
        IS_REQUIRED = 1, // a repeatable parameter with a minimum count above 0
        IS_VALID = 2,
        EQUALS_DEFAULT = 3, // equals the parameter of the comparison block
        IS_EMPTY = 4        // nothing to write
    };
    using predicate_rule_t = KZPredicate::Rule<ESerializePredicates>;
    using predicate_value_t = KZPredicate::Value<ESerializePredicates>;

    // Provided and not empty.
    predicate_rule_t default_parse_rules();

    // One shared default-constructed T, built on first use; writers compare
    // against it.
    template <typename T>
    const T& defaultValue()
    {
        static const T sDefault{};
        return sDefault;
    }

    // Equality of parameter values for the "equals default" test. Types that
    // cannot be compared never equal anything, so they are always written.
    template <typename T>
    bool paramValuesEqual(const T& left, const T& right)
    {
        if constexpr (requires { { left == right } -> std::convertible_to<bool>; })
            return left == right;
        else if constexpr (requires { { left != right } -> std::convertible_to<bool>; })
            return !(left != right);
        else if constexpr (requires { { left < right } -> std::convertible_to<bool>; })
            return !(left < right) && !(right < left);
        else
            return false;
    }

    // --- Parsers --------------------------------------------------------------

    // The reader and writer of one document format. A derived parser fills
    // its three static tables on its first construction and hands them to
    // this base.
    class Parser
    {
        KZ_LOG_CLASS(Parser);

    public:
        using name_stack_t = std::vector<std::pair<std::string, bool>>;
        // Positions into a name stack; reading consumes the range from the front.
        using name_stack_range_t = std::pair<name_stack_t::iterator, name_stack_t::iterator>;
        using possible_values_t = std::vector<std::string>;

        // Reads the current input into the variable; false when the input
        // cannot be read as that type.
        using parser_read_func_t = bool (*)(Parser& parser, void* value);
        // Writes the value at the path of the name stack.
        using parser_write_func_t = bool (*)(Parser& parser, const void* value, name_stack_t& nameStack);
        // Reports a value of the type to a schema writer.
        using parser_inspect_func_t = std::function<void(name_stack_t& nameStack, S32 minCount, S32 maxCount,
                                                         const possible_values_t* possibleValues)>;

        using parser_read_func_map_t = std::unordered_map<std::type_index, parser_read_func_t>;
        using parser_write_func_map_t = std::unordered_map<std::type_index, parser_write_func_t>;
        using parser_inspect_func_map_t = std::unordered_map<std::type_index, parser_inspect_func_t>;

        Parser(parser_read_func_map_t& readFuncs, parser_write_func_map_t& writeFuncs,
               parser_inspect_func_map_t& inspectFuncs);
        virtual ~Parser();

        // A printable path of the element being read.
        virtual std::string getCurrentElementName() = 0;
        virtual std::string getCurrentFileName() = 0;
        // Both do nothing while parsing silently. The error is fatal.
        virtual void parserWarning(const std::string& message);
        virtual void parserError(const std::string& message);

        // An enumeration without a reader (writer) of its own goes through
        // the one of 32-bit integers.
        template <typename T>
        bool readValue(T& value);
        template <typename T>
        bool writeValue(const T& value, name_stack_t& nameStack);
        template <typename T>
        bool inspectValue(name_stack_t& nameStack, S32 minCount, S32 maxCount,
                          const possible_values_t* possibleValues);

        bool getParseSilently() const { return mParseSilently; }
        void setParseSilently(bool silent) { mParseSilently = silent; }

    protected:
        bool mParseSilently = false;

    private:
        parser_read_func_map_t* mParserReadFuncs;
        parser_write_func_map_t* mParserWriteFuncs;
        parser_inspect_func_map_t* mParserInspectFuncs;
    };

    template <typename T>
    bool Parser::readValue(T& value)
    {
        const auto found = mParserReadFuncs->find(std::type_index(typeid(T)));
        if (found != mParserReadFuncs->end())
            return found->second(*this, &value);
        if constexpr (std::is_enum_v<T>)
        {
            S32 number = 0;
            if (!readValue(number))
                return false;
            value = static_cast<T>(number);
            return true;
        }
        return false;
    }

    template <typename T>
    bool Parser::writeValue(const T& value, name_stack_t& nameStack)
    {
        const auto found = mParserWriteFuncs->find(std::type_index(typeid(T)));
        if (found != mParserWriteFuncs->end())
            return found->second(*this, &value, nameStack);
        if constexpr (std::is_enum_v<T>)
            return writeValue(static_cast<S32>(value), nameStack);
        return false;
    }

    template <typename T>
    bool Parser::inspectValue(name_stack_t& nameStack, S32 minCount, S32 maxCount,
                              const possible_values_t* possibleValues)
    {
        const auto found = mParserInspectFuncs->find(std::type_index(typeid(T)));
        if (found == mParserInspectFuncs->end())
            return false;
        found->second(nameStack, minCount, maxCount, possibleValues);
        return true;
    }

    // --- Descriptors ----------------------------------------------------------

    // A parameter's byte offset from the start of its block; 0 is no parameter.
    using param_handle_t = S64;

    // True when the target changed.
    using merge_func_t = bool (*)(Param& target, const Param& source, bool overwrite);
    using deserialize_func_t = bool (*)(Param& param, Parser& parser, Parser::name_stack_range_t& range,
                                        bool newName);
    // True when something was written. The diff parameter is the one at the
    // same place in the comparison block, or null.
    using serialize_func_t = bool (*)(const Param& param, Parser& parser, Parser::name_stack_t& nameStack,
                                      const predicate_rule_t& rule, const Param* diff);
    using inspect_func_t = bool (*)(const Param& param, Parser& parser, Parser::name_stack_t& nameStack,
                                    S32 minCount, S32 maxCount);
    using validation_func_t = bool (*)(const Param* param);

    // How one parameter of a block class is handled. A null function makes
    // the block skip that operation for the parameter.
    struct ParamDescriptor
    {
        // Whatever a parser wants to keep per parameter (schema writers do).
        struct UserData
        {
            virtual ~UserData() = default;
        };

        ParamDescriptor(param_handle_t handle, merge_func_t mergeFunc, deserialize_func_t deserializeFunc,
                        serialize_func_t serializeFunc, validation_func_t validationFunc,
                        inspect_func_t inspectFunc, S32 minCount, S32 maxCount);

        param_handle_t mParamHandle;
        merge_func_t mMergeFunc;
        deserialize_func_t mDeserializeFunc;
        serialize_func_t mSerializeFunc;
        inspect_func_t mInspectFunc;
        validation_func_t mValidationFunc;
        S32 mMinCount;
        S32 mMaxCount;
        std::unique_ptr<UserData> mUserData;
    };
    using ParamDescriptorPtr = std::shared_ptr<ParamDescriptor>;

    // Everything about one block class, built by its first construction.
    class BlockDescriptor
    {
        KZ_LOG_CLASS(BlockDescriptor);

    public:
        enum EInitializationState
        {
            UNINITIALIZED = 0,
            INITIALIZING = 1, // the first object is (or was last) being built
            INITIALIZED = 2
        };

        struct NameHash
        {
            using is_transparent = void;
            size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
        };
        // A synonym is a second key for the same descriptor.
        using param_map_t = std::unordered_map<std::string, ParamDescriptorPtr, NameHash, std::equal_to<>>;
        using name_set_t = std::unordered_set<std::string, NameHash, std::equal_to<>>;
        using param_list_t = std::vector<ParamDescriptorPtr>;
        using param_validation_list_t = std::vector<std::pair<param_handle_t, validation_func_t>>;
        using all_params_list_t = std::list<ParamDescriptorPtr>;

        BlockDescriptor();
        BlockDescriptor(const BlockDescriptor&) = delete;
        BlockDescriptor& operator=(const BlockDescriptor&) = delete;

        // Takes over the parameters of the base class's descriptor; a name
        // present already keeps its descriptor.
        void aggregateBlockData(const BlockDescriptor& source);
        // An empty name makes the parameter unnamed: it is tried against
        // input that matches no name.
        void addParam(const ParamDescriptorPtr& param, const char* name);
        // Called by every parameter constructor; registers only while the
        // first object of the class is being built.
        void registerParam(const Param& param, const char* name, merge_func_t mergeFunc,
                           deserialize_func_t deserializeFunc, serialize_func_t serializeFunc,
                           validation_func_t validationFunc, inspect_func_t inspectFunc, S32 minCount,
                           S32 maxCount);
        // Fatal when the handle lies outside the block class: the parameter
        // was declared in a class without its own Block step.
        void checkParamHandle(param_handle_t handle) const;

        param_map_t mNamedParams;
        // The keys of mNamedParams added by addSynonym. Writing skips them,
        // so that a parameter is written once, under its own name.
        name_set_t mSynonyms;
        param_list_t mUnnamedParams; // in registration order
        param_validation_list_t mValidationList;
        all_params_list_t mAllParams; // each parameter once; drives merging
        size_t mMaxParamOffset = 0;   // the size of the block class
        EInitializationState mInitializationState = UNINITIALIZED;
        BaseBlock* mCurrentBlockPtr = nullptr; // the object whose constructor runs
    };

    // --- Parameters and blocks ------------------------------------------------

    // The base of every parameter member: where its block starts (23 bits of
    // offset) and the provided flag, in three bytes.
    class Param
    {
    public:
        // The farthest a parameter may lie into its block.
        static constexpr param_handle_t cMaxOffset = (param_handle_t(1) << 23) - 1;

        bool isProvided() const { return mIsProvided; }
        void setProvided(bool provided = true) { mIsProvided = provided; }

        BaseBlock& enclosingBlock();
        const BaseBlock& enclosingBlock() const;

    protected:
        // The block under construction, from its class's descriptor.
        explicit Param(BaseBlock* enclosingBlock);

        // Records a change of value: a change by the block's user marks the
        // parameter provided; the block hears of every change.
        void notifyChanged(bool userProvided);

    private:
        // Single bytes keep the alignment at 1, so a parameter costs three.
        U8 mEnclosingBlockOffsetLow[2]; // low 16 bits, low byte first
        U8 mEnclosingBlockOffsetHigh : 7;
        U8 mIsProvided : 1;
    };
    static_assert(sizeof(Param) == 3);

    class BaseBlock
    {
        KZ_LOG_CLASS(BaseBlock);

    public:
        // Bounds on the number of values of a Multiple parameter.
        struct AnyAmount
        {
            static constexpr U32 minCount = 0;
            static constexpr U32 maxCount = std::numeric_limits<U32>::max();
        };
        template <U32 MIN>
        struct AtLeast
        {
            static constexpr U32 minCount = MIN;
            static constexpr U32 maxCount = std::numeric_limits<U32>::max();
        };
        template <U32 MAX>
        struct AtMost
        {
            static constexpr U32 minCount = 0;
            static constexpr U32 maxCount = MAX;
        };

        BaseBlock() = default;
        BaseBlock(const BaseBlock&) = default;
        BaseBlock& operator=(const BaseBlock&) = default;
        virtual ~BaseBlock();

        // A change by the block's user (a read, a merge, a set) clears the
        // validated cache and marks the block provided.
        virtual void paramChanged(const Param& changed, bool userProvided);
        virtual BlockDescriptor& mostDerivedBlockDescriptor();
        virtual const BlockDescriptor& mostDerivedBlockDescriptor() const;

        // The descriptor of the root: no parameters.
        static BlockDescriptor& getBlockDescriptor();

        // Reads one value at the path of the name stack; on failure, unless
        // silent, warns "Failed to parse parameter" with the element's name.
        bool submitValue(Parser::name_stack_t& nameStack, Parser& parser, bool silent = false);

        // The operations below walk the most derived descriptor. Block-like
        // parameter values may hide them with their own versions.
        bool deserializeBlock(Parser& parser, Parser::name_stack_range_t& range, bool newName);
        bool serializeBlock(Parser& parser, Parser::name_stack_t& nameStack,
                            const predicate_rule_t& rule = default_parse_rules(),
                            const BaseBlock* diffBlock = nullptr) const;
        // Reports every parameter to the parser's inspectors; a parameter
        // reachable by name and unnamed is reported both ways. Always true.
        bool inspectBlock(Parser& parser, Parser::name_stack_t nameStack = {}, S32 minCount = -1,
                          S32 maxCount = -1) const;
        // False at the first invalid parameter (a missing Mandatory one, a
        // Multiple one with too few or too many values), which is logged as a
        // warning when emitErrors is set. A passed check is cached until a
        // parameter changes.
        bool validateBlock(bool emitErrors = true) const;
        // Merges every parameter of other (of this block's class) into this
        // block by its own rule; true when any parameter changed.
        bool mergeBlock(BlockDescriptor& descriptor, const BaseBlock& other, bool overwrite);
        // How a block nested as a parameter merges: parameter by parameter.
        bool mergeBlockParam(bool sourceProvided, bool targetProvided, BlockDescriptor& descriptor,
                             const BaseBlock& source, bool overwrite);

        // Some parameter of the block was given a value by its user.
        bool isProvided() const { return mBlockProvided; }

        param_handle_t getHandleFromParam(const Param* param) const;
        Param* getParamFromHandle(param_handle_t handle);
        const Param* getParamFromHandle(param_handle_t handle) const;

    protected:
        // Called by the Block step of each class, after the base class's part
        // is built and before the class's own parameters are.
        void init(BlockDescriptor& descriptor, BlockDescriptor& baseDescriptor, size_t blockSize);
        // A second name for a parameter, or (empty) makes it also unnamed.
        // Only during the first construction of the class; call it from the
        // constructor body.
        void addSynonym(Param& param, const std::string& synonym);

    private:
        mutable bool mValidated = false;
        bool mBlockProvided = false;
    };

    // The check of a Mandatory parameter.
    bool validateProvided(const Param* param);

    // --- Names of values ------------------------------------------------------

    // The table of names for the values of a type: by default none. A type
    // with names specialises TypeValues through TypeValuesHelper:
    //
    //   template <>
    //   struct KZInitParam::TypeValues<EAlign>
    //       : KZInitParam::TypeValuesHelper<EAlign, KZInitParam::TypeValues<EAlign>>
    //   {
    //       static void declareValues() { declare("left", EAlign::Left); ... }
    //   };
    //
    // Each parameter value keeps the name it was read by, so that it is
    // written back under the same name.
    template <typename T>
    class TypeValues
    {
    public:
        static bool valueNamesExist() { return false; }
        static bool getValueFromName(std::string_view, T&) { return false; }
        static const std::string* calcValueName(const T&) { return nullptr; }
        static const Parser::possible_values_t* getPossibleValues() { return nullptr; }

        std::string_view getValueName() const { return {}; }
        void setValueName(std::string_view) {}
        void clearValueName() {}
    };

    template <typename T, typename DERIVED>
    class TypeValuesHelper
    {
    public:
        static bool valueNamesExist() { return !table().mNames.empty(); }
        static bool getValueFromName(std::string_view name, T& value)
        {
            const Table& declared = table();
            const auto found = declared.mValueOfName.find(name);
            if (found == declared.mValueOfName.end())
                return false;
            value = found->second;
            return true;
        }
        // The first name declared for the value.
        static const std::string* calcValueName(const T& value)
        {
            const Table& declared = table();
            for (size_t i = 0; i < declared.mNames.size(); ++i)
            {
                if (paramValuesEqual(declared.mValues[i], value))
                    return &declared.mNames[i];
            }
            return nullptr;
        }
        static const Parser::possible_values_t* getPossibleValues()
        {
            return valueNamesExist() ? &table().mNames : nullptr;
        }

        std::string_view getValueName() const { return mValueName; }
        void setValueName(std::string_view name) { mValueName = name; }
        void clearValueName() { mValueName.clear(); }

    protected:
        static void declare(std::string_view name, const T& value)
        {
            Table& declared = storage();
            if (!declared.mValueOfName.emplace(std::string(name), value).second)
                return;
            declared.mNames.emplace_back(name);
            declared.mValues.push_back(value);
        }

    private:
        struct Table
        {
            Parser::possible_values_t mNames; // in declaration order
            std::vector<T> mValues;
            std::unordered_map<std::string, T, BlockDescriptor::NameHash, std::equal_to<>> mValueOfName;
        };
        static Table& storage()
        {
            static Table sTable;
            return sTable;
        }
        // declareValues fills the table through declare() the first time.
        static const Table& table()
        {
            static const bool sDeclared = (DERIVED::declareValues(), true);
            (void)sDeclared;
            return storage();
        }

        std::string mValueName;
    };

    // --- Parameter values -----------------------------------------------------

    // The value of a parameter with the name it was read by. Specialisations
    // make a value type block-like (CustomParamValue, and KZSD in
    // kzsdparam.h): such a value derives from BaseBlock and is read and
    // written through its deserializeBlock and serializeBlock.
    template <typename T, typename NAME_VALUE_LOOKUP = TypeValues<T>,
              bool VALUE_IS_BLOCK = std::is_base_of_v<BaseBlock, T>>
    class ParamValue : public NAME_VALUE_LOOKUP
    {
    public:
        ParamValue() : mValue() {}
        ParamValue(const T& value) : mValue(value) {}

        void setValue(const T& value) { mValue = value; }
        const T& getValue() const { return mValue; }
        T& getValue() { return mValue; }

    private:
        T mValue;
    };

    // A block value is the block itself.
    template <typename T, typename NAME_VALUE_LOOKUP>
    class ParamValue<T, NAME_VALUE_LOOKUP, true> : public T
    {
    public:
        ParamValue() = default;
        ParamValue(const T& value) : T(value) {}

        void setValue(const T& value) { static_cast<T&>(*this) = value; }
        const T& getValue() const { return *this; }
        T& getValue() { return *this; }
    };

    // Declared here so that a KZSD parameter cannot be used without the
    // definition in kzsdparam.h.
    template <>
    class ParamValue<KZSD, TypeValues<KZSD>, false>;

    namespace Detail
    {
        // Values that hand out a writable T (a custom value does not: its
        // components would fall out of step).
        template <typename VALUE, typename T>
        concept WritableValue = requires(VALUE& value) {
            { value.getValue() } -> std::same_as<T&>;
        };

        template <typename T>
        S32 countOf(T bound)
        {
            return bound > static_cast<T>(std::numeric_limits<S32>::max()) ? std::numeric_limits<S32>::max()
                                                                          : static_cast<S32>(bound);
        }

        // By declared name first when the type has names, then as the type.
        template <typename T, typename NAME_VALUE_LOOKUP>
        bool readParamValue(Parser& parser, ParamValue<T, NAME_VALUE_LOOKUP>& out)
        {
            if (NAME_VALUE_LOOKUP::valueNamesExist())
            {
                std::string name;
                T named{};
                if (parser.readValue(name) && NAME_VALUE_LOOKUP::getValueFromName(name, named))
                {
                    out.setValue(named);
                    out.setValueName(name);
                    return true;
                }
            }
            T value = out.getValue();
            if (!parser.readValue(value))
                return false;
            out.setValue(value);
            out.clearValueName();
            return true;
        }

        // Writes one value at the top of the name stack: by the name it was
        // read by, else as its type, else by a name from the table. Nothing
        // is written when the comparison value carries the same name or value.
        template <typename T, typename NAME_VALUE_LOOKUP>
        bool writeParamValue(Parser& parser, Parser::name_stack_t& nameStack,
                             const ParamValue<T, NAME_VALUE_LOOKUP>& value,
                             const ParamValue<T, NAME_VALUE_LOOKUP>* diff)
        {
            if (!nameStack.empty())
                nameStack.back().second = true;
            const std::string_view valueName = value.getValueName();
            if (!valueName.empty())
            {
                if (diff && diff->getValueName() == valueName)
                    return false;
                return parser.writeValue(std::string(valueName), nameStack);
            }
            if (diff && paramValuesEqual(value.getValue(), diff->getValue()))
                return false;
            if (parser.writeValue(value.getValue(), nameStack))
                return true;
            const std::string* calculated = NAME_VALUE_LOOKUP::calcValueName(value.getValue());
            if (!calculated || (diff && diff->getValueName() == *calculated))
                return false;
            return parser.writeValue(*calculated, nameStack);
        }

        // The facts of a repeatable parameter holding count values.
        template <typename RANGE>
        predicate_value_t multiplePredicate(size_t count, bool provided)
        {
            predicate_value_t predicate;
            predicate.set(IS_REQUIRED, RANGE::minCount > 0);
            predicate.set(IS_VALID, count >= RANGE::minCount && count <= RANGE::maxCount);
            predicate.set(IS_PROVIDED, provided);
            predicate.set(IS_EMPTY, false);
            return predicate;
        }
    }

    // The handlers of one kind of parameter. HAS_MULTIPLE_VALUES selects a
    // repeatable parameter, VALUE_IS_BLOCK one whose value is a (block-like)
    // block.
    template <typename T, typename NAME_VALUE_LOOKUP = TypeValues<T>, bool HAS_MULTIPLE_VALUES = false,
              bool VALUE_IS_BLOCK = std::is_base_of_v<BaseBlock, ParamValue<T, NAME_VALUE_LOOKUP>>>
    class TypedParam;

    // One plain value.
    template <typename T, typename NAME_VALUE_LOOKUP>
    class TypedParam<T, NAME_VALUE_LOOKUP, false, false> : public Param,
                                                           public ParamValue<T, NAME_VALUE_LOOKUP>
    {
    public:
        using value_t = ParamValue<T, NAME_VALUE_LOOKUP>;

        TypedParam(BlockDescriptor& blockDescriptor, const char* name, const T& value,
                   validation_func_t validationFunc, S32 minCount, S32 maxCount)
            : Param(blockDescriptor.mCurrentBlockPtr), value_t(value)
        {
            blockDescriptor.registerParam(*this, name, &mergeWith, &deserializeParam, &serializeParam,
                                          validationFunc, &inspectParam, minCount, maxCount);
        }

        const T& getValue() const { return value_t::getValue(); }
        operator const T&() const { return getValue(); }
        const T& operator()() const { return getValue(); }
        const T* operator->() const { return &getValue(); }

        // Without flagAsProvided the provided flag is left as it is.
        void set(const T& value, bool flagAsProvided = true)
        {
            value_t::setValue(value);
            value_t::clearValueName();
            notifyChanged(flagAsProvided);
        }

    private:
        static bool deserializeParam(Param& param, Parser& parser, Parser::name_stack_range_t& range, bool)
        {
            TypedParam& typed = static_cast<TypedParam&>(param);
            if (range.first != range.second || !Detail::readParamValue(parser, static_cast<value_t&>(typed)))
                return false;
            typed.notifyChanged(true);
            return true;
        }

        static bool serializeParam(const Param& param, Parser& parser, Parser::name_stack_t& nameStack,
                                   const predicate_rule_t& rule, const Param* diffParam)
        {
            const TypedParam& typed = static_cast<const TypedParam&>(param);
            const value_t* diff = diffParam ? static_cast<const TypedParam*>(diffParam) : nullptr;
            predicate_value_t predicate;
            predicate.set(EQUALS_DEFAULT, diff && paramValuesEqual(typed.getValue(), diff->getValue()));
            predicate.set(IS_VALID, true);
            predicate.set(IS_PROVIDED, typed.isProvided());
            predicate.set(IS_EMPTY, false);
            if (!rule.check(predicate))
                return false;
            return Detail::writeParamValue(parser, nameStack, static_cast<const value_t&>(typed), diff);
        }

        static bool mergeWith(Param& target, const Param& source, bool overwrite)
        {
            TypedParam& to = static_cast<TypedParam&>(target);
            const TypedParam& from = static_cast<const TypedParam&>(source);
            if (!from.isProvided() || (!overwrite && to.isProvided()))
                return false;
            static_cast<value_t&>(to) = static_cast<const value_t&>(from);
            to.notifyChanged(true);
            return true;
        }

        static bool inspectParam(const Param&, Parser& parser, Parser::name_stack_t& nameStack, S32 minCount,
                                 S32 maxCount)
        {
            return parser.inspectValue<T>(nameStack, minCount, maxCount,
                                          NAME_VALUE_LOOKUP::getPossibleValues());
        }
    };

    // One nested block (or block-like value).
    template <typename T, typename NAME_VALUE_LOOKUP>
    class TypedParam<T, NAME_VALUE_LOOKUP, false, true> : public Param, public ParamValue<T, NAME_VALUE_LOOKUP>
    {
    public:
        using value_t = ParamValue<T, NAME_VALUE_LOOKUP>;

        TypedParam(BlockDescriptor& blockDescriptor, const char* name, const T& value,
                   validation_func_t validationFunc, S32 minCount, S32 maxCount)
            : Param(blockDescriptor.mCurrentBlockPtr), value_t(value)
        {
            blockDescriptor.registerParam(*this, name, &mergeWith, &deserializeParam, &serializeParam,
                                          validationFunc, &inspectParam, minCount, maxCount);
        }

        // The parameter's flag, not the nested block's.
        using Param::isProvided;

        const T& getValue() const { return value_t::getValue(); }
        T& getValue()
            requires Detail::WritableValue<value_t, T>
        {
            return value_t::getValue();
        }
        operator const T&() const { return getValue(); }
        const T& operator()() const { return getValue(); }
        T& operator()()
            requires Detail::WritableValue<value_t, T>
        {
            return value_t::getValue();
        }

        void set(const T& value, bool flagAsProvided = true)
        {
            value_t::setValue(value);
            notifyChanged(flagAsProvided);
        }

        // A change inside the nested block is a change of this parameter.
        void paramChanged(const Param& changed, bool userProvided) override
        {
            value_t::paramChanged(changed, userProvided);
            if (userProvided)
                notifyChanged(true);
        }

    private:
        static bool deserializeParam(Param& param, Parser& parser, Parser::name_stack_range_t& range,
                                     bool newName)
        {
            TypedParam& typed = static_cast<TypedParam&>(param);
            if (!typed.value_t::deserializeBlock(parser, range, newName))
                return false;
            typed.notifyChanged(true);
            return true;
        }

        static bool serializeParam(const Param& param, Parser& parser, Parser::name_stack_t& nameStack,
                                   const predicate_rule_t& rule, const Param* diffParam)
        {
            const TypedParam& typed = static_cast<const TypedParam&>(param);
            const value_t* diff = diffParam ? static_cast<const TypedParam*>(diffParam) : nullptr;
            return typed.value_t::serializeBlock(parser, nameStack, rule, diff);
        }

        static bool mergeWith(Param& target, const Param& source, bool overwrite)
        {
            TypedParam& to = static_cast<TypedParam&>(target);
            const TypedParam& from = static_cast<const TypedParam&>(source);
            if (!to.value_t::mergeBlockParam(from.isProvided(), to.isProvided(), to.mostDerivedBlockDescriptor(),
                                             static_cast<const value_t&>(from), overwrite))
                return false;
            to.notifyChanged(true);
            return true;
        }

        static bool inspectParam(const Param& param, Parser& parser, Parser::name_stack_t& nameStack,
                                 S32 minCount, S32 maxCount)
        {
            return static_cast<const TypedParam&>(param).value_t::inspectBlock(parser, nameStack, minCount,
                                                                                maxCount);
        }
    };

    // The parts shared by the two repeatable kinds. ELEMENT is the stored
    // element (a ParamValue); DERIVED provides deserializeParam, inspectParam
    // and writeElement (one element at the top of the name stack).
    template <typename ELEMENT, typename DERIVED>
    class MultipleParamBase : public Param
    {
    public:
        using container_t = std::vector<ELEMENT>;
        using const_iterator = typename container_t::const_iterator;

        size_t size() const { return mValues.size(); }
        bool empty() const { return mValues.empty(); }
        const_iterator begin() const { return mValues.begin(); }
        const_iterator end() const { return mValues.end(); }
        const auto& operator[](size_t index) const { return mValues[index].getValue(); }

        // Plain values are all valid.
        size_t numValidElements() const { return mValues.size(); }

    protected:
        template <typename RANGE>
        MultipleParamBase(BlockDescriptor& blockDescriptor, const char* name, std::type_identity<RANGE>)
            : Param(blockDescriptor.mCurrentBlockPtr)
        {
            blockDescriptor.registerParam(*this, name, &mergeWith, &DERIVED::deserializeParam,
                                          &serializeParam<RANGE>, &validate<RANGE>, &DERIVED::inspectParam,
                                          Detail::countOf(RANGE::minCount), Detail::countOf(RANGE::maxCount));
        }

        ELEMENT& append(const ELEMENT& element)
        {
            mValues.push_back(element);
            notifyChanged(true);
            return mValues.back();
        }

        container_t mValues;

    private:
        template <typename RANGE>
        static bool validate(const Param* param)
        {
            const size_t valid = static_cast<const DERIVED*>(param)->numValidElements();
            return valid >= RANGE::minCount && valid <= RANGE::maxCount;
        }

        // Each element as a new array element; the diff parameter is not used.
        template <typename RANGE>
        static bool serializeParam(const Param& param, Parser& parser, Parser::name_stack_t& nameStack,
                                   const predicate_rule_t& rule, const Param*)
        {
            const MultipleParamBase& typed = static_cast<const MultipleParamBase&>(param);
            if (typed.empty() || !rule.check(Detail::multiplePredicate<RANGE>(typed.size(), typed.isProvided())))
                return false;
            bool written = false;
            for (const ELEMENT& element : typed.mValues)
            {
                nameStack.emplace_back("", true);
                written |= DERIVED::writeElement(parser, nameStack, element, rule);
                nameStack.pop_back();
            }
            return written;
        }

        // Overwriting appends the source's values after ours; filling puts
        // them first.
        static bool mergeWith(Param& target, const Param& source, bool overwrite)
        {
            MultipleParamBase& to = static_cast<MultipleParamBase&>(target);
            const container_t incoming = static_cast<const MultipleParamBase&>(source).mValues;
            if (incoming.empty())
                return false;
            to.mValues.insert(overwrite ? to.mValues.end() : to.mValues.begin(), incoming.begin(),
                              incoming.end());
            to.notifyChanged(true);
            return true;
        }
    };

    // A repeatable plain value.
    template <typename T, typename NAME_VALUE_LOOKUP>
    class TypedParam<T, NAME_VALUE_LOOKUP, true, false>
        : public MultipleParamBase<ParamValue<T, NAME_VALUE_LOOKUP>, TypedParam<T, NAME_VALUE_LOOKUP, true, false>>
    {
        using base_t = MultipleParamBase<ParamValue<T, NAME_VALUE_LOOKUP>, TypedParam>;
        friend base_t;

    public:
        using value_t = ParamValue<T, NAME_VALUE_LOOKUP>;
        using base_t::base_t;

        void add(const T& value) { this->append(value_t(value)); }

    private:
        static bool deserializeParam(Param& param, Parser& parser, Parser::name_stack_range_t& range, bool)
        {
            TypedParam& typed = static_cast<TypedParam&>(param);
            if (range.first != range.second && range.first->first.empty())
                ++range.first;
            value_t value;
            if (range.first != range.second || !Detail::readParamValue(parser, value))
                return false;
            typed.append(value);
            return true;
        }

        static bool writeElement(Parser& parser, Parser::name_stack_t& nameStack, const value_t& value,
                                 const predicate_rule_t&)
        {
            return Detail::writeParamValue<T, NAME_VALUE_LOOKUP>(parser, nameStack, value, nullptr);
        }

        static bool inspectParam(const Param&, Parser& parser, Parser::name_stack_t& nameStack, S32 minCount,
                                 S32 maxCount)
        {
            return parser.inspectValue<T>(nameStack, minCount, maxCount,
                                          NAME_VALUE_LOOKUP::getPossibleValues());
        }
    };

    // A repeatable nested block.
    template <typename T, typename NAME_VALUE_LOOKUP>
    class TypedParam<T, NAME_VALUE_LOOKUP, true, true>
        : public MultipleParamBase<ParamValue<T, NAME_VALUE_LOOKUP>, TypedParam<T, NAME_VALUE_LOOKUP, true, true>>
    {
        using base_t = MultipleParamBase<ParamValue<T, NAME_VALUE_LOOKUP>, TypedParam>;
        friend base_t;

    public:
        using value_t = ParamValue<T, NAME_VALUE_LOOKUP>;
        using base_t::base_t;

        using base_t::operator[];
        T& operator[](size_t index)
            requires Detail::WritableValue<value_t, T>
        {
            return this->mValues[index].getValue();
        }

        // Appends a copy of the block (a default block without an argument).
        value_t& add(const T& value = defaultValue<T>()) { return this->append(value_t(value)); }

        size_t numValidElements() const
        {
            size_t valid = 0;
            for (const value_t& element : this->mValues)
                valid += element.validateBlock(false) ? 1 : 0;
            return valid;
        }

    private:
        // A new element starts when the element is new here, when the array
        // level is new, or when there is none yet; a failed read drops it.
        static bool deserializeParam(Param& param, Parser& parser, Parser::name_stack_range_t& range,
                                     bool newName)
        {
            TypedParam& typed = static_cast<TypedParam&>(param);
            bool newElement = newName || typed.empty();
            auto arrayLevel = range.second;
            if (range.first != range.second && range.first->first.empty())
            {
                arrayLevel = range.first++;
                newElement = newElement || arrayLevel->second;
            }
            if (newElement)
                typed.mValues.emplace_back();
            if (!typed.mValues.back().deserializeBlock(parser, range, newName))
            {
                if (newElement)
                    typed.mValues.pop_back();
                return false;
            }
            // Later values of this array element continue it.
            if (arrayLevel != range.second)
                arrayLevel->second = false;
            typed.notifyChanged(true);
            return true;
        }

        static bool writeElement(Parser& parser, Parser::name_stack_t& nameStack, const value_t& element,
                                 const predicate_rule_t& rule)
        {
            return element.serializeBlock(parser, nameStack, rule, nullptr);
        }

        static bool inspectParam(const Param&, Parser& parser, Parser::name_stack_t& nameStack, S32 minCount,
                                 S32 maxCount)
        {
            const value_t element;
            return element.inspectBlock(parser, nameStack, minCount, maxCount);
        }
    };

    // A name that is accepted and dropped: reading succeeds when the name is
    // the whole path; nothing is written, merged or inspected.
    class IgnoredParam : public Param
    {
    protected:
        IgnoredParam(BlockDescriptor& blockDescriptor, const char* name);

    private:
        static bool deserializeParam(Param& param, Parser& parser, Parser::name_stack_range_t& range,
                                     bool newName);
    };

    // --- Block templates ------------------------------------------------------

    // A member of block class BLOCK holding one value; without a validation
    // function it is always valid.
    template <typename BLOCK, typename T, typename NAME_VALUE_LOOKUP, validation_func_t VALIDATE, S32 MIN_COUNT>
    class SingleParam : public TypedParam<T, NAME_VALUE_LOOKUP>
    {
    public:
        explicit SingleParam(const char* name = "", const T& value = defaultValue<T>())
            : TypedParam<T, NAME_VALUE_LOOKUP>(BLOCK::getBlockDescriptor(), name, value, VALIDATE, MIN_COUNT, 1)
        {
        }
        SingleParam& operator=(const T& value)
        {
            this->set(value);
            return *this;
        }
    };

    // The step of DERIVED in a chain of block classes. Its members declare
    // the parameters of DERIVED.
    template <typename DERIVED, typename BASE = BaseBlock>
    class Block : public BASE
    {
    public:
        static BlockDescriptor& getBlockDescriptor()
        {
            static BlockDescriptor sBlockDescriptor;
            return sBlockDescriptor;
        }
        BlockDescriptor& mostDerivedBlockDescriptor() override { return getBlockDescriptor(); }
        const BlockDescriptor& mostDerivedBlockDescriptor() const override { return getBlockDescriptor(); }

        // Every provided parameter of other replaces ours; repeatable ones
        // append other's values after ours.
        bool overwriteFrom(const DERIVED& other)
        {
            return static_cast<DERIVED*>(this)->mergeBlock(getBlockDescriptor(), other, true);
        }
        // Every provided parameter of other fills one of ours that is not
        // provided; repeatable ones put other's values before ours.
        bool fillFrom(const DERIVED& other)
        {
            return static_cast<DERIVED*>(this)->mergeBlock(getBlockDescriptor(), other, false);
        }

        template <typename T, typename NAME_VALUE_LOOKUP = TypeValues<T>>
        using Optional = SingleParam<Block, T, NAME_VALUE_LOOKUP, nullptr, 0>;

        // Valid only when provided.
        template <typename T, typename NAME_VALUE_LOOKUP = TypeValues<T>>
        using Mandatory = SingleParam<Block, T, NAME_VALUE_LOOKUP, &validateProvided, 1>;

        // Valid with a number of values (of valid blocks) within RANGE.
        template <typename T, typename RANGE = BaseBlock::AnyAmount, typename NAME_VALUE_LOOKUP = TypeValues<T>>
        class Multiple : public TypedParam<T, NAME_VALUE_LOOKUP, true>
        {
        public:
            explicit Multiple(const char* name = "")
                : TypedParam<T, NAME_VALUE_LOOKUP, true>(Block::getBlockDescriptor(), name,
                                                         std::type_identity<RANGE>())
            {
            }
        };

        class Ignored : public IgnoredParam
        {
        public:
            explicit Ignored(const char* name) : IgnoredParam(Block::getBlockDescriptor(), name) {}
        };

    protected:
        Block() { BaseBlock::init(getBlockDescriptor(), BASE::getBlockDescriptor(), sizeof(DERIVED)); }
    };

    // A block of alternatives of which one at a time is current: giving an
    // alternative a value makes it current and drops the provided flag of
    // the one before.
    template <typename DERIVED, typename BASE = BaseBlock>
    class ChoiceBlock : public Block<DERIVED, BASE>
    {
    public:
        void paramChanged(const Param& changed, bool userProvided) override
        {
            const param_handle_t changedHandle = this->getHandleFromParam(&changed);
            if (changedHandle != mCurChoice)
            {
                if (Param* previous = this->getParamFromHandle(mCurChoice))
                {
                    previous->setProvided(false);
                    this->paramChanged(*previous, false);
                }
                mCurChoice = changedHandle;
            }
            BASE::paramChanged(changed, userProvided);
        }

        // The current alternative; null before any was given a value.
        const Param* getCurrentChoice() const { return this->getParamFromHandle(mCurChoice); }

        // The source's current alternative is taken over when the source
        // overrides (provided, and overwriting or we are not provided) or
        // when both have the same current alternative.
        bool mergeBlockParam(bool sourceProvided, bool targetProvided, BlockDescriptor& descriptor,
                             const BaseBlock& source, bool overwrite)
        {
            const ChoiceBlock& other = static_cast<const ChoiceBlock&>(source);
            const bool sourceOverrides = sourceProvided && (overwrite || !targetProvided);
            if (!sourceOverrides && other.mCurChoice != mCurChoice)
                return false;
            if (other.mCurChoice != mCurChoice)
            {
                // One alternative at a time: ours gives way.
                if (Param* previous = this->getParamFromHandle(mCurChoice))
                    previous->setProvided(false);
                mCurChoice = other.mCurChoice;
            }
            return BaseBlock::mergeBlock(descriptor, source, overwrite);
        }

        // A choice block merged as a whole follows the same rule.
        bool mergeBlock(BlockDescriptor& descriptor, const BaseBlock& other, bool overwrite)
        {
            return mergeBlockParam(other.isProvided(), this->isProvided(), descriptor, other, overwrite);
        }

        template <typename T, typename NAME_VALUE_LOOKUP = TypeValues<T>>
        class Alternative : public SingleParam<ChoiceBlock, T, NAME_VALUE_LOOKUP, nullptr, 0>
        {
            using base_t = SingleParam<ChoiceBlock, T, NAME_VALUE_LOOKUP, nullptr, 0>;

        public:
            using base_t::base_t;
            using base_t::operator=;

            bool isChosen() const
            {
                return static_cast<const ChoiceBlock&>(this->enclosingBlock()).getCurrentChoice() == this;
            }
        };

    private:
        param_handle_t mCurChoice = 0;
    };

    // A value type read either whole (through the parser's reader for T) or
    // through a block of component parameters. Specialise ParamValue<T> to
    // derive from CustomParamValue<T>, declare the components and provide
    //   void updateValueFromBlock();                   // components -> mValue
    //   void updateBlockFromValue(bool userProvided);  // mValue -> components,
    //                                                  // set(..., userProvided)
    // Whichever side changed last is the newer one; the value is brought up
    // to date from the components when it is read.
    template <typename T>
    class CustomParamValue : public Block<ParamValue<T>>
    {
    public:
        CustomParamValue(const T& value = T()) : mValue(value) {}

        const T& getValue() const
        {
            if (mNewer == Newer::Components)
            {
                const_cast<CustomParamValue*>(this)->derived().updateValueFromBlock();
                mNewer = Newer::Value;
            }
            return mValue;
        }
        void setValue(const T& value)
        {
            mValue = value;
            mNewer = Newer::Value;
            derived().updateBlockFromValue(false);
        }

        void paramChanged(const Param& changed, bool userProvided) override
        {
            if (userProvided)
                mNewer = Newer::Components;
            BaseBlock::paramChanged(changed, userProvided);
        }

        // A whole value when the range is used up and the parser reads T;
        // anything else goes to the components.
        bool deserializeBlock(Parser& parser, Parser::name_stack_range_t& range, bool newName)
        {
            if (range.first == range.second)
            {
                T value = getValue();
                if (parser.readValue(value))
                {
                    setValue(value);
                    return true;
                }
            }
            return BaseBlock::deserializeBlock(parser, range, newName);
        }

        // Written whole when the parser writes T, else as all components.
        bool serializeBlock(Parser& parser, Parser::name_stack_t& nameStack, const predicate_rule_t& rule,
                            const BaseBlock*) const
        {
            const T& value = getValue();
            if (parser.writeValue(value, nameStack))
                return true;
            // A separate block, so that marking its components provided
            // touches neither this value nor its enclosing block.
            ParamValue<T> components;
            components.setValue(value);
            components.updateBlockFromValue(true);
            return components.BaseBlock::serializeBlock(parser, nameStack, rule, nullptr);
        }

        // Merged as a whole value.
        bool mergeBlockParam(bool sourceProvided, bool targetProvided, BlockDescriptor&, const BaseBlock& source,
                             bool overwrite)
        {
            if (!sourceProvided || (!overwrite && targetProvided))
                return false;
            setValue(static_cast<const CustomParamValue&>(source).getValue());
            return true;
        }

    protected:
        mutable T mValue;

    private:
        enum class Newer
        {
            Value,
            Components
        };

        ParamValue<T>& derived() { return static_cast<ParamValue<T>&>(*this); }

        mutable Newer mNewer = Newer::Value;
    };
}
