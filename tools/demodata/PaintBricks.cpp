// graphics/bricks: the four brick kinds rolling out of a killed cell,
// landing whole, and cracking to pieces.

#include "tools/demodata/Folder.h"
#include "tools/demodata/PlayKit.h"

#include <cmath>
#include <string>

namespace demo::play {
namespace {

// A puff of dust at ground level, 0..1 through its life.
void Dust(Canvas& c, double cx, double ground, double t, uint64_t seed) {
    // The generator is seeded afresh on each call, so the same seed gives the same six distances
    // and sizes in each frame and only t moves the puffs. One generator shared between frames
    // would make them jump about.
    Rng rng(seed);
    for (int k = 0; k < 6; ++k) {
        double side = k % 2 ? 1 : -1, d = (3 + 9 * t) * rng.Range(0.6, 1.2);
        double r = (1.5 + 3 * t) * rng.Range(0.7, 1.1);
        // Needs t within 0..1: the alpha falls from 170 to 0, and a larger t would make it
        // negative before the cast to an unsigned byte.
        c.FillCircle(cx + side * d, ground - r - 2 * t * k / 6, r,
                     Solid(Rgba{200, 184, 150, static_cast<uint8_t>(170 * (1 - t))}));
    }
}

void PaintAll(FolderOut& f) {
    for (int kind = 1; kind <= 4; ++kind) {
        const std::string nn = "0" + std::to_string(kind);
        f.Png("brickroll" + nn,
              MakeFrames(8,
                         [&](int i, int) {
                             Canvas c(24, 24);
                             // Eight steps of 45 degrees make one full turn, so frame 7 runs on
                             // into frame 0 when the strip loops.
                             DrawBrick(c, 12, 14, i * 45.0, kind);
                             InkOutline(c);
                             return c;
                         }),
              Look::Alpha);
        f.Png("brickfall" + nn,
              MakeFrames(6,
                         [&](int i, int) {
                             Canvas c(32, 20);
                             double drop = i == 0 ? -4 : 0, squash = i == 1 ? 1 : 0;
                             c.FillEllipse(16, 18.5, 10, 1.5, Solid(Rgba{30, 20, 10, 80}));
                             DrawBrick(c, 16, 14 - drop + squash * 0.5, i == 0 ? -12 : 0, kind);
                             InkOutline(c);
                             // Frame 0 has no dust; frames 1 to 5 give t = 0, 0.25, 0.5, 0.75 and
                             // 1, the whole life of the puff.
                             if (i >= 1)
                                 Dust(c, 16, 19, (i - 1) / 4.0, 40 + kind);
                             return c;
                         }),
              Look::Alpha);
        auto crack = MakeFrames(8, [&](int i, int n) {
            Canvas c(32, 20);
            double t = double(i) / (n - 1);
            if (i < 2) {
                DrawBrick(c, 16, 14, 0, kind);
                if (i == 1)
                    c.Polyline({{15, 10}, {17, 13}, {15, 15}, {17, 18}}, 1.0, Solid(Ink));
                InkOutline(c);
                return c;
            }
            // two halves tipping apart, chips flying, fading out
            Canvas parts(32, 20);
            // The brick is drawn whole around x = 16 and then cut at that column, so the two
            // halves match up before they part.
            Canvas half(32, 20);
            DrawBrick(half, 16, 14, 0, kind);
            Canvas left = half.Sub(0, 0, 16, 20), right = half.Sub(16, 0, 16, 20);
            double spread = 6 * t;
            parts.Draw(left.Rotated(-25 * t), static_cast<int>(-spread), static_cast<int>(2 * t));
            parts.Draw(right.Rotated(25 * t), static_cast<int>(16 + spread), static_cast<int>(2 * t));
            for (int k = 0; k < 4; ++k)
                parts.FillCircle(16 + (k - 1.5) * 5 * t, 12 - 6 * std::sin(t * Pi) + k % 2, 1.2,
                                 Solid(Shade(BrickColour(kind), 0.8)));
            // The outline goes on before the blend below, so that it fades together with the
            // pieces. At t = 1 they still show at 0.15 opacity.
            InkOutline(parts);
            c.Draw(parts, 0, 0, 1 - 0.85 * t);
            Dust(c, 16, 19, t, 60 + kind);
            return c;
        });
        if (kind == 4)
            f.PngWithMask("brickcrack" + nn, crack);
        else
            f.Png("brickcrack" + nn, crack, Look::Alpha);
    }
}

} // namespace
} // namespace demo::play

DEMODATA_PAINTER(Bricks) {
    demo::play::FolderOut f(out, "bricks");
    demo::play::PaintAll(f);
    f.WriteSheet();
}
