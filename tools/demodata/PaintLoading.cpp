// graphics/loading: the splash screen, the loading screen with its bar and
// its "click" button, the logos and the mouse cursor. Read from the files at
// every start, never bundled.

#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

using namespace demo;
using namespace demo::ui;

namespace {

// The game's title, large, with a warm outline.
void GameTitle(Canvas& c, int cx, int baseline, int px) {
    Text(c, cx + 3, baseline + 4, "7 Tolvane", FontKind::SerifBold, px, Rgba{30, 18, 8, 140}, Align::Centre);
    Text(c, cx, baseline, "7 Tolvane", FontKind::SerifBold, px, kGold, Align::Centre, 2, kInk);
}

// Dawn over seven far-off monuments.
Canvas Landscape(int w, int h, uint64_t seed) {
    Canvas c(w, h);
    Sky(c, Rgba{70, 110, 170}, Rgba{246, 206, 150}, h * 2 / 3);
    Cloud(c, w * 0.2, h * 0.18, 50);
    Cloud(c, w * 0.75, h * 0.12, 40);
    Hills(c, h * 0.62, 26, Rgba{120, 140, 150}, seed);
    for (int i = 0; i < 7; ++i)
        Tower(c, w * (0.1 + 0.13 * i), h * 0.66, 34 + 4 * (i % 3), 70 + 14 * ((i * 5) % 4),
              Rgba{110, 110, 130}, i);
    Hills(c, h * 0.72, 18, Rgba{128, 150, 76}, seed + 1);
    Hills(c, h * 0.84, 14, Rgba{96, 128, 56}, seed + 2);
    return c;
}

} // namespace

DEMODATA_PAINTER(PicturesLoading) {
    Pictures pics(out, "loading");

    // splash: centred on a black screen
    {
        Canvas c = Landscape(600, 400, 11);
        GameTitle(c, 300, 150, 72);
        Text(c, 300, 200, "a game of marbles and monuments", FontKind::Serif, 20, kCream, Align::Centre, 1,
             kInk);
        c.Vignette(0.5);
        pics.Jpeg("splashscreen.jpg", c, 90);
    }

    // loading screen with the slot of the bar at (220, 460), 359 x 46
    {
        Canvas c = Landscape(800, 600, 12);
        GameTitle(c, 400, 200, 96);
        Text(c, 400, 250, "A monument for every site, brick by brick", FontKind::Serif, 22, kCream,
             Align::Centre, 1, kInk);
        c.FillRoundRect(210, 450, 379, 66, 12, Solid(Rgba{30, 18, 8, 150}));
        c.FillRoundRect(212, 452, 375, 62, 10, LinearGradient({0, 452}, kGoldDark, {0, 514}, kWoodDark));
        c.FillRect(218, 458, 363, 50, kWoodDark);
        c.FillRect(220, 460, 359, 46, Rgba{40, 28, 16});
        c.Vignette(0.35);
        pics.Jpeg("loadingscreen.jpg", c, 90);
    }

    // the bar itself: bricks laid in a row, shown from the left as loading proceeds
    {
        Canvas c(359, 46, Rgba{40, 28, 16});
        for (int row = 0; row < 3; ++row) {
            int y = 3 + row * 13;
            for (int x = (row % 2) * -14 + 2; x < 359; x += 29) {
                Rgba col = Mix(Rgba{196, 98, 58}, Rgba{214, 140, 76}, ((x / 29 + row) % 3) / 3.0);
                c.FillRoundRect(x, y, 27, 12, 2,
                                LinearGradient({0, static_cast<double>(y)}, Shade(col, 1.2),
                                               {0, static_cast<double>(y + 12)}, Shade(col, 0.8)));
            }
        }
        pics.PngOpaque("loadingbar.png", c);
    }

    // "Loading..." over the bar (its alpha pulses)
    {
        Canvas c(359, 46);
        Text(c, 180, 31, "Loading...", FontKind::SerifBold, 24, kCream, Align::Centre, 2, kInk);
        pics.Png("loading.png", c);
    }

    // the button over the full bar: four files click01..04
    {
        Canvas strip = ButtonStrip(359, 46, "Click to begin", ButtonColour::Green, 24);
        pics.ButtonSet("click", strip, true);
    }

    // the logos, bottom left, over the loading screen and the main menu:
    // colours and an 8-bit mask file
    {
        Canvas c(300, 64);
        Canvas plate = WoodBoard(136, 52, 5);
        c.Draw(plate, 4, 6);
        Text(c, 72, 30, "Tolvane", FontKind::SerifBold, 20, kGold, Align::Centre, 1, kInk);
        Text(c, 72, 48, "workshop", FontKind::Serif, 13, kCream, Align::Centre);
        c.FillCircle(176, 32, 22, SphereShading({176, 32}, 22, kBlue));
        c.FillCircle(176, 32, 9, Solid(Rgba{255, 255, 255, 170}));
        Text(c, 206, 28, "made with", FontKind::Sans, 12, kCream, Align::Left, 1, kInk);
        Text(c, 206, 46, "code only", FontKind::SansBold, 14, kCream, Align::Left, 1, kInk);
        pics.Masked("logos", "jpg", c);
    }

    // the mouse cursor: its tip is pixel (0, 0)
    {
        Canvas c(24, 28);
        std::vector<Point> arrow = {{0.5, 0.5}, {0.5, 20}, {5.5, 15.5}, {9.5, 24.5},
                                    {13, 23},   {9, 14.5}, {15.5, 14.5}};
        c.FillPolygon(arrow, Solid(kInk));
        std::vector<Point> inner = {{2.2, 4},     {2.2, 16.2}, {6, 12.8},   {10.2, 21.8},
                                    {10.8, 21.4}, {6.9, 12.8}, {11.8, 12.8}};
        c.FillPolygon(inner, LinearGradient({0, 0}, kCream, {12, 20}, kGold));
        pics.PngKeyed("arrow.png", c);
    }

    pics.Finish();
}
