// The five ends of a game: the screen that follows, what the profile holds
// afterwards and the rows offered to the high-score table; construction
// years; the saved progress checked where it is used.

#include "tests/gameplay/GameFixture.h"

#include "gameplay/UGRollMenu.h"

#include <cmath>

using namespace gametest;

namespace {

// The helpers play a game to its end and wait until the screen has gone. Their assertions leave
// only the helper, so a wait that times out is reported and the test still goes on to its own
// checks.
class GameEnd : public GameTest {
protected:
    // Plays the seventh sub-level of Level and wins it; the game then ends
    // by itself.
    void CompleteLevel(int Level, int Pass = 0) {
        Continue(Level, 7, 3, 5000, 0, Pass);
        StartPlaying();
        Manager->CompleteSubLevel();
        ASSERT_TRUE(RunUntil([&] { return !GameShown(); }, 1500));
    }
    // Loses the running sub-level of the last life and acknowledges the game over.
    void LoseLastLife() {
        TGameScreen& g = Game();
        g.Lives = 1;
        SetTimeLimit("1");
        ASSERT_TRUE(RunUntil([&] { return g.GameOver && g.State == gsWaiting; }, 1000));
        ClickShutter();
        // The click lets the screen go away, so this wait asks GameShown and no longer looks at g.
        ASSERT_TRUE(RunUntil([&] { return !GameShown(); }, 200));
    }
};

TEST_F(GameEnd, AGameOverShowsTheHighScoresAndResetsTheProfileButForLevelPassAndYears) {
    TPlayer* p = Player();
    // Three cells are told apart: the one of the level and pass played, which must be cleared, and
    // two neighbours that share only the pass or only the site with it and must stay.
    p->Years[3][1] = 40;
    p->Years[2][1] = 12;
    p->Years[3][0] = 7;
    p->Completions[2] = 1;
    p->Tips->SetDisabled(true);
    Continue(3, 4, 1, 1500, 300, 1);
    StartPlaying();
    LoseLastLife();

    EXPECT_EQ(Shown, std::vector<std::string>{"high scores 0 0"});
    // The game's score first, then the reset profile's.
    EXPECT_EQ(Manager->Offered, (std::vector<THighScoreEntry>{THighScoreEntry{"Tess", 1, 1500, -1},
                                                              THighScoreEntry{"Tess", 1, 0, -1}}));
    EXPECT_EQ(p->Level, 3);
    EXPECT_EQ(p->Pass, 1);
    EXPECT_EQ(p->SubLevel, 1);
    EXPECT_EQ(p->Lives, 3);
    EXPECT_EQ(p->Score, 0);
    EXPECT_EQ(p->LifeScore, 0);
    EXPECT_EQ(p->Years[3][1], 0) << "this level's years of this pass start again";
    EXPECT_EQ(p->Years[2][1], 12);
    EXPECT_EQ(p->Years[3][0], 7);
    EXPECT_EQ(p->Completions[2], 1) << "the sites completed stay";
    EXPECT_TRUE(p->Tips->GetDisabled()) << "the player's choice to switch tips off stays";
}

TEST_F(GameEnd, CompletingALevelMovesTheProfileOnAndShowsTheMapWithItsTrophy) {
    CompleteLevel(3);
    // The numbers, compared across the tests, are 1 for the map in play-any mode, then the level
    // just completed or -1 for none, then 1 for the final map. The level is the 3 just won, though
    // the profile already stands at 4.
    EXPECT_EQ(Shown, std::vector<std::string>{"map 0 3 0"});
    TPlayer* p = Player();
    EXPECT_EQ(p->Level, 4);
    EXPECT_EQ(p->SubLevel, 1);
    EXPECT_EQ(p->Pass, 0);
    EXPECT_EQ(p->Lives, 3);
    EXPECT_GT(p->Score, 5000) << "the time left was drained into points";
    ASSERT_EQ(Manager->Offered.size(), 1u);
    // The row holds a whole number, rounded to the nearest: 5120.7 would be offered as 5121, where
    // a bare cast gives 5120.
    EXPECT_EQ(Manager->Offered[0],
              (THighScoreEntry{"Tess", 0, static_cast<int>(std::nearbyint(p->Score)), -1}));
}

TEST_F(GameEnd, CompletingTheLastLevelStartsTheNextPassAndShowsTheFinalMapWithARank) {
    // Level 7 is the last one only with this count; with a higher one the test would win an
    // ordinary level.
    ASSERT_EQ(UUtils::Config->Get_MaxLevelCount(), 7);
    TPlayer* p = Player();
    // 500 years in pass 0: above the rank threshold 350, not above 700.
    p->Years[1][0] = 500;
    CompleteLevel(7);
    EXPECT_EQ(Shown, std::vector<std::string>{"map 0 7 1"});
    EXPECT_EQ(p->Level, 1);
    EXPECT_EQ(p->SubLevel, 1);
    EXPECT_EQ(p->Pass, 1);
    ASSERT_EQ(Manager->Offered.size(), 1u);
    // The rank of the pass just played, the medals of the pass now reached.
    EXPECT_EQ(Manager->Offered[0].Rank, 6);
    EXPECT_EQ(Manager->Offered[0].Medals, 1);
}

TEST_F(GameEnd, AReplayLeavesTheProfileAloneAndReturnsToTheMapInPlayAnyMode) {
    TPlayer* p = Player();
    // These lives and this sub-level differ from what a replay starts with, 3 and 1, and the score
    // from the 4000 set below, so a replay written into the profile would show.
    p->Level = 5;
    p->SubLevel = 3;
    p->Score = 777;
    p->Pass = 1;
    p->Lives = 2;
    TGameScreen& g = Replay(2);
    EXPECT_TRUE(g.PlayAny);
    EXPECT_EQ(g.SubLevel, 1);
    EXPECT_EQ(g.Lives, 3);
    StartPlaying();
    g.Score = 4000;
    LoseLastLife();
    EXPECT_EQ(Shown, std::vector<std::string>{"map 1 -1 0"});
    EXPECT_EQ(p->Level, 5);
    EXPECT_EQ(p->SubLevel, 3);
    EXPECT_EQ(p->Score, 777);
    EXPECT_EQ(p->Pass, 1);
    EXPECT_EQ(p->Lives, 2);
    EXPECT_EQ(Manager->Offered, (std::vector<THighScoreEntry>{THighScoreEntry{"Tess", 1, 777, -1}}))
        << "the profile's own row; the replay's score is used nowhere";
}

TEST_F(GameEnd, TheMenusExitShowsTheMainMenuOnceAndLeavesTheProfileAsTheLastSubLevelSavedIt) {
    TGameScreen& g = Continue(2, 3, 3, 900);
    StartPlaying();
    Manager->CompleteSubLevel();
    ASSERT_TRUE(RunToWaiting());
    ASSERT_EQ(g.SubLevel, 4);
    ClickShutter();
    Frame();
    // Set after the won sub-level was saved, so a save at the exit would put 2500 in the profile;
    // the checks below want a score above 900 and under 2500.
    g.Score = 2500;
    g.RollMenu->OnExit(g.RollMenu);
    EXPECT_EQ(g.State, gsLeaving);
    Frame(10);
    g.RollMenu->OnExit(g.RollMenu);
    ASSERT_TRUE(RunUntil([&] { return !GameShown(); }, 200));
    // Runs on after the screen has gone, so that a second main menu asked for by the repeated exit
    // would turn up in Shown.
    Frame(10);
    EXPECT_EQ(Shown, std::vector<std::string>{"main menu"});
    TPlayer* p = Player();
    EXPECT_EQ(p->Level, 2);
    EXPECT_EQ(p->SubLevel, 4);
    EXPECT_GT(p->Score, 900);
    EXPECT_LT(p->Score, 2500);
    ASSERT_EQ(Manager->Offered.size(), 1u) << "a second confirmation during the fade does nothing";
    EXPECT_EQ(Manager->Offered[0].Score, static_cast<int>(std::nearbyint(p->Score)));
}

TEST_F(GameEnd, ConstructionYearsGrowWithThePlayedTimeOnlyInPassesZeroToTwoAndNotInReplays) {
    struct Case {
        int Pass;
        bool Replay;
        bool Grows;
    };
    for (const Case& c : {Case{0, false, true}, Case{1, false, true}, Case{2, false, true},
                          Case{3, false, false}, Case{0, true, false}, Case{-1, false, false}}) {
        TPlayer* p = Player();
        // Every cell starts at 1, so years added to a wrong site or pass stand out, and so does a
        // cell wrongly cleared.
        for (auto& site : p->Years)
            site.fill(1);
        p->Pass = c.Pass;
        TGameScreen& g = c.Replay ? Replay(2) : Continue(2, 3, 3, 0, 0, c.Pass);
        StartPlaying();
        Frame(150);
        Manager->CompleteSubLevel();
        ASSERT_EQ(g.State, gsWon);
        EXPECT_GT(g.SubLevelTime, 1.5);
        for (int site = 1; site <= 7; ++site)
            for (int pass = 0; pass < 3; ++pass) {
                // Only site 2 in the pass played may grow: 2 s of play give 1 + 0.5 * 2 = 2, and
                // the other cells stay at 1.
                const bool grows = c.Grows && site == 2 && pass == c.Pass;
                // "YearsPerSecond" 0,5 in the demo configuration.
                EXPECT_EQ(p->Years[site][pass], grows ? 1 + 0.5 * g.SubLevelTime : 1)
                    << "pass " << c.Pass << " replay " << c.Replay << " site " << site << " pass " << pass;
            }
    }
}

TEST_F(GameEnd, SavedProgressOutsideWhatTheGameHasIsBroughtIntoRange) {
    struct Case {
        int Level, SubLevel, Lives, Pass;
        int GameLevel, GameSubLevel, GameLives, PassPlayed;
    };
    // The cases run past both ends: level 9 becomes 7 and -3 becomes 1, 99 lives become 5 and 0
    // become 1, pass 7 becomes 2 and -4 becomes 0.
    for (const Case& c :
         {Case{9, 0, 0, 7, 7, 1, 1, 2}, Case{0, 9, 99, 1, 1, 7, 5, 1}, Case{-3, -1, -2, -4, 1, 1, 1, 0}}) {
        TGameScreen& g = Continue(c.Level, c.SubLevel, c.Lives, 0, 0, c.Pass);
        EXPECT_EQ(g.Level, c.GameLevel);
        EXPECT_EQ(g.SubLevel, c.GameSubLevel);
        EXPECT_EQ(g.Lives, c.GameLives);
        IXMLPassType* pass = g.GetLevelNode()->Get_Pass()->Get_Item(c.PassPlayed);
        // Sub-levels count from 1 and the items from 0, hence the subtraction; passes count from 0
        // already.
        EXPECT_EQ(g.GetSubLevelNode(), pass->Get_Item(c.GameSubLevel - 1)) << c.Pass;
        StartPlaying();
        Manager->CompleteSubLevel();
        ASSERT_TRUE(RunToWaiting()) << c.Level;
    }
}

TEST_F(GameEnd, AReplayPlaysThePassBeforeThePlayersOwn) {
    struct Case {
        int Pass;
        int Played;
    };
    // The pass played is one below the player's, held between 0 and 1: pass 0 has none before it
    // and plays 0, and 5 plays 1 just as 2 does.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{5, 1}}) {
        Player()->Pass = c.Pass;
        TGameScreen& g = Replay(1);
        EXPECT_EQ(g.GetSubLevelNode(), g.GetLevelNode()->Get_Pass()->Get_Item(c.Played)->Get_Item(0))
            << c.Pass;
    }
}

} // namespace
