// Sparkles: one per "Blink" element of a place in list order, the flash
// cycle (pause, additive flash played once at 15 frames a second, next
// pause), the random picture, the bounds of the pause, and the mouse, which a
// sparkle never takes.

#include "tests/frame/DialogFixtures.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "frame/UBlink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Blink, SparklesOfAPlaceInListOrder) {
    CaptureReset capture;
    UUtils::SetConfigFromText(R"(<Tolvane BlinkMinTime="1" BlinkMaxTime="2">
        <Blink Place="menu" X="10" Y="20"/>
        <Blink Place="map" X="30" Y="40"/>
        <Blink Place="menu" X="50" Y="60"/>
        <Blink Place="Menu" X="70" Y="80"/>
        <Blink Place="menu " X="90" Y="100"/>
    </Tolvane>)");
    struct Case {
        std::string place;
        std::vector<std::pair<double, double>> points;
    } cases[] = {
        {"menu", {{10, 20}, {50, 60}}},
        {"map", {{30, 40}}},
        {"Menu", {{70, 80}}}, // case-sensitive
        {"game", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        TGWidget owner;
        owner.AddChild(std::make_unique<TGWidget>());
        UBlink::AddBlinks(&owner, c.place);
        ASSERT_EQ(owner.ChildCount(), 1 + static_cast<int>(c.points.size())) << c.place;
        for (size_t i = 0; i < c.points.size(); ++i) {
            auto* blink = dynamic_cast<TBlink*>(owner.GetChild(static_cast<int>(i) + 1));
            ASSERT_NE(blink, nullptr) << c.place;
            EXPECT_EQ(blink->X, c.points[i].first) << c.place << " " << i;
            EXPECT_EQ(blink->Y, c.points[i].second) << c.place << " " << i;
            EXPECT_EQ(blink->GetOwner(), &owner);
        }
    }
    UUtils::FreeConfig();
}

TEST(Blink, FlashCycleWithEqualBoundsPausesExactlyThatLong) {
    DialogScreen screen;
    SetRootAttribute("BlinkMinTime", "2");
    SetRootAttribute("BlinkMaxTime", "2");
    constexpr uint32_t Grey = 0x404040;
    TBlink blink(100, 100);
    // Frames of 0.25 s from clock 0: each cycle is a pause of 2 s and a flash
    // of 10 frames at 15 a second (2/3 s), seen in three frames; the next
    // cycle begins at the first frame after the flash, 2.75 s on.
    for (int n = 0; n < 4 * 11; ++n) {
        WindowlessDevice::ClearTo(Grey);
        UUtils::SetFrameTime(0.25);
        blink.DrawTree();
        const int inCycle = n % 11;
        const bool flashing = inCycle >= 8;
        if (!flashing) {
            EXPECT_EQ(WindowlessDevice::Pixel(100, 100), Grey) << "frame " << n;
            continue;
        }
        // Additive: the frame's black corner leaves the grey as it was, its
        // lit centre only adds to it.
        const uint32_t centre = WindowlessDevice::Pixel(100, 100);
        EXPECT_NE(centre, Grey) << "frame " << n;
        for (int shift : {0, 8, 16})
            EXPECT_GE((centre >> shift) & 0xFF, 0x40u) << "frame " << n;
        EXPECT_EQ(WindowlessDevice::Pixel(81, 81), Grey) << "frame " << n;
        EXPECT_EQ(WindowlessDevice::Pixel(79, 100), Grey) << "frame " << n;
        // The clock has moved on by the frame just drawn.
        blink.Time -= 0.25;
        const TKey& c = blink.GetCurrent();
        blink.Time += 0.25;
        EXPECT_EQ(c.BlendMode, 2) << "frame " << n;
        EXPECT_EQ(c.Anchor, akCentre) << "frame " << n;
        EXPECT_EQ(c.X, 100);
        EXPECT_EQ(c.Y, 100);
        const int expectedFrame[] = {0, 3, 7}; // 0, 0.25 and 0.5 s at 15 a second
        EXPECT_EQ(c.CurrentFrameIndex(), expectedFrame[inCycle - 8]) << "frame " << n;
        const std::string name = c.GetSpriteName();
        EXPECT_TRUE(name == "stuff/meblink01" || name == "stuff/meblink02") << name;
    }
}

TEST(Blink, PictureIsEitherFlashWithEqualChances) {
    DialogScreen screen;
    int ones = 0, twos = 0;
    for (int i = 0; i < 400; ++i) {
        TBlink blink(0, 0);
        blink.BeforeDraw();
        const std::string name = blink.LastKey()->GetSpriteName();
        ones += name == "stuff/meblink01";
        twos += name == "stuff/meblink02";
    }
    EXPECT_EQ(ones + twos, 400);
    EXPECT_GT(ones, 150);
    EXPECT_GT(twos, 150);
}

TEST(Blink, PausesStayInsideTheRangeTheBoundsSpan) {
    DialogScreen screen;
    struct Case {
        const char* min;
        const char* max;
        double low, high;
    } cases[] = {
        {"1", "5", 1, 5},         {"5", "1", 1, 5}, // the wrong way round
        {"-2", "3", 0, 3},                          // never below 0
        {"-3", "-1", 0, 0},                         // nothing above 0: no pause at all
        {"0,5", "0,5", 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SetRootAttribute("BlinkMinTime", c.min);
        SetRootAttribute("BlinkMaxTime", c.max);
        double shortest = 1e9, longest = -1e9;
        for (int i = 0; i < 100; ++i) {
            TBlink blink(0, 0);
            blink.BeforeDraw();
            // The key without picture at the clock, then the flash's first key.
            const TAnimation::TKeyList& keys = blink.GetKeys();
            ASSERT_GE(keys.size(), 2u);
            EXPECT_EQ(keys[0]->GetSpriteName(), "");
            const double pause = keys[1]->Time - keys[0]->Time;
            shortest = std::min(shortest, pause);
            longest = std::max(longest, pause);
        }
        EXPECT_GE(shortest, c.low) << c.min << ".." << c.max;
        EXPECT_LE(longest, c.high) << c.min << ".." << c.max;
        // The pauses spread over the range, not onto one end of it.
        EXPECT_LE(shortest, c.low + (c.high - c.low) / 10) << c.min << ".." << c.max;
        EXPECT_GE(longest, c.high - (c.high - c.low) / 10) << c.min << ".." << c.max;
    }
}

TEST(Blink, NeverTakesTheMouse) {
    DialogScreen screen;
    SetRootAttribute("BlinkMinTime", "0");
    SetRootAttribute("BlinkMaxTime", "0");
    TGWidget root;
    auto* under = root.AddChild(std::make_unique<TGWidget>());
    under->LastKey()->SetSprite("fix/w200x200");
    int dblClicks = 0;
    under->OnDblClick = [&](TGWidget*) { ++dblClicks; };
    auto* button = root.AddChild(std::make_unique<TGButton>());
    button->LastKey()->X = 50;
    button->LastKey()->Y = 50;
    button->SetImageSet("ui/options/btok");
    int clicks = 0;
    button->OnClick = [&](TGWidget*) { ++clicks; };
    // Flashing at once, over the button's middle and over the plain widget.
    auto* overButton = root.AddChild(std::make_unique<TBlink>(60, 60));
    auto* overWidget = root.AddChild(std::make_unique<TBlink>(150, 150));
    root.DrawTree();
    ASSERT_TRUE(overButton->HitTest(TPoint{60, 60}));
    ASSERT_TRUE(overWidget->HitTest(TPoint{150, 150}));

    EXPECT_EQ(Send(root, wmMouseDown, 60, 60).Msg, wmMouseDown);
    EXPECT_EQ(TGWidget::GetCaptured(), button);
    EXPECT_EQ(button->State, 2);
    Send(root, wmMouseUp, 60, 60);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Send(root, wmMouseDown, 150, 150).Msg, wmConsumed);
    EXPECT_EQ(TGWidget::GetCaptured(), under);
    Send(root, wmMouseUp, 150, 150);
    EXPECT_EQ(Send(root, wmDblClick, 150, 150).Msg, wmConsumed);
    EXPECT_EQ(dblClicks, 1);
}

} // namespace
