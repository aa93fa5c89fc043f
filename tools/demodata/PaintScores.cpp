// graphics/scores: the floating score of every value the configuration
// awards, as golden figures with a dark rim.

#include "tools/demodata/DemoContent.h"
#include "tools/demodata/Folder.h"
#include "tools/demodata/PlayKit.h"
#include "tools/demodata/Text.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace demo::play {
namespace {

// The id of a value: two digits at least, one more leading zero below 100.
std::string ScoreId(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return v < 100 ? std::string("0") + buf : std::string(buf);
}

void PaintAll(FolderOut& f) {
    TextFace face("DejaVuSans-Bold.ttf", 24);
    for (int v : content::kScorePictures) {
        const std::string text = std::to_string(v);
        const int w = face.Measure(text) + 12, h = 34;
        auto frames = MakeFrames(4, [&](int i, int n) {
            Canvas c(w, h);
            double sweep = -20 + (w + 40) * double(i) / n;
            demo::Paint gold = [&, sweep](double x, double y) {
                Rgba base = Mix(Rgba{255, 236, 140}, Rgba{214, 140, 30}, (y - 6) / 24);
                double glint = std::max(0.0, 1 - std::fabs(x - sweep - (y - 17) * 0.5) / 7);
                return Mix(base, White, 0.8 * glint);
            };
            face.DrawAligned(c, w / 2, 27, Align::Centre, text, gold, 2, Ink);
            c.DropShadow(1, 2, Rgba{0, 0, 0, 110});
            return c;
        });
        if (v == 0)
            f.GifStrip(ScoreId(v), frames, Look::Keyed);
        else
            f.Png(ScoreId(v), frames, Look::Alpha);
    }
}

} // namespace
} // namespace demo::play

DEMODATA_PAINTER(Scores) {
    demo::play::FolderOut f(out, "scores");
    demo::play::PaintAll(f);
    f.WriteSheet();
}
