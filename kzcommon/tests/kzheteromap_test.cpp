#include "kzheteromap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // Records each construction and destruction by name.
    std::vector<std::string> sEvents;

    template <char Name>
    struct Tracked
    {
        Tracked() { sEvents.push_back(std::string("build ") + Name); }
        ~Tracked() { sEvents.push_back(std::string("delete ") + Name); }
        int mValue = 0;
    };
}

TEST(KZHeteroMapTest, ObtainBuildsOneObjectPerTypeAndTheMapDeletesEachOnce)
{
    sEvents.clear();
    {
        KZHeteroMap map;
        Tracked<'a'>& a = map.obtain<Tracked<'a'>>();
        a.mValue = 7;
        EXPECT_EQ(&map.obtain<Tracked<'a'>>(), &a);
        EXPECT_EQ(map.obtain<Tracked<'a'>>().mValue, 7);
        map.obtain<Tracked<'b'>>();
        EXPECT_EQ(map.obtain<int>(), 0); // value-initialised
        EXPECT_EQ(sEvents, (std::vector<std::string>{"build a", "build b"}));
        sEvents.clear();
    }
    std::sort(sEvents.begin(), sEvents.end()); // the map keeps no order
    EXPECT_EQ(sEvents, (std::vector<std::string>{"delete a", "delete b"}));
}
