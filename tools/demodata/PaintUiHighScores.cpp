// graphics/ui/highscores: the high-score table, its medals, the ranks and
// their names, and the board of ranks on the score parchment.

#include "tools/demodata/DemoContent.h"
#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

#include <cmath>

using namespace demo;
using namespace demo::ui;

namespace {

const char* const kRankNames[7] = {"Master Builder", "Chief Architect", "Architect", "Foreman",
                                   "Stonemason",     "Bricklayer",      "Apprentice"};
// one name and emblem for every rank the configuration's "Ranks" gives
static_assert(demo::content::kRanks.size() == std::size(kRankNames));

// The emblem of rank r (1 = best): a disc of its own colour with a symbol.
Canvas RankEmblem(int r) {
    Canvas c(52, 52);
    static const Rgba colours[7] = {{236, 196, 70}, {200, 200, 210}, {196, 120, 60}, {90, 150, 200},
                                    {110, 160, 80}, {180, 90, 60},   {150, 130, 110}};
    Rgba col = colours[r - 1];
    c.FillCircle(27, 27, 24, Solid(Rgba{30, 18, 8, 110}));
    c.FillCircle(25, 25, 24, Solid(Shade(col, 0.55)));
    c.FillCircle(25, 25, 21, SphereShading({25, 25}, 21, col));
    Paint ink = Solid(Rgba{50, 32, 16, 220});
    switch (r) {
    case 1: // crown
        c.FillPolygon({{12, 32}, {12, 16}, {18, 24}, {25, 13}, {32, 24}, {38, 16}, {38, 32}}, ink);
        break;
    case 2: // compass
        c.Line(25, 12, 16, 36, 3, ink);
        c.Line(25, 12, 34, 36, 3, ink);
        c.FillCircle(25, 13, 3, ink);
        break;
    case 3: // column
        c.FillRect(19, 14, 12, 4, Rgba{50, 32, 16, 220});
        c.FillRect(21, 18, 8, 14, Rgba{50, 32, 16, 220});
        c.FillRect(18, 32, 14, 4, Rgba{50, 32, 16, 220});
        break;
    case 4: // flag
        c.Line(17, 12, 17, 38, 3, ink);
        c.FillPolygon({{18, 12}, {35, 18}, {18, 25}}, ink);
        break;
    case 5: // chisel
        c.Line(15, 35, 31, 15, 5, ink);
        c.FillPolygon({{29, 13}, {36, 10}, {34, 17}}, ink);
        break;
    case 6: // bricks
        c.FillRect(13, 28, 12, 7, Rgba{50, 32, 16, 220});
        c.FillRect(26, 28, 12, 7, Rgba{50, 32, 16, 220});
        c.FillRect(19, 19, 12, 7, Rgba{50, 32, 16, 220});
        break;
    default: // one brick
        c.FillRect(17, 21, 16, 9, Rgba{50, 32, 16, 220});
        break;
    }
    return c;
}

// Positions of the ranks on the board (relative to the score parchment).
constexpr int kRankPositions[7][2] = {{221, 355}, {341, 299}, {106, 266}, {281, 230},
                                      {177, 205}, {247, 153}, {221, 85}};

} // namespace

DEMODATA_PAINTER(PicturesUiHighScores) {
    Pictures pics(out, "ui/highscores");

    // the table: rows i = 0..6 at y 117 + 61 i; names at x 110, medals at x 420, rank at x 690
    {
        Canvas c(800, 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                c.Set(x, y,
                      Mix(Rgba{56, 34, 20}, Rgba{92, 60, 32}, (std::sin(x * 0.04) + 1) / 4 + y / 1000.0));
        Canvas sheet = Parchment(760, 520, 101);
        c.Draw(sheet, 20, 20);
        Canvas plate = TitlePlate("High scores", 30);
        c.Draw(plate, 400 - plate.Width() / 2, 38);
        for (int i = 0; i < 7; ++i) {
            int y = 112 + 61 * i;
            c.FillRoundRect(60, y, 690, 56, 10,
                            Solid(Rgba{120, 84, 40, static_cast<uint8_t>(i % 2 ? 30 : 55)}));
            Text(c, 80, y + 40, std::to_string(i + 1) + ".", FontKind::SerifBold, 22, kInkSoft, Align::Right);
        }
        pics.Jpeg("highscores.jpg", c, 90);
    }

    // three 44 px medals (one per adventure): colours and a grey mask
    {
        Canvas c(132, 75);
        const Rgba metals[3] = {{222, 180, 70}, {196, 196, 206}, {192, 118, 62}};
        for (int m = 0; m < 3; ++m) {
            double cx = 22 + 44 * m;
            c.FillPolygon({{cx - 10, 0}, {cx - 2, 0}, {cx + 6, 36}, {cx - 2, 36}}, Solid(kRed));
            c.FillPolygon({{cx + 2, 0}, {cx + 10, 0}, {cx + 2, 36}, {cx - 6, 36}}, Solid(kBlue));
            c.FillCircle(cx + 1, 52, 19, Solid(Rgba{30, 18, 8, 100}));
            c.FillCircle(cx, 50, 19, Solid(Shade(metals[m], 0.6)));
            c.FillCircle(cx, 50, 16, SphereShading({cx, 50}, 16, metals[m]));
            Text(c, static_cast<int>(cx), 57, std::to_string(m + 1), FontKind::SerifBold, 18,
                 Shade(metals[m], 0.45), Align::Centre);
        }
        pics.Masked("medals", "png", c);
    }

    for (int r = 1; r <= static_cast<int>(demo::content::kRanks.size()); ++r) {
        std::string nn = "0" + std::to_string(r);
        pics.Png("rank" + nn + ".png", RankEmblem(r));
        Canvas t(300, 44);
        Text(t, 150, 32, kRankNames[r - 1], FontKind::SerifBold, 28, kInk, Align::Centre, 1, kGold);
        pics.Png("ranktxt" + nn + ".png", t);
    }

    // the board of ranks, at (0, 0) on the score parchment: a road climbing
    // from the lowest rank to the best, a pedestal at every rank's place
    {
        Canvas c(460, 440);
        std::vector<Point> road;
        for (int r = 6; r >= 0; --r)
            road.push_back({kRankPositions[r][0] + 26.0, kRankPositions[r][1] + 26.0});
        c.Polyline(road, 14, Solid(Rgba{150, 110, 60, 120}));
        c.Polyline(road, 2, Solid(Rgba{90, 60, 30, 160}));
        for (int r = 0; r < 7; ++r) {
            double x = kRankPositions[r][0] + 26.0, y = kRankPositions[r][1] + 26.0;
            c.FillEllipse(x, y + 4, 32, 30, Solid(Rgba{90, 60, 30, 90}));
            c.FillEllipse(x, y, 30, 28, Solid(Rgba{255, 246, 214, 150}));
        }
        Text(c, 230, 30, "The ranks of the builders", FontKind::SerifBold, 20, kInk, Align::Centre);
        pics.Png("parchrank.png", c);
    }

    pics.Finish();
}
