// Bricks: the roll out of the cell onto the ground line, landing or cracking,
// lying until fetched or faded, and the shadow of a whole brick.

#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/UBrick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using sitetest::FrameTime;
using sitetest::RunUntil;
using sitetest::Stage;
using sitetest::StandInScreen;

// Pixels of the back buffer around (X, Y) that are not the white background.
int MarkedPixels(double X, double Y) {
    // The box spans 120 columns and 80 rows, from 60 above Y to 19 below it. A brick on the ground
    // line reaches past the bottom: at Y 592 the rows run to 611, so the bounds test has to come
    // before Pixel to keep rows 600 and up from being read.
    int n = 0;
    for (int y = static_cast<int>(Y) - 60; y < static_cast<int>(Y) + 20; ++y)
        for (int x = static_cast<int>(X) - 60; x < static_cast<int>(X) + 60; ++x)
            if (x >= 0 && x < 800 && y >= 0 && y < 600 && DeviceFixture::Pixel(x, y) != 0xFFFFFF)
                ++n;
    return n;
}

// One frame on a white back buffer.
void DrawOn(TBrick& b) {
    // Cleared for each frame, so that the marked pixels come from this frame alone and not from
    // where the brick was before.
    DeviceFixture::ClearTo(0xFFFFFF);
    b.Draw();
}

// The whole roll is already laid out as keys when the constructor returns, so this test reads the
// path without drawing a frame.
TEST(Brick, RollsOutInAnArcThatEndsOnItsOwnGroundLine) {
    Stage stage;
    StandInScreen screen;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Seeded before the constructor, which draws the kind and the path, so a failing seed can
        // be repeated by itself.
        UUtils::SetRandSeed(seed);
        TBrick b(&screen, 300, 300, true);
        const auto& keys = b.GetKeys();
        ASSERT_GT(keys.size(), 10u);
        EXPECT_GE(b.Kind, 1);
        EXPECT_LE(b.Kind, 4);
        EXPECT_EQ(keys[0]->GetSpriteName(), "bricks/brickroll0" + std::to_string(b.Kind));
        EXPECT_EQ(keys[0]->Anchor, akBottomCentre);
        EXPECT_DOUBLE_EQ(keys[0]->X, 300);
        EXPECT_DOUBLE_EQ(keys[0]->Y, 300);
        const TKey& last = *keys.back();
        // The ground line is the lowest point of the arc, 592 +- 8.
        double lowest = 0;
        for (const auto& k : keys)
            lowest = std::max(lowest, k->Y);
        EXPECT_EQ(last.Y, lowest);
        EXPECT_GE(last.Y, 584);
        EXPECT_LT(last.Y, 600);
        // It rises first; one key per 1/25 s; drifting 2 to 3 px a step to one side.
        EXPECT_LT(keys[2]->Y, 300);
        for (size_t i = 1; i < keys.size(); ++i)
            EXPECT_NEAR(keys[i]->Time - keys[i - 1]->Time, 0.04, 1e-12);
        // One less than the number of intervals, as the first interval is not counted as a
        // drifting step: 30 keys give 28 steps, so a drift of 56 to 84 px. The size check above
        // keeps the subtraction from wrapping.
        const double steps = static_cast<double>(keys.size() - 2);
        EXPECT_GE(std::abs(last.X - 300), 2 * steps - 1e-9);
        EXPECT_LE(std::abs(last.X - 300), 3 * steps + 1e-9);
        // The spin slows from 2 frames a step to 0.2.
        EXPECT_NEAR(keys[2]->Frame - keys[1]->Frame, 2.0, 1e-9);
        EXPECT_NEAR(last.Frame - keys[keys.size() - 2]->Frame, 0.2, 1e-9);
        // The shadow appears where and when the brick lands.
        const TKey& shadow = *b.Shadow->LastKey();
        EXPECT_EQ(shadow.GetSpriteName(), "characters/shadowsmall");
        EXPECT_DOUBLE_EQ(shadow.Time, last.Time);
        EXPECT_DOUBLE_EQ(shadow.X, last.X);
        EXPECT_DOUBLE_EQ(shadow.Y, last.Y + 1);
        EXPECT_EQ(shadow.Anchor, akBottomCentre);
        EXPECT_EQ(shadow.Alpha, 127);
    }
}

// The states as they are met here: 0 rolling, 1 landing, 2 cracking, 3 lying, 4 assigned to a
// worker, 5 gone, 6 vanishing. A whole brick left alone passes through 0, 1, 3, 6 and 5.
TEST(Brick, AWholeBrickLandsLiesForItsLifeTimeThenFadesAndIsGone) {
    Stage stage(7);
    StandInScreen screen;
    TBrick b(&screen, 400, 250, true);
    EXPECT_TRUE(b.IsWhole());
    // Read before the first frame: landing adds keys of its own, and the last key then no longer
    // marks the end of the roll.
    const double roll = b.LastKey()->Time;
    EXPECT_NEAR(RunUntil([&] { return b.GetState() != 0; }, 10, [&] { DrawOn(b); }), roll, FrameTime);
    EXPECT_EQ(b.GetState(), 1);
    EXPECT_EQ(b.LastKey()->GetSpriteName(), "bricks/brickfall" + UUtils::IntToStr2(b.Kind));
    EXPECT_EQ(b.LastKey()->FrameSpeed, 10);
    // The length is taken from kind 1 whatever kind was drawn, so this relies on all the landing
    // clips having equally many frames.
    const int fallFrames = Stage::Sequence("bricks/brickfall01")->SpriteCount();
    EXPECT_NEAR(RunUntil([&] { return b.GetState() == 3; }, 10, [&] { DrawOn(b); }), fallFrames / 10.0,
                FrameTime + 1e-9);
    EXPECT_GE(b.LifeTime, 8);
    EXPECT_LT(b.LifeTime, 14);
    // Copied at the start of lying, so the wait below is measured against the full life time even
    // if the field changes meanwhile.
    const double life = b.LifeTime;
    // Lying with its shadow under it.
    const double x = b.LastKey()->X, y = b.LastKey()->Y;
    EXPECT_GT(MarkedPixels(x, y), 0);
    // The shadow ends one pixel lower than the brick. With y at 592.4 the brick's edge is 592.4
    // and the shadow's 593.4, so row 592 shows the shadow. As y stays below 600, the row is at
    // most 599 and on the screen.
    EXPECT_NE(DeviceFixture::Pixel(static_cast<int>(std::lrint(x)), static_cast<int>(std::floor(y))),
              0xFFFFFFu)
        << "the shadow's bottom row, below the brick";

    EXPECT_NEAR(RunUntil([&] { return b.GetState() != 3; }, 20, [&] { DrawOn(b); }), life, FrameTime + 1e-9);
    EXPECT_EQ(b.GetState(), 6);
    EXPECT_FALSE(b.IsNotFading());
    EXPECT_NEAR(RunUntil([&] { return b.GetState() != 6; }, 2, [&] { DrawOn(b); }), 0.3, FrameTime + 1e-9);
    EXPECT_EQ(b.GetState(), 5);
    EXPECT_TRUE(b.IsNotFading());
    for (int i = 0; i < 10; ++i)
        DrawOn(b);
    // Hidden speaks for the brick alone; the pixel count also covers the shadow, which the brick's
    // Draw puts on the same buffer.
    EXPECT_TRUE(b.GetCurrent().Hidden);
    EXPECT_EQ(MarkedPixels(x, y), 0);
}

// A picked-up brick is gone at once, and so is its shadow.
TEST(Brick, APickedUpBrickLeavesNoShadowBehind) {
    Stage stage(3);
    StandInScreen screen;
    TBrick b(&screen, 400, 250, true);
    RunUntil([&] { return b.GetState() == 3; }, 10, [&] { DrawOn(b); });
    const double x = b.LastKey()->X, y = b.LastKey()->Y;
    b.AssignToWorker();
    EXPECT_EQ(b.GetState(), 4);
    // Assigned, it no longer fades by itself.
    for (int i = 0; i < 20 / FrameTime; ++i)
        DrawOn(b);
    // The 20 s just drawn exceed the longest life time of 14 s, so a brick still counting down
    // would have left state 4 by now.
    EXPECT_EQ(b.GetState(), 4);
    EXPECT_GT(MarkedPixels(x, y), 0);
    b.PickUp();
    DrawOn(b);
    EXPECT_EQ(b.GetState(), 5);
    EXPECT_EQ(MarkedPixels(x, y), 0);
    // Taken after the first frame in state 5. A clock that then stands still shows that the shadow
    // is no longer advanced at all, which blank pixels alone would not prove.
    const double shadowClock = b.Shadow->Time;
    for (int i = 0; i < 50; ++i)
        DrawOn(b);
    EXPECT_EQ(MarkedPixels(x, y), 0);
    EXPECT_EQ(b.Shadow->Time, shadowClock);
    EXPECT_EQ(b.GetState(), 5);
}

TEST(Brick, ABrokenBrickCracksAndIsGoneWithoutEverAShadow) {
    Stage stage;
    StandInScreen screen;
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        UUtils::SetRandSeed(seed);
        TBrick b(&screen, 200, 280, false);
        EXPECT_FALSE(b.IsWhole());
        bool cracked = false, lay = false;
        RunUntil([&] { return b.GetState() == 5; }, 10,
                 [&] {
                     // Drawn first, then checked, in every frame: cracking is a passing state, and
                     // looking only after the run would miss it, or a wrongly shown shadow.
                     DrawOn(b);
                     cracked |= b.GetState() == 2;
                     lay |= b.GetState() == 3;
                     EXPECT_EQ(b.Shadow->GetCurrent().GetSequence(), nullptr);
                 });
        EXPECT_TRUE(cracked);
        EXPECT_FALSE(lay);
        EXPECT_EQ(b.LastKey()->GetSpriteName(), "bricks/brickcrack" + UUtils::IntToStr2(b.Kind));
        for (const auto& k : b.Shadow->GetKeys())
            EXPECT_TRUE(k->GetSpriteName().empty());
        // Vanish on a gone brick changes nothing.
        const size_t keys = b.GetKeys().size();
        // State 5 is final: a late Vanish must neither return the brick to state 6 nor append fade
        // keys.
        b.Vanish(1);
        EXPECT_EQ(b.GetState(), 5);
        EXPECT_EQ(b.GetKeys().size(), keys);
    }
}

// Told to vanish while rolling, it finishes the roll, waits Delay seconds and
// fades; it never lies.
TEST(Brick, VanishingWhileRollingWaitsForTheRollThenTheDelay) {
    Stage stage(11);
    StandInScreen screen;
    TBrick b(&screen, 300, 300, true);
    // Read before Vanish, after which the last key need not be the end of the roll.
    const double roll = b.LastKey()->Time;
    b.Vanish(1.0);
    // State 6 begins at once, although the brick still rolls. It covers the rest of the roll, the
    // 1 s delay and the 0.3 s fade, hence the total of roll + 1.3 below.
    EXPECT_EQ(b.GetState(), 6);
    bool lay = false;
    const double fade = RunUntil([&] { return b.GetState() != 6; }, 10,
                                 [&] {
                                     b.Draw();
                                     lay |= b.GetState() == 3 || b.GetState() == 1;
                                     // The 0.05 s margins keep the samples clear of the landing
                                     // and of the start of the fade, where a frame may fall on
                                     // either side.
                                     if (b.Time > roll + 0.05 && b.Time < roll + 0.95) {
                                         EXPECT_EQ(b.GetCurrent().Alpha, 255) << "at " << b.Time;
                                         EXPECT_EQ(b.GetCurrent().Frame, 0);
                                     }
                                 });
    EXPECT_FALSE(lay);
    EXPECT_NEAR(fade, roll + 1.3, FrameTime + 1e-9);
    EXPECT_EQ(b.GetState(), 5);
    EXPECT_EQ(b.Shadow->LastKey()->Alpha, 0);
    EXPECT_NEAR(b.Shadow->LastKey()->Time, roll + 1.3, 1e-9);
}

TEST(Brick, ItsLifeTimeStandsStillWhilePaused) {
    Stage stage(5);
    StandInScreen screen;
    TBrick b(&screen, 300, 300, true);
    RunUntil([&] { return b.GetState() == 3; }, 10, [&] { b.Draw(); });
    const double life = b.LifeTime;
    b.SetPaused(true);
    for (int i = 0; i < 30 / FrameTime; ++i)
        b.Draw();
    // The 30 s drawn while paused are more than twice the longest life time, so a count-down that
    // ignored the pause would have run out.
    EXPECT_EQ(b.GetState(), 3);
    EXPECT_EQ(b.LifeTime, life);
    EXPECT_TRUE(b.Shadow->GetPaused());
    b.SetPaused(false);
    // The full life time is still to come after the resume; none of it was used up by the paused
    // frames.
    EXPECT_NEAR(RunUntil([&] { return b.GetState() != 3; }, 20, [&] { b.Draw(); }), life, FrameTime + 1e-9);
}

TEST(Brick, OnlyALyingBrickCanBeAssigned) {
    Stage stage;
    StandInScreen screen;
    TBrick b(&screen, 300, 300, true);
    EXPECT_EQ(ErrorText([&] { b.AssignToWorker(); }), "AssignToWorker failed");
    // The refused call must leave the roll untouched, or the brick would never reach state 3 in
    // the run that follows.
    EXPECT_EQ(b.GetState(), 0);
    RunUntil([&] { return b.GetState() == 3; }, 10, [&] { b.Draw(); });
    b.AssignToWorker();
    // The first call moved the brick from 3 to 4, so the same check keeps it from being given to
    // two workers.
    EXPECT_EQ(ErrorText([&] { b.AssignToWorker(); }), "AssignToWorker failed");
}

} // namespace
