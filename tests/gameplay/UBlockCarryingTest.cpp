// The box carrier with the service man: a box falls onto the conveyor and
// counts, the service man pushes it off the end, it tips over, three workers
// come and drag the stone off the left edge.

#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/UBlockCarrying.h"
#include "gameplay/UMechanic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using sitetest::FrameTime;
using sitetest::RunUntil;
using sitetest::Stage;
using sitetest::StandInScreen;

// The carrier and the service man of one game screen, drawn as the screen
// draws them: the service man into the sorter, then the carrier's frame.
struct Conveyor {
    Stage stage;
    StandInScreen screen;
    TMechanic mechanic;
    TBlockCarrying carrier{&screen};
    int sorted = 0; // figures in the last frame's sorter
    explicit Conveyor(uint64_t Seed = 1) : stage(Seed, {"characters", "elements"}) {
        screen.Mechanic = &mechanic;
        screen.Carrying = &carrier;
    }
    void Frame() {
        TAnimationSorter sorter;
        sorter.Add(&mechanic);
        carrier.Advance(&sorter);
        sorted = static_cast<int>(sorter.Items.size());
        sorter.Sort();
        sorter.Draw();
    }
    double Until(const std::function<bool()>& done, double limit = 60) {
        return RunUntil(done, limit, [&] { Frame(); });
    }
    double UntilState(int state, double limit = 60) {
        return Until([&] { return carrier.GetState() == state; }, limit);
    }
};

TEST(BlockCarrying, ABoxFallsOntoTheConveyorAndCountsWhenItLands) {
    Conveyor c;
    c.Frame();
    EXPECT_EQ(c.sorted, 1) << "an idle carrier stays out of the sorter";
    c.carrier.Drop(1, 350, 200);
    EXPECT_EQ(c.carrier.GetState(), 1);
    const TSequence* box = Stage::Sequence("elements/box01dropped");
    const auto& keys = c.carrier.GetKeys();
    const TKey& start = *keys[keys.size() - 2];
    EXPECT_EQ(start.GetSpriteName(), "elements/box01dropped");
    EXPECT_EQ(start.Anchor, akBottomCentre);
    EXPECT_DOUBLE_EQ(start.X, 350 + box->Width * 0.5);
    EXPECT_DOUBLE_EQ(start.Y, 200 + box->Height);
    EXPECT_DOUBLE_EQ(keys.back()->Y, 548);
    EXPECT_DOUBLE_EQ(keys.back()->Time - start.Time, (548 - 200) / 400.0);
    // Counted in the first frame that finds it landed, not before.
    const double fall = c.Until([&] {
        EXPECT_EQ(c.carrier.GetCount(), c.carrier.GetState() >= 2 ? 1 : 0);
        if (c.carrier.GetState() == 1) {
            EXPECT_FALSE(Stage::Played("fx/cube fall on conveyer"));
        }
        return c.carrier.GetState() != 1;
    });
    // Found in the frame after the one whose clock passed it.
    EXPECT_NEAR(fall, (548 - 200) / 400.0, 2 * FrameTime);
    EXPECT_EQ(c.carrier.GetCount(), 1);
    EXPECT_TRUE(Stage::Played("fx/cube fall on conveyer"));
    EXPECT_EQ(c.sorted, 2);
    EXPECT_DOUBLE_EQ(c.carrier.GetCurrent().Y, 548);
}

TEST(BlockCarrying, TheServiceManPushesTheBoxOffAndThreeWorkersDragTheStoneAway) {
    Conveyor c(3);
    c.carrier.Drop(1, 350, 200);
    const double boxX = 375;
    c.UntilState(2);
    // He comes when free, walking at 40 px/s, and stands just right of the box, facing it.
    c.Until([&] { return c.mechanic.GetState() == 2; });
    const double walkFrom = c.mechanic.GetCurrent().X;
    const double standAt = boxX + Stage::Sequence("characters/servicewalk")->Width * 0.5 + 10;
    EXPECT_NEAR(c.mechanic.LastKey()->X, standAt, 1e-9);
    const auto& keys = c.mechanic.GetKeys();
    int strides = 0;
    for (size_t i = 1; i < keys.size(); ++i) {
        const double dx = std::abs(keys[i]->X - keys[i - 1]->X);
        if (std::abs(dx - 40.0 * 10 / 15) < 1e-9) {
            EXPECT_NEAR(dx / (keys[i]->Time - keys[i - 1]->Time), 40, 0.01);
            ++strides;
        }
    }
    EXPECT_EQ(strides > 0, std::abs(standAt - walkFrom) > 1.5 * 40 * 10 / 15);
    c.UntilState(3);
    EXPECT_EQ(c.mechanic.GetState(), 3);
    const auto& push = c.mechanic.GetKeys();
    const auto firstPush = std::find_if(push.begin(), push.end(), [](const auto& k) {
        return k->GetSpriteName() == "characters/servicepush";
    });
    ASSERT_NE(firstPush, push.end());
    EXPECT_NEAR((*firstPush)->X, standAt, 1e-9);
    EXPECT_FALSE((*firstPush)->FacingRight);
    EXPECT_TRUE((*firstPush)->Reversed);

    // The box slides to the edge as fast as he pushes, 25 px/s, then tips over.
    const auto& box = c.carrier.GetKeys();
    double slid = -1;
    for (size_t i = 1; i < box.size(); ++i)
        if (box[i]->X == 245 && box[i - 1]->X == boxX) {
            EXPECT_NEAR(box[i]->Time - box[i - 1]->Time, (boxX - 245) / 25, 1e-9);
            slid = box[i]->Time;
        }
    EXPECT_GT(slid, 0);
    for (size_t i = 1; i < push.size(); ++i)
        if (push[i]->Frame == 16) {
            EXPECT_NEAR(push[i - 1]->X - push[i]->X, 10, 1e-9);
            EXPECT_NEAR(push[i]->Time - push[i - 1]->Time, 0.4, 1e-9);
        }
    EXPECT_EQ(box.back()->GetSpriteName(), "elements/box01rotate");
    EXPECT_DOUBLE_EQ(box.back()->Y, 580);
    EXPECT_NEAR(box.back()->Time, slid + 0.425, 1e-9);

    c.UntilState(4);
    EXPECT_TRUE(Stage::Played("fx/cube fall"));
    // Three workers, not the screen's, wait at the cabin and walk to the box.
    const double places[3] = {141, 170, 238};
    const bool facings[3] = {true, true, false};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(c.carrier.Workers[i], nullptr);
        EXPECT_EQ(c.carrier.Workers[i]->GetState(), 13);
        EXPECT_NEAR(c.carrier.Workers[i]->LastKey()->X, places[i], 1e-9);
        EXPECT_NEAR(c.carrier.Workers[i]->LastKey()->Y, 580, 1e-9);
        EXPECT_EQ(c.carrier.Workers[i]->LastKey()->FacingRight, facings[i]);
    }
    c.Frame();
    EXPECT_EQ(c.sorted, 5);
    c.UntilState(5);
    for (const auto& w : c.carrier.Workers)
        EXPECT_EQ(w, nullptr);
    EXPECT_TRUE(Stage::Played("fx/dragging the block"));
    const auto& stone = c.carrier.GetKeys();
    const TKey* lift = nullptr;
    for (const auto& k : stone)
        if (k->GetSpriteName() == "characters/stone01" && !lift)
            lift = k.get();
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(lift->Anchor, akBottomLeft);
    EXPECT_DOUBLE_EQ(lift->X, 125);
    EXPECT_DOUBLE_EQ(lift->Y, 580);
    // 21 pulls of 10 px, drifting towards the entry lane (585 on the demo's first level).
    EXPECT_NEAR(stone.back()->X, -85, 1e-9);
    EXPECT_NEAR(stone.back()->Y, 580 + 21 * 0.05 * 5, 1e-9);
    EXPECT_NEAR(stone.back()->Time - lift->Time, 1.2 + 21 * 0.5 - 22 * 0.00001, 1e-9);
    c.UntilState(0);
    EXPECT_EQ(c.carrier.GetCount(), 1);
    EXPECT_EQ(c.mechanic.GetState() == 3, false);
}

TEST(BlockCarrying, TheStoneDriftsTowardsTheEntryLane) {
    Conveyor c(5);
    Stage::SetLevel("WorkerInitialY", "560");
    c.carrier.Drop(2, 400, 300);
    c.UntilState(5, 120);
    EXPECT_NEAR(c.carrier.LastKey()->Y, 559, 1e-9);
    EXPECT_EQ(c.carrier.LastKey()->GetSpriteName(), "characters/stone02");
}

// A kind-1 box at x 240, left of its edge 245, tips over at once.
TEST(BlockCarrying, ABoxLeftOfItsEdgeDoesNotSlide) {
    Conveyor c(2);
    c.carrier.Drop(1, 215, 200);
    c.UntilState(3);
    const auto& keys = c.carrier.GetKeys();
    size_t i = 0;
    while (keys[i]->Time < c.carrier.Time)
        ++i;
    for (; i < keys.size(); ++i) {
        if (keys[i]->GetSpriteName() == "elements/box01dropped") {
            EXPECT_DOUBLE_EQ(keys[i]->X, 240);
        }
    }
    const TKey& tipped = *keys.back();
    EXPECT_NEAR(tipped.Time - c.carrier.Time, 0.425, FrameTime + 1e-9);
    EXPECT_DOUBLE_EQ(tipped.X, 240 - 40);
    EXPECT_DOUBLE_EQ(tipped.Frame, Stage::Sequence("elements/box01rotate")->SpriteCount() - 1);
}

// The board hands over only kinds 1 and 2; another kind from the
// configuration fails at once instead of reading past the tables.
TEST(BlockCarrying, ABoxKindOutsideTheTableFailsWhenHandedOver) {
    Conveyor c;
    for (int kind : {0, 3, -1}) {
        const size_t keys = c.carrier.GetKeys().size();
        EXPECT_EQ(ErrorText([&] { c.carrier.Drop(kind, 300, 200); }),
                  "TBlockCarrying.Drop failed: box kind " + std::to_string(kind) + " is not 1 or 2");
        EXPECT_EQ(c.carrier.GetState(), 0);
        EXPECT_EQ(c.carrier.GetKeys().size(), keys);
    }
}

TEST(BlockCarrying, ABoxWaitsOnTheConveyorUntilTheServiceManIsFree) {
    Conveyor c(4);
    c.Frame();
    ASSERT_EQ(c.mechanic.GetState(), 1);
    c.carrier.Drop(2, 350, 400);
    c.UntilState(2);
    while (c.mechanic.GetState() == 1) {
        c.Frame();
        EXPECT_EQ(c.carrier.GetState(), 2);
    }
    // Free at the end of his clip; the box gets him in the next frame, before a new idle action.
    c.Frame();
    EXPECT_EQ(c.mechanic.GetState(), 2);
}

TEST(BlockCarrying, ResetCountLetsTheBoxUnderWayCountForTheNewSubLevel) {
    Conveyor c;
    c.carrier.Drop(1, 350, 200);
    c.UntilState(2);
    EXPECT_EQ(c.carrier.GetCount(), 1);
    c.UntilState(0, 120);
    c.carrier.Drop(2, 350, 200);
    c.carrier.ResetCount();
    EXPECT_EQ(c.carrier.GetCount(), 0);
    c.UntilState(2);
    EXPECT_EQ(c.carrier.GetCount(), 1);
}

TEST(BlockCarrying, PausingReachesTheWorkersAlwaysAndTheCarrierOnlyWhileBusy) {
    Conveyor c(6);
    c.carrier.SetPaused(true);
    EXPECT_FALSE(c.carrier.GetPaused()) << "idle: its own flag stays";
    c.carrier.SetPaused(false);
    c.carrier.Drop(1, 300, 200);
    c.UntilState(4);
    c.carrier.SetPaused(true);
    EXPECT_TRUE(c.carrier.GetPaused());
    for (const auto& w : c.carrier.Workers)
        EXPECT_TRUE(w->GetPaused());
    // Frozen: the workers make no progress.
    const double clock = c.carrier.Workers[0]->Time;
    for (int i = 0; i < 100; ++i)
        c.Frame();
    EXPECT_EQ(c.carrier.Workers[0]->Time, clock);
    EXPECT_EQ(c.carrier.GetState(), 4);
    c.carrier.SetPaused(false);
    for (const auto& w : c.carrier.Workers)
        EXPECT_FALSE(w->GetPaused());
    EXPECT_FALSE(c.carrier.GetPaused());
}

// Paused in the frame its stone leaves, it goes idle while paused; the resume
// must still reach it, or the next box would never fall.
TEST(BlockCarrying, IsNeverLeftPausedWhenItWentIdleWhilePaused) {
    Conveyor c(7);
    c.carrier.Drop(1, 300, 200);
    c.UntilState(5, 120);
    c.Until([&] { return c.carrier.IsFinished(); });
    c.carrier.SetPaused(true);
    c.Frame();
    ASSERT_EQ(c.carrier.GetState(), 0);
    c.carrier.SetPaused(false);
    EXPECT_FALSE(c.carrier.GetPaused());
    c.carrier.Drop(2, 300, 200);
    EXPECT_NEAR(c.UntilState(2, 5), (548 - 200) / 400.0, 2 * FrameTime);
    EXPECT_EQ(c.carrier.GetCount(), 2);
}

} // namespace
