#include "kzmortician.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    class Corpse : public KZMortician
    {
    public:
        Corpse(std::vector<std::string>& buried, std::string name)
            : mBuried(buried), mName(std::move(name))
        {
        }
        ~Corpse() override
        {
            mBuried.push_back(mName);
            if (mTakesAlong)
            {
                mTakesAlong->die();
            }
        }

        // Dies along with this one, during its deletion.
        KZMortician* mTakesAlong = nullptr;

    private:
        std::vector<std::string>& mBuried;
        std::string mName;
    };

    class KZMorticianTest : public testing::Test
    {
    protected:
        void TearDown() override
        {
            KZMortician::setZealous(false);
            KZMortician::updateClass();
        }

        std::vector<std::string> buried;
    };
}

TEST_F(KZMorticianTest, DeadObjectsWaitForTheNextPassInOrderOfDeath)
{
    auto* first = new Corpse(buried, "first");
    auto* second = new Corpse(buried, "second");
    EXPECT_FALSE(first->isDead());
    second->die();
    first->die();
    EXPECT_TRUE(first->isDead());
    EXPECT_EQ(KZMortician::graveyardCount(), 2u);
    EXPECT_TRUE(buried.empty());

    KZMortician::updateClass();
    EXPECT_EQ(buried, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(KZMortician::graveyardCount(), 0u);
}

TEST_F(KZMorticianTest, DyingTwiceQueuesOnce)
{
    auto* corpse = new Corpse(buried, "once");
    corpse->die();
    corpse->die();
    EXPECT_EQ(KZMortician::graveyardCount(), 1u);
    KZMortician::updateClass();
    EXPECT_EQ(buried, std::vector<std::string>{"once"});
}

TEST_F(KZMorticianTest, PassOnEmptyGraveyardDoesNothing)
{
    KZMortician::updateClass();
    EXPECT_EQ(KZMortician::graveyardCount(), 0u);
    EXPECT_TRUE(buried.empty());
}

TEST_F(KZMorticianTest, ObjectsDyingDuringThePassGoInTheSamePass)
{
    auto* leader = new Corpse(buried, "leader");
    leader->mTakesAlong = new Corpse(buried, "follower");
    leader->die();
    KZMortician::updateClass();
    EXPECT_EQ(buried, (std::vector<std::string>{"leader", "follower"}));
    EXPECT_EQ(KZMortician::graveyardCount(), 0u);
}

TEST_F(KZMorticianTest, DeletingADeadObjectTakesItOutOfTheGraveyard)
{
    auto* corpse = new Corpse(buried, "early");
    corpse->die();
    delete corpse;
    EXPECT_EQ(KZMortician::graveyardCount(), 0u);
    KZMortician::updateClass();
    EXPECT_EQ(buried, std::vector<std::string>{"early"});
}

TEST_F(KZMorticianTest, ZealousModeDeletesAtOnce)
{
    auto* queued = new Corpse(buried, "queued");
    queued->die();
    KZMortician::setZealous(true);

    auto* immediate = new Corpse(buried, "immediate");
    immediate->die();
    EXPECT_EQ(buried, std::vector<std::string>{"immediate"});

    queued->die(); // already dead and queued: still goes at once
    EXPECT_EQ(buried, (std::vector<std::string>{"immediate", "queued"}));
    EXPECT_EQ(KZMortician::graveyardCount(), 0u);
}
