// graphics/ui/rollmenu: the game screen's panel and its roll-down menu.

#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

using namespace demo;
using namespace demo::ui;

DEMODATA_PAINTER(PicturesUiRollMenu) {
    Pictures pics(out, "ui/rollmenu");

    // the panel at (0, 0): a board behind the menu button (33, 21), the score
    // plate (11, 66) and the level plate (23, 116); it stays left of the board
    {
        Canvas c(212, 170);
        Canvas board = WoodBoard(204, 162, 31);
        c.Draw(board, 0, 0);
        c.FillRoundRect(196, 10, 12, 150, 4, Solid(Rgba{30, 18, 8, 90})); // shadow on the right
        for (auto [x, y] : {std::pair{12, 12}, {188, 12}, {12, 146}, {188, 146}})
            c.FillCircle(x, y, 3.5,
                         SphereShading({static_cast<double>(x), static_cast<double>(y)}, 3.5, kStone));
        pics.Png("menu01.png", c);
    }

    // the menu parchment at (33, 47), unrolling; only its last frame is drawn
    // (growing from its top): it holds the four entries at y 57 .. 153
    {
        const int w = 150, h = 118;
        Canvas full = Parchment(w, h, 32);
        std::vector<Canvas> frames;
        for (int k = 0; k < 5; ++k) {
            int shown = 20 + (h - 20) * k / 4;
            Canvas f(w, h);
            f.Draw(full.Sub(0, 0, w, shown), 0, 0);
            // the roller at the lower edge of what is open
            int ry = std::min(h - 10, shown - 6);
            f.FillRoundRect(0, ry, w, 10, 5,
                            LinearGradientStops({0, static_cast<double>(ry)},
                                                {0, static_cast<double>(ry + 10)},
                                                {{0.0, kWoodLight}, {0.4, kWood}, {1.0, kWoodDark}}));
            frames.push_back(f);
        }
        pics.Png("menuani.5.png", HStrip(frames));
    }

    // the menu button and the four entries: 4-frame strips, 24 px tall
    pics.Png("btmenu00.4.png", ButtonStrip(140, 24, "Menu", ButtonColour::Wood, 15));
    const char* const items[] = {"Resume", "Options", "Help", "Exit"};
    for (int i = 0; i < 4; ++i)
        pics.Png("btmenu0" + std::to_string(i + 1) + ".4.png", InkItemStrip(140, 24, items[i], 16));

    pics.Finish();
}
