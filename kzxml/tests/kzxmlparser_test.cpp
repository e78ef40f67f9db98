#include "kzxmlparser.h"

#include "kzlogcapture.h"
#include "kztempdir.h"
#include "kzxmltesting.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Records every callback but the default data as one line each;
    // consecutive character data is joined.
    class KZRecordingParser : public KZXmlParser
    {
    public:
        std::vector<std::string> events;
        std::string defaultText;
        int characterCalls = 0;

    protected:
        void startElement(const char* name, const char** attributes) override
        {
            std::string event = std::string("start ") + name;
            for (size_t i = 0; attributes[i]; i += 2)
                event += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
            events.push_back(event);
        }
        void endElement(const char* name) override { events.push_back(std::string("end ") + name); }
        void characterData(const char* text, int length) override
        {
            ++characterCalls;
            if (events.empty() || events.back().rfind("text ", 0) != 0) events.push_back("text ");
            events.back().append(text, static_cast<size_t>(length));
        }
        void processingInstruction(const char* target, const char* data) override
        {
            events.push_back(std::string("pi ") + target + " " + data);
        }
        void comment(const char* text) override { events.push_back(std::string("comment ") + text); }
        void startCdataSection() override { events.push_back("cdata"); }
        void endCdataSection() override { events.push_back("/cdata"); }
        void defaultData(const char* text, int length) override { defaultText.append(text, static_cast<size_t>(length)); }
        void unparsedEntityDecl(const char* entityName, const char* /*base*/, const char* systemId,
                                const char* publicId, const char* notationName) override
        {
            events.push_back(std::string("entity ") + entityName + " " + systemId + " " + (publicId ? publicId : "-") +
                             " " + notationName);
        }
    };
}

TEST(KZXmlParser, EveryCallbackReachesItsVirtual)
{
    kztest::KZTempDir dir;
    const std::string path = dir.file("all.xml");
    kzxmltest::writeFile(path, "<?xml version=\"1.0\"?>\n"
                               "<!DOCTYPE r [\n"
                               "<!ENTITY e \"ent\">\n"
                               "<!NOTATION n SYSTEM \"viewer\">\n"
                               "<!ENTITY u SYSTEM \"u.bin\" NDATA n>\n"
                               "]>\n"
                               "<r a=\"1\" b=\"&e;\"><!--note--><?pi some data?><![CDATA[<cd>]]>&e;&amp;&#65;</r>\n");
    KZRecordingParser parser;
    ASSERT_TRUE(parser.parseFile(path));
    EXPECT_EQ(parser.events, (std::vector<std::string>{
                                 "entity u u.bin - n",
                                 "start r a=1 b=ent",
                                 "comment note",
                                 "pi pi some data",
                                 "cdata",
                                 "text <cd>",
                                 "/cdata",
                                 "text ent&A",
                                 "end r",
                             }));
    EXPECT_GT(parser.characterCalls, 2) << "expanded text may come in several pieces";
    EXPECT_NE(parser.defaultText.find("<?xml version=\"1.0\"?>"), std::string::npos) << parser.defaultText;
    EXPECT_EQ(parser.getErrorString(), "no error");
}

TEST(KZXmlParser, Failures)
{
    kztest::KZTempDir dir;
    const std::string empty = dir.file("empty.xml");
    const std::string mismatched = dir.file("mismatched.xml");
    const std::string missing = dir.file("missing.xml");
    kzxmltest::writeFile(empty, "");
    kzxmltest::writeFile(mismatched, "<r>\n<a>text\n</b>\n</r>\n");
    const struct
    {
        const char* shows;
        std::string path;
        std::string warning;
        std::string errorString;
        S32 line;
        std::vector<std::string> events;
    } cases[] = {
        {"a missing file", missing, "Couldn't open file " + missing, "Couldn't open file " + missing, 1, {}},
        {"an empty file", empty, "Error while reading file  " + empty, "Error while reading file  " + empty, 1, {}},
        {"a mismatched end tag", mismatched, "Error while parsing file  " + mismatched,
         XML_ErrorString(XML_ERROR_TAG_MISMATCH), 3, {"start r", "text \n", "start a", "text text\n"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shows);
        kztest::KZLogCapture log;
        KZRecordingParser parser;
        EXPECT_FALSE(parser.parseFile(c.path));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.levels().front(), KZError::LEVEL_WARN);
        EXPECT_TRUE(log.contains(c.warning)) << log.lines().front();
        EXPECT_EQ(parser.getErrorString(), c.errorString);
        EXPECT_EQ(parser.getCurrentLineNumber(), c.line);
        EXPECT_EQ(parser.events, c.events);
    }
}
