// Freezing: play stands still exactly while the game is paused or a tip is
// shown on the game screen; a press closes only a tip the player can see;
// a new sub-level closes the tips before it frees the old one's objects.

#include "tests/gameplay/GameFixture.h"

#include "gameplay/UGRollMenu.h"

using namespace gametest;

namespace {

class GameFreeze : public GameTest {
protected:
    // Playing with the time bar running down.
    void PlayRunning() {
        Continue(1, 2);
        StartPlaying();
        ASSERT_TRUE(RunUntil([&] { return Game().TimeBar->GetState() == tbRunning; }, 200));
    }
    // A tip of the game, asked for while the player has them off.
    void ShowTip(int TipNo) { Player()->Tips->ShowTip(TipNo, 0, 400, 300, 0, 0, 0); }
    // Whether the clock ran during a few frames.
    bool ClockRuns() {
        const double fill = Bar().FillLevel;
        Frame(5);
        return Bar().FillLevel != fill;
    }
    bool Frozen() {
        TGameScreen& g = Game();
        return g.Field->Paused && g.TimeBar->GetPaused() && g.Supervisor->GetPaused() &&
               g.Hawker->GetPaused();
    }
    bool Released() {
        TGameScreen& g = Game();
        return !g.Field->Paused && !g.TimeBar->GetPaused() && !g.Supervisor->GetPaused() &&
               !g.Hawker->GetPaused();
    }
    // A press on the site, away from the board, the menu, the tip and the
    // shutter: the screen's own picture.
    void PressOnTheSite() { Click(100, 570); }
};

TEST_F(GameFreeze, ATipFreezesPlayButNotTheScreensOwnTimers) {
    PlayRunning();
    TGameScreen& g = Game();
    ShowTip(3);
    EXPECT_TRUE(Frozen());
    EXPECT_FALSE(ClockRuns());
    const double sinceBrick = g.LeaveTimer;
    Frame(10);
    EXPECT_GT(g.LeaveTimer, sinceBrick) << "the seconds since the last brick still count";
    PressOnTheSite();
    EXPECT_TRUE(Player()->Tips->IsEmpty());
    EXPECT_TRUE(Released());
    EXPECT_TRUE(ClockRuns());
}

TEST_F(GameFreeze, ResumingWithATipOpenKeepsPlayFrozenUntilTheTipIsClosed) {
    PlayRunning();
    TGameScreen& g = Game();
    ShowTip(3);
    Manager->KeyDown(32);
    ASSERT_TRUE(RunUntil([&] { return g.Shutter == shClosed; }, 100));
    EXPECT_FALSE(Player()->Tips->GetTip(0)->Visible) << "hidden behind the shutter";
    EXPECT_TRUE(Frozen());
    Manager->KeyDown(32);
    ASSERT_EQ(g.State, gsPlaying);
    EXPECT_TRUE(Player()->Tips->GetTip(0)->Visible) << "shown again";
    EXPECT_TRUE(Frozen());
    EXPECT_FALSE(ClockRuns());
    PressOnTheSite();
    EXPECT_TRUE(Released());
    EXPECT_TRUE(ClockRuns());
}

TEST_F(GameFreeze, APressWhilePausedLeavesTheHiddenTipAndTheClockStopped) {
    PlayRunning();
    TGameScreen& g = Game();
    ShowTip(3);
    Manager->KeyDown(32);
    ASSERT_TRUE(RunUntil([&] { return g.Shutter == shClosed; }, 100));
    PressOnTheSite();
    EXPECT_EQ(Player()->Tips->Count(), 1) << "only a visible tip is closed";
    EXPECT_TRUE(Frozen());
    EXPECT_FALSE(ClockRuns());
    EXPECT_EQ(g.State, gsPaused);
}

TEST_F(GameFreeze, BackFromHelpTheGameIsStillPausedAndFrozen) {
    PlayRunning();
    TGameScreen& g = Game();
    ShowTip(3);
    Manager->KeyDown(32);
    ASSERT_TRUE(RunUntil([&] { return g.Shutter == shClosed; }, 100));
    // The menu's help item, then the help screen's way back.
    Manager->ShowHelp(true);
    EXPECT_EQ(Shown.back(), "help 1");
    EXPECT_TRUE(Player()->Tips->IsEmpty()) << "a screen switch closes the tips";
    Manager->ReturnToGame();
    ASSERT_TRUE(GameShown());
    EXPECT_EQ(g.State, gsPaused);
    EXPECT_TRUE(Frozen());
    EXPECT_FALSE(ClockRuns());
    Manager->KeyDown(32);
    EXPECT_TRUE(Released());
    EXPECT_TRUE(ClockRuns());
}

TEST_F(GameFreeze, ANewSubLevelClosesTheQueuedTipsBeforeItFreesTheOldOne) {
    PlayRunning();
    TGameScreen& g = Game();
    Manager->CompleteSubLevel();
    ASSERT_TRUE(RunUntil([&] { return g.Shutter == shClosing; }, 500));
    // One tip over the closing shutter, one waiting behind it.
    ShowTip(3);
    ShowTip(4);
    ASSERT_EQ(Player()->Tips->Count(), 2);
    EXPECT_TRUE(Frozen());
    ASSERT_TRUE(RunToWaiting());
    EXPECT_EQ(g.SubLevel, 3);
    EXPECT_TRUE(Player()->Tips->IsEmpty());
    StartPlaying();
    EXPECT_TRUE(Released()) << "the new sub-level's objects are not frozen";
    EXPECT_TRUE(ClockRuns());
}

} // namespace
