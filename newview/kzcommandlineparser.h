// The command line: options declared by the option description file
// "cmd_line.xml", parsed with Boost.Program_options. Options that name a
// setting ("map-to") write it as an unsaved value, so it overrides every
// settings file for this run and is never written back.
//
// Calling order at start-up: configure (KZControlGroupCLP) once; then any
// extra addOptionDesc and setExtraParser of the platform layer;
// parseCommandLine once; the settings files; notify once; then hasOption and
// getOption for the options the application reads itself.
//
// Thread rule: main thread, during start-up.
#pragma once

#include "kzerror.h"
#include "kzexception.h"
#include "kzstdtypes.h"

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/positional_options.hpp>
#include <boost/program_options/variables_map.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class KZControlGroup;

class KZCLPError : public KZException
{
public:
    explicit KZCLPError(const std::string& what) : KZException(what) {}
};

// An option followed the option that must come last.
class KZCLPLastOption : public KZException
{
public:
    explicit KZCLPLastOption(const std::string& what) : KZException(what) {}
};

class KZCommandLineParser
{
    KZ_LOG_CLASS(KZCommandLineParser);

public:
    // The tokens given to one option (all occurrences, for a composing one).
    using token_vector_t = std::vector<std::string>;
    using notify_callback_t = std::function<void(const token_vector_t&)>;
    // One command-line token to (option name, value); an empty name leaves
    // the token to the ordinary rules.
    using parser_func = std::function<std::pair<std::string, std::string>(const std::string&)>;

    KZCommandLineParser();
    virtual ~KZCommandLineParser();
    KZCommandLineParser(const KZCommandLineParser&) = delete;
    KZCommandLineParser& operator=(const KZCommandLineParser&) = delete;

    // Declares one option taking exactly token_count tokens (0: a flag).
    // A composing option gathers the tokens of every occurrence; a positional
    // one takes up to token_count bare tokens; after a last option any
    // further option fails the parse.
    void addOptionDesc(const std::string& option_name, const notify_callback_t& notify_callback = {},
                       U32 token_count = 0, const std::string& description = std::string(),
                       const std::string& short_name = std::string(), bool composing = false,
                       bool positional = false, bool last_option = false);

    void setExtraParser(const parser_func& parser) { mExtraParser = parser; }

    // False on failure, with errorText() telling why.
    bool parseCommandLine(int argc, char** argv);
    // Runs the callbacks of the options given, in name order, which writes
    // the mapped settings. False when a value does not fit its setting.
    bool notify();

    bool hasOption(const std::string& name) const;
    // The tokens of the option; empty when it was not given.
    const token_vector_t& getOption(const std::string& name) const;

    // The usage listing.
    std::ostream& printOptionsDesc(std::ostream& out) const;

    const std::string& errorText() const { return mErrorMsg; }

private:
    bool parseAndStoreResults(int argc, char** argv);

    boost::program_options::options_description mOptionsDesc;
    boost::program_options::positional_options_description mPositionalOptions;
    boost::program_options::variables_map mVariableMap;
    // Set once a last option has been stored; never cleared.
    bool mPastLastOption = false;

    std::string mErrorMsg;
    parser_func mExtraParser;
};

// The parser that declares its options from the option description file.
class KZControlGroupCLP : public KZCommandLineParser
{
    KZ_LOG_CLASS(KZControlGroupCLP);

public:
    // Declares every option of the file, in name order. A missing or
    // unreadable file declares nothing. The file ships with the client: an
    // option mapped to a setting that controlGroup lacks, or an unmapped one
    // the application does not read, is fatal.
    void configure(const std::string& config_filename, KZControlGroup* controlGroup);
};
