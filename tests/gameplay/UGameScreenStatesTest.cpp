// The sub-level state machine of the game screen: from the closed shutter
// through acknowledgement, play and the win or the loss to the next
// sub-level; pausing; the win rule and the tips about the blocks.

#include "tests/gameplay/GameFixture.h"

#include "engine/USprite.h"
#include "gameplay/UGRollMenu.h"

using namespace gametest;

namespace {

// Drives the screen by clicks, keys and frames and checks the state together with the shutter, the
// board, the clock and the saved profile. A sub-level goes from waiting to playing once the click
// is acknowledged, then to won, life lost or game over, and the shutter closes before the screen
// waits again. Pausing leaves play and returns to it, and each direction needs the shutter at
// rest. A finished level or game passes through the leaving state before another screen appears.
// The tests shorten play by setting the block count, the cells or the time limit directly.
class GameStates : public GameTest {};

TEST_F(GameStates, ASubLevelWaitsBehindTheShutterUntilAClickThenPlaysUntilWonAndTheNextOneWaits) {
    TGameScreen& g = Continue(1, 2);
    EXPECT_EQ(g.State, gsWaiting);
    EXPECT_EQ(g.Shutter, shClosed);
    EXPECT_EQ(g.SubLevel, 2);
    EXPECT_EQ(g.ShutterWidget->GetCurrent().GetSpriteName(), "levels/01/parch");
    EXPECT_EQ(g.ShutterWidget->GetCurrent().CurrentFrameIndex(), 1) << "one sub-level done";
    Frame(300);
    EXPECT_EQ(g.State, gsWaiting) << "no acknowledgement, no play";
    EXPECT_EQ(g.Field->State, 0);

    ClickShutter();
    // The click only records the acknowledgement; the state changes in the frame that follows.
    EXPECT_TRUE(g.Acknowledged);
    Frame();
    EXPECT_EQ(g.State, gsPlaying);
    EXPECT_EQ(g.Shutter, shOpening);
    EXPECT_NE(g.Field->State, 0) << "the board has been started";
    EXPECT_EQ(g.TimeBar->GetState(), tbFilling);
    ASSERT_TRUE(RunUntil([&] { return g.Shutter == shOpen; }, 60));
    EXPECT_NEAR(g.ShutterWidget->GetCurrent().Y, -530, 1e-9);

    // No tile left, but the sub-level's one block neither delivered nor in the lowest row.
    Player()->Tips->SetDisabled(false);
    // Winning needs both an empty board and enough blocks. Here only the board is done, so tip 10
    // appears; tip 9 belongs to the opposite case.
    ClearBoard();
    Frame(50);
    EXPECT_EQ(g.State, gsPlaying);
    EXPECT_TRUE(Player()->Tips->WasShown(10));
    EXPECT_FALSE(Player()->Tips->WasShown(9));
    // Tips off again (which closes them), so that play goes on.
    Player()->Tips->SetDisabled(true);
    // The carrier's count stands for delivered blocks. With the board still empty, one block meets
    // the second condition and the next frame wins.
    Carrier().Count = 1;
    Frame();
    EXPECT_EQ(g.State, gsWon);

    ASSERT_TRUE(RunToWaiting());
    EXPECT_EQ(g.SubLevel, 3);
    EXPECT_EQ(g.State, gsWaiting);
    EXPECT_FALSE(g.Acknowledged);
    // The picture's frame is the number of sub-levels done: 1 while sub-level 2 waits, 2 now that
    // sub-level 3 does.
    EXPECT_EQ(g.ShutterWidget->GetCurrent().CurrentFrameIndex(), 2);
    EXPECT_EQ(Player()->SubLevel, 3) << "the profile moves on with the sub-level";
    EXPECT_EQ(Carrier().Count, 0) << "the delivered blocks count again from 0";
}

TEST_F(GameStates, ABoxStandingInTheLowestRowCountsAsABlock) {
    TGameScreen& g = Continue(1, 2);
    StartPlaying();
    // The board holds still, so the box stays where it is put.
    g.Field->Paused = true;
    Player()->Tips->SetDisabled(false);
    ClearBoard();
    // Row 9 is the lowest row. This box supplies the one block needed although nothing was
    // delivered, and it does not count as a tile left over.
    g.Field->Cells[9][0].Element = TElement::CreateBox(1, TPoint{0, 9});
    Frame();
    EXPECT_EQ(g.State, gsWon);
    EXPECT_FALSE(Player()->Tips->WasShown(10));
}

TEST_F(GameStates, WithTheBlocksDeliveredButTilesLeftTipNineShowsAndPlayGoesOn) {
    TGameScreen& g = Continue(1, 2);
    StartPlaying();
    Player()->Tips->SetDisabled(false);
    // The board is deliberately not cleared, so enough blocks alone must not win.
    Carrier().Count = 1;
    Frame();
    EXPECT_EQ(g.State, gsPlaying);
    EXPECT_TRUE(Player()->Tips->WasShown(9));
    EXPECT_FALSE(Player()->Tips->WasShown(10));
}

TEST_F(GameStates, TheLastPhaseOfTheSubLevelShowsOnlyOnceItIsWon) {
    TGameScreen& g = Continue(1, 2);
    StartPlaying();
    ClearBoard();
    Frame();
    ASSERT_EQ(g.State, gsPlaying);
    // Sub-level 2 owns phases 5 to 8.
    EXPECT_EQ(g.Construction->Current->PhaseIndex, 7);
    // Phase 8 is held back while the block is missing, even with the board empty; the frame that
    // wins also releases it.
    Carrier().Count = 1;
    Frame();
    ASSERT_EQ(g.State, gsWon);
    EXPECT_EQ(g.Construction->Current->PhaseIndex, 8);
}

TEST_F(GameStates, ALossWithTwoLivesRepeatsTheSubLevelAndTakesTheLifeOffWhenAcknowledged) {
    TGameScreen& g = Continue(1, 2, 2);
    StartPlaying();
    SetTimeLimit("1");
    ASSERT_TRUE(RunUntil([&] { return g.State != gsPlaying; }, 300));
    EXPECT_EQ(g.State, gsLifeLost);
    EXPECT_EQ(g.MessageRoll->Kind, 3) << "the time message";
    EXPECT_TRUE(g.MessageRoll->Hold);
    EXPECT_EQ(g.FailCount, 1);

    ASSERT_TRUE(RunToWaiting());
    EXPECT_EQ(g.SubLevel, 2) << "the same sub-level again";
    // Lives and LifeLostPending belong together: 2 lives with a loss pending equal the 1 life
    // already written to the profile. Reading Lives alone here gives one too many.
    EXPECT_EQ(g.Lives, 2) << "the life is taken off only when play resumes";
    EXPECT_TRUE(g.LifeLostPending);
    EXPECT_EQ(Player()->Lives, 1) << "the saved profile counts it lost already";
    EXPECT_EQ(g.Field->FailCount, 1) << "the repeated board refills from another set";
    EXPECT_EQ(g.LifeIcon->GetCurrent().GetSpriteName(), "stuff/life02");

    // Acknowledging the repeated sub-level settles the pending loss: the count drops from 2 to 1,
    // the flag clears and the life picture follows.
    ClickShutter();
    Frame();
    EXPECT_EQ(g.State, gsPlaying);
    EXPECT_EQ(g.Lives, 1);
    EXPECT_FALSE(g.LifeLostPending);
    EXPECT_EQ(g.MessageRoll->Phase, mrHidden) << "the held message ends with the acknowledgement";
    EXPECT_EQ(g.LifeIcon->GetCurrent().GetSpriteName(), "stuff/life01");
}

TEST_F(GameStates, ALossWithTheLastLifeIsGameOverBehindTheGameOverPicture) {
    TGameScreen& g = Continue(1, 2, 1, 1500);
    StartPlaying();
    SetTimeLimit("1");
    ASSERT_TRUE(RunUntil([&] { return g.State != gsPlaying; }, 300));
    EXPECT_EQ(g.State, gsGameOver);
    ASSERT_TRUE(RunToWaiting());
    EXPECT_TRUE(g.GameOver);
    EXPECT_EQ(g.ShutterKind, 1);
    EXPECT_EQ(g.ShutterWidget->GetCurrent().GetSpriteName(), "stuff/gameover");
    EXPECT_TRUE(g.PercentsAnim->GetCurrent().Hidden);
    Frame(100);
    EXPECT_EQ(g.State, gsWaiting) << "a game over waits for the player";

    ClickShutter();
    Frame();
    EXPECT_EQ(g.State, gsLeaving);
    // The leaving state lasts for some frames before the screen is switched, so the switch has to
    // be awaited.
    ASSERT_TRUE(RunUntil([&] { return !GameShown(); }, 200));
    // Comparing the whole list also shows that no other screen was asked for on the way.
    EXPECT_EQ(Shown, std::vector<std::string>{"high scores 0 0"});
}

TEST_F(GameStates, SpacePausesBehindTheShutterWithTheClockStoppedAndResumesOnceItIsDown) {
    TGameScreen& g = Continue(1, 2);
    StartPlaying();
    // The bar fills before it runs down. Waiting for the running state makes sure that the pause
    // stops a clock that is really counting.
    ASSERT_TRUE(RunUntil([&] { return g.TimeBar->GetState() == tbRunning; }, 200));
    Frame(10);

    Manager->KeyDown(32);
    EXPECT_EQ(g.State, gsPaused);
    EXPECT_EQ(g.Shutter, shClosing);
    EXPECT_EQ(g.RollMenu->RollState, rmOpening);
    EXPECT_TRUE(g.Field->Paused);
    EXPECT_TRUE(g.TimeBar->GetPaused());
    EXPECT_EQ(g.ShutterWidget->GetCurrent().CurrentFrameIndex(), 1);

    const double fill = Bar().FillLevel;
    const double played = g.SubLevelTime;
    // Ten frames are too few for the shutter to arrive, so the next key press meets it still
    // moving.
    Frame(10);
    Manager->KeyDown(19);
    EXPECT_EQ(g.State, gsPaused) << "resume is ignored while the shutter still comes down";
    ASSERT_TRUE(RunUntil([&] { return g.Shutter == shClosed; }, 100));
    Frame(200);
    // Both values are compared exactly, since even one frame of play during the pause would change
    // them.
    EXPECT_EQ(Bar().FillLevel, fill) << "the clock stands still while paused";
    EXPECT_EQ(g.SubLevelTime, played);

    Manager->KeyDown(32);
    EXPECT_EQ(g.State, gsPlaying);
    EXPECT_EQ(g.Shutter, shOpening);
    EXPECT_FALSE(g.Field->Paused);
    EXPECT_FALSE(g.TimeBar->GetPaused());
    // The second press comes before any frame has run, while the shutter has just begun to open.
    Manager->KeyDown(32);
    EXPECT_EQ(g.State, gsPlaying) << "pause is ignored while the shutter goes up";
    Frame(10);
    EXPECT_LT(Bar().FillLevel, fill);
}

TEST_F(GameStates, WinningAndLosingAreIgnoredOutsidePlay) {
    TGameScreen& g = Continue(1, 2, 3);
    g.WinSubLevel();
    g.LoseSubLevel();
    EXPECT_EQ(g.State, gsWaiting);
    StartPlaying();
    Manager->KeyDown(32);
    g.WinSubLevel();
    g.LoseSubLevel();
    EXPECT_EQ(g.State, gsPaused);
    EXPECT_EQ(g.FailCount, 0);
    // Resuming works only from a closed shutter, so the wait must come before the key press.
    ASSERT_TRUE(RunUntil([&] { return g.Shutter == shClosed; }, 100));
    Manager->KeyDown(32);
    // Whichever call comes first takes the screen out of play, which makes the other one do
    // nothing. Losing goes first here, so the result is a lost life and a single failure.
    g.LoseSubLevel();
    g.WinSubLevel();
    EXPECT_EQ(g.State, gsLifeLost) << "the second of two calls is ignored";
    EXPECT_EQ(g.FailCount, 1);
}

TEST_F(GameStates, AfterTheSeventhSubLevelTheLevelEndsByItselfFiveSecondsLaterWithTheTrophy) {
    TGameScreen& g = Continue(3, 7);
    StartPlaying();
    Manager->CompleteSubLevel();
    ASSERT_EQ(g.State, gsWon);
    EXPECT_FALSE(g.RollMenu->Active) << "the menu is off while the level ends";
    ASSERT_TRUE(RunUntil([&] { return g.LevelCompleted; }, 500));
    // Counts calls of the condition from the completed level on. At 0.01 s a frame 5 s are 500
    // frames, so passing them takes 501; the range below allows one more.
    int frames = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            ++frames;
            return g.State == gsLeaving;
        },
        1000));
    // The automatic acknowledgement once more than 5 s have passed.
    EXPECT_GE(frames, 501);
    EXPECT_LE(frames, 502);
    EXPECT_FALSE(g.GameCompleted);
    // Sub-level 7 is the last of a level, so the number stays there instead of moving on to 8.
    EXPECT_EQ(g.SubLevel, 7);
    EXPECT_EQ(g.Trophy->GetCurrent().GetSpriteName(), "ui/mapscreen/trophy03");
    EXPECT_EQ(g.Trophy->GetCurrent().Alpha, 255);
    EXPECT_EQ(g.Trophy->GetCurrent().Scale, 1.0);
    EXPECT_EQ(g.Construction->Current->PhaseIndex, 24);
    ASSERT_TRUE(RunUntil([&] { return !GameShown(); }, 200));
    EXPECT_EQ(Shown, std::vector<std::string>{"map 0 3 0"});
}

TEST_F(GameStates, WhenEveryWorkerHasGoneHomeTheSubLevelIsLost) {
    TGameScreen& g = Continue(1, 2, 3);
    // Every worker enters at once and leaves as soon as he is idle.
    IXMLWorkerTypeList* workers = g.GetSubLevelNode()->Get_Worker();
    for (int i = 0; i < workers->Count(); ++i) {
        workers->Get_Item(i)->Set_Bricks(0);
        workers->Get_Item(i)->Set_LeavingTime(0);
    }
    StartPlaying();
    // The walk home takes them a while.
    ASSERT_TRUE(RunUntil([&] { return g.State != gsPlaying; }, 5000));
    EXPECT_EQ(g.State, gsLifeLost);
    EXPECT_EQ(g.MessageRoll->Kind, 4) << "the workers message";
    // State 2 is a worker who has gone home; the loss must not come while one of them is still on
    // his way.
    for (auto& w : g.Workers)
        EXPECT_EQ(w->GetState(), 2);
}

TEST_F(GameStates, WithTheCheatCodeNeitherTheClockNorTheWorkersEndTheSubLevel) {
    SetRoot("CheatCode", UGameScreen::NoLoseCode);
    TGameScreen& g = Continue(1, 2, 3);
    EXPECT_TRUE(g.NoLose);
    StartPlaying();
    SetTimeLimit("1");
    // Puts the workers in the state that otherwise loses the sub-level, so both reasons for a loss
    // hold at once.
    for (auto& w : g.Workers)
        static_cast<TWorker&>(*w).State = 2;
    // These 3 s outlast the limit of 1 s, and the empty bar below proves that time did run out.
    Frame(300);
    EXPECT_EQ(g.TimeBar->GetState(), tbEmpty);
    EXPECT_EQ(g.State, gsPlaying);
}

} // namespace
