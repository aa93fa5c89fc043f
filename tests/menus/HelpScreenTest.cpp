/*
 * Drives the real help screen through a manager at a fixed frame time and checks what its actors
 * show at chosen moments. The fixture builds the manager, opens the screen and keeps its own clock
 * from then on; a test moves that clock on with RunTo and reads an actor's current key through At,
 * or a comparable copy of it through StateOf. The clock only goes forward, so the checks of a test
 * must stand in order of time. Later tests compare whole recordings one loop apart, leave the
 * screen and return to it, and try the ways out.
 */
#include "ScreensFixture.h"

#include "engine/USprite.h"
#include "menus/UGHelpScreen.h"

#include <cmath>
#include <map>
#include <tuple>

namespace {

// Frames of 1/16 s: every time of the scripts' loops is a whole number of
// them, and the clocks add up without rounding.
constexpr double Dt = 1.0 / 16;

// What an actor shows at its clock.
struct TState {
    // The values are copied, so a state can be kept while its actor moves on. Equality is exact,
    // with no tolerance for the doubles; this relies on frame times that add up without rounding.
    std::string Sprite;
    double X, Y, Alpha;
    int FrameIndex;
    bool Hidden, Mirrored;
    auto Tie() const { return std::tie(Sprite, X, Y, Alpha, FrameIndex, Hidden, Mirrored); }
    bool operator==(const TState& O) const { return Tie() == O.Tie(); }
};

// An empty sprite name counts as hidden, since such a key shows nothing either. Mirrored compares
// the way the art was drawn with the way the actor faces: Reversed true with FacingRight false
// gives false, so art that faces left is shown unturned on an actor facing left.
TState StateOf(TGWidget* A) {
    const TKey& k = A->GetCurrent();
    return {k.GetSpriteName(),
            k.X,
            k.Y,
            k.Alpha,
            k.CurrentFrameIndex(),
            k.Hidden || k.GetSpriteName().empty(),
            k.Reversed == k.FacingRight};
}

struct HelpTest : ScreensFixture {
    TGHelpScreen* Help = nullptr;
    double Clock = 0;
    void SetUp() override {
        ScreensFixture::SetUp();
        LoadFolders({"ui/help", "elements", "bricks", "characters"});
        // Seeded before the screen is made, so that random choices come out the same in each run.
        UUtils::SetRandSeed(5);
        WithGameScreen();
        Factories.Help = [this](IManager* m) {
            auto s = std::make_unique<TGHelpScreen>(m);
            // The caller of the factory gets ownership; Help is only a borrowed pointer and is
            // good for as long as that owner keeps the screen.
            Help = s.get();
            return s;
        };
        MakeManager();
        Manager->ShowHelp(false);
    }
    // Runs the shown screen on to T seconds after it was made.
    void RunTo(double T) {
        // Stops on the first frame at or after T, and the small margin keeps a rounding error in T
        // from costing one frame more. A T that is already past runs nothing.
        while (Clock < T - 1e-9) {
            Frame(Dt);
            Clock += Dt;
        }
    }
    // The reference follows the actor's current key, so read it before the next frame or call At
    // again.
    const TKey& At(TGWidget* A) { return A->GetCurrent(); }
};

} // namespace

TEST_F(HelpTest, TheMatchSwapsAMarbleIntoTheLineKillsItAndTheNextCycleUsesTheOtherKind) {
    // Column first, then row. The indices name the actor and not its present place: after the swap
    // cell(1, 1) lies in row 0 and cell(1, 0) in row 1.
    auto cell = [&](int c, int r) {
        return Help->MatchCells[static_cast<size_t>(c)][static_cast<size_t>(r)];
    };
    RunTo(0.125);
    // Falling into row 0 from 50 pixels above, half way and half opaque.
    EXPECT_EQ(At(cell(0, 0)).GetSpriteName(), "elements/marble11");
    // Row 0 rests at Y 141, so half of the 50 pixels leaves 141 - 25 = 116.
    EXPECT_DOUBLE_EQ(At(cell(0, 0)).Y, 116);
    EXPECT_DOUBLE_EQ(At(cell(0, 0)).Alpha, 127.5);
    EXPECT_EQ(At(cell(1, 0)).GetSpriteName(), "elements/marble12");
    EXPECT_EQ(At(cell(0, 1)).GetSpriteName(), "elements/marble13");
    EXPECT_EQ(At(cell(2, 1)).GetSpriteName(), "elements/marble13");
    RunTo(0.5);
    EXPECT_EQ(At(cell(1, 0)).GetSpriteName(), "elements/marble12sel");
    EXPECT_EQ(At(cell(1, 0)).CurrentFrameIndex(), 5) << "20 frames a second from 0.25";
    RunTo(1.0);
    // The swap, half way.
    EXPECT_DOUBLE_EQ(At(cell(1, 0)).Y, 166);
    // Both marbles of the column pass each other midway between the rows: (141 + 191) / 2 = 166.
    EXPECT_DOUBLE_EQ(At(cell(1, 1)).Y, 166);
    // The last frame before 1.25, which pins the change of panel and marbles to that very frame.
    RunTo(1.1875);
    EXPECT_EQ(At(Help->MatchPanel).GetSpriteName(), "ui/help/bg1");
    EXPECT_EQ(At(cell(0, 0)).GetSpriteName(), "elements/marble11");

    // At 1.25 row 0 holds three of a kind, killed, and the panel lights up.
    struct Want {
        int Cycle;
        const char* Kind;
        const char* Selected;
    };
    // The two kinds trade places in each cycle, so cycle 2 looks like cycle 0 again. The marbles
    // therefore repeat after 2 x 2.25 = 4.5 s, while the panel needs only 2.25 s.
    for (Want w : {Want{0, "elements/marble11", "elements/marble12"},
                   Want{1, "elements/marble12", "elements/marble11"},
                   Want{2, "elements/marble11", "elements/marble12"}}) {
        // Cycle 1 gives 3.5 s and cycle 2 gives 5.75 s.
        RunTo(w.Cycle * 2.25 + 1.25);
        EXPECT_EQ(At(Help->MatchPanel).GetSpriteName(), "ui/help/bg2") << w.Cycle;
        // The line in row 0 is made of the outer cells of that row and the one swapped up from row
        // 1, hence cell(1, 1) in the middle.
        for (auto [a, x] :
             {std::pair{cell(0, 0), 55}, std::pair{cell(1, 1), 105}, std::pair{cell(2, 0), 155}}) {
            EXPECT_EQ(At(a).GetSpriteName(), std::string(w.Kind) + "kill") << w.Cycle;
            EXPECT_EQ(At(a).CurrentFrameIndex(), 0);
            EXPECT_EQ(At(a).X, x);
            EXPECT_EQ(At(a).Y, 141);
        }
        EXPECT_EQ(At(cell(1, 0)).GetSpriteName(), std::string(w.Selected) + "sel") << w.Cycle;
        EXPECT_EQ(At(cell(1, 0)).Y, 191);
        RunTo(w.Cycle * 2.25 + 1.5);
        EXPECT_EQ(At(cell(0, 0)).CurrentFrameIndex(), 9) << "the last kill frame, held";
    }
}

TEST_F(HelpTest, TheBricksRollOffRowZeroOnTheirPathsAndHideWhenFaded) {
    // The second pass starts one cycle later and expects the same values, so the bricks must have
    // been put back to their start.
    for (double t0 : {0.0, 2.25}) {
        RunTo(t0 + 1.1875);
        for (const auto& cell : Help->MatchBricks)
            for (TGWidget* b : cell)
                EXPECT_TRUE(StateOf(b).Hidden) << t0;
        RunTo(t0 + 1.25);
        for (int c = 0; c < 3; ++c)
            for (int j = 1; j <= 2; ++j) {
                // j counts from 1 and the array from 0.
                const TKey& k = At(Help->MatchBricks[static_cast<size_t>(c)][static_cast<size_t>(j - 1)]);
                // Six bricks share four paths: column 0 takes paths 0 and 1, column 1 takes 2 and
                // 3, and column 2 wraps round to 0 and 1. Entry 0 of a path is the offset from the
                // marble's place at the moment of the kill.
                const auto& p1 = TGHelpScreen::BrickRollOffsets[static_cast<size_t>((2 * c + j - 1) % 4)][0];
                EXPECT_FALSE(k.Hidden);
                // The 17 characters stop before the number's last digit, so the bricks may differ
                // in kind.
                EXPECT_EQ(k.GetSpriteName().substr(0, 17), "bricks/brickroll0");
                EXPECT_EQ(k.X, 55 + 50 * c + p1[0]) << c << j;
                EXPECT_EQ(k.Y, 141 + p1[1]) << c << j;
                EXPECT_EQ(k.Alpha, 255);
            }
        // Half way from point 3 to point 4, half faded.
        RunTo(t0 + 2.0);
        // Index (2 * 1 + 1 - 1) % 4 = 2, which is path 3 when counted from 1.
        const TKey& k = At(Help->MatchBricks[1][0]); // path 3
        EXPECT_DOUBLE_EQ(k.X, 105 + 37.5);
        EXPECT_DOUBLE_EQ(k.Y, 141 + 40);
        EXPECT_DOUBLE_EQ(k.Alpha, 127.5);
        // 0.75 s at 20 frames a second is frame 15, and the 8 frames wrap it to 7.
        EXPECT_EQ(k.CurrentFrameIndex(), 15 % 8) << "20 frames a second from 1.25";
    }
    RunTo(4.5);
    for (const auto& cell : Help->MatchBricks)
        for (TGWidget* b : cell)
            EXPECT_TRUE(StateOf(b).Hidden);
}

TEST_F(HelpTest, TheBonusIsWonByFourThenByFiveAndGlows) {
    RunTo(1.4375);
    for (TGWidget* a : {Help->BonusLights[0], Help->Bonuses[0], Help->BonusLights[1], Help->Bonuses[1]})
        EXPECT_TRUE(StateOf(a).Hidden);
    RunTo(2.0);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(At(Help->BonusCells[static_cast<size_t>(c)]).GetSpriteName(), "elements/marble11kill");
    EXPECT_EQ(At(Help->BonusCells[4]).GetSpriteName(), "elements/marble12");
    EXPECT_EQ(At(Help->BonusCells[4]).X, 477);
    for (auto [a, sprite, blend] : {std::tuple{Help->BonusLights[0], "elements/bonuslight01", bmAdditive},
                                    std::tuple{Help->Bonuses[0], "elements/bonus01", bmNormal}}) {
        const TKey& k = At(a);
        EXPECT_EQ(k.GetSpriteName(), sprite);
        EXPECT_FALSE(k.Hidden);
        // With this anchor X and Y name the middle of the picture, not its corner.
        EXPECT_EQ(k.Anchor, akCentre);
        EXPECT_EQ(k.X, 402);
        EXPECT_EQ(k.Y, 166);
        EXPECT_EQ(k.Alpha, 255);
        EXPECT_EQ(k.BlendMode, blend);
    }
    // Half of the 8.5 s loop: the first bonus is gone and the second demonstration begins.
    RunTo(4.25);
    EXPECT_TRUE(StateOf(Help->Bonuses[0]).Hidden);
    EXPECT_EQ(At(Help->BonusCells[0]).GetSpriteName(), "elements/marble12") << "the next kind falls in";
    RunTo(5.5);
    for (TGWidget* a : Help->BonusCells)
        EXPECT_EQ(At(a).GetSpriteName(), "elements/marble12kill") << "five in a line";
    RunTo(7.0);
    EXPECT_EQ(At(Help->Bonuses[1]).GetSpriteName(), "elements/bonus02");
    EXPECT_EQ(At(Help->Bonuses[1]).Alpha, 255);
    EXPECT_EQ(At(Help->BonusLights[1]).GetSpriteName(), "elements/bonuslight02");
    // One whole loop after the check at 2.0 s, so the first bonus must show again and the second
    // must not.
    RunTo(8.5 + 2.0);
    EXPECT_EQ(At(Help->Bonuses[0]).Alpha, 255) << "round again";
    EXPECT_TRUE(StateOf(Help->Bonuses[1]).Hidden);
}

TEST_F(HelpTest, TheBoxBecomesAStoneThatTheWorkersDragAway) {
    RunTo(0.25);
    const TKey& box = At(Help->Box); // the state at the clock until the next frame
    EXPECT_EQ(box.GetSpriteName(), "elements/box01dropped");
    EXPECT_EQ(std::tuple(box.X, box.Y, box.Alpha), std::tuple(424.0, 348.0, 255.0));
    RunTo(1.0);
    EXPECT_EQ(At(Help->Box).Y, 375);
    // The service man stands until 0.85, then pushes five strokes of 10 pixels.
    EXPECT_EQ(At(Help->ServiceMan).GetSpriteName(), "characters/servicepush");
    RunTo(2.625);
    // Five strokes of 10 pixels take him from 456 to 406.
    EXPECT_EQ(At(Help->ServiceMan).X, 406);
    EXPECT_TRUE(At(Help->ServiceMan).Reversed);
    EXPECT_FALSE(At(Help->ServiceMan).FacingRight);
    EXPECT_FALSE(StateOf(Help->ServiceMan).Mirrored) << "his art faces left, as he does";
    EXPECT_EQ(At(Help->ServiceMan).CurrentFrameIndex(), 17);
    RunTo(3.3125);
    EXPECT_EQ(At(Help->Box).GetSpriteName(), "elements/box01rotate");
    EXPECT_EQ(std::tuple(At(Help->Box).X, At(Help->Box).Y), std::tuple(330.0, 400.0));
    EXPECT_EQ(At(Help->Box).CurrentFrameIndex(), 7);

    // The workers have reached their places and stand, facing right, right, left.
    RunTo(5.9375);
    for (size_t w = 0; w < 3; ++w) {
        const TKey& k = At(Help->Workers[w]);
        EXPECT_EQ(k.GetSpriteName(), "characters/workerwalk");
        EXPECT_EQ(k.CurrentFrameIndex(), 0);
        EXPECT_DOUBLE_EQ(k.X, TGHelpScreen::WorkerTargets[w]) << w;
        EXPECT_EQ(k.Y, 410);
        EXPECT_EQ(k.FacingRight, w != 2) << w;
    }
    EXPECT_TRUE(StateOf(Help->Stone).Hidden);
    EXPECT_FALSE(StateOf(Help->Box).Hidden);
    RunTo(6.0);
    EXPECT_TRUE(StateOf(Help->Box).Hidden);
    EXPECT_TRUE(StateOf(Help->Workers[0]).Hidden);
    EXPECT_EQ(At(Help->Stone).GetSpriteName(), "characters/stone01");
    EXPECT_EQ(std::tuple(At(Help->Stone).X, At(Help->Stone).Y), std::tuple(280.0, 405.0));
    RunTo(11.5);
    EXPECT_DOUBLE_EQ(At(Help->Stone).X, 160);
    RunTo(11.9375);
    // Just before his 12 s loop ends he is back at 456 and faces left, ready to push again without
    // a jump.
    EXPECT_DOUBLE_EQ(At(Help->ServiceMan).X, 456);
    EXPECT_FALSE(At(Help->ServiceMan).FacingRight);
    EXPECT_EQ(At(Help->ServiceMan).GetSpriteName(), "characters/servicewalk");
    // 0.25 s into the second pass. The service man and the workers start over, but box and stone
    // now use their second pictures, so those two repeat only after 24 s.
    RunTo(12.25);
    EXPECT_EQ(At(Help->Box).GetSpriteName(), "elements/box02dropped");
    EXPECT_TRUE(StateOf(Help->Stone).Hidden);
    EXPECT_EQ(At(Help->Workers[2]).X, 170) << "back at the start";
    // The same moment of the second pass as 3.3125 s in the first; this box rests 15 pixels lower.
    RunTo(15.3125);
    EXPECT_EQ(std::tuple(At(Help->Box).X, At(Help->Box).Y), std::tuple(330.0, 415.0));
    RunTo(18.0);
    EXPECT_EQ(At(Help->Stone).GetSpriteName(), "characters/stone02");
    // The shed lies over the figures that come out of it.
    EXPECT_EQ(At(Help->Shutter).GetSpriteName(), "ui/help/shutter1");
    EXPECT_EQ(std::tuple(At(Help->Shutter).X, At(Help->Shutter).Y), std::tuple(172.0, 357.0));
}

TEST_F(HelpTest, EveryDemonstrationRepeatsOnItsCycle) {
    // Each actor with the length of its loop.
    std::vector<std::pair<TGWidget*, double>> actors{
        {Help->MatchPanel, 2.25}, {Help->Box, 24}, {Help->Stone, 24}, {Help->ServiceMan, 12}};
    for (const auto& pair : Help->MatchCells)
        actors.push_back({pair[0], 4.5});
    // The one marble of the lower row that is swapped into the line.
    actors.push_back({Help->MatchCells[1][1], 4.5});
    for (const auto& pair : Help->MatchBricks)
        for (TGWidget* b : pair)
            actors.push_back({b, 2.25});
    for (TGWidget* w : Help->Workers)
        actors.push_back({w, 12});
    for (TGWidget* c : Help->BonusCells)
        actors.push_back({c, 8.5});
    for (TGWidget* a : {Help->BonusLights[0], Help->BonusLights[1], Help->Bonuses[0], Help->Bonuses[1]})
        actors.push_back({a, 8.5});

    std::map<TGWidget*, std::vector<TState>> seen;
    // 480 frames are just enough: the longest loop of 24 s plus the 6 s compared below, so the
    // highest index read is 95 + 384 = 479. A longer loop or comparison needs a longer recording.
    for (int f = 0; f < 30 * 16; ++f) {
        // Recorded before the clock moves on, so entry f is the state at f * Dt and entry 0 is the
        // screen as first shown.
        for (auto [a, loop] : actors)
            seen[a].push_back(StateOf(a));
        RunTo((f + 1) * Dt);
    }
    for (size_t i = 0; i < actors.size(); ++i) {
        auto [a, loop] = actors[i];
        const auto& s = seen[a];
        // The loop in frames, for example 2.25 s x 16 = 36 and 8.5 s x 16 = 136.
        const size_t period = static_cast<size_t>(std::lrint(loop * 16));
        bool moves = false;
        for (size_t f = 0; f < 6 * 16; ++f) {
            EXPECT_EQ(s[f], s[f + period]) << "actor " << i << " at " << f * Dt << " s";
            // An actor that stood still would pass the comparison above, so it must also differ
            // from itself half a loop later at some frame. For the box and the stone that is 12 s
            // on, which shows that their two passes are not alike.
            moves = moves || !(s[f] == s[f + period / 2]);
        }
        EXPECT_TRUE(moves) << "actor " << i;
    }
}

TEST_F(HelpTest, TheRestingWorkerAndTheGlowingBonusPlayTheirFramesForEver) {
    // workerbasta02: 12 frames at 10 a second, looped; bonuslight03 (12
    // frames) and bonus03 (8) go on after their one key.
    const TKey& light = At(Help->BonusIcon[0]);
    EXPECT_EQ(light.GetSpriteName(), "elements/bonuslight03");
    EXPECT_EQ(std::tuple(light.Anchor, light.X, light.Y, light.BlendMode),
              std::tuple(akCentre, 130.0, 390.0, bmAdditive));
    EXPECT_EQ(At(Help->BonusIcon[1]).GetSpriteName(), "elements/bonus03");
    EXPECT_EQ(At(Help->BonusIcon[1]).BlendMode, bmNormal);
    EXPECT_EQ(std::tuple(At(Help->RestingWorker).X, At(Help->RestingWorker).Y), std::tuple(641.0, 125.0));
    for (int f = 1; f <= 100; ++f) {
        RunTo(f * Dt);
        // At f = 100 this is 62, which gives frame 2 of the 12 and frame 6 of the 8.
        const int frames = static_cast<int>(std::floor(f * Dt * 10));
        EXPECT_EQ(At(Help->BonusIcon[0]).CurrentFrameIndex(), frames % 12) << f;
        EXPECT_EQ(At(Help->BonusIcon[1]).CurrentFrameIndex(), frames % 8) << f;
        // The loop ends just short of 1.2 s, so it starts again at 1.25.
        const int looped = static_cast<int>(std::floor((f % 20) * Dt * 10));
        // The restart begins at frame 0 and drops the overshoot: f = 19 gives 11 and f = 20 gives
        // 0. At f = 21 the worker still shows 0 while the light has reached 13 % 12 = 1.
        EXPECT_EQ(At(Help->RestingWorker).CurrentFrameIndex(), looped) << f;
    }
}

TEST_F(HelpTest, TheDemonstrationsStandStillWhileAnotherScreenIsShown) {
    RunTo(3.0);
    // A copy, because a reference to the key would follow the box and compare it with itself.
    const TState box = StateOf(Help->Box);
    const double clock = Help->Box->Time;
    Manager->ShowMainMenu();
    // 2.5 s pass under the main menu. Frame is called directly, so the fixture's clock, which
    // counts the help screen's time, stays put.
    for (int i = 0; i < 40; ++i)
        Frame(Dt);
    Manager->ShowHelp(false);
    EXPECT_EQ(Help->Box->Time, clock);
    EXPECT_EQ(StateOf(Help->Box), box);
}

TEST_F(HelpTest, DoneAndEscapeGoBackToTheGameOrTheMenuItWasOpenedFrom) {
    // The game exists in all four cases, so the way back must depend on the argument of ShowHelp
    // and not on whether there is a game.
    Manager->ContinueGame();
    TGWidget* game = Manager->GetGameScreen();
    ASSERT_NE(game, nullptr);
    struct Case {
        bool FromGame;
        bool ByEscape;
    };
    for (Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        Manager->ShowHelp(c.FromGame);
        Frame(Dt);
        // Enter must leave the screen open; the assertion stops the test here, since the way out
        // could not be judged from another screen.
        Key(13);
        ASSERT_EQ(Manager->GetCurrentScreen(), Help) << "only Escape leaves";
        if (c.ByEscape)
            Key(27);
        else
            Click(655 + 10, 542 + 10);
        TGWidget* now = Manager->GetCurrentScreen();
        EXPECT_NE(now, Help);
        if (c.FromGame)
            EXPECT_EQ(now, game);
        else
            EXPECT_TRUE(now != game && now != nullptr) << "the main menu";
    }
    // Going back to the main menu must not have ended or replaced the game, so the pointer is
    // still the one from the start.
    EXPECT_EQ(Manager->GetGameScreen(), game) << "the game goes on";
}
