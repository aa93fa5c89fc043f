// graphics/ui/mainmenu: the main menu picture, its light, its buttons and
// the hints of the buttons.

#include "tools/demodata/DemoContent.h"
#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

#include <cmath>
#include <iterator>

using namespace demo;
using namespace demo::ui;

namespace {

// A hall of stone blocks being built: its walls stand at different heights
// on either side of the doorway, with scaffold planks where the idle figures
// of the menu stand (their feet at about y 316 to 376).
void BuildingSite(Canvas& c) {
    const int courseH = 26, blockW = 24, x0 = 180, ground = 412;
    // courses built so far in each column of blocks, left to right
    const int courses[] = {4, 5, 5, 5, 4, 4, 1, 3, 4, 4, 3, 3, 2};
    for (int col = 0; col < static_cast<int>(std::size(courses)); ++col)
        for (int i = 0; i < courses[col]; ++i) {
            const int bx = x0 + col * blockW + (i % 2) * 4, y = ground - (i + 1) * courseH;
            const int bw = blockW - (i % 2) * 4 * (col == 12);
            Rgba stone = Mix(kStone, Rgba{200, 186, 160}, ((col + 2 * i) % 3) / 3.0);
            c.FillRect(bx, y, bw, courseH, Shade(stone, 0.8));
            c.FillRect(bx + 1, y + 1, bw - 3, courseH - 3, stone);
            c.FillRect(bx + 1, y + 1, bw - 3, 3, Shade(stone, 1.15)); // lit top
        }
    // the doorway and two window openings
    c.FillRoundRect(x0 + 6 * blockW + 2, ground - 2 * courseH - 8, blockW - 4, 2 * courseH + 8, 10,
                    Solid(Rgba{60, 44, 30}));
    for (int col : {2, 9})
        c.FillRect(x0 + col * blockW + 6, ground - 3 * courseH + 5, 12, 16, Rgba{60, 44, 30});
    // the scaffold: poles and the planks the figures stand on
    for (int x : {222, 262, 318, 366, 408})
        c.Line(x, 300, x, ground, 4, Solid(kWoodDark));
    const int planks[][3] = {
        {215, 410, 374}, {245, 322, 349}, {248, 278, 318}, {290, 372, 355}, {352, 388, 333}};
    for (const auto& p : planks) {
        c.Line(p[0], p[2], p[1], p[2], 4, Solid(kWood));
        c.Line(p[0], p[2] - 1.5, p[1], p[2] - 1.5, 1, Solid(kWoodLight));
    }
}

} // namespace

DEMODATA_PAINTER(PicturesUiMainMenu) {
    Pictures pics(out, "ui/mainmenu");

    // the menu picture (800 x 600, opaque)
    {
        Canvas c(800, 600);
        Sky(c, Rgba{80, 128, 186}, Rgba{236, 214, 170}, 330);
        Cloud(c, 180, 90, 60);
        Cloud(c, 470, 60, 44);
        Hills(c, 330, 24, Rgba{126, 148, 160}, 81);
        Hills(c, 372, 16, Rgba{120, 150, 74}, 82);
        // the building ground
        for (int y = 400; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                c.Set(x, y,
                      Shade(Mix(Rgba{214, 186, 130}, Rgba{176, 146, 96}, (y - 400) / 200.0),
                            1 + 0.04 * std::sin(x * 0.31 + y * 0.7)));
        BuildingSite(c);
        // stacks of bricks and a cart on the ground
        for (int i = 0; i < 4; ++i)
            c.FillRect(470 + i * 14, 500 - i * 8, 60 - i * 14, 8, Rgba{190, 96, 58});
        c.FillRoundRect(560, 490, 70, 30, 4, LinearGradient({0, 490}, kWoodLight, {0, 520}, kWoodDark));
        c.FillCircle(575, 524, 10, SphereShading({575, 524}, 10, kWoodDark));
        c.FillCircle(615, 524, 10, SphereShading({615, 524}, 10, kWoodDark));
        // the signpost behind the right-hand buttons
        c.FillRect(686, 40, 16, 400, kWoodDark);
        c.FillRect(688, 40, 5, 400, kWood);
        // the banner of the greeting line (centred on x 690 at y 33)
        Canvas banner = Parchment(200, 40, 83);
        c.Draw(banner, 590, 20);
        // the board behind the start button
        Canvas board = WoodBoard(260, 120, 84);
        c.Draw(board, 40, 22);
        Text(c, 560, 585, "Seven sites are waiting for their builder", FontKind::SerifBold, 16, kCream,
             Align::Centre, 1, kInk);
        c.Vignette(0.3);
        pics.Jpeg("mainmenu.jpg", c, 90);
    }

    // the light over the top left: additive, black where it adds nothing
    {
        const int w = 320, h = 260, n = 8;
        std::vector<Canvas> frames;
        for (int f = 0; f < n; ++f) {
            Canvas c(w, h, Black);
            double turn = f * 3.14159 / (n * 6);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double dx = x - 60.0, dy = y - 40.0, r = std::hypot(dx, dy);
                    double a = std::atan2(dy, dx) + turn;
                    double ray = std::pow(std::max(0.0, std::cos(a * 9)), 6);
                    double fall = std::max(0.0, 1 - r / 300.0);
                    double glow = std::max(0.0, 1 - r / 110.0);
                    double v = (ray * 0.45 + glow * 0.6) * fall * (0.9 + 0.1 * std::sin(f * 0.785));
                    c.Set(x, y,
                          Rgba{static_cast<uint8_t>(std::min(255.0, v * 210)),
                               static_cast<uint8_t>(std::min(255.0, v * 170)),
                               static_cast<uint8_t>(std::min(255.0, v * 90))});
                }
            frames.push_back(c);
        }
        pics.PngOpaque("lighbig.8.png", HStrip(frames));
    }

    // the start button: its normal, hover and pressed pictures, each a little
    // animation (a glint running across)
    {
        const int w = 220, h = 86, n = 4;
        const char* const names[] = {"btn01def", "btn01on", "btn01press"};
        for (int s = 0; s < 3; ++s) {
            std::vector<Canvas> frames;
            for (int f = 0; f < n; ++f) {
                Canvas c = Button(w, h, "Play", s, ButtonColour::Green, 40);
                double gx = 30 + f * 50.0;
                for (int y = 6; y < h - 8; ++y)
                    for (int x = 0; x < w; ++x) {
                        double d = std::abs((x - gx) - (y - h / 2.0) * 0.5);
                        if (d < 8 && c.Get(x, y).a > 200)
                            c.Blend(x, y, Rgba{255, 255, 230}, (1 - d / 8) * (s == 1 ? 0.45 : 0.25));
                    }
                frames.push_back(c);
            }
            pics.Png(std::string(names[s]) + ".4.png", HStrip(frames));
        }
    }

    // the six buttons at x 599, 53 px apart: 4-frame strips
    const char* const labels[] = {"Play any site", "Players", "Options", "Help", "High scores", "Exit"};
    for (int i = 0; i < 6; ++i)
        pics.Png("btn0" + std::to_string(i + 2) + ".4.png",
                 ButtonStrip(190, 46, labels[i], i == 5 ? ButtonColour::Red : ButtonColour::Wood, 19));

    // the hints at (MenuItemDescX, MenuItemDescY)
    {
        struct Hint {
            const char* file;
            const char* title;
            const char* text;
        };
        const Hint hints[] = {
            {"hint01", "Play", "Go on with your adventure where you left it."},
            {"hint02a", "Play any site", "Build once more at any site you have reached."},
            {"hint02b", "Play any site", "Reach the second site first to open this."},
            {"hint03", "Players", "Choose who is playing, add or rename a builder."},
            {"hint04", "Options", "Sound, music, full screen and tips."},
            {"hint05", "Help", "How marbles, bonuses, boxes and workers work."},
            {"hint06", "High scores", "The best builders and their years of work."},
            {"hint07", "Exit", "Put down your tools and leave the game."},
        };
        for (const Hint& h : hints) {
            constexpr int w = content::kMenuHintW, h2 = content::kMenuHintH;
            Canvas c = Parchment(w, h2, Rng::FromName(h.file).Next());
            Text(c, w / 2, 34, h.title, FontKind::SerifBold, 19, kInk, Align::Centre);
            Flourish(c, w / 2, 44, 70);
            TextLines(c, w / 2, 52, Wrap(h.text, FontKind::Serif, 15, w - 40), FontKind::Serif, 15, 19,
                      kInkSoft, Align::Centre);
            pics.Png(std::string(h.file) + ".png", c);
        }
    }

    pics.Finish();
}
