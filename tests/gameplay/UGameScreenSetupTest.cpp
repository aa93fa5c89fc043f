// The game screen's set-up and the site's rules: the background animations
// by engine name, the music of a replay, whole and broken bricks, workers
// arriving by bricks created, the visits of the hawker and the girl.

#include "tests/gameplay/GameFixture.h"

#include "gameplay/UBackgroundAnimations.h"
#include "gameplay/UBrick.h"
#include "gameplay/UCrazyMan.h"
#include "gameplay/UGirl.h"

#include <set>
#include <vector>

using namespace gametest;

namespace {

// Checks what a started screen contains and which rules act on it afterwards. Settings changed
// through SetRoot are written before Continue builds the screen. The brick test calls AddBrick
// directly without stepping frames, while the worker and visitor tests step frames so that the
// screen can react. Worker and brick states are set by hand where playing up to them would take
// long.
class GameSetup : public GameTest {};

TEST_F(GameSetup, BackgroundAnimationsAreMadeByEngineNameWithSimpleWhenNoneIsGiven) {
    TGameScreen& g = Continue(1, 1);
    // Level 1 of the demo: a plain flag without "Engine", then a seagull.
    ASSERT_EQ(g.BgAnimations.size(), 2u);
    EXPECT_NE(dynamic_cast<TSimpleBgAnimation*>(g.BgAnimations[0].get()), nullptr);
    // A cast to a base class succeeds too, so this check rules out a periodic animation passing as
    // a simple one.
    EXPECT_EQ(dynamic_cast<TPeriodicBgAnimation*>(g.BgAnimations[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<TSeagullBgAnimation*>(g.BgAnimations[1].get()), nullptr);

    // A missing engine name yields the simple animation, but the word itself is not an accepted
    // name, so building the game again fails.
    UUtils::Config->Get_Level()->Get_Item(0)->Get_BackgroundAnimation()->Get_Item(0)->Set_Engine("simple");
    EXPECT_EQ(ErrorText([&] { Manager->ContinueGame(); }), "Unknown background animation engine: simple");
}

TEST_F(GameSetup, AReplayPlaysTheMusicOfARandomLevelAndAGameItsOwnLevels) {
    std::set<std::string> tracks;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        UUtils::SetRandSeed(seed);
        tracks.insert(Replay(4).Track);
    }
    // A track that did not depend on the seed would leave one entry in the set.
    EXPECT_GT(tracks.size(), 2u);
    // The prefix has 13 characters, so index 13 is the level digit; the size is tested first to
    // keep that index in range.
    for (const std::string& t : tracks)
        EXPECT_TRUE(t.size() == 14 && t.rfind("tracks/level0", 0) == 0 && t[13] >= '1' && t[13] <= '7') << t;
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        UUtils::SetRandSeed(seed);
        EXPECT_EQ(Continue(4, 1).Track, "tracks/level04");
    }
}

TEST_F(GameSetup, ABrickIsWholeWhileTooFewWholeBricksLieForTheWorkersOnTheSite) {
    struct Case {
        const char* MinBricks;
        const char* BrickRate;
        int ActiveWorkers;
        std::vector<bool> Whole;
    };
    // The limit of whole bricks is the larger of MinBricks and the rounded rate times the active
    // workers: 4 against 0, then 2 against 4, then 2 against 3.
    for (const Case& c : {
             // No worker on the site: the first "MinBricks" are whole.
             Case{"4", "1,5", 0, {true, true, true, true, false, false}},
             // Three workers at 1,5 a worker: Round(4.5) is 4.
             Case{"2", "1,5", 3, {true, true, true, true, false, false}},
             Case{"2", "1,0", 3, {true, true, true, false, false}},
         }) {
        SetRoot("MinBricks", c.MinBricks);
        SetRoot("BrickRate", c.BrickRate);
        TGameScreen& g = Continue(1, 3);
        ASSERT_GE(g.Workers.size(), 3u);
        for (int i = 0; i < c.ActiveWorkers; ++i)
            static_cast<TWorker&>(*g.Workers[static_cast<size_t>(i)]).State = 3;
        // Starts above zero so that the later check shows AddBrick resetting it.
        g.LeaveTimer = 7;
        std::vector<bool> whole;
        for (size_t i = 0; i < c.Whole.size(); ++i) {
            g.AddBrick(300, 200);
            whole.push_back(g.Bricks.back()->IsWhole());
        }
        EXPECT_EQ(whole, c.Whole) << c.MinBricks << " " << c.BrickRate << " " << c.ActiveWorkers;
        EXPECT_EQ(g.BricksCreated, static_cast<int>(c.Whole.size()));
        EXPECT_EQ(g.LeaveTimer, 0);
        // A whole brick that is gone no longer counts.
        static_cast<TBrick&>(*g.Bricks[0]).State = 5;
        g.AddBrick(300, 200);
        EXPECT_TRUE(g.Bricks.back()->IsWhole());
    }
}

TEST_F(GameSetup, WorkersEnterOnceTheirNumberOfBricksHasBeenCreated) {
    // Level 1, sub-level 2: workers entering at 0, 8 and 20 bricks.
    TGameScreen& g = Continue(1, 2);
    EXPECT_EQ(g.Workers.size(), 3u);
    Frame(50);
    for (auto& w : g.Workers)
        EXPECT_EQ(w->GetState(), 0) << "nobody enters before play";
    StartPlaying();
    EXPECT_NE(g.Workers[0]->GetState(), 0);
    // Seven bricks leave the second worker outside; the eighth reaches his number exactly, and the
    // next frame lets him in.
    for (int i = 0; i < 7; ++i)
        g.AddBrick(300, 200);
    Frame();
    EXPECT_EQ(g.Workers[1]->GetState(), 0);
    g.AddBrick(300, 200);
    Frame();
    EXPECT_NE(g.Workers[1]->GetState(), 0);
    EXPECT_EQ(g.Workers[2]->GetState(), 0);
    EXPECT_TRUE(g.WorkersArriving);
}

TEST_F(GameSetup, TheHawkerAndTheGirlComeAfterTheirTimesOfPlay) {
    SetRoot("HawkerTime", "2");
    SetRoot("GirlTime", "3");
    TGameScreen& g = Continue(1, 2);
    // At 0.01 s a frame this is 4 s, longer than both times, so a timer running before play would
    // show.
    Frame(400);
    EXPECT_EQ(g.Hawker->GetState(), 2) << "no visit before play";
    StartPlaying();
    ASSERT_TRUE(RunUntil([&] { return g.Hawker->GetState() != 2; }, 400));
    EXPECT_NEAR(g.SubLevelTime, 2.0, 0.015);
    EXPECT_EQ(g.HawkerTimer, 0);
    EXPECT_TRUE(g.Girl->IsFinished());
    ASSERT_TRUE(RunUntil([&] { return !g.Girl->IsFinished(); }, 400));
    EXPECT_NEAR(g.SubLevelTime, 3.0, 0.015);
    EXPECT_FALSE(g.CrazyMan->IsFinished()) << "the crazy man comes with her";
}

} // namespace
