// graphics/ui/playas: the player dialog, its row highlights, the progress
// pop-up and its buttons.

#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

using namespace demo;
using namespace demo::ui;

DEMODATA_PAINTER(PicturesUiPlayAs) {
    Pictures pics(out, "ui/playas");

    // at (200, 30): eight rows x 236 .. 534, y 142 .. 342; buttons at y 407 and 467
    {
        const int ox = 200, oy = 30;
        Canvas c = Parchment(360, 500, 71);
        Text(c, 180, 56, "Who is building?", FontKind::SerifBold, 26, kInk, Align::Centre);
        Flourish(c, 180, 72, 130);
        int x0 = 236 - ox, y0 = 142 - oy;
        c.FillRoundRect(x0 - 6, y0 - 6, 310, 212, 8, Solid(Rgba{120, 84, 40, 40}));
        for (int i = 1; i < 8; ++i)
            c.Line(x0 + 8, y0 + 25 * i, x0 + 290, y0 + 25 * i, 1, Solid(Rgba{120, 84, 40, 90}));
        Text(c, 180, 370 - oy, "Pick a row to play as that builder", FontKind::Serif, 14, kInkSoft,
             Align::Centre);
        pics.Png("playas.png", c);
    }

    // the highlight of row i (298 x 25)
    for (int i = 1; i <= 8; ++i) {
        Canvas c(298, 25);
        c.FillRoundRect(0, 1, 298, 23, 11,
                        LinearGradientStops({0, 0}, {0, 25},
                                            {{0.0, Rgba{255, 236, 160, 200}},
                                             {0.5, Rgba{228, 186, 80, 170}},
                                             {1.0, Rgba{170, 120, 40, 170}}}));
        c.FillCircle(12, 12.5, 6, SphereShading({12, 12.5}, 6, kSiteColours[(i - 1) % 7]));
        c.FillCircle(286, 12.5, 6, SphereShading({286, 12.5}, 6, kSiteColours[(i - 1) % 7]));
        pics.Png("select0" + std::to_string(i) + ".png", c);
    }

    // the progress pop-up at the screen's left edge: two lines at x 40, 20 and
    // 42 px down; wide enough for "adventure " and the largest number a pass
    // can hold
    pics.Png("statparch.png", Parchment(260, 74, 72));

    pics.ButtonSet("btrename", ButtonStrip(110, 36, "Rename", ButtonColour::Wood), false);
    pics.ButtonSet("btdelete", ButtonStrip(110, 36, "Delete", ButtonColour::Red), true);

    pics.Finish();
}
