// The time bar: filling, running over the sub-level's time limit and pausing,
// draining into points, the scary rest, the tip of the running bar, the
// bubbles, and the pixels of the bar's picture, its bubbles and crampons.

#include "tests/gameplay/HudFixture.h"

#include "engine/UGraphicsFile.h"
#include "engine/USprite.h"
#include "gameplay/UTimeBar.h"
#include "platform/Bitmap32.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace hudtest;

class TimeBar : public HudTest {
protected:
    // One frame as the game screen runs it: the drawing, then the update.
    void Step(int Frames = 1) {
        for (int i = 0; i < Frames; ++i) {
            Bar.Draw();
            Bar.Update();
        }
    }
    // Frames until the bar's state differs from its present one (at most Limit).
    int FramesUntilStateChanges(int Limit) {
        const uint8_t state = Bar.State;
        int n = 0;
        while (Bar.State == state && n < Limit) {
            Step();
            ++n;
        }
        return n;
    }
    int ActiveBubbles() const {
        int n = 0;
        for (const TTimeBarBubble& b : Bar.Bubbles)
            n += b.Active;
        return n;
    }

    TTimeBar Bar{&Screen, &Manager};
};

TEST_F(TimeBar, StartsEmptyFillsInTwoThirdsOfASecondAndRunsOutInTheTimeLimit) {
    // 64 s, so that every step of the running bar (1/4096) is exact.
    SetTimeLimit("64");
    EXPECT_EQ(Bar.GetState(), tbEmpty);
    EXPECT_EQ(Bar.FillLevel, 0);
    EXPECT_EQ(ActiveBubbles(), 0);

    Bar.Fill();
    EXPECT_EQ(Bar.GetState(), tbFilling);
    // 1.5 per second: the 43rd update (0.672 s) takes the level over 1, and
    // the drawing of the next frame sees it full.
    EXPECT_EQ(FramesUntilStateChanges(1000), 44);
    EXPECT_EQ(Bar.GetState(), tbRunning);
    EXPECT_EQ(Bar.FillLevel, 1 - Frame / 64);

    // 32 s of play, with 10 s of pause in between, leave it half full.
    Step(31 * 64 - 1);
    Bar.SetPaused(true);
    EXPECT_TRUE(Bar.GetPaused());
    const double before = Bar.FillLevel;
    Step(10 * 64);
    EXPECT_EQ(Bar.FillLevel, before);
    Bar.SetPaused(false);
    Step(64);
    EXPECT_EQ(Bar.FillLevel, 0.5);

    // The other 32 s bring it to 0; the next update takes it below, and the
    // drawing after that sees it empty.
    EXPECT_EQ(FramesUntilStateChanges(100000), 32 * 64 + 2);
    EXPECT_EQ(Bar.GetState(), tbEmpty);
    EXPECT_EQ(Bar.FillLevel, 0);
}

TEST_F(TimeBar, DrainsInAtMostOneAndFortyThreeHundredthsOfASecondIntoPoints) {
    // Frames of 0.01 s, so that 1.43 s is a whole number of frames.
    UUtils::SetFrameTime(0.01);
    const double points = RootInt("PointsForTime");
    struct Case {
        double start;
        bool award;
        int updates; // until the level is below 0
    } cases[] = {{1.0, true, 143}, {0.4, true, 58}, {0.4, false, 58}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.award);
        Bar.State = tbRunning;
        Bar.FillLevel = c.start;
        Screen.Score = 100;
        Bar.Drain(c.award);
        EXPECT_EQ(Bar.GetState(), tbDraining);
        EXPECT_EQ(FramesUntilStateChanges(1000), c.updates + 1);
        EXPECT_EQ(Bar.GetState(), tbEmpty);
        EXPECT_EQ(Bar.FillLevel, 0);
        // The last step, which takes the level below 0, counts in full.
        EXPECT_NEAR(Screen.Score, 100 + (c.award ? c.updates * 0.007 * points : 0), 1e-6);
    }
}

TEST_F(TimeBar, FillOnlyWhenEmptyAndDrainOfAnEmptyBarIgnored) {
    Bar.Drain(true);
    EXPECT_EQ(Bar.GetState(), tbEmpty);
    Step(200);
    EXPECT_EQ(Screen.Score, 0);

    for (uint8_t state : {tbFilling, tbRunning, tbDraining}) {
        Bar.State = state;
        EXPECT_EQ(ErrorText([&] { Bar.Fill(); }), "TTimeBar.Fill failed") << int(state);
        EXPECT_EQ(Bar.State, state);
    }
    // A bar still filling can be drained.
    Bar.State = tbFilling;
    Bar.FillLevel = 0.2;
    Bar.Drain(false);
    EXPECT_EQ(Bar.GetState(), tbDraining);
}

TEST_F(TimeBar, TimeLimitOfZeroOrLessFailsNamingTheSubLevel) {
    Screen.Level = 3;
    Screen.SubLevel = 5;
    for (const char* limit : {"0", "-20", "0,0"}) {
        SetTimeLimit(limit);
        Bar.State = tbRunning;
        Bar.FillLevel = 1;
        EXPECT_EQ(ErrorText([&] { Bar.Update(); }),
                  "The \"TimeLimit\" of level 3, sub-level 5 must be more than 0 seconds")
            << limit;
        EXPECT_EQ(Bar.FillLevel, 1);
    }
    // A fraction of a second is a limit.
    SetTimeLimit("0,5");
    Bar.Update();
    EXPECT_DOUBLE_EQ(Bar.FillLevel, 1 - Frame / 0.5);
}

TEST_F(TimeBar, ScaryOnlyWhileRunningBelowTheRest) {
    SetRoot("TimebarScaryRest", "0,25");
    struct Case {
        uint8_t state;
        double level;
        bool scary;
    } cases[] = {
        {tbRunning, 0.2, true},  {tbRunning, 0.25, false}, {tbRunning, 0.3, false},
        {tbFilling, 0.1, false}, {tbDraining, 0.1, false}, {tbEmpty, 0, false},
    };
    for (const Case& c : cases) {
        Bar.State = c.state;
        Bar.FillLevel = c.level;
        EXPECT_EQ(Bar.IsScary(), c.scary) << int(c.state) << " " << c.level;
    }
}

TEST_F(TimeBar, TipFiveWithItsArrowOnceTheRunningBarFallsBelowNineTenths) {
    TTipQueue& tips = *Player.Tips;
    // Filling or draining below 0.9 shows nothing, nor does running above it.
    for (auto [state, level] : {std::pair{tbFilling, 0.5}, {tbDraining, 0.5}, {tbRunning, 0.9}}) {
        Bar.State = state;
        Bar.FillLevel = level;
        Bar.Draw();
        EXPECT_TRUE(tips.IsEmpty()) << int(state);
    }

    Bar.State = tbRunning;
    Bar.FillLevel = 0.89;
    Bar.Draw();
    ASSERT_EQ(tips.Count(), 1);
    EXPECT_TRUE(tips.WasShown(5));
    TTip* tip = tips.GetTip(0);
    EXPECT_EQ(tip->GetOwner(), &Screen);
    EXPECT_TRUE(tip->Visible);
    const TKey& k = tip->GetCurrent();
    // Centred on (640, 300).
    EXPECT_EQ(k.X, 640 - k.Width / 2);
    EXPECT_EQ(k.Y, 300 - k.Height / 2);
    EXPECT_EQ(tip->GetChild(0)->GetImageName(), "ui/tips/tip05");
    TGWidget* arrow = tip->GetChild(1);
    EXPECT_EQ(arrow->GetImageName(), "ui/tips/arrow3");
    EXPECT_EQ(arrow->GetCurrent().X, 767);
    EXPECT_EQ(arrow->GetCurrent().Y, 118);

    // Once closed it never comes back for this player.
    tips.CloseCurrent();
    EXPECT_TRUE(tips.IsEmpty());
    Bar.FillLevel = 0.5;
    Bar.Draw();
    EXPECT_TRUE(tips.IsEmpty());
}

TEST_F(TimeBar, AtMostTenBubblesAndNoneAboveTheFillLevel) {
    SetTimeLimit("1000");
    Bar.State = tbRunning;
    Bar.FillLevel = 1;
    int most = 0;
    for (int i = 0; i < 60 * 64; ++i) {
        Step();
        most = std::max(most, ActiveBubbles());
        for (const TTimeBarBubble& b : Bar.Bubbles) {
            if (!b.Active)
                continue;
            ASSERT_LE(b.Rise, Bar.FillLevel);
            ASSERT_GE(b.Speed, 0.1);
            ASSERT_LT(b.Speed, 0.2);
            ASSERT_GE(b.Wobble, -5);
            ASSERT_LT(b.Wobble, 5);
            ASSERT_GE(b.Variant, 1);
            ASSERT_LE(b.Variant, 3);
        }
    }
    // Bubbles start every 0.5 to 1 s and rise for 5 to 10 s: the ten are
    // all in use before long.
    EXPECT_EQ(most, TTimeBar::BubbleCount);

    // An emptying bar loses its bubbles from the top.
    Bar.FillLevel = 0.3;
    Bar.Update();
    for (const TTimeBarBubble& b : Bar.Bubbles) {
        if (b.Active) {
            EXPECT_LE(b.Rise, 0.3);
        }
    }
}

TEST_F(TimeBar, WithAllTenRisingTheNextStartsAsSoonAsOneIsFree) {
    Bar.FillLevel = 1;
    for (TTimeBarBubble& b : Bar.Bubbles) {
        b.Active = true;
        b.Speed = 0.1;
    }
    Bar.SpawnTimer = 0;
    Bar.Update();
    EXPECT_LT(Bar.SpawnTimer, 0);
    EXPECT_EQ(ActiveBubbles(), 10);

    Bar.Bubbles[3].Active = false;
    Bar.Update();
    const TTimeBarBubble& b = Bar.Bubbles[3];
    EXPECT_TRUE(b.Active);
    EXPECT_DOUBLE_EQ(b.Rise, Frame * b.Speed);
    EXPECT_GE(Bar.SpawnTimer, 0.5);
    EXPECT_LT(Bar.SpawnTimer, 1.0);
}

// --- pixels -------------------------------------------------------------------------

constexpr uint32_t Backdrop = 0x123456;

// The part of the screen the bar, its bubbles and crampons lie in.
constexpr int AreaLeft = 700, AreaTop = 100, AreaRight = 800, AreaBottom = 560;

std::unique_ptr<TGraphicsFile> DemoPicture(const std::string& Path) {
    return std::make_unique<TPNGFIle>(std::string(TOLVANE_DEMO_DIR) + "/graphics/" + Path);
}

// The sizes of the two crampons, which cover the bar.
TRect CramponBox(int Which) {
    const TSequence* s = USpritePool::SpritePool->GetSequence("stuff/crampon" + std::to_string(Which));
    const int y = Which == 1 ? 188 : 440;
    return TRect{752, y, 752 + s->Width, y + s->Height};
}

bool Inside(const TRect& r, int x, int y) {
    return r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom;
}

TEST_F(TimeBar, PictureShowsTheLowerPartOfTheTimelineForTheFillLevel) {
    const auto timeline = DemoPicture("levels/01/timeline.png");
    const TBitmap32& picture = *timeline->GetImage(0);
    const TRect crampons[] = {CramponBox(1), CramponBox(2)};
    struct Case {
        double level;
        int emptyRows; // the top rows of the bar not drawn
    } cases[] = {{1.0, 0}, {0.5, 198}, {0.75, 99}, {0.0, 397}, {1.5, 0}, {-0.5, 397}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        DeviceFixture::ClearTo(Backdrop);
        Bar.State = tbDraining;
        Bar.FillLevel = c.level;
        Bar.Draw();
        EXPECT_EQ(Bar.FillLevel, std::clamp(c.level, 0.0, 1.0));
        int wrong = 0;
        for (int y = AreaTop; y < AreaBottom; ++y)
            for (int x = AreaLeft; x < AreaRight; ++x) {
                if (Inside(crampons[0], x, y) || Inside(crampons[1], x, y))
                    continue;
                const bool onBar = x >= 744 && x < 792 && y >= 118 + c.emptyRows && y < 515;
                const uint32_t want = onBar ? picture.At(x - 744, y - 118) & RGBMask32 : Backdrop;
                if (DeviceFixture::Pixel(x, y) != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(TimeBar, BubblesAndCramponsStandAtTheirRoundedPlaces) {
    // The screen as it should look: the crampons and one bubble of picture 2
    // drawn straight, at X = sin(0) x 4 - 0.5 + 765 = 764.5, which rounds to
    // 764, and Y = (1 - 0.5) x 390 + 118 = 313.
    DeviceFixture::ClearTo(Backdrop);
    auto frame0 = [](const char* id) { return USpritePool::SpritePool->GetSequence(id)->GetSprite(0); };
    frame0("stuff/bubble02")->Draw(764, 313);
    frame0("stuff/crampon1")->Draw(752, 188);
    frame0("stuff/crampon2")->Draw(752, 440);
    std::vector<uint32_t> want;
    for (int y = AreaTop; y < AreaBottom; ++y)
        for (int x = AreaLeft; x < AreaRight; ++x)
            want.push_back(DeviceFixture::Pixel(x, y));

    // An empty bar (none of its picture shows) with that bubble.
    DeviceFixture::ClearTo(Backdrop);
    Bar.FillLevel = 0;
    TTimeBarBubble& b = Bar.Bubbles[6];
    b.Active = true;
    b.Variant = 2;
    b.Phase = 0;
    b.Wobble = -0.5;
    b.Rise = 0.5;
    Bar.Draw();
    size_t i = 0;
    int wrong = 0;
    for (int y = AreaTop; y < AreaBottom; ++y)
        for (int x = AreaLeft; x < AreaRight; ++x)
            if (DeviceFixture::Pixel(x, y) != want[i++] && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(wrong, 0);
}

} // namespace
