#include "kzcommandlineparser.h"

#include "kzfatalhook.h"
#include "kzlogcapture.h"
#include "kzsdbuild.h"
#include "kzsdserialize.h"
#include "kzsdshow.h"
#include "kztempdir.h"
#include "kztempsetcontrol.h"
#include "kzviewercontrol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using kztest::shown;
using P = KZControlVariable;

namespace
{
    // The option description file the tests share.
    std::string fixtureFile()
    {
        const char* source = std::getenv("KZ_TEST_SOURCE_DIR");
        return std::string(source ? source : ".") + "/tests/fixtures/cmd_line.xml";
    }

    // The settings the fixture's options map to, as the defaults would
    // declare them.
    void declareMappedSettings(KZControlGroup& group)
    {
        group.declareBOOL("NoAudio", false, "c");
        group.declareBOOL("MultiFlag", false, "c");
        group.declareBOOL("VoiceDisabled", false, "c");
        group.declareU32("ConnectionPort", 100, "c");
        group.declareS32("SignedOffset", 0, "c");
        group.declareF32("CooldownSeconds", 0.f, "c");
        group.declareF32("QuitAfterSeconds", 0.f, "c");
        group.declareControl("CmdLineGridChoice", TYPE_STRING, KZSD(""), "c", P::PERSIST_NON_DEFAULT);
        group.declareControl("CmdLineLoginURI", TYPE_STRING, KZSD(""), "c", P::PERSIST_NON_DEFAULT);
        group.declareKZSD("ChannelList", KZSD(), "c");
        group.declareKZSD("UserLoginInfo", KZSD(), "c");
        group.declareControl("ProbeName", TYPE_STRING, KZSD(""), "c", P::PERSIST_NON_DEFAULT);
        group.declareControl("WindowTitle", TYPE_STRING, KZSD(""), "c", P::PERSIST_NON_DEFAULT);
        group.declareControl("CmdLineURL", TYPE_STRING, KZSD(""), "c", P::PERSIST_NON_DEFAULT);
    }

    // Runs a parser over the arguments as a process would receive them.
    bool parse(KZCommandLineParser& parser, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> storage = {"kzviewer"};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage) argv.push_back(argument.data());
        argv.push_back(nullptr);
        return parser.parseCommandLine(static_cast<int>(storage.size()), argv.data());
    }

    class KZCommandLineParserTest : public testing::Test
    {
    protected:
        KZCommandLineParserTest()
        {
            declareMappedSettings(gSavedSettings);
            mParser.configure(fixtureFile(), &gSavedSettings);
        }
        ~KZCommandLineParserTest() override { gSavedSettings.cleanup(); }

        std::string current(const char* name) { return shown(gSavedSettings.getControl(name)->getValue()); }

        KZControlGroupCLP mParser;
    };
}

TEST_F(KZCommandLineParserTest, MappedOptionsWriteTheirSettingsInEveryForm)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        const char* setting;
        std::string value;
    };
    const Case cases[] = {
        {"a flag", {"--noaudio"}, "NoAudio", "1"},
        {"an attached value", {"--port=8080"}, "ConnectionPort", "i8080"},
        {"the next token", {"--port", "8080"}, "ConnectionPort", "i8080"},
        {"a long name after one dash", {"-port", "8080"}, "ConnectionPort", "i8080"},
        {"a plus sign", {"--port", "+5"}, "ConnectionPort", "i5"},
        {"the largest unsigned", {"--port=4294967295"}, "ConnectionPort", "i-1"},
        {"a short name and the next token", {"-Q", "2.5"}, "QuitAfterSeconds", "r2.5"},
        {"a short name with the value attached", {"-Q2.5"}, "QuitAfterSeconds", "r2.5"},
        {"an exponent", {"--cooldown", "1e3"}, "CooldownSeconds", "r1000"},
        {"a negative signed number", {"--offset", "-7"}, "SignedOffset", "i-7"},
        {"a boolean word", {"--disablevoice", " TRUE "}, "VoiceDisabled", "1"},
        {"text", {"--grid", "agni"}, "CmdLineGridChoice", "'agni'"},
        {"structured data of several tokens", {"--login", "first", "last", "secret"}, "UserLoginInfo",
         "['first','last','secret']"},
        {"a bare token fills the positional option", {"secondlife://Region/1/2/3"}, "CmdLineURL",
         "'secondlife://Region/1/2/3'"},
        {"a composing flag given twice", {"--multiflag", "--multiflag"}, "MultiFlag", "1"},
    };
    for (const Case& c : cases)
    {
        gSavedSettings.cleanup();
        declareMappedSettings(gSavedSettings);
        KZControlGroupCLP parser;
        parser.configure(fixtureFile(), &gSavedSettings);
        ASSERT_TRUE(parse(parser, c.arguments)) << c.what << ": " << parser.errorText();
        ASSERT_TRUE(parser.notify()) << c.what << ": " << parser.errorText();
        const KZControlVariablePtr control = gSavedSettings.getControl(c.setting);
        EXPECT_EQ(c.value, shown(control->getValue())) << c.what;
        EXPECT_EQ(3u, control->valueCount()) << c.what << ": an unsaved value";
    }
}

TEST_F(KZCommandLineParserTest, ParseFailuresKeepTheirText)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {"a non-composing flag twice", {"--noaudio", "--noaudio"}, "Non composing value with multiple occurences."},
        {"a value attached to a flag", {"--noaudio=false"}, "option '--noaudio' does not take any arguments"},
        {"an abbreviated long name", {"--por", "5"}, "unrecognised option '--por'"},
        {"an unknown option", {"--nosuchoption"}, "unrecognised option '--nosuchoption'"},
        {"a missing value", {"--port"}, "the required argument for option '--port' is missing"},
        {"options after the last option, named in name order",
         {"--windowtitle", "Title", "--url", "secondlife://R/1/2/3", "--port", "5"},
         "Caught Error: Found options after last option: windowtitle Title"},
        {"a bare token after the last option", {"--url", "secondlife://R/1/2/3", "extra"},
         "Caught Error: Found options after last option: url secondlife://R/1/2/3"},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        KZControlGroupCLP parser;
        parser.configure(fixtureFile(), &gSavedSettings);
        EXPECT_FALSE(parse(parser, c.arguments)) << c.what;
        EXPECT_EQ(c.error, parser.errorText()) << c.what;
        EXPECT_TRUE(capture.contains("WARNING")) << c.what;
        EXPECT_TRUE(capture.contains("Caught Error:")) << c.what;
    }
}

TEST_F(KZCommandLineParserTest, ValuesThatDoNotFitTheirSettingFailNotify)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {"a negative unsigned", {"--port=-5"},
         "Invalid value specified by command-line switch 'port' for variable 'ConnectionPort' of type unsigned: "
         "'-5'"},
        {"a word for an unsigned", {"--port", "abc"},
         "Invalid value specified by command-line switch 'port' for variable 'ConnectionPort' of type unsigned "
         "int: 'abc'"},
        {"an unsigned too large", {"--port", "4294967296"},
         "Invalid value specified by command-line switch 'port' for variable 'ConnectionPort' of type unsigned "
         "int: '4294967296'"},
        {"a signed number too large", {"--offset", "99999999999"},
         "Invalid value specified by command-line switch 'offset' for variable 'SignedOffset' of type int: "
         "'99999999999'"},
        {"trailing text after a number", {"--offset", "5x"},
         "Invalid value specified by command-line switch 'offset' for variable 'SignedOffset' of type int: '5x'"},
        {"a word for a float", {"--cooldown", "fast"},
         "Invalid value specified by command-line switch 'cooldown' for variable 'CooldownSeconds' of type "
         "float: 'fast'"},
        {"a word that is no boolean", {"--disablevoice", "yes"},
         "Invalid value specified by command-line switch 'disablevoice' for variable 'VoiceDisabled' of type "
         "bool: 'yes'"},
        {"a flag mapped to a text setting", {"--noprobe"}, "No value specified for --noprobe!"},
    };
    for (const Case& c : cases)
    {
        kztest::KZLogCapture capture;
        KZControlGroupCLP parser;
        parser.configure(fixtureFile(), &gSavedSettings);
        ASSERT_TRUE(parse(parser, c.arguments)) << c.what << ": " << parser.errorText();
        EXPECT_FALSE(parser.notify()) << c.what;
        EXPECT_EQ(c.error, parser.errorText()) << c.what;
        EXPECT_TRUE(capture.contains("Caught Error: " + c.error)) << c.what;
    }
    EXPECT_EQ("i100", current("ConnectionPort")) << "refused values change nothing";
    EXPECT_EQ("0", current("VoiceDisabled"));
}

TEST_F(KZCommandLineParserTest, ComposingOptionsGatherEveryOccurrence)
{
    kztest::KZLogCapture capture;
    ASSERT_TRUE(parse(mParser, {"--loginuri", "a", "--loginuri", "b", "--loginuri", "c", "--channels", "x",
                                "--channels", "y", "--channels", "z"}));
    EXPECT_EQ((KZCommandLineParser::token_vector_t{"a", "b", "c"}), mParser.getOption("loginuri"));
    ASSERT_TRUE(mParser.notify());
    EXPECT_EQ("'a'", current("CmdLineLoginURI")) << "a single-valued setting takes the first";
    EXPECT_TRUE(capture.contains("Ignoring extra tokens specified for --loginuri."));
    EXPECT_EQ("['x','y','z']", current("ChannelList"));
}

TEST_F(KZCommandLineParserTest, OptionsNotGivenAreAbsent)
{
    ASSERT_TRUE(parse(mParser, {"--grid", "agni"}));
    EXPECT_TRUE(mParser.hasOption("grid"));
    EXPECT_FALSE(mParser.hasOption("port"));
    EXPECT_TRUE(mParser.getOption("port").empty());
    EXPECT_FALSE(mParser.hasOption("port")) << "asking creates nothing";
    EXPECT_TRUE(mParser.getOption("nosuchoption").empty());
}

TEST_F(KZCommandLineParserTest, CommandLineValuesAreNeverWrittenBack)
{
    const kztest::KZTempDir directory;
    gSavedSettings.setU32("ConnectionPort", 200);
    ASSERT_TRUE(parse(mParser, {"--port", "8080", "--grid", "agni"}));
    ASSERT_TRUE(mParser.notify());
    EXPECT_EQ(8080u, gSavedSettings.getU32("ConnectionPort"));

    const std::string file = directory.file("settings.xml");
    EXPECT_EQ(1u, gSavedSettings.saveToFile(file, true));
    std::ifstream in(file);
    KZSD written;
    KZSDSerialize::fromXMLDocument(written, in);
    EXPECT_EQ("{'ConnectionPort':{'Comment':'c','Type':'U32','Value':i200}}", shown(written));
}

TEST_F(KZCommandLineParserTest, SetPairsAddressGroupsByName)
{
    gSavedPerAccountSettings.declareS32("AccountLevel", 1, "c");
    kztest::KZLogCapture capture;
    ASSERT_TRUE(parse(mParser, {"--set", "Global.CmdLineGridChoice", "aditi", "--set", "WindowTitle", "Hello",
                                "--set", "PerAccount.AccountLevel", "4", "--set", "Nowhere.Thing", "1"}));
    ASSERT_TRUE(mParser.notify());
    applySetOption(mParser.getOption("set"));

    EXPECT_EQ("'aditi'", current("CmdLineGridChoice"));
    EXPECT_EQ("'Hello'", current("WindowTitle"));
    EXPECT_EQ(4, gSavedPerAccountSettings.getS32("AccountLevel")) << "set as text, read as a number";
    EXPECT_EQ(3u, gSavedPerAccountSettings.getControl("AccountLevel")->valueCount()) << "unsaved";
    EXPECT_TRUE(capture.contains("Setting Global.CmdLineGridChoice to aditi"));
    EXPECT_TRUE(capture.contains("Setting Global.WindowTitle to Hello"));
    EXPECT_TRUE(capture.contains("Setting PerAccount.AccountLevel to 4"));
    EXPECT_TRUE(capture.contains("Failed --set Nowhere.Thing: setting name unknown."));
    gSavedPerAccountSettings.cleanup();

    capture.clear();
    applySetOption({"Global.WindowTitle", "Other", "odd"});
    EXPECT_TRUE(capture.contains("Invalid '--set' parameter count."));
    EXPECT_EQ("'Hello'", current("WindowTitle"));
}

TEST_F(KZCommandLineParserTest, TheSetOptionOverridesMappedOptions)
{
    ASSERT_TRUE(parse(mParser, {"--grid", "agni", "--set", "CmdLineGridChoice", "aditi"}));
    ASSERT_TRUE(mParser.notify());
    applySetOption(mParser.getOption("set"));
    EXPECT_EQ("'aditi'", current("CmdLineGridChoice"));
}

TEST(KZCommandLineParser, ThePlatformAddsOptionsAndAnExtraParser)
{
    KZCommandLineParser parser;
    parser.addOptionDesc("psn", {}, 1, "process serial number");
    std::vector<std::string> seen;
    parser.addOptionDesc("mode", [&seen](const KZCommandLineParser::token_vector_t& tokens) { seen = tokens; }, 1,
                         "a mode", "m");
    parser.setExtraParser(
        [](const std::string& token) -> std::pair<std::string, std::string>
        {
            if (token.rfind("-psn_", 0) == 0) return {"psn", token.substr(5)};
            return {std::string(), std::string()};
        });
    ASSERT_TRUE(parse(parser, {"-psn_0_12345", "-m", "fast"}));
    EXPECT_EQ((KZCommandLineParser::token_vector_t{"0_12345"}), parser.getOption("psn"));
    EXPECT_TRUE(seen.empty()) << "callbacks run at notify";
    ASSERT_TRUE(parser.notify());
    EXPECT_EQ((std::vector<std::string>{"fast"}), seen);
}

TEST_F(KZCommandLineParserTest, TheUsageListsEveryOptionWithItsDescription)
{
    std::ostringstream usage;
    mParser.printOptionsDesc(usage);
    const std::string text = usage.str();
    EXPECT_NE(std::string::npos, text.find("-h [ --help ]")) << text;
    EXPECT_NE(std::string::npos, text.find("--port arg")) << text;
    EXPECT_NE(std::string::npos, text.find("--login args")) << text;
    EXPECT_NE(std::string::npos, text.find("n/a")) << "an option without a description";
    EXPECT_LT(text.find("--channels"), text.find("--windowtitle")) << "in name order";
}

TEST(KZCommandLineParser, AMissingOrBrokenDescriptionFileDeclaresNothing)
{
    const kztest::KZTempDir directory;
    std::ofstream(directory.file("broken.xml")) << "<kzsd><map><key>x</key>";
    for (const std::string& file : {directory.file("missing.xml"), directory.file("broken.xml")})
    {
        KZControlGroupCLP parser;
        parser.configure(file, nullptr);
        EXPECT_FALSE(parse(parser, {"--x"})) << file;
        EXPECT_EQ("unrecognised option '--x'", parser.errorText()) << file;
    }
}

TEST(KZCommandLineParserDeathTest, TheShippedDescriptionMustMatchTheSettings)
{
    const kztest::KZTempDir directory;
    struct Case
    {
        const char* what;
        const char* options;
        bool withGroup;
        std::string fatal;
    };
    const Case cases[] = {
        {"a mapped setting that does not exist",
         "<key>grid</key><map><key>count</key><integer>1</integer><key>map-to</key><string>NoSuchSetting</string>"
         "</map>",
         true, "Option grid specifies map-to NoSuchSetting which does not exist"},
        {"no group to map into", "<key>grid</key><map><key>map-to</key><string>Grid</string></map>", false,
         "Must pass gSavedSettings to KZControlGroupCLP::configure() for grid (map-to Grid)"},
        {"an unmapped option the application does not read", "<key>mystery</key><map></map>", true,
         "New command-line option mystery should map-to a variable in settings.xml"},
    };
    for (const Case& c : cases)
    {
        const std::string file = directory.file("cmd_line.xml");
        std::ofstream(file) << "<kzsd><map>" << c.options << "</map></kzsd>";
        EXPECT_DEATH(
            {
                kztest::installFatalHook();
                KZControlGroupCLP parser;
                parser.configure(file, c.withGroup ? &gSavedSettings : nullptr);
            },
            kztest::exactFatalPattern(c.fatal))
            << c.what;
    }
}
