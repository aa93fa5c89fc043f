// graphics/ui/tips: the tip window, the ten tip texts, the arrows and the
// tip buttons.

#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

#include <cmath>

using namespace demo;
using namespace demo::ui;

namespace {

// The position in this table sets the picture's number: entry 0 becomes tip01.png and entry 9
// tip10.png, so inserting or reordering a text renumbers the pictures after it.
const char* const kTips[10] = {
    "Swap two neighbouring marbles to line up three or more of one colour.",
    "Every match wears a layer off the tiles below it. Clear every tile to finish the stage.",
    "Four in a line leave a special marble. Match it to send a fireball along its row.",
    "Five in a line make a stronger special: its fireballs race along the row and the column.",
    "Watch the time bar! When it runs dry, the stage is lost.",
    "Boxes cannot be swapped. Clear the marbles below them to let them drop.",
    "A box has arrived. Bring it down to the bottom row and it goes to the conveyor.",
    "The super bonus! Match it to clear marbles all over the board.",
    "Only tiles are left to do now. Clear every one of them to finish the stage.",
    "All tiles are clear, but boxes are still missing. Bring them down!",
};

// An arrow of the given direction (dx, dy unit) with its tip at (tx, ty).
void ArrowShape(Canvas& c, double tx, double ty, double dx, double dy, double len) {
    // (nx, ny) is the direction turned by a quarter, so p(a, b) lies a px behind the tip and b px
    // to the side. For a downward arrow (0, 1) with its tip at (19, 60), p(16, 13) is (6, 44).
    double nx = -dy, ny = dx;
    auto p = [&](double a, double b) { return Point{tx - dx * a + nx * b, ty - dy * a + ny * b}; };
    // The outline runs tip, one barb, shaft, other barb: the head is 16 px long and 26 wide, the
    // shaft 12 wide. len counts from the tip, so it must exceed 16 or the shaft folds back into
    // the head.
    std::vector<Point> pts = {p(0, 0), p(16, 13), p(16, 6), p(len, 6), p(len, -6), p(16, -6), p(16, -13)};
    std::vector<Point> shadow;
    for (Point q : pts)
        shadow.push_back({q.x + 2, q.y + 3});
    c.FillPolygon(shadow, Solid(Rgba{30, 18, 8, 110}));
    c.FillPolygon(pts, Solid(kInk));
    // The same outline drawn in by 2 to 3 px, which leaves the ink below showing as a border.
    std::vector<Point> inner = {p(3, 0),        p(14, 10), p(14, 4),  p(len - 2, 4),
                                p(len - 2, -4), p(14, -4), p(14, -10)};
    c.FillPolygon(inner,
                  LinearGradient({0, 0}, Rgba{255, 230, 120},
                                 {static_cast<double>(c.Width()), static_cast<double>(c.Height())}, kGold));
}

} // namespace

DEMODATA_PAINTER(PicturesUiTips) {
    Pictures pics(out, "ui/tips");

    // the window: text at (42, 41), tips-off button at (30, 203), close at (190, 15)
    {
        Canvas c = Parchment(260, 250, 121);
        c.FillCircle(24, 26, 13, SphereShading({24, 26}, 13, kBlue));
        Text(c, 24, 33, "i", FontKind::SerifBold, 20, kCream, Align::Centre);
        Text(c, 44, 32, "Tip", FontKind::SerifBold, 20, kInk);
        pics.Png("bg02.png", c);
    }
    for (int t = 0; t < 10; ++t) {
        // Wrapping at 200 px leaves 2 px free on either side of the 204 px picture; at 21 px a
        // line, seven lines fit its height.
        auto lines = Wrap(kTips[t], FontKind::Serif, 16, 200);
        Canvas c(204, 156);
        TextLines(c, 2, 0, lines, FontKind::Serif, 16, 21, kInk); // a left bearing may reach left of the pen
        char name[16];
        std::snprintf(name, sizeof name, "tip%02d.png", t + 1);
        pics.Png(name, c);
    }

    // arrow3 points down, its tip at the bottom centre; it bobs up and down
    {
        std::vector<Canvas> frames;
        for (int f = 0; f < 6; ++f) {
            Canvas c(40, 64);
            // Half a sine wave over six frames gives lifts of about 0, 3, 5.2, 6, 5.2 and 3, so
            // the step from the last frame back to the first is as smooth as the others.
            double lift = 6 * std::abs(std::sin(f * 3.14159 / 6));
            ArrowShape(c, 19, 60 - lift, 0, 1, 52);
            frames.push_back(c);
        }
        pics.PngKeyed("arrow3.6.png", HStrip(frames));
    }
    // arrow2 (a horizontal move) and arrow1 (a vertical move): two heads, pulsing
    {
        std::vector<Canvas> h, v;
        for (int f = 0; f < 6; ++f) {
            double s = 4 * std::abs(std::sin(f * 3.14159 / 6));
            Canvas a(84, 40);
            // At s = 0 the shafts end at x 42 and 41, so they just overlap and read as one double
            // arrow; a larger s moves both tips inwards and deepens the overlap.
            ArrowShape(a, 2 + s, 19, -1, 0, 40);
            ArrowShape(a, 81 - s, 19, 1, 0, 40);
            h.push_back(a);
            Canvas b(40, 84);
            ArrowShape(b, 19, 2 + s, 0, -1, 40);
            ArrowShape(b, 19, 81 - s, 0, 1, 40);
            v.push_back(b);
        }
        pics.Png("arrow2.6.png", HStrip(h));
        pics.Gif("arrow1.gif", v, true);
    }

    pics.Png("btntipsoff.4.png", ButtonStrip(150, 32, "No more tips", ButtonColour::Wood, 15));
    {
        std::vector<Canvas> frames;
        for (int s = 0; s < 4; ++s)
            frames.push_back(Button(34, 34, "x", s, ButtonColour::Red, 18));
        pics.ButtonSet("btnclose", HStrip(frames), true);
    }

    pics.Finish();
}
