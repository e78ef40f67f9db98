#include "kzdictionary.h"

#include "kzfatalhook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
    enum EColour : S32
    {
        RED = 1,
        GREEN = 2,
        BLUE = 7
    };

    // Counts live rows, so the dictionary's ownership shows.
    struct ColourEntry : KZDictionaryEntry
    {
        explicit ColourEntry(const std::string& name) : KZDictionaryEntry(name) { ++sLive; }
        ~ColourEntry() override { --sLive; }
        static inline int sLive = 0;
    };

    class Colours : public KZDictionary<EColour, ColourEntry>
    {
    public:
        // Added out of order, and "shared" twice, so order and first match show.
        Colours()
        {
            addEntry(BLUE, std::make_unique<ColourEntry>("shared"));
            addEntry(GREEN, std::make_unique<ColourEntry>("green"));
            addEntry(RED, std::make_unique<ColourEntry>("shared"));
        }
    };

    class ColoursWithDefault : public Colours
    {
        EColour notFound() const override { return RED; }
    };
}

TEST(KZDictionaryEntryTest, CapitalisedNameTurnsDashesAndUnderscoresIntoWordBreaks)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"FOLDER_LINK", "FOLDER LINK"}, // upper case stays upper case
        {"sym-link_x", "Sym Link X"},
        {"mIxed case", "MIxed Case"}, // only word starts change
        {"a__b", "A  B"},
        {"_lead", " Lead"},
        {"", ""},
    };
    for (const auto& [name, capitalised] : cases)
    {
        const KZDictionaryEntry entry(name);
        EXPECT_EQ(entry.mName, name);
        EXPECT_EQ(entry.mNameCapitalized, capitalised) << name;
    }
}

TEST(KZDictionaryTest, LooksUpByIndexAndByExactName)
{
    const Colours colours;
    ASSERT_NE(colours.lookup(GREEN), nullptr);
    EXPECT_EQ(colours.lookup(GREEN)->mName, "green");
    EXPECT_EQ(colours.lookup(static_cast<EColour>(3)), nullptr);

    // The lowest index wins, whatever the order of adding.
    EXPECT_EQ(colours.lookup(std::string("shared")), RED);
    EXPECT_EQ(colours.lookup(std::string("green")), GREEN);
    EXPECT_EQ(colours.lookup(std::string("Green")), static_cast<EColour>(-1));
    EXPECT_EQ(colours.lookup(std::string("")), static_cast<EColour>(-1));
    EXPECT_EQ(ColoursWithDefault().lookup(std::string("purple")), RED);
}

TEST(KZDictionaryTest, IteratesInIndexOrderAndOwnsItsRows)
{
    {
        const Colours colours;
        EXPECT_EQ(ColourEntry::sLive, 3);
        std::vector<EColour> order;
        for (const auto& [index, entry] : colours) order.push_back(index);
        EXPECT_EQ(order, (std::vector<EColour>{RED, GREEN, BLUE}));
        EXPECT_EQ(colours.size(), 3u);
    }
    EXPECT_EQ(ColourEntry::sLive, 0);
}

TEST(KZDictionaryDeathTest, SecondRowForAnIndexIsFatal)
{
    EXPECT_DEATH(
        {
            kztest::installFatalHook();
            Colours colours;
            colours.addEntry(GREEN, std::make_unique<ColourEntry>("lime"));
        },
        kztest::exactFatalPattern("Dictionary entry already added (attempted to add duplicate entry)"));
}
