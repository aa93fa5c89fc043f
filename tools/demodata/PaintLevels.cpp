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
#include "tools/demodata/Sites.h"
#include "tools/demodata/Text.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace demo::play {
namespace {

// Paints one folder for each of the seven sites. PaintLevel looks the level up in
// content::kLevels, takes its palette and hands both on: Back, Field, Cabin and ShutterParch
// return a finished Canvas, while Animations writes its strips straight to the FolderOut. The
// monument is painted once and shared by the phase strip and the parchment. Much of the geometry
// is in fixed pixels that have to agree between pictures, such as the trough in Back and the bar
// that fills it. Random details are seeded from the level or constants and hold still from frame
// to frame unless the frame number is in the seed.
std::string Folder2(int level) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "levels/%02d", level);
    return buf;
}

// The site's landscape with what the game screen puts on it: the board's
// frame, the time bar's trough and the conveyor.
Canvas Back(int level) {
    Canvas c = Landscape(level);
    // the frame round the board
    c.FillRect(212, 12, 516, 516,
               LinearGradient({212, 12}, Shade(Wood, 1.2), {728, 528}, Shade(WoodDark, 0.8)));
    // The dark bed spans 218 to 722, two pixels more than the 500 px board on each side, and
    // leaves a wooden rim six pixels wide; the gold studs at 215 and 725 sit on the middle of that
    // rim.
    c.FillRect(218, 18, 504, 504, Solid(Shade(WoodDark, 0.5)));
    for (Point p : {Point{215, 15}, Point{725, 15}, Point{215, 525}, Point{725, 525}})
        c.FillCircle(p.x, p.y, 5, SphereShading(p, 5, Gold));
    // the time bar's trough
    c.FillRoundRect(737, 104, 62, 424, 10,
                    LinearGradient({737, 104}, Shade(Wood, 1.2), {799, 528}, Shade(WoodDark, 0.8)));
    // 48 by 397 is also the size of the timeline picture made in PaintLevel; the two must change
    // together.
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
    // Comes last so that the grain lies over wood, metal and landscape alike.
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
            // Coarse and fine noise are sampled at the position in the whole picture, not in the
            // cell, so neighbouring tiles don't repeat the same pattern.
            double n = 0.7 * ValueNoise(seed, x, y, 7) + 0.3 * ValueNoise(seed + 5, x, y, 2);
            // Distance to the cell's nearest edge, 0 on the border and 24 in the middle; it
            // decides whether a pixel is joint, slope or flat top.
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
                // Thicker stacks are darker: one layer keeps the plain tile colour, five reach the
                // full 0.62 shade. The accent then adds 8 percent per layer, 24 for three.
                Rgba base = Mix(pal.tile, Shade(pal.tile, 0.62), (layers - 1) / 4.0);
                base = Mix(base, Shade(pal.accent, 0.9), 0.08 * layers);
                p = Shade(base, 0.92 + 0.1 * ring / std::max(1, layers));
                // Three of a ring's four pixels slope and the fourth stays flat, which separates
                // the steps: d 1 to 3 is bevelled, d 4 is not. The top, where ring equals layers,
                // is left out.
                if (ring < layers && (d - 1) % 4 < 3) {
                    // a bevel: lit on the top and left sides
                    bool lit = (cy <= cx && cy <= 49 - cx) || (cx <= cy && cx <= 49 - cy);
                    // The diagonals split the cell into four triangles, and the top and left ones,
                    // diagonals included, count as lit: pixel (10, 3) is lit, (46, 20) is not.
                    p = Shade(p, lit ? 1.22 : 0.7);
                }
                p = Shade(p, 0.92 + 0.16 * n);
            }
            c.Set(x, y, p);
        }
    // a few cracks on worn tiles
    Rng rng(seed);
    // Has to follow the pixel loop, which would paint over the cracks. Start points are spread
    // over the whole picture, so a crack may cross a joint. Braced lists are evaluated from left
    // to right, which keeps the order of the random draws fixed.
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

// --- other pictures ---------------------------------------------------------------------------

Canvas Cabin(int level, const Palette& pal) {
    Canvas c(100, 85);
    Rgba wall = level == 5 ? Rgba{150, 110, 80} : level == 2 ? Sandstone : Wood;
    c.FillRect(8, 32, 84, 53, LinearGradient({8, 0}, Shade(wall, 1.2), {92, 0}, Shade(wall, 0.75)));
    for (int y = 38; y < 85; y += 8)
        c.Line(9, y, 91, y, 1, Solid(Shade(wall, 0.6)));
    // Drawn before the roof, which hides its lower end.
    c.FillRect(72, 8, 10, 26, Solid(Shade(Stone, 0.8))); // the chimney
    c.FillPolygon({{0, 36}, {50, 6}, {100, 36}, {94, 40}, {50, 14}, {6, 40}}, Solid(Shade(pal.accent, 0.8)));
    c.FillPolygon({{6, 36}, {50, 10}, {94, 36}, {94, 34}},
                  LinearGradient({0, 10}, Shade(pal.accent, 1.1), {100, 36}, Shade(pal.accent, 0.7)));
    c.FillRoundRect(16, 48, 26, 37, 4, Solid(Shade(WoodDark, 0.7))); // the open door
    c.FillRect(56, 50, 22, 18, Solid({250, 220, 140}));
    c.Line(67, 50, 67, 68, 2, Solid(WoodDark));
    c.Line(56, 59, 78, 59, 2, Solid(WoodDark));
    // Snow four pixels deep along the roof's upper edge. It precedes Outline so that the ink line
    // follows the snow too.
    if (level == 5)
        c.FillPolygon({{0, 36}, {50, 6}, {100, 36}, {100, 32}, {50, 2}, {0, 32}}, Solid({246, 250, 255}));
    c.Outline(WithAlpha(Ink, 220), 1);
    return c;
}

// done is the number of finished stages, 0 to 7, and drives the caption (0 gives Stage 1 of 7),
// the monument's phase and the seals. The phase is done * 25 / 7 in whole numbers: 1 gives 3, 3
// gives 10, 6 gives 21. For 7 the last phase, 24, is set directly.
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
            // The weights 3, 6 and 1 give a brightness from 0 to 255, which is squeezed into
            // browns: black becomes (70, 48, 28) and white (155, 111, 70). Alpha is scaled rather
            // than set, so empty parts of the monument stay empty.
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

// The name in src picks the branch and is also the file name; size and frame count come from the
// content table. Swinging motions use i * 2 * Pi / n, so a strip holds one whole period whatever
// the count.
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
                        // The top edge runs out from the pole and the bottom edge back, making one
                        // closed outline. The factor k / 10 holds the cloth still at the pole and
                        // lets the free end swing by 3 px; both edges share one wave, so the flag
                        // stays 18 px high.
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
                        // The first wing's tip moves by the full 9 px and its middle joint by
                        // half, the second wing's tip by 0.8 of it, so the wings bend instead of
                        // turning stiffly.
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
                          // The insect's x goes from w + 10 to -10. The division needs at least
                          // two frames.
                          double t = double(i) / (n - 1), x = w + 10 - (w + 20) * t;
                          if (src == "beetle") {
                              for (int k = 0; k < 3; ++k) {
                                  // Neighbouring legs lean opposite ways and change over every
                                  // frame: an odd i + k gives 2, an even one -2.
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
                                         // The head arrives at frame 7, where (7 + 1) / 8 is 1.
                                         // The tail waits at the start until frame 5 and arrives
                                         // at frame 11, so the streak grows, slides on and shrinks
                                         // to a point.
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
                                             // From frame 9 on the shades drop by 2, 4, 6 and so
                                             // on, but not below 0, whose colour is still an
                                             // eighth of the full one rather than black.
                                             if (i >= 9)
                                                 level8 = std::max(0, level8 - (i - 8) * 2);
                                             Rgba col = Shade(Rgba{255, 230, 190}, (level8 + 1) / 8.0);
                                             int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
                                             // A dab is a plus of five pixels; shades 6 and 7 fill
                                             // the whole 3 by 3 square, so the streak is thicker
                                             // towards its head.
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
                          // Made anew from the same seed in each frame, so the draws repeat and
                          // cracks and points keep their places while i changes only brightness
                          // and drift. A draw that happens in some frames only would shift all
                          // those after it.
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
                                  // Adding k to the phase lets the cracks glow at different times,
                                  // each between 0.1 and 1.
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
                              // Seeded by the frame number, so the bolt takes another path in each
                              // frame, while its top, drawn from rng, stays put.
                              Rng flick(static_cast<uint64_t>(i) + 5);
                              for (int k = 0; k <= 8; ++k) {
                                  bolt.push_back({x, k * (h - 4) / 8.0});
                                  x += flick.Range(-10, 10);
                              }
                              // The wide dim stroke is the halo and goes first; drawn second it
                              // would cover the bright core.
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
                                  // The negative half of the sine is cut off, so a point is dark
                                  // for half its cycle; the random ph keeps the points from
                                  // blinking together.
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
                                     // A flake falls by exactly h over the n frames and comes in
                                     // again at the top, so the strip loops. The sway depends on y
                                     // and k, not on i, which keeps that true.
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
                                     // Four puffs a quarter of the way apart. Over the strip each
                                     // advances by a quarter and ends where the next began, so the
                                     // loop reads as an endless plume.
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
            // A name in the content table that has no branch here stops the painting instead of
            // leaving a picture out unnoticed.
            throw std::logic_error("no picture for background animation " + src);
        }
    }
}

void PaintLevel(Folder& out, int level) {
    // Levels count from 1, the table from 0, so level must be at least 1.
    const content::Level& site = content::kLevels[static_cast<size_t>(level - 1)];
    const Palette pal = PaletteOf(level);
    FolderOut f(out, Folder2(level));
    Canvas back = Back(level);
    if (level == 4)
        f.Png("back", back, Look::Opaque);
    else
        f.Jpeg("back", back, false, 90);
    // The letter is the layer count: a for 0, and a maxTile of 3 ends with d. The highest count
    // needs its picture too, hence the <=.
    for (int layers = 0; layers <= site.maxTile; ++layers)
        f.Png(std::string("field") + static_cast<char>('a' + layers), Field(level, layers, pal),
              Look::Opaque);
    const Canvas monument = Monument(level);
    f.Png("tolvane", MakeFrames(25, [&](int p, int) { return Phase(monument, p); }), Look::Alpha);
    Canvas cabin = Cabin(level, pal);
    if (level == 2 || level == 5)
        f.Jpeg("cabin", cabin, true, 92);
    else
        f.Png("cabin", cabin, level == 7 ? Look::Keyed : Look::Alpha);
    // Eight sheets, with the frame number as done: 0 for nothing built up to 7 for the finished
    // monument.
    f.Png("parch", MakeFrames(8, [&](int k, int) { return ShutterParch(level, site, monument, k); }),
          Look::Opaque);
    // the time-bar fill, in the site's colour with a glassy shine
    Canvas bar(48, 397);
    for (int y = 0; y < 397; ++y)
        for (int x = 0; x < 48; ++x) {
            // A bell curve round x 14: full there, about 37 percent six pixels away. It is mixed
            // in after the dark marks on rows 0 and 1, 40 and 41 and so on, so the shine runs
            // across them.
            double shine = std::exp(-std::pow((x - 14) / 6.0, 2));
            Rgba col = Mix(Shade(pal.accent, 1.1), Shade(pal.accent, 0.55), x / 48.0);
            if (y % 40 < 2)
                col = Shade(col, 0.8);
            bar.Set(x, y, Mix(col, White, 0.45 * shine));
        }
    f.Png("timeline", bar, Look::Opaque);
    Animations(f, level, site, pal);
    // Stays last, after the animations, when all of the folder's pictures have gone through f.
    f.WriteSheet();
}

} // namespace
} // namespace demo::play

// Each site is a painter of its own that only passes its number on; a further site needs one here
// as well as its entry in kLevels.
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
