// The whole game, end to end: the program entry as the game runs it, twice
// in one fresh home over a copy of the demo folder, played through the
// window layer as a player plays it. The first start builds the bundles; a
// new player types a name, plays the first site from the map (the first
// sub-level by swaps chosen from what the board shows, the others by F5 with
// the cheat name), sees the trophy, loses the next site's game to the
// high-score table, changes the music volume, visits the credits and the help
// and leaves through the exit question. The second start finds the profile,
// its level, the high score and the volume. Every screen on the way is
// written to the build tree's "screens" folder.

#include "BoardEyes.h"
#include "PlayDriver.h"

#include "engine/UUtils.h"
#include "frame/UGConfirmExit.h"
#include "frame/UGOptions.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"
#include "gameplay/UField.h"
#include "gameplay/UGameScreen.h"
#include "menus/UGCreditsScreen.h"
#include "menus/UGHelpScreen.h"
#include "menus/UGHighScoresScreen.h"
#include "menus/UGMainMenuScreen.h"
#include "menus/UGMapScreen.h"
#include "menus/UGNewPlayer.h"
#include "menus/UScreenFactories.h"

using namespace playtest;

namespace {

const char* const BundleIds[] = {"base",    "level01", "level02", "level03",
                                 "level04", "level05", "level06", "level07"};

// The sanitizers' build draws every frame several times slower: it makes a
// few swaps on the board before F5 takes over (the normal build as many as it
// takes), and its fake clock takes longer steps: the game on a slower machine.
constexpr int RealSwaps = Sanitized ? 4 : 400;
// Frames on the menus (0: the timer's own interval), in the game, and while
// nobody plays.
constexpr uint32_t MenuFrameMs = Sanitized ? 40 : 0;
constexpr uint32_t GameFrameMs = Sanitized ? 100 : 40;
constexpr uint32_t IdleFrameMs = Sanitized ? 1000 : 250;

// The music volume the player sets in the options, and where its slider's
// thumb then stands: the slider runs from 268 to 465 for 0 to 100.
constexpr int SetMusicVolume = 40;
constexpr int SetMusicThumbX = 347;

struct PlayThroughTest : ::testing::Test {
    TPlayHome place;
    fs::path& work = place.Work;
    TScreenShots shots{TOLVANE_SCREENS_DIR};
    TPlayDriver play;

    void SetUp() override { play.StepMs = MenuFrameMs; }

    void NewRuntimeFolder(const std::string& Name) { place.NewRuntimeFolder(Name); }
    fs::path DataFolder() const { return place.DataFolder(); }

    // From the splash to the main menu.
    void StartToMenu(bool TakeShots) {
        play.StartToMenu(20240611, TakeShots ? &shots : nullptr);
        if (HasFatalFailure())
            return;
        ASSERT_NE(play.CurrentAs<TGMainMenuScreen>(), nullptr);
    }

    // A new player: the dialog that the first start opens, the name typed,
    // the welcome and its OK.
    void NewPlayer(const std::string& Name) {
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        ASSERT_TRUE(menu->NewPlayer->Visible) << "no profile yet: the name is asked for";
        play.Shot(shots, "new-player");
        play.Type(Name);
        play.Wait(0.5);
        EXPECT_EQ(menu->NewPlayer->Name, Name);
        play.Shot(shots, "new-player-named");
        play.Key(SDLK_RETURN);
        ASSERT_FALSE(menu->NewPlayer->Visible);
        ASSERT_TRUE(menu->Greetings->Visible);
        play.Wait(0.5);
        play.Shot(shots, "welcome");
        play.ClickOn(menu->Greetings, "bt_ok");
        EXPECT_FALSE(menu->Greetings->Visible);
        EXPECT_EQ(play.Current(), menu) << "the welcome of a forced new player stays on the menu";
        EXPECT_EQ(play.Manager()->GetCurrentPlayer()->Name, Name);
        EXPECT_EQ(menu->Wellcome->GreetingText(), Name + "!");
    }

    // Options: the music slider dragged to a new volume, the way to the
    // credits and back, OK.
    void OptionsAndCredits() {
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        ASSERT_NE(menu, nullptr);
        play.ClickOn(menu, "bt_options");
        ASSERT_TRUE(menu->Options->Visible);
        TGWidget* thumb = menu->Options->FindChild("bt_music");
        const TPoint grab = TPlayDriver::Centre(*thumb);
        const int from = static_cast<int>(std::lrint(thumb->GetCurrent().X));
        EXPECT_EQ(from, 268 + 148) << "the default music volume, 75";
        play.Drag(grab.X, grab.Y, grab.X + SetMusicThumbX - from, grab.Y + 3);
        EXPECT_EQ(std::lrint(thumb->GetCurrent().X), SetMusicThumbX);
        EXPECT_EQ(play.Manager()->GetMusicVolume(), SetMusicVolume)
            << "the slider changes the volume at once";
        play.Wait(0.5);
        play.Shot(shots, "options");

        play.ClickOn(menu->Options, "bt_credits");
        auto* credits = play.CurrentAs<TGCreditsScreen>();
        ASSERT_NE(credits, nullptr);
        const double top = credits->ScrollY;
        play.Wait(3.0);
        EXPECT_LT(credits->ScrollY, top - 50) << "the credits scroll up";
        play.Shot(shots, "credits");
        play.ClickOn(credits, "bt_menu");
        ASSERT_EQ(play.Current(), menu);
        ASSERT_TRUE(menu->Options->Visible) << "back from the credits to the open options";
        play.ClickOn(menu->Options, "bt_ok");
        EXPECT_FALSE(menu->Options->Visible);
        EXPECT_EQ(play.Manager()->GetMusicVolume(), SetMusicVolume);
    }

    void Help() {
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        ASSERT_NE(menu, nullptr);
        play.ClickOn(menu, "bt_help");
        auto* help = play.CurrentAs<TGHelpScreen>();
        ASSERT_NE(help, nullptr);
        play.Wait(2.0);
        play.Shot(shots, "help");
        play.ClickOn(help, "bt_done");
        EXPECT_EQ(play.Current(), menu);
    }

    // --- the game ---------------------------------------------------------------------------
    TGameScreen* Game() const { return play.CurrentAs<TGameScreen>(); }

    // A tip on the screen is closed with its close button; true when one was.
    bool CloseTip() {
        TTipQueue* tips = play.Manager()->GetCurrentPlayer()->Tips.get();
        if (tips->IsEmpty() || !tips->GetTip(0)->Visible)
            return false;
        TTip* tip = tips->GetTip(0);
        if (!tipShot) {
            tipShot = true;
            play.Shot(shots, "game-tip");
        }
        play.ClickOn(tip->GetChild(tip->ChildCount() - 1));
        return true;
    }
    bool tipShot = false;
    bool boardShot = false;

    // The shutter of a sub-level, clicked once it is down: play begins.
    void StartSubLevel(const std::string& ShotName = "") {
        TGameScreen* g = Game();
        ASSERT_NE(g, nullptr);
        // A tip that comes up on the way freezes play until it is closed.
        ASSERT_TRUE(play.RunUntil(
            [&] {
                CloseTip();
                return g->State == gsWaiting && g->Shutter == shClosed;
            },
            30, GameFrameMs))
            << "state " << int(g->State) << ", shutter " << int(g->Shutter) << ", board "
            << int(g->Field->State) << ", idle " << g->AllCharactersIdle() << ", bursts done "
            << g->ExplosionsDone() << ", bricks " << g->BricksSettled();
        play.Wait(0.3);
        if (!ShotName.empty())
            play.Shot(shots, ShotName);
        play.ClickOn(g->ShutterWidget.get());
        EXPECT_TRUE(g->Acknowledged);
        // Play begins once the score shown has caught up and the time bar
        // has drained.
        ASSERT_TRUE(
            play.RunUntil([&] { return g->State == gsPlaying && g->Shutter == shOpen; }, 60, GameFrameMs))
            << "state " << int(g->State) << ", shown score " << g->DisplayedScore << " of " << g->Score
            << ", time bar " << int(g->TimeBar->GetState());
    }

    static TPoint CellCentre(int Row, int Col) {
        return TPoint{TBoardEyes::Left + TBoardEyes::Cell * Col + 25,
                      TBoardEyes::Top + TBoardEyes::Cell * Row + 25};
    }
    // Where the cursor waits between swaps: off the board.
    static constexpr TPoint Aside{110, 300};

    // Swaps chosen from what the board shows, made with the mouse (clicks on
    // both cells or a drag, in turns), until the sub-level is won or
    // MaxSwaps are made; returns the swaps made.
    int refused = 0;
    int PlayBySwaps(int MaxSwaps) {
        TGameScreen* g = Game();
        EXPECT_NE(g, nullptr);
        if (!g)
            return 0;
        TBoardEyes eyes(work / "graphics", g->Level);
        std::mt19937 random(11);
        int swaps = 0;
        int looks = 0;
        play.MoveTo(Aside.X, Aside.Y);
        // Far more than the time bar gives: a board that never settles ends too.
        const uint32_t until = play.Now + 400 * 1000;
        auto timeLeft = [&] { return static_cast<int32_t>(until - play.Now) > 0; };
        while (g->State == gsPlaying && swaps < MaxSwaps && timeLeft()) {
            if (CloseTip()) {
                play.MoveTo(Aside.X, Aside.Y);
                continue;
            }
            TField* field = g->Field.get();
            if (field->State == 4 && !field->Paused) {
                // A marble stays chosen (a tip came up between the two
                // clicks and took the second): a click on it puts it back.
                const TPoint chosen = CellCentre(field->Sel1.Y, field->Sel1.X);
                play.Click(chosen.X, chosen.Y);
                play.MoveTo(Aside.X, Aside.Y);
                continue;
            }
            if (field->State != 1) {
                play.Frame(GameFrameMs);
                continue;
            }
            // The board waits for the player: a look, again a few frames
            // later while a glint or falling bricks hide some marble.
            const TBoardSeen seen = eyes.Look(TPlayDriver::Device());
            int unknown = 0;
            for (const auto& row : seen)
                for (const TCellSeen& c : row)
                    unknown += c.Kind == TCellSeen::Unknown;
            if (unknown > 0 && ++looks < 5) {
                play.Frame();
                continue;
            }
            looks = 0;
            if (swaps == 3 && !boardShot) {
                boardShot = true;
                play.Shot(shots, "level1-board");
            }
            CompareWithBoard(seen, *field);
            const std::optional<TSwap> swap = eyes.ChooseSwap(seen, random);
            if (!swap) {
                play.Frame();
                continue;
            }
            const TPoint a = CellCentre(swap->Row1, swap->Col1);
            const TPoint b = CellCentre(swap->Row2, swap->Col2);
            if (swaps % 2 == 0) {
                play.Click(a.X, a.Y);
                play.Click(b.X, b.Y);
            } else {
                play.Drag(a.X, a.Y, b.X, b.Y);
            }
            ++swaps;
            refused += field->State == 6;
            play.MoveTo(Aside.X, Aside.Y);
        }
        return swaps;
    }

    // What was seen is what the board holds.
    int mismatches = 0;
    void CompareWithBoard(const TBoardSeen& Seen, TField& Field) {
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c) {
                const TCellSeen& s = Seen[static_cast<size_t>(r)][static_cast<size_t>(c)];
                const TCell& cell = Field.Cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
                if (s.Kind != TCellSeen::Unknown) {
                    ASSERT_NE(cell.Element, nullptr);
                    const int kind =
                        cell.Element->Kind == ekSpecial ? 100 + cell.Element->Value : cell.Element->Value;
                    EXPECT_EQ(s.Kind, kind) << "cell " << r << "," << c;
                    mismatches += s.Kind != kind;
                }
                if (s.Layers != TCellSeen::Unknown) {
                    EXPECT_EQ(s.Layers, cell.TileIndex) << "cell " << r << "," << c;
                    mismatches += s.Layers != cell.TileIndex;
                }
            }
    }

    // Level 1: real swaps until its first sub-level is won, F5 with the
    // cheat name for the other six; the level's trophy; the map.
    void Level1() {
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        ASSERT_NE(menu, nullptr);
        play.ClickOn(menu, "bt_start");
        auto* map = play.CurrentAs<TMapScreen>();
        ASSERT_NE(map, nullptr) << "Play opens the map";
        play.Wait(2.0);
        play.Shot(shots, "map");
        // A double click on the pin of the player's level plays it, after
        // the iris has closed on the pin.
        play.DoubleClick(TPlayDriver::Centre(*map->Pin(1)).X, TPlayDriver::Centre(*map->Pin(1)).Y);
        EXPECT_TRUE(map->PlayPressed);
        ASSERT_TRUE(play.RunUntil([&] { return Game() != nullptr; }, 5));
        StartSubLevel("level1-start");
        if (HasFatalFailure())
            return;
        TGameScreen* g = Game();
        ASSERT_EQ(g->Level, 1);
        ASSERT_EQ(g->SubLevel, 1);
        const int swaps = PlayBySwaps(RealSwaps);
        EXPECT_EQ(mismatches, 0) << "what the board showed was what it held";
        EXPECT_EQ(refused, 0) << "every swap seen to make a line made one";
        RecordProperty("swaps", swaps);
        if (g->State == gsPlaying) {
            // All the swaps this build makes (the sanitizers' build makes a
            // few): the rest of the sub-level by F5.
            ASSERT_EQ(swaps, RealSwaps);
            ASSERT_LT(RealSwaps, 400) << "400 swaps and the sub-level is not won";
            play.Key(SDLK_F5);
            ASSERT_EQ(g->State, gsWon);
        } else {
            ASSERT_EQ(g->State, gsWon) << "lost after " << swaps << " swaps";
            EXPECT_TRUE(g->Field->IsCleared()) << "won by the swaps: no tile is left";
        }
        EXPECT_GT(g->GetScore(), 0);
        play.Wait(1.0);
        play.Shot(shots, "level1-sublevel1-won");
        for (int sub = 2; sub <= 7; ++sub) {
            StartSubLevel(sub == 2 ? "level1-sublevel2" : "");
            if (HasFatalFailure())
                return;
            ASSERT_EQ(g->SubLevel, sub);
            play.Wait(0.5);
            play.Key(SDLK_F5);
            ASSERT_EQ(g->State, gsWon) << "F5 wins sub-level " << sub;
        }
        ASSERT_TRUE(
            play.RunUntil([&] { return g->LevelCompleted && g->State == gsWaiting; }, 30, GameFrameMs));
        play.Wait(1.5);
        play.Shot(shots, "level1-completed");
        levelScore = g->GetScore();
        // The level moves on by itself a few seconds after it was completed.
        ASSERT_TRUE(play.RunUntil([&] { return play.CurrentAs<TGameScreen>() == nullptr; }, 10, GameFrameMs));
        map = play.CurrentAs<TMapScreen>();
        ASSERT_NE(map, nullptr) << "a won level leads to the map";
        EXPECT_EQ(map->JustCompletedLevel, 1);
        TPlayer* p = play.Manager()->GetCurrentPlayer();
        EXPECT_EQ(p->Level, 2);
        EXPECT_EQ(p->SubLevel, 1);
        EXPECT_EQ(p->Completions[1], 1) << "the trophy of the first site";
        // The trophy flies to the shelf, the road to the next site is drawn.
        play.Wait(4.0);
        play.Shot(shots, "map-trophy");
    }
    double levelScore = 0;

    // Level 2 left alone: the time runs out for every life, the game is
    // over and the high-score table takes the player's score.
    void LostGame() {
        auto* map = play.CurrentAs<TMapScreen>();
        ASSERT_NE(map, nullptr);
        play.ClickOn(map, "bt_play");
        ASSERT_TRUE(play.RunUntil([&] { return Game() != nullptr; }, 5));
        TGameScreen* g = Game();
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->Level, 2);
        const int livesAtStart = g->GetLives();
        EXPECT_GE(livesAtStart, 3);
        int lives = 0;
        while (!g->GameOver) {
            StartSubLevel();
            if (HasFatalFailure())
                return;
            ++lives;
            ASSERT_LE(lives, 9);
            // Nobody plays, and the machine draws only a few frames a
            // second, until the sub-level is lost (the time bar runs out or
            // the workers go home).
            ASSERT_TRUE(play.RunUntil(
                [&] {
                    CloseTip();
                    return g->State != gsPlaying;
                },
                600, IdleFrameMs));
            EXPECT_TRUE(g->State == gsLifeLost || g->State == gsGameOver) << int(g->State);
            if (lives == 1) {
                play.Wait(1.0);
                play.Shot(shots, "level2-lost");
            }
            ASSERT_TRUE(play.RunUntil([&] { return g->State == gsWaiting; }, 60, GameFrameMs));
        }
        EXPECT_EQ(lives, livesAtStart) << "a sub-level for every life";
        play.Wait(0.5);
        play.Shot(shots, "game-over");
        play.ClickOn(g->ShutterWidget.get());
        ASSERT_TRUE(play.RunUntil([&] { return play.CurrentAs<TGHighScoresScreen>() != nullptr; }, 10));
        THighScoreEntry top;
        play.Manager()->GetHighScore(0, top);
        EXPECT_EQ(top.Name, TTolvaneForm::CheatCode);
        EXPECT_EQ(top.Score, std::lrint(levelScore));
        topScore = top.Score;
        play.Wait(1.0);
        play.Shot(shots, "high-scores");
        play.ClickOn(play.Current(), "bt_done");
        ASSERT_NE(play.CurrentAs<TGMainMenuScreen>(), nullptr);
        TPlayer* p = play.Manager()->GetCurrentPlayer();
        EXPECT_EQ(p->Level, 2) << "a game over keeps the level reached";
    }
    int topScore = 0;

    // The exit question, answered yes: the window closes at the next tick.
    void Exit(bool ByEscape) {
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        ASSERT_NE(menu, nullptr);
        if (ByEscape)
            play.Key(SDLK_ESCAPE);
        else
            play.ClickOn(menu, "bt_exit");
        ASSERT_TRUE(menu->ConfirmExit->Visible);
        play.Wait(0.3);
        play.Shot(shots, ByEscape ? "exit-question-again" : "exit-question");
        play.ClickOn(menu->ConfirmExit, "bt_yes");
        EXPECT_TRUE(play.Form->Window().IsClosed());
    }
};

} // namespace

TEST_F(PlayThroughTest, AFirstStartPlaysThroughTheGameAndASecondStartFindsWhatItSaved) {
    const std::string name = "quibzen";
    ASSERT_EQ(name, TTolvaneForm::CheatCode) << "the player's name wins sub-levels with F5";

    // --- the first start --------------------------------------------------------------
    NewRuntimeFolder("run1");
    int status = play.RunProgram(UScreenFactories::MakeScreenFactories(), [&] {
        // The bundles were built while the form was made, the progress
        // window counting the steps.
        ASSERT_GE(play.Progress.Looks, 1) << "no progress window was shown";
        EXPECT_EQ(play.Progress.FilledPixels, 305 - 2) << "the bar counted all 25 steps";
        shots.Write("first-start-progress", play.Progress.Pixels.data(), play.Progress.Width,
                    play.Progress.Height, play.Progress.Width);
        for (const char* id : BundleIds)
            EXPECT_TRUE(fs::exists(DataFolder() / (std::string(id) + ".32.pak"))) << id;

        StartToMenu(true);
        if (HasFatalFailure())
            return;
        NewPlayer(name);
        if (HasFatalFailure())
            return;
        play.Wait(1.0);
        play.Shot(shots, "main-menu");
        Level1();
        if (HasFatalFailure())
            return;
        LostGame();
        if (HasFatalFailure())
            return;
        OptionsAndCredits();
        if (HasFatalFailure())
            return;
        Help();
        if (HasFatalFailure())
            return;
        Exit(false);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(status, 0);

    // --- the second start ----------------------------------------------------------------
    NewRuntimeFolder("run2");
    status = play.RunProgram(UScreenFactories::MakeScreenFactories(), [&] {
        EXPECT_EQ(play.Progress.Looks, 0) << "the bundles are there: nothing is built";
        StartToMenu(false);
        if (HasFatalFailure())
            return;
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        EXPECT_FALSE(menu->NewPlayer->Visible) << "the profile was found";
        EXPECT_EQ(play.Manager()->GetPlayerIdx(), 1);
        EXPECT_EQ(play.Manager()->GetCurrentPlayer()->Name, name);
        EXPECT_EQ(menu->Wellcome->GreetingText(), name + "!");
        EXPECT_EQ(play.Manager()->GetMusicVolume(), SetMusicVolume);
        EXPECT_EQ(play.Manager()->GetCurrentPlayer()->Level, 2) << "the level reached";
        EXPECT_FALSE(static_cast<TGButton*>(menu->FindChild("bt_play_any"))->IsDisabled())
            << "a player of the second level may replay the first";
        play.Shot(shots, "second-start-main-menu");

        play.ClickOn(menu, "bt_scores");
        ASSERT_NE(play.CurrentAs<TGHighScoresScreen>(), nullptr);
        THighScoreEntry top;
        play.Manager()->GetHighScore(0, top);
        EXPECT_EQ(top.Name, name);
        EXPECT_EQ(top.Score, topScore);
        EXPECT_GT(topScore, 0);
        play.Wait(0.5);
        play.Shot(shots, "second-start-high-scores");
        play.Key(SDLK_ESCAPE);
        ASSERT_EQ(play.Current(), menu);

        play.ClickOn(menu, "bt_options");
        ASSERT_TRUE(menu->Options->Visible);
        EXPECT_EQ(std::lrint(menu->Options->FindChild("bt_music")->GetCurrent().X), SetMusicThumbX)
            << "the slider shows the volume set in the first run";
        play.Wait(0.3);
        play.Shot(shots, "second-start-options");
        play.ClickOn(menu->Options, "bt_cancel");
        EXPECT_EQ(play.Manager()->GetMusicVolume(), SetMusicVolume);
        Exit(true);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(status, 0);
}
