// The score run-up and the extra lives of the game screen.

#include "tests/gameplay/GameFixture.h"

#include <cmath>
#include <map>

using namespace gametest;

namespace {

TEST(ScoreStep, RunsAt100500Or5000PointsASecondAndNeverPastTheScore) {
    struct Case {
        double Displayed, Score, Step;
    };
    for (const Case& c : {
             Case{0, 2000, 50},                          // 2000 missing: 5000 a second
             Case{1500, 2000, 50},                       // exactly 500 missing: still the fast speed
             Case{1501, 2000, 5},                        // less than 500: 500 a second
             Case{1900, 2000, 5},                        // exactly 100: 500 a second
             Case{1901, 2000, 1},                        // less than 100: 100 a second
             Case{1999.5, 2000, 0.5},                    // never past the score
             Case{2000, 2000, 0}, Case{2000, 1000, -50}, // downwards the same way
         })
        EXPECT_DOUBLE_EQ(UGameScreen::ScoreStep(c.Displayed, c.Score, 0.01), c.Step)
            << c.Displayed << " -> " << c.Score;
}

class GameScore : public GameTest {};

TEST_F(GameScore, AGainOf2000RunsUpFastThenSlowerWithoutOvershootAndCountsTowardsALife) {
    TGameScreen& g = Continue(1, 2, 3, 100, 700);
    Frame();
    g.Score += 2000;
    std::map<long, int> framesAtStep;
    double last = g.DisplayedScore;
    while (g.DisplayedScore != g.Score) {
        Frame();
        ASSERT_LE(g.DisplayedScore, g.Score);
        ++framesAtStep[static_cast<long>(std::nearbyint(g.DisplayedScore - last))];
        last = g.DisplayedScore;
        ASSERT_LT(framesAtStep.size(), 4u);
    }
    // 1550 at 50 a frame, then 355 at 5, then 95 at 1.
    EXPECT_EQ(framesAtStep, (std::map<long, int>{{50, 31}, {5, 71}, {1, 95}}));
    EXPECT_EQ(g.DisplayedScore, 2100);
    EXPECT_EQ(g.LifeScore, 2700);
}

TEST_F(GameScore, PassingPointsForLifeGivesOneLifeAFrameButNoneAboveTheMaximum) {
    struct Case {
        int Lives;
        double LifeScore;
        double Gain;
        int LivesAfter;
        double LifeScoreAfter;
        int Sounds;
    };
    // "PointsForLife" 20000, "MaxLifeCount" 5 in the demo configuration.
    for (const Case& c : {
             Case{3, 19990, 50, 4, 40, 1},
             Case{5, 19990, 50, 5, 40, 0},    // at the maximum the points are used up all the same
             Case{2, 19990, 10, 2, 20000, 0}, // reaching PointsForLife is not passing it
         }) {
        TGameScreen& g = Continue(1, 2, c.Lives, 0, c.LifeScore);
        g.Score = c.Gain;
        ASSERT_TRUE(RunUntil([&] { return g.DisplayedScore == g.Score; }, 100));
        EXPECT_EQ(g.Lives, c.LivesAfter) << c.Lives;
        EXPECT_EQ(g.LifeScore, c.LifeScoreAfter) << c.Lives;
        EXPECT_EQ(Voices("fx/life up"), c.Sounds) << c.Lives;
        EXPECT_EQ(g.LifeIcon->GetCurrent().GetSpriteName(), "stuff/life0" + std::to_string(c.LivesAfter));
        USoundEngine::SoundEngine->Performance->StopAll();
    }

    TGameScreen& g = Continue(1, 2, 2, 0, 45000);
    Frame();
    EXPECT_EQ(g.Lives, 3);
    EXPECT_EQ(g.LifeScore, 25000);
    Frame();
    EXPECT_EQ(g.Lives, 4);
    EXPECT_EQ(g.LifeScore, 5000);
    Frame(10);
    EXPECT_EQ(g.Lives, 4);
}

TEST_F(GameScore, PointsNotYetShownWhenTheNextSubLevelStartsStillCountTowardsTheNextLife) {
    TGameScreen& g = Continue(1, 2, 2);
    StartPlaying();
    SetTimeLimit("1");
    ASSERT_TRUE(RunUntil([&] { return g.State == gsLifeLost; }, 500));
    // More than the display can run up before the repeated sub-level is built.
    g.Score += 21000;
    ASSERT_TRUE(RunToWaiting());
    ASSERT_EQ(g.Field->State, 0) << "a new board";
    EXPECT_EQ(g.DisplayedScore, 21000);
    EXPECT_EQ(Player()->LifeScore, 21000) << "the saved profile has every point";
    EXPECT_EQ(g.Lives, 3) << "one extra life for the 21000 points";
    EXPECT_EQ(g.LifeScore, 1000);
}

} // namespace
