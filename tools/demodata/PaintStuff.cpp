// graphics/stuff: the game screen's odds and ends: fireballs, dust, hint
// sparkles, the shutter parchment and its percentages, the game-over sheet,
// the score and level plaques, lives, the time bar's bubbles and crampons,
// and the message scroll with its messages.

#include "tools/demodata/DemoContent.h"
#include "tools/demodata/Folder.h"
#include "tools/demodata/PlayKit.h"
#include "tools/demodata/Text.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace demo::play {
namespace {

// Paints one frame on a 40 x 40 canvas. Kind 1 is red and yellow, any other kind blue and pale
// blue. The tongues go down first and the core over their roots at (22, 20), so the core hides
// where they start.
Canvas Fireball(int kind, int i, int n) {
    Canvas c(40, 40);
    double t = double(i) / n;
    Rgba outer = kind == 1 ? Rgba{230, 70, 20} : Rgba{60, 110, 240};
    Rgba inner = kind == 1 ? Rgba{255, 220, 90} : Rgba{210, 240, 255};
    // The seed is built from kind and frame, so every run paints the same picture. With eight
    // frames, kind 1 uses 31 to 38 and kind 2 uses 62 to 69; no two frames share a seed.
    Rng rng(static_cast<uint64_t>(kind) * 31 + static_cast<uint64_t>(i));
    // flickering tongues trailing behind, the hot core in front
    for (int k = 0; k < 7; ++k) {
        // The fan is centred on Pi, which points left, and k = 3 is its middle tongue. The sway
        // has a period of one in t, so the angle after the last frame would be that of frame 0;
        // the random lengths don't join up in this way.
        double a = Pi + (k - 3) * 0.35 + 0.2 * std::sin(t * 2 * Pi + k);
        double len = 11 + 6 * rng.Uniform();
        double x1 = 22 + len * std::cos(a), y1 = 20 + len * std::sin(a);
        // Widths run 4, 5, 6, 7, 6, 5, 4 across the fan. Each tongue fades to the same colour at
        // alpha 0, which keeps its hue to the tip.
        c.Line(22, 20, x1, y1, 7 - std::abs(k - 3),
               LinearGradient({22, 20}, WithAlpha(outer, 230), {x1, y1}, WithAlpha(outer, 0)));
    }
    c.FillCircle(23, 20, 10, RadialGradient({23, 20}, 10, inner, WithAlpha(outer, 200)));
    c.FillCircle(25, 18, 4 + std::sin(t * 2 * Pi), Solid(WithAlpha(White, 220)));
    return c;
}

// Paints a four-armed star that swells and dies away. It stands on black and its gradients end in
// black, not in transparency, because it is saved for additive drawing, where black adds nothing.
Canvas Sparkle(Rgba colour, int i, int n) {
    Canvas c(40, 40, Black);
    // The half step keeps v above zero and makes the run symmetric. With n = 10, v is about 0.16
    // in frames 0 and 9 and 0.99 in frames 4 and 5, so the arms grow from about 8 to 18 pixels and
    // shrink again while the star keeps turning.
    double v = std::sin(Pi * (i + 0.5) / n), r = 6 + 12 * v, rot = i * 0.12;
    for (int k = 0; k < 4; ++k) {
        double a = rot + k * Pi / 2;
        double x = 20 + r * std::cos(a), y = 20 + r * std::sin(a);
        c.Line(20, 20, x, y, 2.4, LinearGradient({20, 20}, Shade(colour, v), {x, y}, Black));
    }
    c.FillCircle(20, 20, 7, RadialGradient({20, 20}, 7, Shade(Mix(colour, White, 0.6), v), Black));
    return c;
}

void Effects(FolderOut& f) {
    for (int kind = 1; kind <= 2; ++kind)
        f.Png("fireball0" + std::to_string(kind),
              MakeFrames(8, [&](int i, int n) { return Fireball(kind, i, n); }), Look::Alpha);
    f.Png("dust",
          MakeFrames(10,
                     [](int i, int n) {
                         Canvas c(40, 40);
                         // Dividing by n - 1 lets t reach exactly 1, so the last frame has alpha 0
                         // and the dust is gone. This needs at least two frames.
                         double t = double(i) / (n - 1);
                         // The generator restarts with the same seed in each frame, so the seven
                         // puffs keep their directions and proportions and only t moves them. One
                         // generator shared by all frames would make them jump about.
                         Rng rng(7);
                         for (int k = 0; k < 7; ++k) {
                             // Three draws per puff, in this order: angle, distance, radius. An
                             // extra draw or a new order would reshape all the puffs that follow.
                             double a = rng.Range(0, 2 * Pi), d = 4 + 11 * t * rng.Range(0.6, 1.0),
                                    r = 4 + 6 * t * rng.Range(0.6, 1.0);
                             // The 0.6 flattens the ring of puffs, and the last term lifts it by 3
                             // pixels over the run.
                             double x = 20 + d * std::cos(a), y = 22 + d * std::sin(a) * 0.6 - 3 * t;
                             // Both alphas fall in step with t: in frame 3 of 10, t is 1/3 and the
                             // inner alpha is 146. The gradient's centre sits up and to the left
                             // of the puff, so the light seems to come from there.
                             c.FillCircle(
                                 x, y, r,
                                 RadialGradient({x - r * 0.3, y - r * 0.3}, r * 1.3,
                                                Rgba{222, 206, 176, static_cast<uint8_t>(220 * (1 - t))},
                                                Rgba{170, 150, 120, static_cast<uint8_t>(120 * (1 - t))}));
                         }
                         return c;
                     }),
          Look::Alpha);
    f.Png("meblink01",
          MakeFrames(10,
                     [](int i, int n) {
                         return Sparkle({255, 220, 120}, i, n);
                     }),
          Look::Additive);
    f.Png("meblink02",
          MakeFrames(10,
                     [](int i, int n) {
                         return Sparkle({150, 200, 255}, i, n);
                     }),
          Look::Additive);
}

// Paints the pictures that belong to the shutter. The three faces are shared: small also writes
// the word on the percentages, and big their figures.
void Shutter(FolderOut& f) {
    TextFace title("DejaVuSerif-Bold.ttf", 44), big("DejaVuSerif-Bold.ttf", 28), small("DejaVuSerif.ttf", 18);
    // the backing of the shutter and of the high-score table: a plain sheet
    f.Jpeg("parch", ParchmentPaper(content::kShutterW, content::kShutterH, 101, true), false, 92);
    Canvas over = ParchmentPaper(content::kShutterW, content::kShutterH, 202, true);
    const Rgba red{150, 30, 24};
    title.DrawAligned(over, content::kShutterW / 2, 170, Align::Centre, "GAME OVER", Solid(red));
    small.DrawAligned(over, content::kShutterW / 2, 230, Align::Centre,
                      "The workers have laid down their tools.", Solid(Shade(Ink, 1.3)));
    small.DrawAligned(over, content::kShutterW / 2, 258, Align::Centre, "Every life is spent.",
                      Solid(Shade(Ink, 1.3)));
    // a broken hammer drawn in ink
    over.Line(200, 330, 250, 360, 7, Solid(Wood));
    // The two pieces of handle lie on one slope with a gap from x = 250 to 270, which the jagged
    // ink line below fills as the break.
    over.Line(270, 372, 320, 402, 7, Solid(Wood));
    over.FillPolygon({{300, 380}, {330, 350}, {345, 365}, {315, 395}}, Solid(Stone));
    over.Polyline({{254, 354}, {262, 366}, {258, 370}, {268, 376}}, 2, Solid(Ink));
    f.Png("gameover", over, Look::Opaque);
    // the share of the level built, frame k = k sub-levels done
    static const char* const texts[] = {"0%", "15%", "30%", "45%", "60%", "75%", "90%", "100%"};
    // The frame number indexes texts directly, so the frame count must match its eight entries,
    // and the k == 7 that turns the figure green must stay the last index.
    f.Png("percents",
          MakeFrames(
              8,
              [&](int k, int) {
                  Canvas c(200, 44);
                  // This word ends at x = 70 and the figure starts at x = 80, so neither moves
                  // when the figure widens from "0%" to "100%".
                  small.DrawAligned(c, 70, 29, Align::Right, "built", Solid(Shade(Ink, 1.4)));
                  big.DrawAligned(c, 80, 32, Align::Left, texts[k], Solid(k == 7 ? Rgba{40, 110, 40} : Ink));
                  return c;
              }),
          Look::Alpha);
}

// Paints a wooden frame with a parchment panel set 5 pixels in. The caller places the label, since
// the score plaque wants it near the top and the level plaque about halfway down.
Canvas Plaque(int w, int h, const std::string& label, int labelX, int labelBase) {
    Canvas c(w, h);
    c.FillRoundRect(1, 1, w - 2, h - 2, 7,
                    LinearGradient({0, 0}, Shade(Wood, 1.25), {0, double(h)}, Shade(Wood, 0.8)));
    c.FillRoundRect(5, 5, w - 10, h - 10, 5,
                    LinearGradient({0, 5}, Shade(Parchment, 0.95), {0, h - 5.0}, Parchment));
    // The studs sit on the corners of the inner panel. The 5.0 makes the sums double; an int
    // variable would be a narrowing conversion inside the braces.
    for (Point p : {Point{5, 5}, Point{w - 5.0, 5}, Point{5, h - 5.0}, Point{w - 5.0, h - 5.0}})
        c.FillCircle(p.x, p.y, 2.5, SphereShading(p, 2.5, Gold));
    TextFace face("DejaVuSans-Bold.ttf", 11);
    face.Draw(c, labelX, labelBase, label, Solid(Shade(WoodDark, 0.9)));
    return c;
}

void Hud(FolderOut& f) {
    // score text at (25,83) and level text at (81,127) on screen
    f.Png("score", Plaque(190, 46, "SCORE", 12, 14), Look::Alpha);
    f.Png("level", Plaque(176, 34, "LEVEL", 12, 22), Look::Alpha);
    TextFace num("DejaVuSans-Bold.ttf", 20);
    for (int lives = 1; lives <= content::kMaxLifeCount; ++lives) {
        char nn[8];
        std::snprintf(nn, sizeof nn, "%02d", lives);
        f.Png(std::string("life") + nn,
              MakeFrames(
                  5,
                  [&](int i, int) {
                      Canvas c(56, 56);
                      // Frame 0 is at rest. Frames 1 to 4 scale by about 1.08, 1.12, 1.08 and 1.0,
                      // so the beat ends at the size it began with; the brightness follows the
                      // same curve.
                      double s = i == 0 ? 1.0 : 1.0 + 0.12 * std::sin(i * Pi / 4);
                      double bright = i == 0 ? 1.0 : 1.0 + 0.3 * std::sin(i * Pi / 4);
                      auto heart = [&](double cx, double cy, double r, Rgba col) {
                          std::vector<Point> pts;
                          for (int k = 0; k < 64; ++k) {
                              double t = k * 2 * Pi / 64;
                              double x = 16 * std::pow(std::sin(t), 3);
                              // The curve has y pointing up, so it is negated for the canvas.
                              // Divided by 16, r is half the heart's width and the tip lies 17/16
                              // r below the centre.
                              double y = -(13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) -
                                           std::cos(4 * t));
                              pts.push_back({cx + x * r / 16, cy + y * r / 16});
                          }
                          // Black serves as a switch here: it selects flat, translucent ink for
                          // the shadow instead of a shaded ball.
                          c.FillPolygon(pts, col == Black ? Solid(WithAlpha(Ink, 200))
                                                          : SphereShading({cx, cy - r * 0.2}, r * 1.1, col));
                      };
                      // The shadow goes first, larger and shifted, to leave a dark rim. At the
                      // peak its r is 24.64 and its tip reaches y = 55.2, just inside the 56-pixel
                      // canvas; a stronger beat needs a larger one.
                      heart(29, 29, 22 * s, Black);
                      heart(28, 27, 20 * s, Shade(Rgba{214, 40, 56}, bright));
                      // The number ignores the scale, so it stays still while the heart beats.
                      num.DrawAligned(c, 28, 35, Align::Centre, std::to_string(lives), Solid(White), 2, Ink);
                      return c;
                  }),
              Look::Alpha);
    }
    for (int b = 1; b <= 3; ++b) {
        int size = b == 1 ? 10 : b == 2 ? 14 : 7;
        // The 2 extra pixels leave a margin of one all round, hence the + 1 on the centres below.
        Canvas c(size + 2, size + 2);
        double r = size / 2.0;
        c.FillCircle(r + 1, r + 1, r,
                     RadialGradient({r + 1, r + 1}, r, WithAlpha(White, 40), WithAlpha(White, 150)));
        c.FillCircle(r * 0.7 + 1, r * 0.7 + 1, std::max(1.0, r * 0.3), Solid(WithAlpha(White, 230)));
        f.Png("bubble0" + std::to_string(b), c, Look::Alpha);
    }
    for (int k = 1; k <= 2; ++k) {
        Canvas c(32, 16);
        c.FillRoundRect(0, 3, 32, 10, 3,
                        LinearGradient({0, 3}, Rgba{200, 204, 214}, {0, 13}, Rgba{90, 94, 104}));
        for (double x : {4.0, 28.0})
            c.FillCircle(x, 8, 3, SphereShading({x, 8}, 3, Rgba{150, 154, 164}));
        // The clamp covers the full height of the canvas at its middle; the second picture adds a
        // dark slot at its centre.
        c.FillRect(10, 0, 12, 16, LinearGradient({10, 0}, Rgba{170, 174, 184}, {22, 0}, Rgba{100, 104, 114}));
        if (k == 2)
            c.FillRect(14, 5, 4, 6, Solid(Rgba{70, 74, 84}));
        f.Png("crampon" + std::to_string(k), c, Look::Keyed);
    }
}

constexpr int ScrollW = 200, ScrollH = 130;

void Messages(FolderOut& f) {
    // the scroll unrolls from its left roller: frame 0 rolled up, the last open
    Canvas paper = ParchmentPaper(ScrollW - 16, ScrollH - 16, 303, false);
    f.Png("msgrollani",
          MakeFrames(8,
                     [&](int i, int n) {
                         Canvas c(ScrollW, ScrollH);
                         double open = Smooth(double(i) / (n - 1));
                         // The width is cut to whole pixels. While it is 0 there is no strip to
                         // copy, and both rollers land on the same spot.
                         int w = static_cast<int>((ScrollW - 16) * open);
                         if (w > 0)
                             c.Draw(paper.Sub(0, 0, w, ScrollH - 16), 8, 8);
                         // The rollers are drawn after the paper to cover its cut edges. Fully
                         // open, w is 184 and the right roller spans 185 to 199, within the
                         // 200-pixel canvas.
                         for (double x : {8.0, 8.0 + w}) {
                             c.FillRoundRect(x - 7, 0, 14, ScrollH, 6,
                                             LinearGradientStops({x - 7, 0}, {x + 7, 0},
                                                                 {{0, Shade(ParchmentDark, 0.7)},
                                                                  {0.4, Parchment},
                                                                  {1, Shade(ParchmentDark, 0.6)}}));
                             c.FillCircle(x, 3, 4, SphereShading({x, 3}, 4, Wood));
                             c.FillCircle(x, ScrollH - 3, 4, SphereShading({x, ScrollH - 3.0}, 4, Wood));
                         }
                         return c;
                     }),
          Look::Alpha);
    struct Msg {
        const char* id;
        const char* line1;
        const char* line2;
        Rgba colour;
    };
    static const Msg msgs[] = {
        {"msgextra", "SUPER BONUS!", "A rainbow orb arrived", {120, 40, 150}},
        {"msghurry", "HURRY UP!", "Time is running short", {170, 60, 20}},
        {"msgmoves", "NO MOVES LEFT", "Mixing the marbles...", {30, 80, 150}},
        {"msgtime", "TIME IS UP!", "The day is over", {160, 30, 30}},
        {"msgworkers", "ALL WORKERS LEFT", "Nobody is building", {160, 30, 30}},
        {"msgsecret", "SECRET FOUND!", "Something has changed...", {40, 120, 60}},
    };
    TextFace wide("DejaVuSerif-Bold.ttf", 17), narrow("DejaVuSerif-Bold.ttf", 14),
        body("DejaVuSerif-Italic.ttf", 13);
    for (const Msg& m : msgs) {
        // The choice is made once per message, so all its frames use one size. A heading wider
        // than 170 pixels in the 17-pixel face drops to 14, without a second measurement.
        const TextFace& head = wide.Measure(m.line1) > ScrollW - 30 ? narrow : wide;
        f.Png(m.id,
              MakeFrames(4,
                         [&](int i, int) {
                             // The canvas has the size of the scroll but no paper, so the text
                             // lines up when both are drawn at the same place.
                             Canvas c(ScrollW, ScrollH);
                             // Even frames are dimmed to 0.75 and odd ones are full, so four
                             // frames hold two different pictures. Only the heading pulses.
                             double pulse = i % 2 ? 1.0 : 0.75;
                             head.DrawAligned(c, ScrollW / 2, 58, Align::Centre, m.line1,
                                              Solid(Shade(m.colour, pulse)));
                             body.DrawAligned(c, ScrollW / 2, 84, Align::Centre, m.line2,
                                              Solid(Shade(Ink, 1.2)));
                             c.Line(40, 66, ScrollW - 40, 66, 1.2, Solid(WithAlpha(m.colour, 150)));
                             return c;
                         }),
              Look::Alpha);
    }
}

} // namespace
} // namespace demo::play

// All four groups add to the same folder object, so the sheet is written last, once every picture
// has been handed over.
DEMODATA_PAINTER(Stuff) {
    demo::play::FolderOut f(out, "stuff");
    demo::play::Effects(f);
    demo::play::Shutter(f);
    demo::play::Hud(f);
    demo::play::Messages(f);
    f.WriteSheet();
}
