// graphics/levels/01 .. 07: the seven sites. Each has its own landscape
// (back), its tiles with one picture per layer count (fielda = cleared), its
// monument rising through 25 phases (tolvane), cabin, shutter parchment,
// time-bar fill and background animations. The board (x 220..719,
// y 20..519), the time bar (x 744..792, y 118..515), the conveyor (y 548)
// and the ground the figures walk on (y 560..600) are left where the game
// puts them.

#include "tools/demodata/DemoContent.h"
#include "tools/demodata/Folder.h"
#include "tools/demodata/PlayKit.h"
#include "tools/demodata/Text.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace demo::play {
namespace {

struct Palette {
    Rgba skyTop, skyLow, far, nearHill, ground, groundDark, tile, cleared, accent;
};

Palette PaletteOf(int level) {
    switch (level) {
    case 1: // moorland morning
        return {{120, 170, 220}, {236, 226, 196}, {122, 150, 120}, {86, 124, 70}, {108, 128, 64},
                {74, 90, 46},    {150, 146, 138}, {150, 134, 96},  {60, 130, 70}};
    case 2: // desert noon
        return {{226, 160, 80}, {250, 226, 160}, {214, 164, 100}, {226, 186, 112}, {222, 188, 120},
                {184, 146, 86}, {214, 176, 118}, {230, 204, 150}, {230, 170, 40}};
    case 3: // sea cliffs
        return {{70, 140, 210}, {200, 226, 240}, {40, 90, 150},   {120, 130, 110}, {130, 134, 112},
                {92, 96, 82},   {206, 206, 200}, {170, 168, 150}, {200, 50, 40}};
    case 4: // lake at dusk
        return {{70, 50, 110}, {240, 150, 110}, {60, 66, 110},   {44, 70, 60},  {60, 86, 62},
                {38, 56, 40},  {120, 140, 170}, {110, 110, 100}, {70, 120, 200}};
    case 5: // snowy mountains
        return {{130, 170, 210}, {226, 236, 244}, {190, 204, 224}, {226, 234, 244}, {222, 230, 240},
                {170, 184, 204}, {170, 200, 226}, {200, 206, 214}, {110, 180, 230}};
    case 6: // marsh forest
        return {{140, 160, 140}, {210, 220, 190}, {70, 100, 80},  {50, 80, 50}, {92, 100, 58},
                {62, 68, 40},    {120, 96, 66},   {120, 110, 80}, {90, 150, 60}};
    default: // volcanic night
        return {{20, 10, 24}, {130, 40, 30}, {50, 30, 34}, {36, 26, 28},  {56, 44, 44},
                {34, 26, 28}, {90, 80, 86},  {80, 66, 62}, {255, 110, 30}};
    }
}

std::string Folder2(int level) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "levels/%02d", level);
    return buf;
}

// --- the landscape -------------------------------------------------------------------------

// Fills below a ridge line (per column) with a colour that hazes with depth.
void Ridge(Canvas& c, uint64_t seed, double base, double amp, double cell, Rgba top, Rgba bottom,
           double sharp = 0) {
    for (int x = 0; x < c.Width(); ++x) {
        double n = 0.65 * ValueNoise(seed, x, 0, cell) + 0.35 * ValueNoise(seed + 9, x, 0, cell / 3);
        if (sharp > 0) // peaks: fold the noise into ridges
            n = 1 - std::fabs(2 * n - 1) * sharp;
        int ry = static_cast<int>(base - amp * n);
        for (int y = std::max(0, ry); y < c.Height(); ++y)
            c.Set(x, y, Mix(top, bottom, (y - ry) / std::max(1.0, c.Height() - ry + 0.0)));
    }
}

void SiteScenery(Canvas& c, int level, const Palette& pal) {
    Rng rng(static_cast<uint64_t>(level) * 1000);
    switch (level) {
    case 1:
        c.FillCircle(120, 90, 34, RadialGradient({120, 90}, 60, Rgba{255, 250, 220}, Rgba{255, 240, 200, 0}));
        Ridge(c, 11, 420, 90, 260, pal.far, Mix(pal.far, pal.nearHill, 0.5));
        Ridge(c, 12, 500, 70, 180, pal.nearHill, pal.groundDark);
        for (int k = 0; k < 140; ++k) { // heather
            double x = rng.Range(0, 800), y = rng.Range(470, 530);
            c.FillCircle(x, y, 1.6, Solid({150, 90, 160}));
        }
        break;
    case 2:
        c.FillCircle(660, 80, 40, RadialGradient({660, 80}, 70, Rgba{255, 255, 230}, Rgba{255, 230, 160, 0}));
        Ridge(c, 21, 440, 60, 300, pal.far, pal.nearHill);
        Ridge(c, 22, 505, 50, 220, pal.nearHill, pal.ground);
        for (int k = 0; k < 5; ++k) { // far rock needles
            double x = 60 + k * 170 + rng.Range(-30, 30);
            c.FillPolygon(
                {{x - 10, 430}, {x - 4, 360 - k % 2 * 30.0}, {x + 6, 365 - k % 2 * 30.0}, {x + 12, 430}},
                Solid(Shade(pal.far, 0.85)));
        }
        break;
    case 3:
        c.FillRect(0, 360, 800, 170, LinearGradient({0, 360}, pal.far, {0, 530}, Shade(pal.far, 0.6)));
        for (int k = 0; k < 90; ++k) { // wave lines
            double x = rng.Range(0, 800), y = rng.Range(370, 520), len = rng.Range(8, 30);
            c.Line(x, y, x + len, y, 1.2, Solid(WithAlpha(White, 70)));
        }
        c.FillPolygon({{0, 300}, {90, 290}, {170, 330}, {230, 380}, {260, 530}, {0, 530}},
                      LinearGradient({0, 300}, Rgba{150, 150, 130}, {260, 530}, Rgba{90, 88, 78}));
        c.FillPolygon({{0, 300}, {90, 290}, {170, 330}, {120, 322}, {0, 318}}, Solid({110, 150, 80}));
        break;
    case 4:
        c.FillCircle(600, 150, 26, Solid({255, 220, 190}));
        Ridge(c, 41, 380, 160, 200, pal.far, Shade(pal.far, 0.7), 1.0);
        c.FillRect(0, 400, 800, 130,
                   LinearGradient({0, 400}, Rgba{150, 110, 140}, {0, 530}, Rgba{50, 50, 90}));
        for (int k = 0; k < 60; ++k) {
            double y = rng.Range(405, 525), x = rng.Range(0, 800);
            c.Line(x, y, x + rng.Range(10, 40), y, 1, Solid(WithAlpha({255, 200, 170}, 60)));
        }
        Ridge(c, 42, 520, 30, 120, pal.nearHill, pal.groundDark);
        break;
    case 5:
        Ridge(c, 51, 380, 220, 160, pal.far, Mix(pal.far, pal.skyLow, 0.4), 1.0);
        Ridge(c, 52, 470, 120, 120, pal.nearHill, Mix(pal.nearHill, {170, 190, 214}, 0.5), 1.0);
        for (int x = 0; x < 800; ++x) // blue shade on the right flanks
            for (int y = 200; y < 530; ++y) {
                Rgba p = c.Get(x, y);
                if (p.b > 200 && ValueNoise(53, x, y, 30) > 0.62)
                    c.Set(x, y, Shade(p, 0.9));
            }
        break;
    case 6:
        Ridge(c, 61, 430, 50, 200, pal.far, pal.nearHill);
        for (int k = 0; k < 70; ++k) { // conifers
            double x = rng.Range(-10, 810), h = rng.Range(60, 130), y = rng.Range(470, 530);
            Rgba col = Shade(pal.nearHill, rng.Range(0.7, 1.1));
            c.Line(x, y, x, y - h * 0.2, 3, Solid({80, 60, 40}));
            c.FillPolygon({{x - h * 0.22, y - h * 0.15}, {x, y - h}, {x + h * 0.22, y - h * 0.15}},
                          Solid(col));
        }
        for (int k = 0; k < 8; ++k) { // pools of the marsh
            double x = rng.Range(0, 800), y = rng.Range(515, 535);
            c.FillEllipse(x, y, rng.Range(20, 50), 4, Solid({120, 140, 130}));
        }
        break;
    default: {
        for (int k = 0; k < 120; ++k) { // stars
            double x = rng.Range(0, 800), y = rng.Range(0, 260);
            c.FillCircle(x, y, rng.Range(0.5, 1.3),
                         Solid(WithAlpha(White, static_cast<uint8_t>(rng.Int(120, 255)))));
        }
        c.FillPolygon({{260, 520}, {400, 250}, {470, 245}, {640, 520}},
                      LinearGradient({400, 250}, Rgba{70, 40, 40}, {500, 520}, Rgba{30, 20, 22}));
        c.FillEllipse(435, 248, 36, 8, Solid({255, 140, 40}));
        c.FillCircle(435, 200, 60,
                     RadialGradient({435, 230}, 90, Rgba{255, 100, 30, 120}, Rgba{255, 80, 20, 0}));
        Ridge(c, 71, 510, 60, 140, pal.nearHill, pal.groundDark, 0.8);
        break;
    }
    }
}

Canvas Back(int level, const content::Level& site, const Palette& pal) {
    Canvas c(800, 600);
    for (int y = 0; y < 600; ++y) {
        Rgba row = Mix(pal.skyTop, pal.skyLow, std::pow(y / 520.0, 1.3));
        for (int x = 0; x < 800; ++x)
            c.Set(x, y, row);
    }
    // a few clouds (not at night)
    if (level != 7) {
        Rng rng(static_cast<uint64_t>(level) * 77);
        for (int k = 0; k < 6; ++k) {
            double cx = rng.Range(0, 800), cy = rng.Range(30, 200);
            for (int b = 0; b < 5; ++b)
                c.FillEllipse(cx + b * 16 - 32, cy - (b % 2) * 6, 22, 12,
                              Solid(WithAlpha(Mix(White, pal.skyLow, 0.2), 150)));
        }
    }
    SiteScenery(c, level, pal);
    // the ground the figures walk on
    for (int y = 528; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            double n = 0.6 * ValueNoise(level * 5 + 1, x, y, 18) + 0.4 * ValueNoise(level * 5 + 2, x, y, 4);
            c.Set(x, y, Mix(pal.ground, pal.groundDark, 0.2 + 0.6 * n + (y - 528) / 200.0));
        }
    for (int x = 0; x < 800; ++x) // a soft edge where the ground meets the land behind
        for (int y = 524; y < 532; ++y)
            c.Set(x, y, Mix(c.Get(x, y), pal.groundDark, 0.5 - std::fabs(y - 528) / 8.0));
    // the frame round the board
    c.FillRect(212, 12, 516, 516,
               LinearGradient({212, 12}, Shade(Wood, 1.2), {728, 528}, Shade(WoodDark, 0.8)));
    c.FillRect(218, 18, 504, 504, Solid(Shade(WoodDark, 0.5)));
    for (Point p : {Point{215, 15}, Point{725, 15}, Point{215, 525}, Point{725, 525}})
        c.FillCircle(p.x, p.y, 5, SphereShading(p, 5, Gold));
    // the time bar's trough
    c.FillRoundRect(737, 104, 62, 424, 10,
                    LinearGradient({737, 104}, Shade(Wood, 1.2), {799, 528}, Shade(WoodDark, 0.8)));
    c.FillRect(744, 118, 48, 397, LinearGradient({744, 0}, Rgba{20, 22, 30}, {792, 0}, Rgba{50, 54, 64}));
    c.FillCircle(768, 110, 5, SphereShading({768, 110}, 5, Gold));
    c.FillCircle(768, 522, 5, SphereShading({768, 522}, 5, Gold));
    // the conveyor: its belt's top at y 548 from the left end (x 236) to the right (x 724)
    for (int x = 244; x < 724; x += 60) {
        c.FillRect(x, 556, 5, 30, Solid(Shade(WoodDark, 0.9)));
        c.FillRect(x - 4, 584, 13, 4, Solid(Shade(WoodDark, 0.7)));
    }
    c.FillRoundRect(232, 547, 494, 11, 5, Solid({60, 58, 62}));
    c.FillRect(236, 548, 486, 3, Solid({110, 106, 110}));
    for (int x = 240; x < 722; x += 12)
        c.FillCircle(x, 553, 2.2, SphereShading({double(x), 553}, 2.2, Rgba{170, 170, 176}));
    (void)site;
    c.Grain(static_cast<uint64_t>(level), 0.025);
    return c;
}

// --- tiles --------------------------------------------------------------------------------

// The tile picture of a layer count: every 50 x 50 cell a stack of bevelled
// layers (light from the upper left), 0 = the cleared ground.
Canvas Field(int level, int layers, const Palette& pal) {
    Canvas c(500, 500);
    const uint64_t seed = static_cast<uint64_t>(level) * 100 + static_cast<uint64_t>(layers);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) {
            int cx = x % 50, cy = y % 50;
            double n = 0.7 * ValueNoise(seed, x, y, 7) + 0.3 * ValueNoise(seed + 5, x, y, 2);
            int d = std::min({cx, cy, 49 - cx, 49 - cy});
            Rgba p;
            if (layers == 0) {
                p = Mix(pal.cleared, Shade(pal.cleared, 0.75), n * 0.6);
                if (d == 0)
                    p = Shade(p, 0.85);
            } else if (d == 0) {
                p = Shade(pal.tile, 0.35);
            } else {
                // which layer ring this pixel is on: 4 px per layer from the edge
                int ring = std::min(layers, (d - 1) / 4);
                Rgba base = Mix(pal.tile, Shade(pal.tile, 0.62), (layers - 1) / 4.0);
                base = Mix(base, Shade(pal.accent, 0.9), 0.08 * layers);
                p = Shade(base, 0.92 + 0.1 * ring / std::max(1, layers));
                if (ring < layers && (d - 1) % 4 < 3) {
                    // a bevel: lit on the top and left sides
                    bool lit = (cy <= cx && cy <= 49 - cx) || (cx <= cy && cx <= 49 - cy);
                    p = Shade(p, lit ? 1.22 : 0.7);
                }
                p = Shade(p, 0.92 + 0.16 * n);
            }
            c.Set(x, y, p);
        }
    // a few cracks on worn tiles
    Rng rng(seed);
    if (layers > 0)
        for (int k = 0; k < 25; ++k) {
            double x = rng.Range(5, 495), y = rng.Range(5, 495);
            c.Polyline({{x, y},
                        {x + rng.Range(-5, 5), y + rng.Range(2, 6)},
                        {x + rng.Range(-6, 6), y + rng.Range(6, 10)}},
                       0.8, Solid(WithAlpha(Shade(pal.tile, 0.4), 150)));
        }
    return c;
}

// --- the monuments -------------------------------------------------------------------------

// The finished monument of a site, W x H, standing on the bottom edge.
Canvas Monument(int level, int W, int H, const Palette& pal) {
    Canvas c(W, H);
    const double cx = W / 2.0, base = H - 1.0;
    auto lit = [](Rgba col, double x0, double x1) {
        return LinearGradient({x0, 0}, Shade(col, 1.25), {x1, 0}, Shade(col, 0.7));
    };
    auto courses = [&](double x0, double y0, double x1, double y1, Rgba col, double step) {
        for (double y = y0 + step; y < y1; y += step)
            c.Line(x0 + 1, y, x1 - 1, y, 0.8, Solid(WithAlpha(Shade(col, 0.5), 120)));
    };
    switch (level) {
    case 1: { // the Moor Tower: a round keep with battlements and a banner
        c.FillRect(static_cast<int>(cx - 70), static_cast<int>(base - 30), 140, 30,
                   lit(Stone, cx - 70, cx + 70));
        c.FillRect(static_cast<int>(cx - 52), 60, 104, static_cast<int>(base - 90),
                   lit(Stone, cx - 52, cx + 52));
        courses(cx - 52, 60, cx + 52, base - 30, Stone, 12);
        for (int k = 0; k < 5; ++k)
            c.FillRect(static_cast<int>(cx - 56 + k * 24), 40, 16, 22, lit(Stone, cx - 56, cx + 56));
        c.FillRect(static_cast<int>(cx - 58), 58, 116, 8, Solid(Shade(Stone, 0.8)));
        for (double y : {110.0, 180.0, 250.0})
            c.FillRoundRect(cx - 6, y, 12, 24, 6, Solid({40, 36, 40}));
        c.FillRoundRect(cx - 16, base - 56, 32, 56, 16, Solid(WoodDark));
        c.Line(cx, 40, cx, 2, 2, Solid(Ink));
        c.FillPolygon({{cx + 1, 4}, {cx + 34, 12}, {cx + 1, 22}}, Solid(pal.accent));
        break;
    }
    case 2: { // the Sun Steps: a stepped pyramid with a golden disc
        for (int k = 0; k < 7; ++k) {
            double w = 184 - k * 24, top = base - (k + 1) * 38;
            c.FillRect(static_cast<int>(cx - w / 2), static_cast<int>(top), static_cast<int>(w), 38,
                       lit(Sandstone, cx - w / 2, cx + w / 2));
            c.Line(cx - w / 2, top, cx + w / 2, top, 1.5, Solid(Shade(Sandstone, 1.3)));
        }
        c.FillRect(static_cast<int>(cx - 12), static_cast<int>(base - 266), 24, 266,
                   Solid(WithAlpha(Shade(Sandstone, 0.8), 160)));
        c.FillCircle(cx, 50, 30, SphereShading({cx, 50}, 30, Gold));
        for (int k = 0; k < 12; ++k) {
            double a = k * Pi / 6;
            c.Line(cx + 34 * std::cos(a), 50 + 34 * std::sin(a), cx + 44 * std::cos(a), 50 + 44 * std::sin(a),
                   3, Solid(Gold));
        }
        break;
    }
    case 3: { // the Gull Light: a striped lighthouse
        std::vector<Point> body = {{cx - 42, base}, {cx + 42, base}, {cx + 26, 80}, {cx - 26, 80}};
        c.FillPolygon(body, lit({236, 234, 226}, cx - 42, cx + 42));
        for (int k = 0; k < 4; ++k) {
            double y0 = 110 + k * 60, y1 = y0 + 28;
            double w0 = 26 + 16 * (y0 - 80) / (base - 80), w1 = 26 + 16 * (y1 - 80) / (base - 80);
            c.FillPolygon({{cx - w0, y0}, {cx + w0, y0}, {cx + w1, y1}, {cx - w1, y1}},
                          lit(pal.accent, cx - w1, cx + w1));
        }
        c.FillRect(static_cast<int>(cx - 34), 70, 68, 12, Solid({60, 60, 66}));
        c.FillRect(static_cast<int>(cx - 22), 30, 44, 40, Solid({255, 236, 150}));
        for (double x : {cx - 22, cx - 7, cx + 8, cx + 22})
            c.Line(x, 30, x, 70, 2, Solid({60, 60, 66}));
        c.FillPolygon({{cx - 28, 30}, {cx, 4}, {cx + 28, 30}}, lit(pal.accent, cx - 28, cx + 28));
        c.FillRoundRect(cx - 12, base - 40, 24, 40, 10, Solid(WoodDark));
        break;
    }
    case 4: { // the Lake Dome: columns under a blue dome
        c.FillRect(static_cast<int>(cx - 88), static_cast<int>(base - 24), 176, 24,
                   lit(Stone, cx - 88, cx + 88));
        c.FillRect(static_cast<int>(cx - 80), static_cast<int>(base - 36), 160, 12,
                   lit(Stone, cx - 80, cx + 80));
        for (int k = 0; k < 6; ++k) {
            double x = cx - 70 + k * 28;
            c.FillRect(static_cast<int>(x - 7), 150, 14, static_cast<int>(base - 186),
                       lit({222, 218, 206}, x - 7, x + 7));
        }
        c.FillRect(static_cast<int>(cx - 84), 132, 168, 20, lit({222, 218, 206}, cx - 84, cx + 84));
        c.FillShape(
            cx - 76, 40, cx + 76, 134,
            [&](double x, double y) {
                double nx = (x - cx) / 76, ny = (y - 134) / 94;
                return y <= 134 && nx * nx + ny * ny <= 1;
            },
            SphereShading({cx, 134}, 96, pal.accent));
        c.FillRect(static_cast<int>(cx - 3), 20, 6, 24, Solid(Gold));
        c.FillCircle(cx, 18, 6, SphereShading({cx, 18}, 6, Gold));
        break;
    }
    case 5: { // the Ice Spire: a tall obelisk with crystals round its foot
        c.FillPolygon({{cx - 34, base}, {cx + 34, base}, {cx + 16, 50}, {cx, 10}, {cx - 16, 50}},
                      lit({200, 224, 244}, cx - 34, cx + 34));
        c.FillPolygon({{cx, 10}, {cx + 16, 50}, {cx + 34, base}, {cx + 8, base}},
                      Solid(WithAlpha({120, 160, 210}, 150)));
        for (int k = 0; k < 7; ++k) {
            double x = cx - 80 + k * 27, h = 40 + (k % 3) * 22;
            c.FillPolygon({{x - 10, base}, {x, base - h}, {x + 10, base}},
                          lit({170, 214, 246}, x - 10, x + 10));
        }
        for (double y : {90.0, 150.0, 210.0})
            c.FillPolygon({{cx - 6, y}, {cx, y - 10}, {cx + 6, y}, {cx, y + 10}}, Solid({255, 255, 255}));
        break;
    }
    case 6: { // the Green Hall: a wooden hall with three roofs
        for (int k = 0; k < 3; ++k) {
            double w = 150 - k * 36, bottom = base - k * 100, top = bottom - 100;
            c.FillRect(static_cast<int>(cx - w / 2 + 10), static_cast<int>(top + 30),
                       static_cast<int>(w - 20), 70, lit(Wood, cx - w / 2, cx + w / 2));
            for (double x = cx - w / 2 + 18; x < cx + w / 2 - 10; x += 14)
                c.Line(x, top + 32, x, bottom, 1, Solid(Shade(WoodDark, 0.9)));
            c.FillPolygon({{cx - w / 2 - 14, top + 36},
                           {cx, top},
                           {cx + w / 2 + 14, top + 36},
                           {cx + w / 2, top + 30},
                           {cx - w / 2, top + 30}},
                          lit(pal.accent, cx - w / 2, cx + w / 2));
        }
        c.FillRoundRect(cx - 14, base - 50, 28, 50, 12, Solid(WoodDark));
        c.FillCircle(cx, base - 312, 8, SphereShading({cx, base - 312}, 8, Gold));
        break;
    }
    default: { // the Ember Gate: a dark arch with glowing runes
        Rgba basalt{72, 64, 70};
        c.FillRect(static_cast<int>(cx - 90), 60, 180, static_cast<int>(base - 60),
                   lit(basalt, cx - 90, cx + 90));
        Canvas hole(W, H);
        hole.FillShape(
            cx - 52, 120, cx + 52, base + 1,
            [&](double x, double y) {
                double nx = (x - cx) / 52, ny = (y - 170) / 50;
                return (y >= 170 && std::fabs(x - cx) <= 52) || (nx * nx + ny * ny <= 1);
            },
            Solid(White));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (hole.Get(x, y).a > 0) {
                    Rgba p = c.Get(x, y);
                    p.a = static_cast<uint8_t>(p.a * (255 - hole.Get(x, y).a) / 255);
                    c.Set(x, y, p);
                }
        courses(cx - 90, 60, cx + 90, base, basalt, 20);
        c.FillRect(static_cast<int>(cx - 100), 40, 200, 24, lit(Shade(basalt, 1.2), cx - 100, cx + 100));
        for (int k = 0; k < 6; ++k) {
            double x = cx - 75 + k * 30;
            c.Polyline({{x, 46}, {x + 6, 52}, {x, 58}, {x + 6, 58}}, 2, Solid(pal.accent));
        }
        for (double y : {90.0, 230.0, 290.0})
            for (double s : {-1.0, 1.0})
                c.FillCircle(
                    cx + s * 72, y, 5,
                    RadialGradient({cx + s * 72, y}, 5, Rgba{255, 220, 120}, WithAlpha(pal.accent, 120)));
        break;
    }
    }
    return c;
}

// Phase p of 25: the monument revealed from the bottom up, with scaffolding at
// the working height until the last phase.
Canvas Phase(const Canvas& done, int p) {
    const int W = done.Width(), H = done.Height();
    Canvas c(W, H);
    const int top = content::MonumentBuiltTop(H, p);
    for (int y = std::max(0, top); y < H; ++y)
        for (int x = 0; x < W; ++x)
            c.Set(x, y, done.Get(x, y));
    if (p < 24) {
        // foundation pit marks, stacked materials and scaffolding
        c.FillRect(6, H - 6, W - 12, 6, Solid(WithAlpha(Ink, 120)));
        const Paint pole = Solid(Wood);
        // the walkway the small workers stand on
        const double sy = content::ScaffoldTop(H, p);
        for (double x : {10.0, W / 2.0, W - 10.0})
            c.Line(x, sy, x, H - 1, 3, pole);
        for (double y = H - 1; y > sy; y -= 36)
            c.Line(6, y, W - 6, y, 2.5, pole);
        c.Line(6, sy, W - 6, sy, 3.5, Solid(Shade(Wood, 1.2)));
        for (int k = 0; k < 3; ++k)
            DrawBrick(c, W - 30 + k * 8.0, sy - 5, 0, 1 + k % 2, 0.7);
    } else {
        // finished: a garland of little flags
        for (int k = 0; k < 9; ++k) {
            double x = 10 + k * (W - 20) / 8.0, y = H - 60 + 6 * std::sin(k);
            c.FillPolygon({{x - 5, y}, {x + 5, y}, {x, y + 9}}, Solid(Hsv(k * 40, 0.7, 0.95)));
        }
    }
    return c;
}

// --- other pictures ---------------------------------------------------------------------------

Canvas Cabin(int level, const Palette& pal) {
    Canvas c(100, 85);
    Rgba wall = level == 5 ? Rgba{150, 110, 80} : level == 2 ? Sandstone : Wood;
    c.FillRect(8, 32, 84, 53, LinearGradient({8, 0}, Shade(wall, 1.2), {92, 0}, Shade(wall, 0.75)));
    for (int y = 38; y < 85; y += 8)
        c.Line(9, y, 91, y, 1, Solid(Shade(wall, 0.6)));
    c.FillRect(72, 8, 10, 26, Solid(Shade(Stone, 0.8))); // the chimney
    c.FillPolygon({{0, 36}, {50, 6}, {100, 36}, {94, 40}, {50, 14}, {6, 40}}, Solid(Shade(pal.accent, 0.8)));
    c.FillPolygon({{6, 36}, {50, 10}, {94, 36}, {94, 34}},
                  LinearGradient({0, 10}, Shade(pal.accent, 1.1), {100, 36}, Shade(pal.accent, 0.7)));
    c.FillRoundRect(16, 48, 26, 37, 4, Solid(Shade(WoodDark, 0.7))); // the open door
    c.FillRect(56, 50, 22, 18, Solid({250, 220, 140}));
    c.Line(67, 50, 67, 68, 2, Solid(WoodDark));
    c.Line(56, 59, 78, 59, 2, Solid(WoodDark));
    if (level == 5)
        c.FillPolygon({{0, 36}, {50, 6}, {100, 36}, {100, 32}, {50, 2}, {0, 32}}, Solid({246, 250, 255}));
    c.Outline(WithAlpha(Ink, 220), 1);
    return c;
}

Canvas ShutterParch(int level, const content::Level& site, const Canvas& monument, int done) {
    Canvas c =
        ParchmentPaper(content::kShutterW, content::kShutterH, 500 + static_cast<uint64_t>(level), true);
    TextFace title("DejaVuSerif-Bold.ttf", 40), small("DejaVuSerif-Italic.ttf", 17);
    title.DrawAligned(c, content::kShutterW / 2, 74, Align::Centre, std::string(site.title), Solid(Ink));
    small.DrawAligned(c, content::kShutterW / 2, 102, Align::Centre,
                      done == 7 ? "The monument is finished!"
                                : "Stage " + std::to_string(std::min(done + 1, 7)) + " of 7",
                      Solid(Shade(Ink, 1.4)));
    // the monument sketched in sepia, as far as it is built
    Canvas sketch = Phase(monument, done == 7 ? 24 : std::min(24, done * 25 / 7))
                        .Scaled(monument.Width() * 3 / 4, monument.Height() * 3 / 4);
    for (int y = 0; y < sketch.Height(); ++y)
        for (int x = 0; x < sketch.Width(); ++x) {
            Rgba p = sketch.Get(x, y);
            int l = (p.r * 3 + p.g * 6 + p.b) / 10;
            sketch.Set(x, y,
                       {static_cast<uint8_t>(70 + l / 3), static_cast<uint8_t>(48 + l / 4),
                        static_cast<uint8_t>(28 + l / 6), static_cast<uint8_t>(p.a * 0.8)});
        }
    c.Draw(sketch, (content::kShutterW - sketch.Width()) / 2, 120);
    // seven stage seals, the done ones in red wax
    for (int k = 0; k < 7; ++k) {
        double x = content::kShutterW / 2.0 + (k - 3) * 46, y = 418;
        if (k < done) {
            c.FillCircle(x, y, 14, SphereShading({x, y}, 14, {180, 30, 30}));
            c.Polyline({{x - 6, y}, {x - 1, y + 5}, {x + 7, y - 6}}, 2.4, Solid({255, 230, 200}));
        } else {
            c.StrokeEllipse(x, y, 13, 13, 2, Solid(Shade(ParchmentDark, 0.8)));
        }
    }
    return c;
}

void Animations(FolderOut& f, int level, const content::Level& site, const Palette& pal) {
    for (int a = 0; a < site.animationCount; ++a) {
        const content::BackgroundAnimation& b = site.animations[static_cast<size_t>(a)];
        const std::string src(b.src);
        const int w = b.w, h = b.h, n = b.frames;
        if (src == "flag") {
            f.Png(
                src,
                MakeFrames(
                    n,
                    [&](int i, int) {
                        Canvas c(w, h);
                        c.Line(3, 2, 3, h - 1, 2.5, Solid(WoodDark));
                        std::vector<Point> pts;
                        for (int k = 0; k <= 10; ++k)
                            pts.push_back({4 + k * 2.8, 4 + 3 * std::sin(k * 0.6 - i * 2 * Pi / n) * k / 10});
                        for (int k = 10; k >= 0; --k)
                            pts.push_back(
                                {4 + k * 2.8, 22 + 3 * std::sin(k * 0.6 - i * 2 * Pi / n) * k / 10});
                        c.FillPolygon(pts, Solid(pal.accent));
                        c.Outline(WithAlpha(Ink, 200), 1);
                        return c;
                    }),
                Look::Alpha);
        } else if (src == "gull" || src == "crow") {
            // a bird in flight, facing right; hard-edged, so a keyed GIF strip
            Rgba body = src == "gull" ? Rgba{246, 246, 240} : Rgba{40, 36, 44};
            f.GifStrip(
                src,
                MakeFrames(
                    n,
                    [&](int i, int) {
                        Canvas c(w, h);
                        double flap = std::sin(i * 2 * Pi / n) * 9;
                        c.FillEllipse(22, 13, 9, 3.5, Solid(body));
                        c.FillCircle(30, 11, 3, Solid(body));
                        c.FillPolygon({{33, 10}, {38, 11.5}, {33, 12.5}},
                                      Solid(src == "gull" ? Rgba{240, 180, 40} : Rgba{70, 60, 50}));
                        c.Polyline({{4, 12 - flap}, {14, 8 - flap * 0.5}, {22, 12}}, 3,
                                   Solid(Shade(body, 0.85)));
                        c.Polyline({{16, 13}, {22, 12}, {10, 5 - flap * 0.8}}, 2.5, Solid(Shade(body, 0.7)));
                        c.Outline(WithAlpha(Ink, 220), 1);
                        return c;
                    }),
                Look::Keyed);
        } else if (src == "beetle" || src == "dragonfly") {
            // crosses its picture from right to left once per appearance
            f.Png(src,
                  MakeFrames(
                      n,
                      [&](int i, int) {
                          Canvas c(w, h);
                          double t = double(i) / (n - 1), x = w + 10 - (w + 20) * t;
                          if (src == "beetle") {
                              for (int k = 0; k < 3; ++k) {
                                  double lx = x - 4 + k * 5, sw = (i + k) % 2 ? 2 : -2;
                                  c.Line(lx, h - 9, lx + sw, h - 2, 1.2, Solid(Ink));
                              }
                              c.FillEllipse(x, h - 10, 9, 6, SphereShading({x, h - 10.0}, 9, {40, 90, 70}));
                              c.FillCircle(x - 9, h - 10, 3.5, Solid({30, 30, 30}));
                          } else {
                              double y = h / 2.0 + 6 * std::sin(t * 4 * Pi);
                              c.Line(x, y, x + 22, y, 2.5, Solid({60, 130, 160}));
                              double wing = (i % 2 ? 7 : 3);
                              for (double s : {-1.0, 1.0}) {
                                  c.FillEllipse(x + 5, y + s * wing * 0.8, 7, 2.2,
                                                Solid(WithAlpha({220, 240, 255}, 170)));
                                  c.FillEllipse(x + 12, y + s * wing * 0.7, 6, 2,
                                                Solid(WithAlpha({220, 240, 255}, 150)));
                              }
                              c.FillCircle(x - 2, y, 2.8, Solid({40, 90, 120}));
                          }
                          return c;
                      }),
                  Look::Alpha);
        } else if (src == "meteor") {
            // additive, on black: the streak grows, then fades; an animated GIF
            // whose later images only hold the part that changed, at an offset
            f.GifAnimated(src,
                          MakeFrames(n,
                                     [&](int i, int) {
                                         Canvas c(w, h, Black);
                                         double head = std::min(1.0, (i + 1) / 8.0),
                                                tail = std::max(0.0, (i - 5) / 6.0);
                                         auto at = [&](double t) {
                                             return Point{w - 6 - (w - 12) * t, 6 + (h - 12) * t};
                                         };
                                         const int steps = 24;
                                         for (int k = 0; k < steps; ++k) {
                                             double t = tail + (head - tail) * k / steps;
                                             Point p = at(t);
                                             // a few fixed shades only, so the palette stays small
                                             int level8 = std::clamp(static_cast<int>(8.0 * k / steps), 0, 7);
                                             if (i >= 9)
                                                 level8 = std::max(0, level8 - (i - 8) * 2);
                                             Rgba col = Shade(Rgba{255, 230, 190}, (level8 + 1) / 8.0);
                                             int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
                                             for (int dy = -1; dy <= 1; ++dy)
                                                 for (int dx = -1; dx <= 1; ++dx)
                                                     if (c.Inside(px + dx, py + dy) &&
                                                         (dx == 0 || dy == 0 || level8 > 5))
                                                         c.Set(px + dx, py + dy, col);
                                         }
                                         return c;
                                     }),
                          6);
        } else if (src == "sunrays" || src == "glitter" || src == "fireflies" || src == "lava" ||
                   src == "lightning") {
            f.Png(src,
                  MakeFrames(
                      n,
                      [&](int i, int) {
                          Canvas c(w, h, Black);
                          Rng rng(static_cast<uint64_t>(level) * 31 + src.size());
                          if (src == "sunrays") {
                              for (int k = 0; k < 10; ++k) {
                                  double a = k * Pi / 5 + i * Pi / (5.0 * n), len = 34 + 8 * (k % 2);
                                  double x1 = w / 2.0 + len * std::cos(a), y1 = h / 2.0 + len * std::sin(a);
                                  c.Line(
                                      w / 2.0, h / 2.0, x1, y1, 5,
                                      LinearGradient({w / 2.0, h / 2.0}, Rgba{120, 90, 30}, {x1, y1}, Black));
                              }
                          } else if (src == "lava") {
                              for (int k = 0; k < 14; ++k) {
                                  double x = rng.Range(0, w), len = rng.Range(30, 90),
                                         v = 0.55 + 0.45 * std::sin(i * 2 * Pi / n + k);
                                  c.Polyline({{x, rng.Range(5, 35)},
                                              {x + len * 0.5, rng.Range(5, 35)},
                                              {x + len, rng.Range(5, 35)}},
                                             2.2, Solid(Shade({255, 110, 30}, v)));
                              }
                          } else if (src == "lightning") {
                              std::vector<Point> bolt;
                              double x = w / 2.0 + rng.Range(-10, 10);
                              Rng flick(static_cast<uint64_t>(i) + 5);
                              for (int k = 0; k <= 8; ++k) {
                                  bolt.push_back({x, k * (h - 4) / 8.0});
                                  x += flick.Range(-10, 10);
                              }
                              c.Polyline(bolt, 7, Solid({50, 40, 90}));
                              c.Polyline(bolt, 2.5, Solid({220, 220, 255}));
                          } else { // twinkling points: glitter on the sea, fireflies in the reeds
                              Rgba col = src == "glitter" ? Rgba{200, 220, 255} : Rgba{190, 255, 120};
                              for (int k = 0; k < 26; ++k) {
                                  double x = rng.Range(4, w - 4), y = rng.Range(4, h - 4),
                                         ph = rng.Range(0, 2 * Pi);
                                  if (src == "fireflies")
                                      x += 4 * std::sin(i * 2 * Pi / n + ph),
                                          y += 3 * std::cos(i * 2 * Pi / n + ph);
                                  double v = std::max(0.0, std::sin(i * 2 * Pi / n + ph));
                                  c.FillCircle(x, y, 2.5, RadialGradient({x, y}, 2.5, Shade(col, v), Black));
                              }
                          }
                          return c;
                      }),
                  Look::Additive);
        } else if (src == "snow") {
            f.Png(src,
                  MakeFrames(n,
                             [&](int i, int) {
                                 Canvas c(w, h);
                                 Rng rng(55);
                                 for (int k = 0; k < 90; ++k) {
                                     double x0 = rng.Range(0, w), y0 = rng.Range(0, h),
                                            r = rng.Range(1.0, 2.4);
                                     double y = std::fmod(y0 + i * h / double(n), h),
                                            x = x0 + 3 * std::sin(y / 30 + k);
                                     c.FillCircle(x, y, r, Solid(WithAlpha(White, 230)));
                                 }
                                 return c;
                             }),
                  Look::Alpha);
        } else if (src == "smoke") {
            f.Png(src,
                  MakeFrames(n,
                             [&](int i, int) {
                                 Canvas c(w, h);
                                 for (int k = 0; k < 4; ++k) {
                                     double t = std::fmod((k + double(i) / n) / 4.0, 1.0);
                                     double y = h - 6 - (h - 20) * t, x = w / 2.0 + 6 * std::sin(t * 5) * t,
                                            r = 4 + 10 * t;
                                     c.FillCircle(
                                         x, y, r,
                                         Solid(Rgba{200, 200, 200, static_cast<uint8_t>(200 * (1 - t))}));
                                 }
                                 return c;
                             }),
                  Look::Alpha);
        } else {
            throw std::logic_error("no picture for background animation " + src);
        }
    }
}

void PaintLevel(Folder& out, int level) {
    const content::Level& site = content::kLevels[static_cast<size_t>(level - 1)];
    const Palette pal = PaletteOf(level);
    FolderOut f(out, Folder2(level));
    Canvas back = Back(level, site, pal);
    if (level == 4)
        f.Png("back", back, Look::Opaque);
    else
        f.Jpeg("back", back, false, 90);
    for (int layers = 0; layers <= site.maxTile; ++layers)
        f.Png(std::string("field") + static_cast<char>('a' + layers), Field(level, layers, pal),
              Look::Opaque);
    const Canvas monument = Monument(level, site.monumentW, site.monumentH, pal);
    f.Png("tolvane", MakeFrames(25, [&](int p, int) { return Phase(monument, p); }), Look::Alpha);
    Canvas cabin = Cabin(level, pal);
    if (level == 2 || level == 5)
        f.Jpeg("cabin", cabin, true, 92);
    else
        f.Png("cabin", cabin, level == 7 ? Look::Keyed : Look::Alpha);
    f.Png("parch", MakeFrames(8, [&](int k, int) { return ShutterParch(level, site, monument, k); }),
          Look::Opaque);
    // the time-bar fill, in the site's colour with a glassy shine
    Canvas bar(48, 397);
    for (int y = 0; y < 397; ++y)
        for (int x = 0; x < 48; ++x) {
            double shine = std::exp(-std::pow((x - 14) / 6.0, 2));
            Rgba col = Mix(Shade(pal.accent, 1.1), Shade(pal.accent, 0.55), x / 48.0);
            if (y % 40 < 2)
                col = Shade(col, 0.8);
            bar.Set(x, y, Mix(col, White, 0.45 * shine));
        }
    f.Png("timeline", bar, Look::Opaque);
    Animations(f, level, site, pal);
    f.WriteSheet();
}

} // namespace
} // namespace demo::play

DEMODATA_PAINTER(Level01) {
    demo::play::PaintLevel(out, 1);
}
DEMODATA_PAINTER(Level02) {
    demo::play::PaintLevel(out, 2);
}
DEMODATA_PAINTER(Level03) {
    demo::play::PaintLevel(out, 3);
}
DEMODATA_PAINTER(Level04) {
    demo::play::PaintLevel(out, 4);
}
DEMODATA_PAINTER(Level05) {
    demo::play::PaintLevel(out, 5);
}
DEMODATA_PAINTER(Level06) {
    demo::play::PaintLevel(out, 6);
}
DEMODATA_PAINTER(Level07) {
    demo::play::PaintLevel(out, 7);
}
