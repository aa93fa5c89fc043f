// graphics/ui/help: the help screen, the panels behind its demonstrations,
// the shed over the carrying demonstration and the done button.

#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

#include <cmath>

using namespace demo;
using namespace demo::ui;

namespace {

// Board cells of cols x rows, 50 px each, as on the game board; lit rows
// (a bit mask of rows) glow where a line has just been made.
Canvas Cells(int cols, int rows, int litRows) {
    Canvas c(cols * 50, rows * 50);
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col) {
            Rgba tile = ((r + col) % 2) ? Rgba{150, 124, 92} : Rgba{166, 138, 102};
            if (litRows & (1 << r))
                tile = Mix(tile, Rgba{255, 226, 130}, 0.55);
            int x = col * 50, y = r * 50;
            c.FillRect(x, y, 50, 50, Shade(tile, 0.75));
            c.FillRect(x + 1, y + 1, 47, 47, tile);
            c.FillRect(x + 1, y + 1, 47, 3, Shade(tile, 1.15));
        }
    return c;
}

} // namespace

DEMODATA_PAINTER(PicturesUiHelp) {
    Pictures pics(out, "ui/help");

    {
        Canvas c(800, 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                c.Set(x, y,
                      Mix(Rgba{60, 38, 22}, Rgba{96, 62, 34}, (std::sin(y * 0.03) + 1) / 4 + x / 1600.0));
        Canvas sheet = Parchment(780, 530, 111);
        c.Draw(sheet, 10, 8);
        Canvas plate = TitlePlate("How to play", 30);
        c.Draw(plate, 400 - plate.Width() / 2, 22);
        auto caption = [&](int x, int y, const std::string& title, const std::string& text, int width) {
            Text(c, x, y, title, FontKind::SerifBold, 17, kInk);
            TextLines(c, x, y + 6, Wrap(text, FontKind::Serif, 14, width), FontKind::Serif, 14, 17, kInkSoft);
        };
        // frames where the demonstrations play
        c.FillRoundRect(47, 133, 166, 116, 8, Solid(Rgba{90, 60, 30, 110}));
        c.FillRoundRect(269, 133, 266, 66, 8, Solid(Rgba{90, 60, 30, 110}));
        caption(230, 228, "Specials", "Four in a line leave a special marble; five make a stronger one.",
                300);
        caption(40, 272, "Match", "Swap two marbles to line up three or more of a colour.", 170);
        caption(600, 110, "Workers", "Workers carry the bricks. They rest, eat and go home when idle.", 180);
        caption(500, 300, "Boxes", "Bring boxes down to the conveyor. The workers drag them away as stones.",
                260);
        caption(40, 470, "Super bonus", "Match it to clear marbles all over the board.", 220);
        // the ground of the carrying demonstration
        c.FillRect(150, 420, 340, 6, kWoodDark);
        c.FillRect(330, 375 + 50, 150, 4, Rgba{70, 70, 70});
        Text(c, 400, 585, "Press Done or Escape to go back", FontKind::Serif, 14, kCream, Align::Centre, 1,
             kInk);
        pics.Jpeg("help.jpg", c, 90);
    }

    // panels behind the cells (55..205, 141..241) and (277..527, 141..191)
    pics.PngOpaque("bg1.png", Cells(3, 2, 0));
    pics.PngOpaque("bg2.png", Cells(3, 2, 1));
    pics.PngOpaque("bg3.png", Cells(5, 1, 0));

    // the shed at (172, 357) that the workers come out of and the stones go behind
    {
        Canvas c(96, 112);
        c.FillRect(8, 30, 84, 82, kWoodDark);
        for (int x = 10; x < 90; x += 12)
            c.FillRect(x, 32, 10, 80, Mix(kWood, kWoodLight, ((x / 12) % 2) * 0.4));
        c.FillPolygon({{0, 34}, {48, 2}, {96, 34}},
                      LinearGradient({0, 0}, Rgba{190, 80, 56}, {96, 34}, Rgba{120, 46, 30}));
        c.FillRect(30, 60, 36, 52, Rgba{40, 24, 12});
        c.FillCircle(48, 46, 6, SphereShading({48, 46}, 6, kGold));
        pics.Png("shutter1.png", c);
    }

    pics.ButtonSet("btdone", ButtonStrip(130, 40, "Done", ButtonColour::Green), false);

    pics.Finish();
}
