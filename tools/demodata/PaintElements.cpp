// graphics/elements: the marbles (each with its own colour and symbol, so
// that they read without colour), the three specials with their halos, and
// the two box kinds with their glow, drop and tip-over pictures.

#include "tools/demodata/DemoContent.h"
#include "tools/demodata/Folder.h"
#include "tools/demodata/PlayKit.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace demo::play {
namespace {

// Draws marbles, specials and boxes frame by frame and saves them to the elements folder.
// MakeFrames calls a lambda with the frame number i and the count n, and FolderOut stores the
// frames under a name with a Look. Marble and Bonus draw one ball at a point of its cycle; the
// chosen and killed strips reuse them with a ring, more light or debris. DrawSymbol serves both
// the embossing and the additive glint, so the two shapes agree. Strips that loop use i / n, those
// that end use i / (n - 1) or their own count.
struct MarbleLook {
    Rgba colour;
    int symbol; // 0 triangle, 1 ring, 2 square, 3 star, 4 diamond, 5 cross, 6 crescent, 7 crown
};

// The table starts at index 11 and repeats after eight: 11 gives the red triangle, 18 the pale
// crown, 19 the red triangle again. index must not be below 11, since a negative number leaves a
// negative or zero remainder and could point before the table.
MarbleLook LookOf(int index) {
    static const MarbleLook looks[] = {
        {{214, 46, 46}, 0},  {{44, 104, 222}, 1}, {{44, 168, 72}, 2},  {{236, 194, 36}, 3},
        {{150, 70, 204}, 4}, {{240, 126, 28}, 5}, {{36, 188, 200}, 6}, {{238, 228, 206}, 7},
    };
    return looks[(index - 11) % 8];
}

// The symbol as a polygon around (0,0), about size s across; kx squeezes it
// (a spin about the vertical axis).
void DrawSymbol(Canvas& c, int symbol, double cx, double cy, double s, double kx, const Paint& paint) {
    // Points are in units of s, with y growing downwards. Only x is multiplied by kx: 0 folds the
    // polygon to a line, and a negative value mirrors it, showing the symbol from behind.
    auto poly = [&](std::vector<Point> pts) {
        for (Point& p : pts)
            p = {cx + p.x * s * kx, cy + p.y * s};
        c.FillPolygon(pts, paint);
    };
    switch (symbol) {
    case 0:
        poly({{0, -0.55}, {0.52, 0.4}, {-0.52, 0.4}});
        break;
    case 1:
        c.FillShape(
            cx - s, cy - s, cx + s, cy + s,
            [&](double x, double y) {
                // The lower bounds on kx keep the division away from zero when the ring is seen
                // edge-on. There, with s 22, the outer half-width is 0.88 px and the inner about
                // 0.23, so a thin upright sliver stays.
                double nx = (x - cx) / (0.5 * s * std::max(std::fabs(kx), 0.08)), ny = (y - cy) / (0.5 * s);
                double d = nx * nx + ny * ny;
                double ix = (x - cx) / (0.26 * s * std::max(std::fabs(kx), 0.04)), iy = (y - cy) / (0.26 * s);
                return d <= 1 && ix * ix + iy * iy > 1;
            },
            paint);
        break;
    case 2:
        poly({{-0.42, -0.42}, {0.42, -0.42}, {0.42, 0.42}, {-0.42, 0.42}});
        break;
    case 3: {
        std::vector<Point> pts;
        for (int i = 0; i < 10; ++i) {
            double a = -Pi / 2 + i * Pi / 5, r = i % 2 ? 0.24 : 0.58;
            pts.push_back({r * std::cos(a), r * std::sin(a) + 0.04});
        }
        poly(pts);
        break;
    }
    case 4:
        poly({{0, -0.58}, {0.4, 0}, {0, 0.58}, {-0.4, 0}});
        break;
    case 5:
        poly({{-0.16, -0.52},
              {0.16, -0.52},
              {0.16, -0.16},
              {0.52, -0.16},
              {0.52, 0.16},
              {0.16, 0.16},
              {0.16, 0.52},
              {-0.16, 0.52},
              {-0.16, 0.16},
              {-0.52, 0.16},
              {-0.52, -0.16},
              {-0.16, -0.16}});
        break;
    case 6:
        c.FillShape(
            cx - s, cy - s, cx + s, cy + s,
            [&](double x, double y) {
                // A disc minus a smaller disc whose centre lies 0.24 s to the right and 0.1 s up.
                // That sideways offset keeps the sign of kx while the widths use its size, so the
                // opening moves to the left once the spin makes kx negative.
                double k = std::max(std::fabs(kx), 0.08);
                double nx = (x - cx) / (0.52 * s * k), ny = (y - cy) / (0.52 * s);
                double mx = (x - cx - 0.24 * s * kx) / (0.42 * s * k), my = (y - cy + 0.1 * s) / (0.42 * s);
                return nx * nx + ny * ny <= 1 && mx * mx + my * my > 1;
            },
            paint);
        break;
    default:
        poly({{-0.5, 0.34}, {-0.5, -0.3}, {-0.25, 0.02}, {0, -0.44}, {0.25, 0.02}, {0.5, -0.3}, {0.5, 0.34}});
        break;
    }
}

// A glossy marble: a shaded sphere, a contact shadow, the embossed symbol and
// the highlight; glint moves the highlight (0..1), kx spins the symbol.
Canvas Marble(int index, double glint, double kx, double grow = 1.0, double bright = 1.0) {
    MarbleLook look = LookOf(index);
    Canvas c(50, 50);
    // grow scales radii but not centres, so a swelling marble stays in place; at 1.15 the radius
    // is 24.15 and about fills the frame.
    const double r = 21 * grow;
    c.FillEllipse(26, 46, 15 * grow, 3, Solid(Rgba{30, 20, 10, 70}));
    Rgba base = Shade(look.colour, bright);
    c.FillCircle(25, 24, r, SphereShading({25, 24}, r, base));
    // Of the eight colours only the ivory one passes (238 + 228 + 206 = 672; yellow, the next, has
    // 466). A near-white symbol would be lost on it, so it gets a dark one.
    const bool lightBall = look.colour.r + look.colour.g + look.colour.b > 560;
    Rgba emboss = lightBall ? Shade(look.colour, 0.55) : Mix(look.colour, White, 0.75);
    Rgba deep = lightBall ? Shade(look.colour, 0.35) : Shade(look.colour, 0.45);
    // The dark copy goes first, one pixel further right and down; the lighter one then covers all
    // but its edge, which reads as relief.
    DrawSymbol(c, look.symbol, 26, 26, 22 * grow, kx, Solid(WithAlpha(deep, 200)));
    DrawSymbol(c, look.symbol, 25, 25, 22 * grow, kx, Solid(WithAlpha(emboss, 235)));
    // glint 0 and 1 give the same spot, so frames at i / n close the loop without showing one
    // position twice.
    double hx = 17 + 4 * std::sin(glint * 2 * Pi), hy = 15 + 1.5 * std::cos(glint * 2 * Pi);
    c.FillEllipse(hx, hy, 5.5 * grow, 3.5 * grow,
                  RadialGradient({hx, hy}, 6 * grow, WithAlpha(White, 230), WithAlpha(White, 0)));
    c.FillCircle(34, 35, 2.2 * grow, Solid(WithAlpha(White, 60))); // bounce light
    c.StrokeEllipse(25, 24, r - 0.3, r - 0.3, 0.9, Solid(WithAlpha(Shade(look.colour, 0.4), 160)));
    return c;
}

void Marbles(FolderOut& f) {
    for (int index : content::kMarblePictures) {
        char nn[8];
        std::snprintf(nn, sizeof nn, "%02d", index);
        const std::string base = std::string("marble") + nn;
        f.Png(base, MakeFrames(8, [&](int i, int n) { return Marble(index, double(i) / n, 1.0); }),
              Look::Alpha);
        // chosen: a gold ring, the symbol spinning round once
        f.Png(base + "sel",
              MakeFrames(16,
                         [&](int i, int n) {
                             Canvas c(50, 50);
                             double pulse = 0.5 + 0.5 * std::sin(i * 2 * Pi / n);
                             c.FillRing(25, 24, 21, 24.5,
                                        Solid(WithAlpha(Mix(Gold, White, 0.4 * pulse), 230)));
                             // The cosine is 1, 0, -1, 0 on frames 0, 4, 8 and 12: full face,
                             // edge-on, mirrored, edge-on. Drawn after the ring, the marble leaves
                             // only the band outside its radius of 21 visible.
                             c.Draw(Marble(index, double(i) / n, std::cos(i * 2 * Pi / n), 1.0, 1.12), 0, 0);
                             return c;
                         }),
              Look::Alpha);
        // killed: swells and flashes, then bursts into shards
        f.Png(base + "kill",
              MakeFrames(
                  10,
                  [&](int i, int) {
                      Canvas c(50, 50);
                      MarbleLook look = LookOf(index);
                      if (i < 4) {
                          c.Draw(Marble(index, 0, 1.0, 1.0 + 0.05 * i, 1.0 + 0.15 * i), 0, 0);
                          c.FillCircle(25, 24, 20, Solid(WithAlpha(White, static_cast<uint8_t>(40 * i))));
                          return c;
                      }
                      // t runs from 1/6 on frame 4 to 1 on frame 9. The 3 and the 6 belong to the
                      // strip's ten frames and must change with them.
                      double t = (i - 3) / 6.0;
                      // Seeded anew with the same number in each frame, so shard k keeps its angle
                      // and speed and flies straight out. A generator running on across the frames
                      // would make the shards jump about.
                      Rng rng(static_cast<uint64_t>(index) * 77);
                      for (int k = 0; k < 9; ++k) {
                          double a = k * 2 * Pi / 9 + rng.Range(-0.3, 0.3),
                                 d = 6 + 20 * t * rng.Range(0.8, 1.2);
                          double px = 25 + d * std::cos(a), py = 24 + d * std::sin(a), sz = 5 * (1 - 0.7 * t);
                          uint8_t al = static_cast<uint8_t>(255 * (1 - 0.75 * t));
                          c.FillPolygon({{px - sz, py}, {px, py - sz * 0.8}, {px + sz * 0.9, py + sz * 0.3}},
                                        Solid(WithAlpha(Mix(look.colour, White, 0.3 * (k % 3)), al)));
                      }
                      c.FillCircle(
                          25, 24, 12 * (1 - t),
                          RadialGradient({25, 24}, 12, WithAlpha(White, 200), WithAlpha(look.colour, 0)));
                      return c;
                  }),
              Look::Alpha);
        {
            // the symbol glints: additive, black wherever it adds nothing
            f.Png(base + "symblink",
                  MakeFrames(
                      8,
                      [&](int i, int n) {
                          Canvas c(50, 50, Black);
                          // With i + 1 over n + 1 the sine never touches zero: it rises from 0.34
                          // on the first of eight frames to 0.98 on the middle two and falls back,
                          // so no frame is blank.
                          double v = std::sin(Pi * (i + 1) / (n + 1));
                          Rgba glow = Shade(Mix(LookOf(index).colour, White, 0.5), v);
                          c.FillCircle(25, 25, 18, RadialGradient({25, 25}, 18, Shade(glow, 0.45), Black));
                          DrawSymbol(c, LookOf(index).symbol, 25, 25, 24, 1.0, Solid(glow));
                          return c;
                      }),
                  Look::Additive);
        }
    }
}

// The specials: 1 blasts its row, 2 its row and column, 3 is the super bonus.
Canvas Bonus(int level, double t, double bright = 1.0) {
    Canvas c(50, 50);
    c.FillEllipse(26, 46, 15, 3, Solid(Rgba{30, 20, 10, 70}));
    Rgba base = level == 1 ? Rgba{230, 96, 30} : level == 2 ? Rgba{70, 120, 230} : Rgba{200, 60, 190};
    c.FillCircle(25, 24, 21, SphereShading({25, 24}, 21, Shade(base, bright)));
    if (level == 3) { // rainbow bands swirling round
        for (int k = 0; k < 6; ++k) {
            double a = t * 2 * Pi + k * Pi / 3;
            c.Line(25, 24, 25 + 17 * std::cos(a), 24 + 17 * std::sin(a), 5,
                   Solid(WithAlpha(Hsv(k * 60 + t * 360, 0.8, 1.0), 150)));
        }
    }
    auto arrow = [&](double deg) {
        double r = deg * Pi / 180, cs = std::cos(r), sn = std::sin(r);
        // Turns a point of an arrow that points right about the ball's centre. As y grows
        // downwards, 90 degrees points down and 270 up.
        auto at = [&](double x, double y) { return Point{25 + x * cs - y * sn, 24 + x * sn + y * cs}; };
        // Slides the arrow out and back: o lies between 1 and 5, so the tip stays 16 to 20 px from
        // the centre, inside the ball's radius of 21.
        double o = 3 + 2 * std::sin(t * 2 * Pi);
        c.FillPolygon({at(8 + o, -4), at(15 + o, 0), at(8 + o, 4)}, Solid(WithAlpha(White, 235)));
        c.Line(at(4, 0).x, at(4, 0).y, at(10 + o, 0).x, at(10 + o, 0).y, 2.4, Solid(WithAlpha(White, 235)));
    };
    if (level <= 2) {
        arrow(0), arrow(180);
        if (level == 2)
            arrow(90), arrow(270);
    }
    // a star in the middle
    std::vector<Point> star;
    for (int i = 0; i < 10; ++i) {
        // Level 3 turns the star by a fifth of a turn per cycle; a five-pointed star looks the
        // same after that, so the loop has no jump.
        double a = -Pi / 2 + i * Pi / 5 + t * (level == 3 ? 2 * Pi / 5 : 0), r = i % 2 ? 3.2 : 7.5;
        star.push_back({25 + r * std::cos(a), 24 + r * std::sin(a)});
    }
    c.FillPolygon(star, Solid(level == 3 ? Gold : Rgba{255, 244, 200}));
    c.FillEllipse(17, 15, 5.5, 3.5, RadialGradient({17, 15}, 6, WithAlpha(White, 220), WithAlpha(White, 0)));
    return c;
}

void Specials(FolderOut& f) {
    for (int level = 1; level <= 3; ++level) {
        const std::string base = "bonus0" + std::to_string(level);
        f.Png(base, MakeFrames(8, [&](int i, int n) { return Bonus(level, double(i) / n); }), Look::Alpha);
        f.Png(base + "sel",
              MakeFrames(8,
                         [&](int i, int n) {
                             Canvas c(50, 50);
                             c.FillRing(25, 24, 21, 24.5,
                                        Solid(WithAlpha(
                                            Mix(Gold, White, 0.5 + 0.5 * std::sin(i * 2 * Pi / n)), 230)));
                             c.Draw(Bonus(level, double(i) / n, 1.15), 0, 0);
                             return c;
                         }),
              Look::Alpha);
        f.Png(base + "kill",
              MakeFrames(
                  8,
                  [&](int i, int n) {
                      Canvas c(50, 50);
                      // Reaches 1 on the last frame, where the flash and the rays have alpha 0, so
                      // the strip ends empty.
                      double t = double(i) / (n - 1);
                      if (i < 3)
                          c.Draw(Bonus(level, 0, 1 + 0.2 * i), 0, 0);
                      c.FillCircle(25, 24, 6 + 18 * t,
                                   RadialGradient({25, 24}, 6 + 18 * t,
                                                  WithAlpha(White, static_cast<uint8_t>(255 * (1 - t))),
                                                  WithAlpha(Gold, 0)));
                      for (int k = 0; k < 8; ++k) {
                          double a = k * Pi / 4 + 0.3;
                          c.Line(25 + 8 * t * std::cos(a), 24 + 8 * t * std::sin(a),
                                 25 + 24 * t * std::cos(a), 24 + 24 * t * std::sin(a), 2.5 * (1 - t) + 0.5,
                                 Solid(WithAlpha(Gold, static_cast<uint8_t>(230 * (1 - t)))));
                      }
                      return c;
                  }),
              Look::Alpha);
        // its halo (additive): grows over the frames, the last is held
        const int size = level == 3 ? 120 : 100;
        Rgba glow = level == 1 ? Rgba{255, 130, 40} : level == 2 ? Rgba{90, 150, 255} : Rgba{255, 120, 240};
        f.Png("bonuslight0" + std::to_string(level),
              MakeFrames(
                  12,
                  [&](int i, int n) {
                      Canvas c(size, size, Black);
                      double t = Smooth(double(i + 1) / n), h = size / 2.0;
                      c.FillCircle(h, h, h - 2, RadialGradient({h, h}, h - 2, Shade(glow, 0.55 * t), Black));
                      for (int k = 0; k < 12; ++k) {
                          // Even rays reach 60 percent of the odd ones: 32.4 against 54 px at full
                          // growth for level 3, where h is 60. Their colour runs to black at the
                          // tip, which adds nothing, so they end softly.
                          double a = k * Pi / 6 + i * 0.05, len = (h - 6) * (0.6 + 0.4 * (k % 2)) * t;
                          c.Line(h, h, h + len * std::cos(a), h + len * std::sin(a), 3,
                                 LinearGradient({h, h}, Shade(glow, 0.5 * t),
                                                {h + len * std::cos(a), h + len * std::sin(a)}, Black));
                      }
                      return c;
                  }),
              Look::Additive);
    }
}

Canvas Rotate(const Canvas& box, double deg) {
    // the box turned about its centre, standing on the frame's bottom edge
    Canvas big(72, 72);
    // 11 + 50 + 11 = 72 puts a 50 px box in the middle, and its diagonal of about 70.7 px fits at
    // every angle.
    big.Draw(box, 11, 11);
    Canvas r = big.Rotated(deg);
    // Finds the lowest clearly visible row after the turn. Alpha of 40 or less is ignored, or a
    // faint soft edge would count as the box and leave it floating. That row is then moved to 63,
    // the last of the 64: with low 60 the picture goes down by 3.
    int low = 0;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 72; ++x)
            if (r.Get(x, y).a > 40)
                low = std::max(low, y);
    Canvas out(72, 64);
    out.Draw(r, 0, 63 - low);
    return out;
}

void Boxes(FolderOut& f) {
    f.Png("box01", DrawBox(1), Look::Alpha);
    // The first four frames pass 0, 0.25, 0.5 and 0.75 to DrawBox; the other four pass 0, a rest
    // before the next run.
    f.GifStrip("box02",
               MakeFrames(8, [](int i, int n) { return DrawBox(2, i < n / 2 ? double(i) / (n / 2) : 0.0); }),
               Look::Keyed);
    for (int kind = 1; kind <= 2; ++kind) {
        const std::string base = "box0" + std::to_string(kind);
        Rgba glow = kind == 1 ? Rgba{255, 200, 90} : Rgba{140, 220, 255};
        f.Png(base + "light",
              MakeFrames(10,
                         [&](int i, int n) {
                             Canvas c(64, 64, Black);
                             double v = 0.6 + 0.4 * std::sin(i * 2 * Pi / n);
                             c.FillRoundRect(
                                 2, 2, 60, 60, 10,
                                 RadialGradient({32, 32}, 34, Shade(glow, 0.2 * v), Shade(glow, 0.75 * v)));
                             // Painting the middle black again leaves a frame 7 px wide (2 to 9);
                             // when the picture is added to the screen, the hole leaves what is
                             // under it as it was.
                             c.FillRoundRect(9, 9, 46, 46, 4, Solid(Black));
                             return c;
                         }),
              Look::Additive);
        Canvas dropped = DrawBox(kind);
        dropped.FillRect(6, 45, 38, 2, Solid(WithAlpha(Ink, 90)));
        if (kind == 1)
            f.PngWithMask(base + "dropped", {dropped});
        else
            f.Png(base + "dropped", dropped, Look::Keyed);
        // tipping over the conveyor's left end
        f.Png(
            base + "rotate",
            MakeFrames(
                8, [&](int i, int n) { return Rotate(DrawBox(kind), -90.0 * Smooth(double(i) / (n - 1))); }),
            Look::Alpha);
    }
}

} // namespace
} // namespace demo::play

DEMODATA_PAINTER(Elements) {
    demo::play::FolderOut f(out, "elements");
    demo::play::Marbles(f);
    demo::play::Specials(f);
    demo::play::Boxes(f);
    f.WriteSheet();
}
