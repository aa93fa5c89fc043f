// Walking: a walk to a point as key frames of a walking picture, split into
// cycles of one step, with turns where the facing must change.

#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/UMoveEffect.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using sitetest::Stage;

// A figure at (100, 500) facing right at 15 frames per second, and a worker's
// walk: 3 start, 10 cycle and 3 end frames of "characters/workerwalk".
struct Walker {
    TAnimation Figure;
    TMoveEffect Effect{&Figure};
    explicit Walker(double Speed, int Cycle = 10) {
        TKey* k = Figure.LastKey();
        k->X = 100;
        k->Y = 500;
        k->FrameSpeed = 15;
        Effect.WalkSprite = "characters/workerwalk";
        Effect.TurnSprite = "characters/workerturn";
        Effect.Speed = Speed;
        Effect.StartFrames = 3;
        Effect.CycleFrames = Cycle;
        Effect.EndFrames = 3;
    }
    // The moves between neighbouring keys, in order: (dX, dY, dT).
    struct Move {
        double dx, dy, dt;
    };
    std::vector<Move> Moves() const {
        std::vector<Move> out;
        const auto& keys = Figure.GetKeys();
        for (size_t i = 1; i < keys.size(); ++i)
            if (keys[i]->X != keys[i - 1]->X || keys[i]->Y != keys[i - 1]->Y)
                out.push_back({keys[i]->X - keys[i - 1]->X, keys[i]->Y - keys[i - 1]->Y,
                               keys[i]->Time - keys[i - 1]->Time});
        return out;
    }
};

struct CycleCase {
    double distance;
    std::vector<double> cycles;
};

void PrintTo(const CycleCase& c, std::ostream* os) {
    *os << c.distance << " px";
}

class WalkCycles : public ::testing::TestWithParam<CycleCase> {};

// 30 px/s x 10 cycle frames / 15 frames per second: a step of 20 px.
TEST_P(WalkCycles, SplitIntoStepsWithALastCycleOfHalfToOneAndAHalfSteps) {
    Stage stage;
    Walker w(30);
    const CycleCase& c = GetParam();
    w.Effect.WalkTo(true, 100 + c.distance, 520);
    const auto moves = w.Moves();
    ASSERT_EQ(moves.size(), c.cycles.size());
    double y = 0;
    for (size_t i = 0; i < moves.size(); ++i) {
        EXPECT_NEAR(moves[i].dx, c.cycles[i], 1e-9) << "cycle " << i;
        // Every cycle lasts the same time; Y follows X in proportion.
        EXPECT_NEAR(moves[i].dt, 10.0 / 15 - 0.00001, 1e-9);
        EXPECT_NEAR(moves[i].dy, 20 * c.cycles[i] / c.distance, 1e-9);
        y += moves[i].dy;
    }
    EXPECT_NEAR(w.Figure.LastKey()->X, 100 + c.distance, 1e-9);
    EXPECT_NEAR(y, 20, 1e-9);
    // Start frames on the spot, the cycles, the end frames where it stops.
    const double cycleTime = 10.0 / 15 - 0.00001;
    EXPECT_NEAR(w.Figure.LastKey()->Time, 2 * (3.0 / 15 - 0.00001) + c.cycles.size() * cycleTime, 1e-9);
    EXPECT_TRUE(w.Figure.LastKey()->FacingRight);
    EXPECT_EQ(w.Figure.LastKey()->GetSpriteName(), "characters/workerwalk");
}

INSTANTIATE_TEST_SUITE_P(Distances, WalkCycles,
                         ::testing::Values(CycleCase{10, {10}}, CycleCase{29, {29}}, CycleCase{30, {20, 10}},
                                           CycleCase{50, {20, 20, 10}}, CycleCase{65, {20, 20, 25}},
                                           CycleCase{69.9, {20, 20, 29.9}}));

// A speed or a cycle length left at zero would make a step of zero: the walk
// is then one cycle over the whole distance, and it ends.
TEST(MoveEffect, AWalkWithoutAStepIsOneCycleOverTheWholeDistance) {
    Stage stage;
    for (auto [speed, cycle] : {std::pair{0.0, 10}, std::pair{-5.0, 10}, std::pair{30.0, 0}}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed << ", cycle frames " << cycle);
        Walker w(speed, cycle);
        w.Effect.WalkTo(false, 20, 500);
        const auto moves = w.Moves();
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_DOUBLE_EQ(moves[0].dx, -80);
        EXPECT_DOUBLE_EQ(w.Figure.LastKey()->X, 20);
        EXPECT_FALSE(w.Figure.LastKey()->FacingRight);
    }
}

// The step comes from the frame speed that plays now, not from that of a key
// appended for later.
TEST(MoveEffect, TakesTheStepFromTheKeyThatGovernsNow) {
    Stage stage;
    Walker w(30);
    w.Figure.AddKey(1)->FrameSpeed = 30;
    w.Effect.WalkTo(true, 150, 500);
    const auto moves = w.Moves();
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_DOUBLE_EQ(moves[0].dx, 20);
    EXPECT_DOUBLE_EQ(moves[1].dx, 20);
    EXPECT_DOUBLE_EQ(moves[2].dx, 10);
}

TEST(MoveEffect, TurnsBeforeAndAfterAsTheFacingAsks) {
    Stage stage;
    const int turnFrames = Stage::Sequence("characters/workerturn")->SpriteCount();
    // Facing right, sent left, told to end facing right: turn, walk, turn.
    Walker w(30);
    w.Effect.TurnReversed = true;
    w.Effect.WalkTo(true, 60, 500);
    const auto& keys = w.Figure.GetKeys();
    std::vector<std::string> pictures;
    std::vector<bool> facings;
    for (const auto& k : keys) {
        if (pictures.empty() || pictures.back() != k->GetSpriteName())
            pictures.push_back(k->GetSpriteName());
        if (facings.empty() || facings.back() != k->FacingRight)
            facings.push_back(k->FacingRight);
    }
    EXPECT_EQ(pictures, (std::vector<std::string>{"", "characters/workerturn", "characters/workerwalk",
                                                  "characters/workerturn"}));
    EXPECT_EQ(facings, (std::vector<bool>{true, false, true}));
    for (const auto& k : keys) {
        if (k->GetSpriteName() == "characters/workerturn") {
            EXPECT_TRUE(k->Reversed);
        }
    }
    // The walk starts where the turn's frames have played.
    double walkStart = -1;
    for (const auto& k : keys)
        if (k->GetSpriteName() == "characters/workerwalk") {
            walkStart = k->Time;
            break;
        }
    EXPECT_NEAR(walkStart, turnFrames / 15.0 - 0.00001, 1e-9);
    EXPECT_DOUBLE_EQ(w.Figure.LastKey()->X, 60);

    // Already facing the way, told to keep it: no turn at all.
    Walker straight(30);
    straight.Effect.WalkTo(true, 200, 500);
    for (const auto& k : straight.Figure.GetKeys())
        EXPECT_NE(k->GetSpriteName(), "characters/workerturn");
}

TEST(MoveEffect, AWalkStraightUpOrDownAddsNoKeysAndOnlyTurnsAsAsked) {
    Stage stage;
    Walker w(30);
    w.Effect.Walk(0.009, 40);
    EXPECT_EQ(w.Figure.GetKeys().size(), 1u);
    // To a point below, ending facing right: the figure turns left and back
    // (the rule for points not to its right) and does not move.
    w.Effect.WalkTo(true, 100.005, 540);
    EXPECT_TRUE(w.Moves().empty());
    EXPECT_TRUE(w.Figure.LastKey()->FacingRight);
    Walker still(30);
    still.Effect.WalkTo(false, 100, 540);
    EXPECT_TRUE(still.Moves().empty());
    EXPECT_FALSE(still.Figure.LastKey()->FacingRight);
}

} // namespace
