// Player profiles: new-game values, the total of the years per pass, the rank
// from the thresholds of "Ranks", and the copy that moves a profile to
// another slot.

#include "tests/TestSupport.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

const char* const PlayerConfig =
    R"(<Tolvane InitialPass="1" InitialLevel="2" InitialSubLevel="3" InitialLifeCount="4" )"
    R"(Ranks="2400, 1900,1500 &quot;1100&quot;"/>)";

struct PlayerTest : ::testing::Test {
    void SetUp() override { UUtils::SetConfigFromText(PlayerConfig); }
    void TearDown() override { UUtils::FreeConfig(); }
};

// Gives every site and pass its own year count and every other field a
// value that differs from the new-game one.
void Fill(TPlayer& p, double base) {
    p.Empty = false;
    p.Name = "Filled";
    p.Level = 6;
    p.SubLevel = 5;
    p.Lives = 9;
    p.Score = base * 10;
    p.LifeScore = base;
    p.SetPass(2);
    p.ReservedFlag = true;
    p.EasterEgg = true;
    for (int site = 1; site <= TPlayer::SiteCount; ++site) {
        p.Completions[static_cast<size_t>(site)] = site;
        for (int pass = 0; pass < 3; ++pass)
            p.Years[static_cast<size_t>(site)][static_cast<size_t>(pass)] = base + site * 10 + pass;
    }
}

} // namespace

TEST_F(PlayerTest, ResetGivesNewGameValuesAndKeepsTheNameAndTheEmptyFlag) {
    TPlayer p;
    EXPECT_TRUE(p.Empty);
    EXPECT_EQ(p.Name, "");
    Fill(p, 100);
    p.Tips->SetDisabled(true);
    p.Reset();
    EXPECT_FALSE(p.Empty);
    EXPECT_EQ(p.Name, "Filled");
    EXPECT_EQ(p.Pass, 1);
    EXPECT_EQ(p.Level, 2);
    EXPECT_EQ(p.SubLevel, 3);
    EXPECT_EQ(p.Lives, 4);
    EXPECT_EQ(p.Score, 0);
    EXPECT_EQ(p.LifeScore, 0);
    EXPECT_FALSE(p.ReservedFlag);
    EXPECT_FALSE(p.EasterEgg);
    EXPECT_FALSE(p.Tips->GetDisabled());
    for (int site = 1; site <= TPlayer::SiteCount; ++site) {
        EXPECT_EQ(p.Completions[static_cast<size_t>(site)], 0);
        for (double y : p.Years[static_cast<size_t>(site)])
            EXPECT_EQ(y, 0);
    }
}

TEST_F(PlayerTest, TotalYearsExistForPassesZeroToTwo) {
    TPlayer p;
    Fill(p, 1000);
    // 7 * 1000 + 10 * (1 + ... + 7) + 7 * pass
    EXPECT_EQ(p.TotalYears(0), 7280);
    EXPECT_EQ(p.TotalYears(1), 7287);
    EXPECT_EQ(p.TotalYears(2), 7294);
    EXPECT_EQ(p.TotalYears(3), 0);
    EXPECT_EQ(p.TotalYears(1000), 0);
    EXPECT_THROW(p.TotalYears(-1), std::out_of_range);
}

TEST_F(PlayerTest, RankIsTheFirstThresholdTheRoundedTotalExceeds) {
    TPlayer p;
    struct Case {
        double total;
        int rank;
    } cases[] = {
        {5000, 1},   {2401, 1},   {2400, 2}, {2400.4, 2}, {2400.5, 2}, // halves to even: 2400
        {2401.5, 1}, {1900.6, 2}, {1501, 3}, {1101, 4},   {1100, 4},   {0, 4},
    };
    for (const Case& c : cases) {
        p.Years[1][0] = c.total;
        EXPECT_EQ(p.GetRank(0), c.rank) << c.total;
    }
    // Another pass has its own years: none here, the last rank.
    EXPECT_EQ(p.GetRank(1), 4);

    // No thresholds at all: rank 0, which the high-score table refuses.
    UUtils::SetConfigFromText(R"(<Tolvane InitialPass="0" InitialLevel="1" InitialSubLevel="1" )"
                              R"(InitialLifeCount="3" Ranks=""/>)");
    EXPECT_EQ(p.GetRank(0), 0);
    UUtils::SetConfigFromText(R"(<Tolvane InitialPass="0" InitialLevel="1" InitialSubLevel="1" )"
                              R"(InitialLifeCount="3" Ranks="100,many"/>)");
    p.Years[1][0] = 50; // reaches the item that is no integer
    EXPECT_THROW(p.GetRank(0), EConvertError);
}

// Moving profiles up after a deletion copies each one into the slot above:
// the player's own tips switch goes with the profile, in both directions.
TEST_F(PlayerTest, CopyToTakesEveryFieldAndTheTipsSwitch) {
    for (bool off : {true, false}) {
        TPlayer from, to;
        Fill(from, 50);
        from.Tips->SetDisabled(off);
        to.Tips->SetDisabled(!off);
        from.CopyTo(to);
        EXPECT_EQ(to.Tips->GetDisabled(), off);
        EXPECT_FALSE(to.Empty);
        EXPECT_EQ(to.Name, "Filled");
        EXPECT_EQ(to.Level, 6);
        EXPECT_EQ(to.SubLevel, 5);
        EXPECT_EQ(to.Lives, 9);
        EXPECT_EQ(to.Score, 500);
        EXPECT_EQ(to.LifeScore, 50);
        EXPECT_EQ(to.Pass, 2);
        EXPECT_TRUE(to.ReservedFlag);
        EXPECT_TRUE(to.EasterEgg);
        EXPECT_EQ(to.Completions, from.Completions);
        EXPECT_EQ(to.Years, from.Years);
        EXPECT_NE(to.Tips.get(), from.Tips.get());
    }
}
