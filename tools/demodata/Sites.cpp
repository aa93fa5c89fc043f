// The seven sites: colours, landscapes and monuments (Sites.h).

#include "tools/demodata/Sites.h"

#include "tools/demodata/DemoContent.h"
#include "tools/demodata/PlayKit.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace demo::play {

// The colours are filled in by position, so they must keep the order of Palette's fields. Level 7
// has no case of its own: it and numbers outside 1 to 6 get the volcanic palette.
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

namespace {

// Fills below a ridge line (per column) with a colour that hazes with depth.
void Ridge(Canvas& c, uint64_t seed, double base, double amp, double cell, Rgba top, Rgba bottom,
           double sharp = 0) {
    // Each column gets its own crest height from coarse noise plus a finer layer at a third of the
    // cell size. The second seed is offset by 9 so that the two layers don't move together.
    for (int x = 0; x < c.Width(); ++x) {
        double n = 0.65 * ValueNoise(seed, x, 0, cell) + 0.35 * ValueNoise(seed + 9, x, 0, cell / 3);
        if (sharp > 0) // peaks: fold the noise into ridges
            n = 1 - std::fabs(2 * n - 1) * sharp;
        // A larger n lifts the crest, because y grows downwards. With base 420 and amp 90 it lies
        // between rows 330 and 420 for n in 0..1.
        int ry = static_cast<int>(base - amp * n);
        // The column is filled down to the last row of the canvas, so ridges must be painted from
        // far to near, or a far one would cover all that stands below its crest. A crest above the
        // canvas is cut at row 0, but the fade still counts from ry.
        for (int y = std::max(0, ry); y < c.Height(); ++y)
            c.Set(x, y, Mix(top, bottom, (y - ry) / std::max(1.0, c.Height() - ry + 0.0)));
    }
}

void SiteScenery(Canvas& c, int level, const Palette& pal) {
    // The seed depends on the level alone, so a site looks the same on every run. Each item takes
    // its numbers from this one generator in turn: an extra call shifts the items drawn after it.
    Rng rng(static_cast<uint64_t>(level) * 1000);
    switch (level) {
    case 1:
        c.FillCircle(120, 90, 34, RadialGradient({120, 90}, 60, Rgba{255, 250, 220}, Rgba{255, 240, 200, 0}));
        // The far ridge has its base at 420 and the near one at 500, so the near hills cover the
        // feet of the far ones. The heather is scattered afterwards to lie on the near slope.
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
            // Needles stand 170 pixels apart and are moved by up to 30 either way, so two can't
            // come closer than 110. Odd ones are 30 pixels taller: their tips are at 330 and 335
            // instead of 360 and 365.
            double x = 60 + k * 170 + rng.Range(-30, 30);
            c.FillPolygon(
                {{x - 10, 430}, {x - 4, 360 - k % 2 * 30.0}, {x + 6, 365 - k % 2 * 30.0}, {x + 12, 430}},
                Solid(Shade(pal.far, 0.85)));
        }
        break;
    case 3:
        // The sea reaches down to row 530, two rows past the start of the ground that Landscape
        // paints at 528, so no strip of sky is left between them.
        c.FillRect(0, 360, 800, 170, LinearGradient({0, 360}, pal.far, {0, 530}, Shade(pal.far, 0.6)));
        for (int k = 0; k < 90; ++k) { // wave lines
            double x = rng.Range(0, 800), y = rng.Range(370, 520), len = rng.Range(8, 30);
            c.Line(x, y, x + len, y, 1.2, Solid(WithAlpha(White, 70)));
        }
        c.FillPolygon({{0, 300}, {90, 290}, {170, 330}, {230, 380}, {260, 530}, {0, 530}},
                      LinearGradient({0, 300}, Rgba{150, 150, 130}, {260, 530}, Rgba{90, 88, 78}));
        // The grass reuses the cliff's three upper points and is drawn over it, so its top edge
        // matches the rock exactly. Change the two outlines together.
        c.FillPolygon({{0, 300}, {90, 290}, {170, 330}, {120, 322}, {0, 318}}, Solid({110, 150, 80}));
        break;
    case 4:
        c.FillCircle(600, 150, 26, Solid({255, 220, 190}));
        Ridge(c, 41, 380, 160, 200, pal.far, Shade(pal.far, 0.7), 1.0);
        // The lake begins at row 400, below the mountains' base at 380, and covers the lower part
        // of their fill. Glints and the near shore must follow it to stay visible.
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
                // A pixel qualifies by its own colour and by the noise: blue above 200, and noise
                // above 0.62. It is then darkened by a tenth, which leaves broad patches of shade
                // about 30 pixels in size.
                if (p.b > 200 && ValueNoise(53, x, y, 30) > 0.62)
                    c.Set(x, y, Shade(p, 0.9));
            }
        break;
    case 6:
        Ridge(c, 61, 430, 50, 200, pal.far, pal.nearHill);
        for (int k = 0; k < 70; ++k) { // conifers
            // The range runs 10 pixels past both sides, so trees are also cut by the picture's
            // edges and the forest doesn't seem to stop there.
            double x = rng.Range(-10, 810), h = rng.Range(60, 130), y = rng.Range(470, 530);
            Rgba col = Shade(pal.nearHill, rng.Range(0.7, 1.1));
            // Trunk and crown overlap: for h = 100 the trunk reaches up to y - 20 and the crown
            // starts at y - 15. The crown is drawn second and hides the joint.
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
        // The cone comes after the stars, so it hides those behind it. Crater and glow go on top
        // of the cone, and the dark near ridge last, over its foot.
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

} // namespace

// Paints from back to front on a fixed 800 x 600 canvas: sky, clouds, scenery, ground, and then
// the seam between the last two. Each layer relies on covering what the one before left too low,
// and SiteScenery uses coordinates made for this size.
Canvas Landscape(int level) {
    const Palette pal = PaletteOf(level);
    Canvas c(800, 600);
    for (int y = 0; y < 600; ++y) {
        // The power above 1 holds the upper colour longer: halfway, at row 260, the mix is 0.5 to
        // the power 1.3 = 0.41 and not 0.5. Rows from 528 down are covered by the ground later.
        Rgba row = Mix(pal.skyTop, pal.skyLow, std::pow(y / 520.0, 1.3));
        for (int x = 0; x < 800; ++x)
            c.Set(x, y, row);
    }
    // a few clouds (not at night)
    if (level != 7) {
        Rng rng(static_cast<uint64_t>(level) * 77);
        for (int k = 0; k < 6; ++k) {
            double cx = rng.Range(0, 800), cy = rng.Range(30, 200);
            // A cloud is five overlapping ellipses from cx - 32 to cx + 32, the second and fourth
            // raised by 6 pixels. They are partly transparent, so it looks denser where they
            // overlap.
            for (int b = 0; b < 5; ++b)
                c.FillEllipse(cx + b * 16 - 32, cy - (b % 2) * 6, 22, 12,
                              Solid(WithAlpha(Mix(White, pal.skyLow, 0.2), 150)));
        }
    }
    // The scenery comes after the clouds so that peaks stand in front of them, and before the
    // ground, which cuts off hills, sea and tree feet at row 528.
    SiteScenery(c, level, pal);
    // the ground the figures walk on
    for (int y = 528; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            double n = 0.6 * ValueNoise(level * 5 + 1, x, y, 18) + 0.4 * ValueNoise(level * 5 + 2, x, y, 4);
            // The ground darkens towards the viewer. At medium noise of 0.5 the mix is 0.5 on row
            // 528 and 0.5 + 71 / 200 = 0.855 on the last row.
            c.Set(x, y, Mix(pal.ground, pal.groundDark, 0.2 + 0.6 * n + (y - 528) / 200.0));
        }
    // The weight of the dark tone is 0.5 on row 528 and falls off to both sides: 0 on row 524 and
    // 0.125 on row 531. The step reads the pixels already there, so scenery and ground must both
    // be finished.
    for (int x = 0; x < 800; ++x) // a soft edge where the ground meets the land behind
        for (int y = 524; y < 532; ++y)
            c.Set(x, y, Mix(c.Get(x, y), pal.groundDark, 0.5 - std::fabs(y - 528) / 8.0));
    return c;
}

Canvas Monument(int level) {
    // Levels count from 1 and the table from 0. The number is not checked before it is used as an
    // index, so the caller has to pass a level that kLevels contains.
    const content::Level& site = content::kLevels[static_cast<size_t>(level - 1)];
    const int W = site.monumentW, H = site.monumentH;
    const Palette pal = PaletteOf(level);
    Canvas c(W, H);
    // base is the last row of the picture, not the one after it. Shapes that should fill that row
    // as well therefore add 1 to their height.
    const double cx = W / 2.0, base = H - 1.0;
    // Both gradient points share the same y, so the shading runs purely from left to right. On a
    // straight wall this gives the look of a round body lit from the left.
    auto lit = [](Rgba col, double x0, double x1) {
        return LinearGradient({x0, 0}, Shade(col, 1.25), {x1, 0}, Shade(col, 0.7));
    };
    // Draws the joints between rows of stone. The first line lies one step below y0 and the last
    // above y1, so the edges stay clear: from 60 in steps of 12 they fall on 72, 84 and so on. One
    // pixel is left free at each side.
    auto courses = [&](double x0, double y0, double x1, double y1, Rgba col, double step) {
        for (double y = y0 + step; y < y1; y += step)
            c.Line(x0 + 1, y, x1 - 1, y, 0.8, Solid(WithAlpha(Shade(col, 0.5), 120)));
    };
    switch (level) {
    case 1: { // the Moor Tower: a round keep with battlements and a banner
        c.FillRect(static_cast<int>(cx - 70), static_cast<int>(base - 30), 140, 30,
                   lit(Stone, cx - 70, cx + 70));
        // Upper parts are placed from the top of the canvas and lower ones from base, so a change
        // of monumentH stretches the shaft in between. Its height, base - 90 from row 60, ends at
        // base - 30, where the foot begins.
        c.FillRect(static_cast<int>(cx - 52), 60, 104, static_cast<int>(base - 90),
                   lit(Stone, cx - 52, cx + 52));
        courses(cx - 52, 60, cx + 52, base - 30, Stone, 12);
        // Five merlons 16 wide at steps of 24 reach from cx - 56 to cx + 56. Their lower ends, at
        // row 62, run into the dark band drawn next from row 58.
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
    case 2: { // the Sun Clock: a sandstone clock tower with an open belfry and a gilded sun on its cap
        const Rgba sand = Sandstone, hollow{70, 44, 26};
        // the plinth with its cornice and gate
        c.FillRect(static_cast<int>(cx - 70), static_cast<int>(base - 34), 140, 35,
                   lit(Shade(sand, 0.9), cx - 70, cx + 70));
        c.FillRect(static_cast<int>(cx - 74), static_cast<int>(base - 40), 148, 7, Solid(Shade(sand, 1.15)));
        c.FillRoundRect(cx - 14, base - 30, 28, 31, 12, Solid(hollow));
        // the shaft, lit corners and two slit windows
        const double shaftTop = 122, shaftBottom = base - 40;
        c.FillRect(static_cast<int>(cx - 46), static_cast<int>(shaftTop), 92,
                   static_cast<int>(shaftBottom - shaftTop), lit(sand, cx - 46, cx + 46));
        courses(cx - 46, shaftTop, cx + 46, shaftBottom, sand, 14);
        c.FillRect(static_cast<int>(cx - 46), static_cast<int>(shaftTop), 6,
                   static_cast<int>(shaftBottom - shaftTop), Solid(Shade(sand, 1.2)));
        c.FillRect(static_cast<int>(cx + 40), static_cast<int>(shaftTop), 6,
                   static_cast<int>(shaftBottom - shaftTop), Solid(Shade(sand, 0.75)));
        for (double y : {224.0, 266.0})
            c.FillRoundRect(cx - 5, y, 10, 26, 5, Solid(hollow));
        // the belfry: an open arch with its bell, on a cornice over the shaft
        c.FillRect(static_cast<int>(cx - 44), 64, 88, 50, lit(sand, cx - 44, cx + 44));
        // The opening is rounded at both ends and reaches row 120. The cornice drawn next covers
        // rows 112 to 121, which hides the lower curve and leaves an arch with a flat sill.
        c.FillRoundRect(cx - 28, 70, 56, 50, 26, Solid(hollow));
        c.FillRect(static_cast<int>(cx - 54), 112, 108, 10, Solid(Shade(sand, 1.15)));
        c.Line(cx, 70, cx, 80, 2, Solid(Ink));
        c.FillPolygon({{cx - 11, 100}, {cx - 8, 84}, {cx, 79}, {cx + 8, 84}, {cx + 11, 100}},
                      lit(Gold, cx - 11, cx + 11));
        c.FillCircle(cx, 102, 3, Solid(Shade(Gold, 0.6)));
        // the clock: a cream face in a gold ring, twelve marks and its hands at ten past ten
        const double fy = 170;
        c.FillCircle(cx, fy, 36, SphereShading({cx, fy}, 36, Gold));
        c.FillCircle(cx, fy, 30, Solid({250, 240, 212}));
        for (int k = 0; k < 12; ++k) {
            // Marks stand every 30 degrees and all end at radius 28. Each third one starts at 21
            // instead of 24, so the quarters are 7 pixels long and the rest 4.
            const double a = k * Pi / 6, r0 = k % 3 == 0 ? 21 : 24;
            c.Line(cx + r0 * std::cos(a), fy + r0 * std::sin(a), cx + 28 * std::cos(a), fy + 28 * std::sin(a),
                   k % 3 == 0 ? 2.6 : 1.4, Solid(hollow));
        }
        c.Line(cx, fy, cx - 13, fy - 8, 3, Solid(hollow));
        c.Line(cx, fy, cx + 12, fy - 19, 2, Solid(hollow));
        c.FillCircle(cx, fy, 3, Solid(Gold));
        // the cap in the site's colour, and the gilded sun on its spike
        c.FillShape(
            cx - 48, 38, cx + 48, 64,
            [&](double x, double y) {
                // The upper half of an ellipse centred on row 64, 48 wide to each side and 26
                // high, so its top is at row 38. The spike starts at row 40, inside the cap, and
                // so shows no gap.
                const double nx = (x - cx) / 48, ny = (y - 64) / 26;
                return y <= 64 && nx * nx + ny * ny <= 1;
            },
            SphereShading({cx, 60}, 52, pal.accent));
        c.Line(cx, 40, cx, 24, 2.5, Solid(Shade(Gold, 0.7)));
        for (int k = 0; k < 8; ++k) {
            const double a = k * Pi / 4;
            // The eight rays run from radius 10 to 14, and the disc drawn over their centre has
            // radius 8, which leaves a ring of 2 pixels between them.
            c.Line(cx + 10 * std::cos(a), 16 + 10 * std::sin(a), cx + 14 * std::cos(a), 16 + 14 * std::sin(a),
                   2, Solid(Gold));
        }
        c.FillCircle(cx, 16, 8, SphereShading({cx, 16}, 8, Gold));
        break;
    }
    case 3: { // the Granite Keeps: two round keeps under red cone roofs, joined by a gate wall
        const Rgba granite{176, 168, 166}, hollow{40, 36, 40};
        // the wall between them, its merlons, the gate with its grille and a banner
        const double wallTop = 176;
        c.FillRect(static_cast<int>(cx - 40), static_cast<int>(wallTop), 80,
                   static_cast<int>(base - wallTop + 1), lit(Shade(granite, 0.92), cx - 40, cx + 40));
        for (int k = 0; k < 4; ++k)
            c.FillRect(static_cast<int>(cx - 38 + k * 21), static_cast<int>(wallTop - 13), 12, 14,
                       lit(granite, cx - 40, cx + 40));
        courses(cx - 40, wallTop, cx + 40, base, granite, 16);
        c.FillShape(
            cx - 21, 268, cx + 21, base + 1,
            [&](double x, double y) {
                // The gate is a half circle of radius 21 standing on a rectangle. The circle's
                // centre is on row 289, where the straight sides begin, so its top at 268 agrees
                // with the bounding box.
                const double nx = (x - cx) / 21, ny = (y - 289) / 21;
                return (y >= 289 && std::fabs(x - cx) <= 21) || nx * nx + ny * ny <= 1;
            },
            Solid(hollow));
        for (double x = cx - 16; x <= cx + 16; x += 8)
            c.Line(x, 274, x, base, 1.6, Solid({120, 112, 108}));
        for (double y = 284; y < base; y += 12)
            c.Line(cx - 19, y, cx + 19, y, 1.4, Solid({120, 112, 108}));
        c.FillPolygon({{cx - 13, 188}, {cx + 13, 188}, {cx + 13, 240}, {cx, 231}, {cx - 13, 240}},
                      lit(pal.accent, cx - 13, cx + 13));
        c.FillPolygon({{cx, 198}, {cx + 6, 208}, {cx, 218}, {cx - 6, 208}}, Solid({250, 240, 212}));
        // the two keeps
        for (double tx : {cx - 62, cx + 62}) {
            c.FillRect(static_cast<int>(tx - 26), 92, 52, static_cast<int>(base - 92 + 1),
                       lit(granite, tx - 26, tx + 26));
            courses(tx - 26, 92, tx + 26, base, granite, 18);
            c.FillRect(static_cast<int>(tx - 29), 86, 58, 8, Solid(Shade(granite, 0.78)));
            for (double y : {128.0, 196.0, 262.0})
                c.FillRoundRect(tx - 3, y, 6, 18, 3, Solid(hollow));
            // The roof is 30 pixels wide to each side against 26 for the keep, so it overhangs by
            // 4, and its lower edge on row 89 covers the upper part of the band behind it.
            c.FillPolygon({{tx - 30, 89}, {tx, 16}, {tx + 30, 89}}, lit(pal.accent, tx - 30, tx + 30));
            c.Line(tx, 16, tx, 4, 1.5, Solid(Ink));
            c.FillPolygon({{tx + 1, 4}, {tx + 12, 7}, {tx + 1, 10}}, Solid(Shade(pal.accent, 1.2)));
        }
        // the speckles of granite
        Rng rng(300);
        for (int k = 0; k < 600; ++k) {
            const double x = rng.Range(4, W - 4), y = rng.Range(95, base - 2);
            // Speckles go just where the picture is already fully opaque, which keeps them off the
            // empty space around the keeps and off their half-transparent rims. The fixed seed
            // puts them in the same places each time.
            if (c.Get(static_cast<int>(x), static_cast<int>(y)).a == 255)
                c.FillCircle(x, y, 0.7, Solid(WithAlpha(Shade(granite, k % 2 ? 0.6 : 1.3), 150)));
        }
        break;
    }
    case 4: { // the Lake Dome: columns under a blue dome
        c.FillRect(static_cast<int>(cx - 88), static_cast<int>(base - 24), 176, 24,
                   lit(Stone, cx - 88, cx + 88));
        c.FillRect(static_cast<int>(cx - 80), static_cast<int>(base - 36), 160, 12,
                   lit(Stone, cx - 80, cx + 80));
        for (int k = 0; k < 6; ++k) {
            double x = cx - 70 + k * 28;
            // Starting at row 150, a height of base - 186 ends at base - 36, the top of the upper
            // step. The beam drawn next covers rows 132 to 151 and so the heads of the columns.
            c.FillRect(static_cast<int>(x - 7), 150, 14, static_cast<int>(base - 186),
                       lit({222, 218, 206}, x - 7, x + 7));
        }
        c.FillRect(static_cast<int>(cx - 84), 132, 168, 20, lit({222, 218, 206}, cx - 84, cx + 84));
        c.FillShape(
            cx - 76, 40, cx + 76, 134,
            [&](double x, double y) {
                // The dome is the upper half of an ellipse with its centre on row 134, 76 to each
                // side and 94 high. It therefore rises to row 40, and the golden post, which ends
                // at 44, stands in it.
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
        // The right half of the spire is tinted a second time with a partly transparent blue. The
        // gradient below still shows through, and the line down the middle reads as an edge.
        c.FillPolygon({{cx, 10}, {cx + 16, 50}, {cx + 34, base}, {cx + 8, base}},
                      Solid(WithAlpha({120, 160, 210}, 150)));
        for (int k = 0; k < 7; ++k) {
            // Heights repeat as 40, 62 and 84, and neighbours stand 27 pixels apart with feet 20
            // wide. They are drawn after the spire and so cover its foot.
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
            // Each storey is 100 high and 36 narrower than the one below: widths of 150, 114 and
            // 78. A storey's bottom is the roof tip of the one beneath, so drawing upwards lets
            // its wall stand in front of that roof. The ball on top reaches 320 pixels above base,
            // and the picture has to be tall enough for it.
            double w = 150 - k * 36, bottom = base - k * 100, top = bottom - 100;
            c.FillRect(static_cast<int>(cx - w / 2 + 10), static_cast<int>(top + 30),
                       static_cast<int>(w - 20), 70, lit(Wood, cx - w / 2, cx + w / 2));
            for (double x = cx - w / 2 + 18; x < cx + w / 2 - 10; x += 14)
                c.Line(x, top + 32, x, bottom, 1, Solid(Shade(WoodDark, 0.9)));
            // The eaves reach 14 pixels past each side and hang 6 lower than the corners at the
            // wall, which bends the roof's lower edge down at both ends.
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
        // Painting can't take anything away, so the opening is first drawn on a canvas of its own.
        // Its alpha then serves as the amount to remove from the gate.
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
                    // Removes as much alpha as the hole covers: where the hole is 255 nothing is
                    // left, and on its smooth rim a value of 128 leaves 127 of 255. The arch thus
                    // keeps a soft edge.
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

// Shows a monument while it is being built, at stage p: the rows from MonumentBuiltTop downwards
// are copied from the finished picture and the others stay transparent. From 24 on it counts as
// finished and gets flags in place of scaffolding.
Canvas Phase(const Canvas& done, int p) {
    const int W = done.Width(), H = done.Height();
    Canvas c(W, H);
    const int top = content::MonumentBuiltTop(H, p);
    // The computed top may lie above the picture, so it is limited to row 0 before it is used as a
    // coordinate.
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
        // Cross poles are counted from the ground upwards, every 36 pixels, and stop below the
        // walkway. They keep their places as the scaffold grows, and new ones join at the top.
        for (double y = H - 1; y > sy; y -= 36)
            c.Line(6, y, W - 6, y, 2.5, pole);
        c.Line(6, sy, W - 6, sy, 3.5, Solid(Shade(Wood, 1.2)));
        // Three small bricks of kinds 1, 2 and 1 wait at the right end of the walkway. At scale
        // 0.7 they are 5.6 high, so a centre 5 above the plank leaves them just clear of it.
        for (int k = 0; k < 3; ++k)
            DrawBrick(c, W - 30 + k * 8.0, sy - 5, 0, 1 + k % 2, 0.7);
    } else {
        // finished: a garland of little flags
        for (int k = 0; k < 9; ++k) {
            // Nine flags are spread evenly from x = 10 to W - 10, and the sine moves them up or
            // down by at most 6 pixels, like a slack line. The hues run from 0 to 320 in steps of
            // 40, so the last flag doesn't repeat the red of the first.
            double x = 10 + k * (W - 20) / 8.0, y = H - 60 + 6 * std::sin(k);
            c.FillPolygon({{x - 5, y}, {x + 5, y}, {x, y + 9}}, Solid(Hsv(k * 40, 0.7, 0.95)));
        }
    }
    return c;
}

} // namespace demo::play
