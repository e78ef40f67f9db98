#include "kzcommandlineparser.h"

#include "kzcontrol.h"
#include "kzsdxmlparser.h"
#include "kzstring.h"

#include <boost/any.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/program_options/cmdline.hpp>
#include <boost/program_options/errors.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/value_semantic.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>
#include <typeinfo>

namespace po = boost::program_options;

namespace
{
    const KZCommandLineParser::token_vector_t gEmptyValue;

    // Options the application reads itself, so they name no setting.
    constexpr std::array<std::string_view, 6> kUnmappedOptions = {
        "help", "set", "setdefault", "settings", "sessionsettings", "usersessionsettings"};

    // Unix style without guessing at abbreviated names, plus long names
    // after a single dash.
    constexpr int kCommandLineStyle =
        po::command_line_style::allow_long | po::command_line_style::allow_short |
        po::command_line_style::allow_dash_for_short | po::command_line_style::long_allow_adjacent |
        po::command_line_style::long_allow_next | po::command_line_style::short_allow_adjacent |
        po::command_line_style::short_allow_next | po::command_line_style::allow_sticky |
        po::command_line_style::allow_long_disguise;
    static_assert(kCommandLineStyle == 4599);

    // The value of one declared option: a fixed number of tokens, gathered
    // over the occurrences when composing.
    class KZCLPValue : public po::value_semantic_codecvt_helper<char>
    {
    public:
        KZCLPValue(U32 tokenCount, bool composing, bool lastOption,
                   const KZCommandLineParser::notify_callback_t& callback, bool& pastLastOption)
            : mMinTokens(tokenCount),
              mMaxTokens(tokenCount),
              mComposing(composing),
              mLastOption(lastOption),
              mNotifyCallback(callback),
              mPastLastOption(pastLastOption)
        {
        }

        // The placeholder in the usage listing.
        std::string name() const override { return mMaxTokens > 1 ? "args" : "arg"; }
        unsigned min_tokens() const override { return mMinTokens; }
        unsigned max_tokens() const override { return mMaxTokens; }
        bool is_composing() const override { return mComposing; }
        bool is_required() const override { return false; }
        bool apply_default(boost::any&) const override { return false; }

        void notify(const boost::any& value_store) const override
        {
            const auto* tokens = boost::any_cast<KZCommandLineParser::token_vector_t>(&value_store);
            if (mNotifyCallback && tokens) mNotifyCallback(*tokens);
        }

    protected:
        void xparse(boost::any& value_store, const std::vector<std::string>& new_tokens) const override
        {
            if (mPastLastOption) KZ_THROW(KZCLPLastOption("Don't parse no more!"));
            if (!value_store.empty() && !mComposing)
            {
                KZ_THROW(KZCLPError("Non composing value with multiple occurences."));
            }
            if (new_tokens.size() < mMinTokens || new_tokens.size() > mMaxTokens)
            {
                KZ_THROW(KZCLPError("Illegal number of tokens specified."));
            }
            if (value_store.empty()) value_store = KZCommandLineParser::token_vector_t();
            auto& tokens = boost::any_cast<KZCommandLineParser::token_vector_t&>(value_store);
            const size_t count = std::min<size_t>(new_tokens.size(), mMaxTokens);
            tokens.insert(tokens.end(), new_tokens.begin(), new_tokens.begin() + count);
            if (mLastOption) mPastLastOption = true;
        }

    private:
        const U32 mMinTokens;
        const U32 mMaxTokens;
        const bool mComposing;
        const bool mLastOption;
        const KZCommandLineParser::notify_callback_t mNotifyCallback;
        bool& mPastLastOption; // the parser's, which owns this value
    };

    // The one token of a single-valued option.
    const std::string& onevalue(const std::string& option, const KZCommandLineParser::token_vector_t& tokens)
    {
        if (tokens.empty())
        {
            KZ_THROW(KZCLPError("No value specified for --" + option + "!"));
        }
        if (tokens.size() > 1)
        {
            KZ_WARNS() << "Ignoring extra tokens specified for --" << option << "." << KZ_ENDL;
        }
        return tokens.front();
    }

    [[noreturn]] void badvalue(const std::string& option, const std::string& setting, const std::string& type,
                               const std::string& value)
    {
        KZ_THROW(KZCLPError("Invalid value specified by command-line switch '" + option + "' for variable '" +
                            setting + "' of type " + type + ": '" + value + "'"));
    }

    // The whole token as a number of type T (no blanks, nothing after it).
    template <class T>
    T convertToken(const std::string& option, const std::string& setting, const std::string& token)
    {
        try
        {
            return boost::lexical_cast<T>(token);
        }
        catch (const boost::bad_lexical_cast&)
        {
            badvalue(option, setting, KZError::Log::demangle(typeid(T).name()), token);
        }
    }

    // Writes the option's tokens into the setting as an unsaved value.
    void setControlValueCB(const KZCommandLineParser::token_vector_t& tokens, const std::string& option,
                           const KZControlVariablePtr& control)
    {
        if (!control)
        {
            KZ_ERRS() << "Command Line option --" << option << " maps to unknown setting!" << KZ_ENDL;
            return;
        }
        const std::string& setting = control->getName();
        switch (control->getType())
        {
        case TYPE_U32:
        {
            const std::string& token = onevalue(option, tokens);
            // The conversion would wrap a negative number round.
            if (token.find('-') != std::string::npos) badvalue(option, setting, "unsigned", token);
            control->setValue(KZSD(convertToken<U32>(option, setting, token)), false);
            break;
        }
        case TYPE_S32:
            control->setValue(KZSD(convertToken<S32>(option, setting, onevalue(option, tokens))), false);
            break;
        case TYPE_F32:
            control->setValue(KZSD(F64(convertToken<F32>(option, setting, onevalue(option, tokens)))), false);
            break;
        case TYPE_BOOLEAN:
        {
            bool value = true; // a flag
            if (!tokens.empty())
            {
                const std::string& token = onevalue(option, tokens);
                if (!KZStringUtil::convertToBOOL(token, value)) badvalue(option, setting, "bool", token);
            }
            control->setValue(KZSD(value), false);
            break;
        }
        case TYPE_KZSD:
            if (tokens.size() > 1)
            {
                KZSD values = KZSD::emptyArray();
                for (const std::string& token : tokens) values.append(KZSD(token));
                control->setValue(values, false);
                break;
            }
            [[fallthrough]];
        default:
            // The setting converts the text to its own type.
            control->setValue(KZSD(onevalue(option, tokens)), false);
            break;
        }
    }
}

KZCommandLineParser::KZCommandLineParser() = default;

KZCommandLineParser::~KZCommandLineParser() = default;

void KZCommandLineParser::addOptionDesc(const std::string& option_name, const notify_callback_t& notify_callback,
                                        U32 token_count, const std::string& description,
                                        const std::string& short_name, bool composing, bool positional,
                                        bool last_option)
{
    std::string boostOptionName = option_name;
    if (!short_name.empty()) boostOptionName += "," + short_name;
    auto* value = new KZCLPValue(token_count, composing, last_option, notify_callback, mPastLastOption);
    mOptionsDesc.add(boost::shared_ptr<po::option_description>(
        new po::option_description(boostOptionName.c_str(), value, description.c_str())));
    if (positional)
    {
        mPositionalOptions.add(option_name.c_str(), static_cast<int>(token_count));
    }
}

bool KZCommandLineParser::parseAndStoreResults(int argc, char** argv)
{
    try
    {
        po::command_line_parser parser(argc, argv);
        parser.options(mOptionsDesc).positional(mPositionalOptions).style(kCommandLineStyle);
        if (mExtraParser) parser.extra_parser(mExtraParser);
        po::store(parser.run(), mVariableMap);
    }
    catch (const po::error& error)
    {
        KZ_WARNS() << "Caught Error:" << error.what() << KZ_ENDL;
        mErrorMsg = error.what();
        return false;
    }
    catch (const KZCLPError& error)
    {
        KZ_WARNS() << "Caught Error:" << error.what() << KZ_ENDL;
        mErrorMsg = error.what();
        return false;
    }
    catch (const KZCLPLastOption&)
    {
        // The option that ran into the last one was entered but got no value.
        for (auto entry = mVariableMap.begin(); entry != mVariableMap.end();)
        {
            if (entry->second.value().empty())
                entry = mVariableMap.erase(entry);
            else
                ++entry;
        }
        std::string lastOption;
        std::string lastToken;
        if (!mVariableMap.empty())
        {
            const auto last = mVariableMap.rbegin();
            lastOption = last->first;
            const auto* tokens = boost::any_cast<token_vector_t>(&last->second.value());
            if (tokens && !tokens->empty()) lastToken = tokens->back();
        }
        mErrorMsg = "Caught Error: Found options after last option: " + lastOption + " " + lastToken;
        KZ_WARNS() << mErrorMsg << KZ_ENDL;
        return false;
    }
    return true;
}

bool KZCommandLineParser::parseCommandLine(int argc, char** argv)
{
    return parseAndStoreResults(argc, argv);
}

bool KZCommandLineParser::notify()
{
    try
    {
        po::notify(mVariableMap);
    }
    catch (const KZCLPError& error)
    {
        KZ_WARNS() << "Caught Error: " << error.what() << KZ_ENDL;
        mErrorMsg = error.what();
        return false;
    }
    return true;
}

bool KZCommandLineParser::hasOption(const std::string& name) const
{
    return mVariableMap.count(name) > 0;
}

const KZCommandLineParser::token_vector_t& KZCommandLineParser::getOption(const std::string& name) const
{
    const auto found = mVariableMap.find(name);
    if (found == mVariableMap.end()) return gEmptyValue;
    const auto* tokens = boost::any_cast<token_vector_t>(&found->second.value());
    return tokens ? *tokens : gEmptyValue;
}

std::ostream& KZCommandLineParser::printOptionsDesc(std::ostream& out) const
{
    return out << mOptionsDesc;
}

void KZControlGroupCLP::configure(const std::string& config_filename, KZControlGroup* controlGroup)
{
    std::ifstream in(config_filename, std::ios::binary);
    if (!in) return;
    KZSD options;
    const KZPointer<KZSDXMLParser> parser = new KZSDXMLParser();
    parser->parse(in, options, KZSDParser::SIZE_UNLIMITED);

    for (auto option = options.beginMap(); option != options.endMap(); ++option)
    {
        const std::string& name = option->first;
        const KZSD& fields = option->second;
        const std::string description = fields.has("desc") ? fields["desc"].asString() : std::string("n/a");
        const U32 tokenCount = static_cast<U32>(std::max(0, fields["count"].asInteger()));

        notify_callback_t callback;
        if (fields.has("map-to"))
        {
            const std::string setting = fields["map-to"].asString();
            if (!controlGroup)
            {
                KZ_ERRS() << "Must pass gSavedSettings to KZControlGroupCLP::configure() for " << name << " (map-to "
                          << setting << ")" << KZ_ENDL;
                return;
            }
            const KZControlVariablePtr control = controlGroup->getControl(setting);
            if (!control)
            {
                KZ_ERRS() << "Option " << name << " specifies map-to " << setting << " which does not exist"
                          << KZ_ENDL;
                return;
            }
            callback = [name, control](const token_vector_t& tokens) { setControlValueCB(tokens, name, control); };
        }
        else if (std::find(kUnmappedOptions.begin(), kUnmappedOptions.end(), name) == kUnmappedOptions.end())
        {
            KZ_ERRS() << "New command-line option " << name << " should map-to a variable in settings.xml" << KZ_ENDL;
            return;
        }

        addOptionDesc(name, callback, tokenCount, description, fields["short"].asString(),
                      fields["compose"].asBoolean(), fields["positional"].asBoolean(),
                      fields["last_option"].asBoolean());
    }
}
