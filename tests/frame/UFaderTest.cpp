// The fader's pixels through the software device: black drawn over a white
// back buffer leaves 255 - alpha in every channel, so each pixel reads the
// alpha the fader drew there.

#include "tests/frame/FrameFixtures.h"

#include "engine/UD3DDevice.h"
#include "engine/UUtils.h"
#include "frame/UFader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t White = 0xFFFFFF;

struct FaderScreen {
    CaptureReset Capture;
    WindowlessDevice Device{true};
    TFader Fader;

    FaderScreen() { UUtils::SetFrameTime(0); }
    ~FaderScreen() { UUtils::SetFrameTime(0); }

    // One frame of Dt seconds on a white screen.
    void Frame(double Dt) {
        WindowlessDevice::ClearTo(White);
        UUtils::SetFrameTime(Dt);
        Fader.DrawTree();
    }
    // The alpha of the black drawn at (x, y).
    static int Alpha(int x, int y) {
        const uint32_t p = WindowlessDevice::Pixel(x, y);
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        return 255 - static_cast<int>(p & 0xFF);
    }
};

TEST(Fader, PlainFadeAlphaOverTime) {
    struct Case {
        bool reverse;
        double duration, delay;
        std::vector<double> frames;
        std::vector<int> alphas; // after each frame, the same all over the screen
        std::vector<bool> done;
    } cases[] = {
        // 0.25 s: 63.75 -> 64; 0.5 s: 127.5 -> 128 (halves to even); past the end 255.
        {false,
         1.0,
         0,
         {0.25, 0.25, 0.25, 0.25, 0.25, 0.25},
         {64, 128, 191, 255, 255, 255},
         {0, 0, 0, 0, 1, 1}},
        {true, 1.0, 0, {0.25, 0.25, 0.5, 0.5}, {191, 127, 0, 0}, {0, 0, 0, 1}},
        // The delay holds the final picture: done once more than 1.5 s passed.
        {false, 0.5, 1.0, {0.25, 0.25, 0.5, 0.5, 0.25}, {128, 255, 255, 255, 255}, {0, 0, 0, 0, 1}},
        // No length: the final picture at once, never a division by zero.
        {false, 0.0, 0, {0.1}, {255}, {1}},
        {true, -1.0, 0, {0.1}, {0}, {1}},
    };
    for (const Case& c : cases) {
        FaderScreen s;
        s.Fader.Start(c.reverse, std::nullopt, c.duration, fkPlain, c.delay);
        EXPECT_FALSE(s.Fader.IsDone());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            s.Frame(c.frames[i]);
            for (auto [x, y] : {std::pair{0, 0}, {799, 0}, {400, 300}, {0, 599}, {799, 599}})
                EXPECT_EQ(FaderScreen::Alpha(x, y), c.alphas[i]) << c.duration << " frame " << i;
            EXPECT_EQ(s.Fader.IsDone(), c.done[i]) << c.duration << " frame " << i;
        }
    }
}

TEST(Fader, StartIsIgnoredWhileRunningAndResetStopsDrawing) {
    FaderScreen s;
    EXPECT_TRUE(s.Fader.IsDone());
    s.Frame(0.25);
    EXPECT_EQ(FaderScreen::Alpha(400, 300), 0); // a fresh fader draws nothing

    s.Fader.Start(false, std::nullopt, 1.0, fkPlain, 0);
    s.Fader.Start(true, TPoint{10, 10}, 4.0, fkIris, 0); // ignored
    s.Frame(0.5);
    EXPECT_EQ(s.Fader.Kind, fkPlain);
    EXPECT_EQ(s.Fader.Centre, (TPoint{0, 0}));
    EXPECT_EQ(FaderScreen::Alpha(400, 300), 128);
    s.Frame(1.0);
    EXPECT_TRUE(s.Fader.IsDone());
    s.Frame(1.0);
    EXPECT_EQ(FaderScreen::Alpha(400, 300), 255); // stays black until reset
    s.Fader.Reset();
    s.Frame(0.25);
    EXPECT_EQ(FaderScreen::Alpha(400, 300), 0);
    s.Fader.Start(true, TPoint{10, 10}, 4.0, fkIris, 0); // after a reset: at once
    EXPECT_EQ(s.Fader.Kind, fkIris);
    EXPECT_EQ(s.Fader.Centre, (TPoint{10, 10}));
}

// The corner rule written out for the test.
int CornerAlpha(double r, double t, int cx, int cy, int x, int y) {
    if (r <= 0.01)
        return 255;
    const double d = std::hypot(x - cx, y - cy);
    const double w = 20 * std::fabs(std::sin(5 * std::atan2(x - cx, y - cy) + 20 * t)) + r + 50;
    return d < w ? static_cast<int>(std::nearbyint(255 * d / w)) : 255;
}

TEST(Fader, IrisCornersOnTheGrid) {
    FaderScreen s;
    s.Fader.Start(false, TPoint{400, 300}, 1.0, fkIris, 0);
    s.Frame(0.5); // closing: R = 200
    ASSERT_EQ(s.Fader.IrisRadius(), 200);
    // Straight below the centre the angle is 0: W = 20 |sin 10| + 250.
    const double w = 20 * std::fabs(std::sin(10.0)) + 250;
    EXPECT_EQ(s.Fader.IrisAlpha(200, 400, 400), std::lrint(255 * 100 / w));
    EXPECT_EQ(s.Fader.IrisAlpha(200, 400, 300), 0);
    EXPECT_EQ(s.Fader.IrisAlpha(0.01, 400, 300), 255);
    // Clear round the centre, black far outside the rim.
    EXPECT_LE(FaderScreen::Alpha(400, 300), 2);
    EXPECT_EQ(FaderScreen::Alpha(0, 0), 255);
    EXPECT_EQ(FaderScreen::Alpha(799, 599), 255);

    // A few cells across the rim and the hole, each compared pixel by pixel
    // with the same cell filled with the corner alphas of the rule, given
    // top-left, top-right, bottom-right, bottom-left.
    const std::pair<int, int> cells[] = {{40, 30}, {40, 40}, {30, 30}, {45, 25},
                                         {16, 30}, {62, 42}, {39, 18}, {80, 60}};
    std::vector<std::vector<int>> drawn;
    for (auto [i, j] : cells) {
        std::vector<int> block;
        for (int y = 10 * j; y < 10 * j + 10 && y < 600; ++y)
            for (int x = 10 * i; x < 10 * i + 10 && x < 800; ++x)
                block.push_back(FaderScreen::Alpha(x, y));
        drawn.push_back(block);
    }
    WindowlessDevice::ClearTo(White);
    auto black = [](int a) { return static_cast<uint32_t>(a) << 24; };
    for (auto [i, j] : cells) {
        const int x = 10 * i, y = 10 * j;
        auto a = [&](int px, int py) { return black(CornerAlpha(200, 0.5, 400, 300, px, py)); };
        UD3DDevice::D3DDevice->FillRect(Rect(x, y, x + 10, y + 10),
                                        {a(x, y), a(x + 10, y), a(x + 10, y + 10), a(x, y + 10)});
    }
    for (size_t c = 0; c < std::size(cells); ++c) {
        auto [i, j] = cells[c];
        size_t n = 0;
        for (int y = 10 * j; y < 10 * j + 10 && y < 600; ++y)
            for (int x = 10 * i; x < 10 * i + 10 && x < 800; ++x)
                EXPECT_EQ(drawn[c][n++], FaderScreen::Alpha(x, y)) << x << "," << y;
    }
}

TEST(Fader, IrisOpenAndClosedLimits) {
    struct Case {
        bool reverse;
        double duration;
        std::vector<double> frames;
        bool drawn; // after the last frame
        int centreAlpha;
    } cases[] = {
        // Closing, within its first 1/400: R >= 399, nothing drawn.
        {false, 1.0, {0.002}, false, 0},
        // Just after: drawn, the centre still clear.
        {false, 1.0, {0.01}, true, 0},
        // Closed: R = 0 covers everything in black.
        {false, 1.0, {0.5, 0.6}, true, 255},
        // Opening, during its last 1/400 and after: nothing.
        {true, 1.0, {0.999}, false, 0},
        {true, 1.0, {2.0}, false, 0},
        // Opening from black: black at its start.
        {true, 1.0, {0.0}, true, 255},
        // No length: closing is closed at once, opening open at once.
        {false, 0.0, {0.1}, true, 255},
        {true, 0.0, {0.1}, false, 0},
    };
    for (const Case& c : cases) {
        FaderScreen s;
        s.Fader.Start(c.reverse, TPoint{400, 300}, c.duration, fkIris, 0);
        for (double dt : c.frames)
            s.Frame(dt);
        EXPECT_EQ(FaderScreen::Alpha(400, 300), c.centreAlpha) << c.reverse << " " << c.frames.back();
        EXPECT_EQ(FaderScreen::Alpha(0, 0), c.drawn ? 255 : 0) << c.reverse << " " << c.frames.back();
        EXPECT_EQ(FaderScreen::Alpha(799, 599), c.drawn ? 255 : 0) << c.reverse << " " << c.frames.back();
    }
}

} // namespace
