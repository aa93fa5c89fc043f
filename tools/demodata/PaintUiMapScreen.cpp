// graphics/ui/mapscreen: the map of the seven sites with its pins, roads,
// arrow, site information, trophy shelf and time line, and the large trophies
// the game screen shows after a won level.

#include "tools/demodata/DemoContent.h"
#include "tools/demodata/Folder.h"
#include "tools/demodata/Sites.h"
#include "tools/demodata/UiKit.h"

#include <cmath>
#include <cstdio>

using namespace demo;
using namespace demo::ui;

namespace {

// The name of site i (0..6): its level's title.
std::string SiteName(int i) {
    return std::string(content::kLevels[static_cast<size_t>(i)].title);
}

// Writes n with at least two digits, so 7 gives "07". File names here use it with site numbers
// counted from 1, while the tables in this file are indexed from 0; hence the i + 1 at the calls.
std::string Two(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// The site points on the screen (ring centres) and the pins' top-left corners.
constexpr int kSite[7][2] = {{226, 386}, {407, 320}, {153, 213}, {93, 220},
                             {159, 234}, {165, 257}, {199, 348}};
// Subtracting a pin's corner from its site point gives the place of the head inside the pin
// picture. A site therefore can't be moved by changing kSite alone: the corner here, the label
// layout in the painter and the ends of the adjoining roads have to follow.
constexpr int kPin[7][2] = {{170, 377}, {309, 311}, {146, 205}, {53, 195}, {152, 226}, {158, 249}, {69, 339}};

// The road pictures: origin, size and the points the arrow follows.
struct Road {
    // The points are relative to (x, y), not to the screen. The first road starts at (224 + 3, 296
    // + 91) = (227, 387), beside site 0 at (226, 386), and ends at (408, 322), beside site 1.
    int x, y, w, h;
    std::vector<Point> pts;
};
const std::vector<Road>& Roads() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Entry i runs from site i to site i + 1, which makes six roads for seven sites; the
    // order also decides the numbers of the path files.
    static const std::vector<Road> roads = {
        {224,
         296,
         188,
         94,
         {{3, 91},
          {16, 74},
          {28, 59},
          {41, 46},
          {54, 34},
          {68, 23},
          {83, 14},
          {98, 7},
          {114, 3},
          {132, 2},
          {148, 4},
          {161, 9},
          {172, 15},
          {184, 26}}},
        {154,
         186,
         258,
         141,
         {{255, 138},
          {246, 110},
          {240, 95},
          {230, 77},
          {218, 62},
          {207, 52},
          {194, 41},
          {180, 32},
          {160, 22},
          {144, 14},
          {128, 9},
          {111, 5},
          {91, 2},
          {70, 2},
          {53, 3},
          {35, 8},
          {8, 19},
          {5, 20}}},
        {95, 213, 67, 14, {{64, 2}, {63, 2}, {49, 7}, {37, 10}, {14, 11}, {10, 10}}},
        {91, 221, 72, 24, {{3, 2}, {11, 10}, {24, 18}, {35, 21}, {49, 21}, {62, 19}, {69, 16}}},
        {152, 232, 14, 27, {{7, 2}, {5, 8}, {7, 16}, {8, 18}, {10, 24}}},
        {162, 260, 40, 93, {{3, 2}, {5, 20}, {7, 36}, {11, 50}, {20, 63}, {27, 75}, {30, 80}, {37, 90}}},
    };
    return roads;
}

// What each site's people want built: the monument its level raises.
const char* const kLegends[7] = {
    "Aldmoor lies on a windy moor above the sea. Shepherds tell of a round keep whose banner once guided "
    "the fishing boats home. Raise it again, stone by stone.",
    "Brennic is a river town at the edge of the desert. Its people dream of a sandstone clock tower, a "
    "golden sun on its cap, whose bell reaches every quay.",
    "Corvath guards the coast road where it climbs the cliffs. Storms are frequent here, and only two keeps "
    "of granite joined by a gate will keep the caravans safe.",
    "Dunmere is a village of lakes and reeds. A pavilion of white columns under a blue dome is to rise on "
    "the shore, where the herons nest.",
    "Snow lies on the peaks of Eskaran all the year. Its people want a spire of pale ice-blue stone, ringed "
    "with crystals, to catch the first light of the morning.",
    "Fenwold is a forest of tall firs around the marshes. Its foresters plan a wooden hall of three roofs, "
    "as high as the oldest trees.",
    "Galtrec stands at the end of the known roads, under a smoking mountain. Its last monument is a gate "
    "of black basalt whose runes glow like embers.",
};

// The map: land and sea drawn like an old chart on parchment.
Canvas MapPicture() {
    Canvas c(800, 600);
    // The wave term lies between 0 and 0.5, so the wood never gets lighter than halfway to the
    // second colour.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            c.Set(x, y, Mix(Rgba{62, 40, 22}, Rgba{96, 62, 34}, (std::sin(x * 0.02 + y * 0.03) + 1) / 4));
    Canvas sheet = Parchment(784, 590, 131);
    c.Draw(sheet, 8, 4);
    // the sea, and the land of the seven sites with a ragged coast
    Rng rng(132);
    // The phases are the first four draws from rng; the mountains and the trees take theirs from
    // the same generator afterwards. An extra draw anywhere shifts everything that is placed after
    // it.
    double ph[4];
    for (double& p : ph)
        p = rng.Range(0, 6.28);
    // Only this rectangle is tinted. The parchment outside it stays as it is, although by the
    // formula below it would count as sea.
    for (int y = 165; y < 430; ++y)
        for (int x = 28; x < 470; ++x) {
            // Distance from the middle of the land in units of its half axes: 1.0 is an ellipse
            // reaching 215 px sideways and 122 px up and down from (245, 300).
            double dx = (x - 245) / 215.0, dy = (y - 300) / 122.0;
            // Two waves around the centre make the coast ragged by at most 0.08 of the radius. The
            // factors 7 and 13 must stay whole numbers: atan2 jumps by a full turn due west of the
            // centre, and a fraction would leave a visible step in the coast there.
            double r = std::hypot(dx, dy) + 0.05 * std::sin(std::atan2(dy, dx) * 7 + ph[0]) +
                       0.03 * std::sin(std::atan2(dy, dx) * 13 + ph[1]);
            // The old pixel is read first and only mixed with the new colour, so that the grain of
            // the parchment shows through sea and land alike.
            Rgba p = c.Get(x, y);
            if (r > 1.0) {
                // The sea gets stronger away from the coast: the mix starts at 0.35 and reaches
                // 0.6 at about r = 1.17, where depth is capped at 1.
                double depth = std::min(1.0, (r - 1.0) * 6);
                c.Set(x, y, Mix(p, Rgba{120, 160, 176}, 0.35 + 0.25 * depth));
            } else if (r > 0.97) {
                // The line is 0.03 thick in units of r, which is about 6 px on the east and west
                // coasts but under 4 px in the north and south.
                c.Set(x, y, Mix(p, kInkSoft, 0.6)); // the coast line
            } else {
                double hill = 0.5 + 0.5 * std::sin(x * 0.05 + ph[2]) * std::sin(y * 0.06 + ph[3]);
                c.Set(x, y, Mix(p, Rgba{168, 180, 112}, 0.25 + 0.15 * hill));
            }
        }
    // mountains, forests and a river
    for (int i = 0; i < 9; ++i) {
        // Even peaks fall into a northern row at y 180 to 200, odd ones into a row 120 px further
        // south.
        double x = 70 + i * 40 + rng.Range(-8, 8), y = 180 + rng.Range(0, 20) + (i % 2) * 120;
        // This is a plain circle in pixels, not the ellipse of the coast. The first peak, near
        // (70, 190), is about 207 px from the centre and is dropped. Both random numbers have been
        // drawn by then, so a dropped peak doesn't change the ones after it.
        if (std::hypot(x - 245, y - 300) > 190)
            continue;
        c.FillPolygon({{x - 14, y + 10}, {x, y - 12}, {x + 14, y + 10}}, Solid(Rgba{150, 130, 100, 200}));
        // The shaded right flank, drawn over the peak just painted.
        c.FillPolygon({{x, y - 12}, {x + 14, y + 10}, {x + 4, y + 10}}, Solid(Rgba{110, 90, 66, 200}));
    }
    for (int i = 0; i < 14; ++i) {
        double x = 280 + rng.Range(0, 130), y = 350 + rng.Range(0, 50);
        c.FillCircle(x, y, 5, Solid(Rgba{86, 120, 60, 200}));
    }
    c.Polyline({{300, 180}, {290, 220}, {300, 260}, {286, 300}, {296, 340}, {280, 420}}, 3,
               Solid(Rgba{90, 130, 160, 200}));
    // the seven sites: a small monument beside each point
    for (int i = 0; i < 7; ++i)
        Tower(c, kSite[i][0] + 10, kSite[i][1] + 3, 10, 14, Rgba{130, 100, 70}, i);
    // a compass rose
    c.FillPolygon({{430, 190}, {436, 210}, {430, 230}, {424, 210}}, Solid(kInkSoft));
    c.FillPolygon({{410, 210}, {430, 204}, {450, 210}, {430, 216}}, Solid(kInkSoft));
    Text(c, 430, 186, "N", FontKind::SerifBold, 12, kInk, Align::Centre);
    // the frames of the site photo, the legend and the shelf
    c.FillRoundRect(546, 50, 236, 186, 6, LinearGradient({546, 50}, kGold, {782, 236}, kGoldDark));
    // Leaves 6 px of the gold frame on each side. The opening is 4 px wider and higher than the
    // 220 x 170 picture that Photo makes, enough for a dark edge of 2 px all round.
    c.FillRect(552, 56, 224, 174, Rgba{40, 26, 14});
    c.FillRoundRect(536, 240, 250, 290, 10, Solid(Rgba{120, 84, 40, 50}));
    c.FillRoundRect(28, 88, 420, 76, 10, Solid(Rgba{120, 84, 40, 60}));
    c.FillRect(32, 152, 412, 10, kWoodDark);
    c.FillRect(32, 152, 412, 3, kWoodLight);
    Text(c, 236, 30, "The seven sites", FontKind::SerifBold, 16, kInkSoft, Align::Centre);
    // Comes after all other drawing so that it acts on the finished map, frames and title
    // included.
    c.Vignette(0.25);
    return c;
}

// A pin: its head at (hx, hy) of a w x h picture, the site's name beside it.
Canvas PinStrip(int site, int colourKind, int w, int h, int hx, int hy, int labelX, int labelY, int labelW) {
    // Indexed by colourKind: 0 green, 1 yellow, 2 red.
    static const Rgba heads[3] = {{72, 168, 64}, {240, 200, 50}, {200, 56, 40}};
    std::vector<Canvas> frames;
    // One frame per button state: plain, lit with a white ring, darkened, greyed out. The strip
    // goes to ButtonSet just as a ButtonStrip does, so the number and order of the frames have to
    // be kept.
    for (int s = 0; s < 4; ++s) {
        Canvas c(w, h);
        Rgba head = heads[colourKind];
        Rgba plate = Rgba{250, 238, 206, 230};
        // The comma makes both assignments one statement, so both depend on the if. The darkened
        // state sets only the head and keeps the plain plate.
        if (s == 1)
            head = Shade(head, 1.25), plate = Rgba{255, 250, 226, 250};
        else if (s == 2)
            head = Shade(head, 0.75);
        else if (s == 3)
            head = Mix(head, Rgba{160, 150, 140}, 0.6), plate = Rgba{220, 214, 200, 200};
        c.FillRoundRect(labelX, labelY, labelW, 15, 5, Solid(plate));
        // Half a pixel in from each edge: the 1 px line then ends exactly at the edge of the plate
        // instead of spilling over it.
        c.StrokeRect(labelX + 0.5, labelY + 0.5, labelW - 1, 14, 1, Solid(Rgba{104, 72, 44, 160}));
        Text(c, labelX + labelW / 2, labelY + 12, SiteName(site), FontKind::SansBold, 10,
             s == 3 ? Rgba{130, 120, 110} : kInk, Align::Centre);
        // Shadow and head come after the plate, so the head stays whole even if a layout lets the
        // two touch.
        c.FillCircle(hx + 1, hy + 1, 6.5, Solid(Rgba{30, 18, 8, 120}));
        c.FillCircle(hx, hy, 6.5,
                     SphereShading({static_cast<double>(hx), static_cast<double>(hy)}, 6.5, head));
        if (s == 1)
            c.StrokeEllipse(hx, hy, 7, 7, 1.2, Solid(White));
        frames.push_back(c);
    }
    return HStrip(frames);
}

// A trophy cup of a site, 185 x 185, with the site's jewel.
Canvas Trophy(int site) {
    Canvas c(185, 185);
    Rgba gold = kGold, jewel = kSiteColours[site];
    // One gradient across the whole cup, from x 20 to 165, shared by the bowl, the handles and the
    // collar of the stem, so their highlights line up as on a single piece of metal.
    Paint metal = LinearGradientStops(
        {20, 0}, {165, 0},
        {{0.0, Rgba{255, 240, 170}}, {0.3, gold}, {0.8, kGoldDark}, {1.0, Rgba{110, 76, 26}}});
    c.FillEllipse(96, 176, 60, 8, Solid(Rgba{30, 18, 8, 100})); // shadow
    c.FillRoundRect(52, 150, 82, 24, 6, LinearGradient({52, 0}, kWoodLight, {134, 0}, kWoodDark));
    c.FillRect(80, 118, 26, 34, LinearGradient({80, 0}, Rgba{250, 230, 150}, {106, 0}, kGoldDark));
    c.FillEllipse(93, 120, 22, 8, metal);
    // The handles are full rings. They must be drawn before the bowl, which hides their inner
    // parts.
    c.StrokeEllipse(38, 66, 22, 28, 7, metal); // handles
    c.StrokeEllipse(148, 66, 22, 28, 7, metal);
    c.FillPolygon({{34, 22}, {152, 22}, {140, 80}, {118, 108}, {68, 108}, {46, 80}}, metal);
    // The ellipse is 2 x 59 px wide, the same as the top edge of the bowl from x 34 to 152, and so
    // closes it as a rim; the darker, smaller one after it is the opening.
    c.FillEllipse(93, 22, 59, 11, Solid(Shade(gold, 0.7)));
    c.FillEllipse(93, 24, 52, 8, Solid(Rgba{110, 76, 26}));
    c.FillCircle(93, 66, 18, Solid(Shade(gold, 0.6)));
    c.FillCircle(93, 66, 15, SphereShading({93, 66}, 15, jewel));
    Text(c, 93, 167, std::to_string(site + 1), FontKind::SerifBold, 18, kGold, Align::Centre);
    return c;
}

// The photo of a site: its landscape with its finished monument where the
// game screen builds it, the left part of the site seen from a little off.
Canvas Photo(int site, const Canvas& monument) {
    const content::Level& level = content::kLevels[static_cast<size_t>(site)];
    // play::Landscape counts sites from 1, kLevels from 0.
    Canvas scene = play::Landscape(site + 1);
    scene.Draw(monument, level.constructionX, level.constructionY);
    // The cut takes rows 150 to 527. Its sides, 489 : 378, are almost in the ratio of 220 : 170,
    // so scaling doesn't visibly distort the picture; change the two sizes together.
    const int w = 489, h = 378, top = 528 - h; // down to the ground line
    Canvas c = scene.Sub(0, top, w, h).Scaled(220, 170);
    c.Vignette(0.4);
    return c;
}

// The site's monument as the scroll shows it: built to a phase, h pixels high.
Canvas ScrollMonument(const Canvas& monument, int phase, int h) {
    // The width follows from the proportions of the full monument, so the phase picture is
    // expected to have the same size. Multiplying first matters in whole numbers: 200 x 300 at h =
    // 66 gives 200 * 66 / 300 = 44, whereas 66 / 300 alone would be 0.
    return play::Phase(monument, phase).Scaled(monument.Width() * h / monument.Height(), h);
}

} // namespace

DEMODATA_PAINTER(PicturesUiMapScreen) {
    Pictures pics(out, "ui/mapscreen");

    pics.Jpeg("mapscreen.jpg", MapPicture(), 90);
    pics.ButtonSet("btplay", ButtonStrip(130, 44, "Play", ButtonColour::Green), true);
    pics.ButtonSet("btexit", ButtonStrip(130, 40, "Back", ButtonColour::Red), false);

    // pins: head on the site point, the name where it leaves its neighbours free;
    // green and red as strips, yellow as four files each
    struct PinLayout {
        int w, h, labelX, labelY, labelW;
    };
    const PinLayout layouts[7] = {{66, 18, 0, 2, 48},  {106, 18, 30, 2, 60}, {72, 17, 16, 1, 54},
                                  {54, 34, 0, 0, 54},  {72, 17, 16, 1, 54},  {72, 17, 16, 1, 54},
                                  {138, 18, 70, 2, 52}};
    for (int i = 0; i < 7; ++i) {
        const PinLayout& l = layouts[i];
        // For site 0 this is (226 - 170, 386 - 377) = (56, 9). With its radius of 6.5 the head
        // fits the 66 x 18 picture and stays clear of the label, which ends at x 48.
        int hx = kSite[i][0] - kPin[i][0], hy = kSite[i][1] - kPin[i][1];
        pics.ButtonSet("greenpin" + Two(i + 1),
                       PinStrip(i, 0, l.w, l.h, hx, hy, l.labelX, l.labelY, l.labelW), false);
        pics.ButtonSet("yellowpin" + Two(i + 1),
                       PinStrip(i, 1, l.w, l.h, hx, hy, l.labelX, l.labelY, l.labelW), true);
        pics.ButtonSet("redpin" + Two(i + 1), PinStrip(i, 2, l.w, l.h, hx, hy, l.labelX, l.labelY, l.labelW),
                       false);
    }

    // the selection ring: additive, turning dashes
    {
        std::vector<Canvas> frames;
        // Eight dashes stand 45 degrees apart and each frame turns them by an eighth of that,
        // 5.625 degrees. The step from frame 7 back to frame 0 is therefore as large as the others
        // and the loop has no jerk.
        for (int f = 0; f < 8; ++f) {
            Canvas c(40, 40, Black);
            for (int d = 0; d < 8; ++d) {
                double a = (d * 45 + f * 5.625) * 3.14159265 / 180;
                // The outer end is turned 0.35 radians further than the inner one, which slants
                // the dash in the direction of the turning.
                c.Line(20 + 12 * std::cos(a), 20 + 12 * std::sin(a), 20 + 16 * std::cos(a + 0.35),
                       20 + 16 * std::sin(a + 0.35), 3, Solid(Rgba{255, 220, 110}));
            }
            c.StrokeEllipse(20, 20, 9, 9, 1.5, Solid(Rgba{160, 120, 40}));
            frames.push_back(c.Flattened(Black));
        }
        // The number in the file name is the number of frames in the strip, as in the other strips
        // below; change both together.
        pics.PngOpaque("selection.8.png", HStrip(frames));
    }

    // the pin notices: single-image GIFs with a transparent surround
    for (auto [file, text] : {std::pair{"completed.gif", "Already built"}, {"locked.gif", "Not open yet"}}) {
        // The corners outside the rounded border are left unpainted and form the transparent
        // surround.
        Canvas c(112, 28);
        c.FillRoundRect(0, 0, 112, 28, 8, Solid(Rgba{60, 38, 20}));
        c.FillRoundRect(2, 2, 108, 24, 7, Solid(kParch));
        Text(c, 56, 19, text, FontKind::SerifBold, 14, kInk, Align::Centre);
        pics.Gif(file, {c}, true);
    }

    for (int i = 0; i < 7; ++i) {
        std::string nn = Two(i + 1);
        // Painted once per site and shared by the photo and both scroll pictures.
        const Canvas monument = play::Monument(i + 1);
        pics.Jpeg("legendpic" + nn + ".jpg", Photo(i, monument), 90);
        pics.Png("title" + nn + ".png", TitlePlate(SiteName(i), 22));
        Canvas legend(236, 270);
        Text(legend, 118, 22, SiteName(i), FontKind::SerifBold, 20, kInk, Align::Centre);
        Flourish(legend, 118, 32, 80);
        TextLines(legend, 4, 40, Wrap(kLegends[i], FontKind::Serif, 15, 226), FontKind::Serif, 15, 20,
                  kInkSoft);
        pics.Png("legendtxt" + nn + ".png", legend);
        // the picture on the open scroll: the site being built, or done
        for (int done = 1; done <= 2; ++done) {
            Canvas p(124, 92);
            Text(p, 62, 16, SiteName(i), FontKind::SerifBold, 15, kInk, Align::Centre);
            // Phase 24 stands for the finished monument, phase 12 for the one under construction.
            // Both are 66 px high and stand on y 88, so the two pictures line up.
            const Canvas m = ScrollMonument(monument, done == 2 ? 24 : 12, 66);
            p.Draw(m, 40 - m.Width() / 2, 88 - m.Height());
            TextLines(p, 94, 38,
                      done == 2 ? std::vector<std::string>{"built!"}
                                : std::vector<std::string>{"being", "built"},
                      FontKind::Serif, 13, 16, done == 2 ? kGreen : kInkSoft, Align::Centre);
            pics.Png("nfoscrollpic" + std::to_string(i + 1) + std::to_string(done) + ".png", p);
        }
        pics.Masked("trophy" + nn, "png", Trophy(i));
        // The size equals that of the glint frames in trophyblink.10.png, which are meant to lie
        // over it.
        pics.Png("smalltrophy" + nn + ".png", Trophy(i).Scaled(54, 54));
        // a segment of the time line in the site's colour
        Canvas fill(20, 527);
        // Each row is the same, lightest at x 7 (1.15) and falling to about 0.83 at the right
        // edge, which makes the strip look round. The strip has the 20 px width of the groove.
        for (int y = 0; y < 527; ++y)
            for (int x = 0; x < 20; ++x)
                fill.Set(x, y, Shade(kSiteColours[i], 1.15 - 0.35 * std::abs(x - 7) / 13.0));
        pics.PngOpaque("timelinefill" + nn + ".png", fill);
    }

    // the information scroll at (45, 410): 14 images at offsets, each adding
    // the next stretch of paper and moving the lower roller down
    {
        // The step is rounded down: (160 - 26 - 14) / 13 = 9. Thirteen such steps fall short of
        // the full height, which the last layer makes up for.
        const int w = 175, h = 160, roller = 14, top = 26, step = (h - top - roller) / 13;
        Canvas paper = Parchment(w - 14, h, 133);
        auto rollerCanvas = [&]() {
            Canvas r(w, roller);
            r.FillRoundRect(4, 0, w - 8, roller, roller / 2.0,
                            LinearGradientStops({0, 0}, {0, static_cast<double>(roller)},
                                                {{0.0, kWoodLight}, {0.4, kWood}, {1.0, kWoodDark}}));
            r.FillEllipse(4, roller / 2.0, 4, roller / 2.0, Solid(kGold));
            r.FillEllipse(w - 4, roller / 2.0, 4, roller / 2.0, Solid(kGold));
            return r;
        };
        std::vector<GifLayer> layers;
        Canvas first(w, h);
        // The closed scroll: upper roller at y 0, lower roller at y 12 to 26, drawn last so that
        // it lies over the paper.
        first.Draw(rollerCanvas(), 0, 0);
        first.Draw(paper.Sub(0, 0, w - 14, top - roller), 7, roller);
        first.Draw(rollerCanvas(), 0, top - roller);
        layers.push_back({0, 0, first});
        for (int k = 1; k < 14; ++k) {
            // Layer 1 covers y 12 to 35: 9 rows of fresh paper, then the roller at 21 to 35. Layer
            // 2 starts at 21, where that roller lay. The layers only make sense in this order, one
            // on top of the other.
            int y0 = top - roller + (k - 1) * step; // the old roller's top
            int y1 = top + k * step;                // the new roller's bottom
            // By the formula the last layer would end at 26 + 13 * 9 = 143; it is stretched to
            // 160, so the final move is 26 px instead of 9.
            if (k == 13)
                y1 = h;
            Canvas l(w, y1 - y0);
            l.Draw(paper.Sub(0, y0, w - 14, y1 - y0 - roller), 7, 0);
            l.Draw(rollerCanvas(), 0, y1 - y0 - roller);
            layers.push_back({0, y0, l});
        }
        pics.GifLayers("nfoscroll.gif", w, h, layers);
    }

    // progress of the site: frame k = k sub-levels done (7 = complete)
    {
        std::vector<Canvas> frames;
        for (int k = 0; k < 8; ++k) {
            Canvas c(96, 22);
            for (int b = 0; b < 7; ++b) {
                // Finished bricks are red-brown, and all seven turn gold together once k is 7.
                Rgba col = b < k ? (k == 7 ? kGold : Rgba{196, 98, 58}) : Rgba{200, 184, 150};
                c.FillRoundRect(2 + b * 13, 5, 11, 12, 2,
                                LinearGradient({0, 5}, Shade(col, 1.2), {0, 17}, Shade(col, 0.8)));
            }
            frames.push_back(c);
        }
        pics.Png("percentssm.8.png", HStrip(frames));
    }

    // the shelf: ring, ribbon (1 / 2 / 3+ completions), glint over a trophy
    {
        Canvas ring(58, 60);
        ring.FillEllipse(29, 31, 28, 28, Solid(Rgba{30, 18, 8, 90}));
        ring.FillRing(29, 29, 23, 28, LinearGradient({0, 0}, kGold, {58, 58}, kGoldDark));
        ring.FillCircle(29, 29, 23, Solid(Rgba{60, 40, 20, 70}));
        pics.Png("trophyring.png", ring);
        std::vector<Canvas> ribbons;
        for (int n = 1; n <= 3; ++n) {
            Canvas r(26, 18);
            r.FillPolygon({{0, 0}, {26, 0}, {22, 9}, {26, 18}, {0, 18}, {4, 9}}, Solid(kRed));
            // Centres the dots on x 13 whatever their number: one at 13, two at 9.5 and 16.5,
            // three at 6, 13 and 20.
            for (int s = 0; s < n; ++s)
                r.FillCircle(13 + (s - (n - 1) / 2.0) * 7, 9, 2.6, Solid(kGold));
            ribbons.push_back(r);
        }
        pics.Png("trophyribbon.3.png", HStrip(ribbons));
        std::vector<Canvas> glints;
        for (int f = 0; f < 10; ++f) {
            Canvas g(54, 54, Black);
            // In the middle row the band moves from x -10 to 62, so it is outside the picture
            // there in the first and last frames.
            double x = -10 + f * 8.0;
            for (int y = 0; y < 54; ++y)
                for (int xx = 0; xx < 54; ++xx) {
                    double d = std::abs((xx - x) + (y - 27) * 0.6);
                    if (d < 6)
                        g.Set(xx, y, Shade(Rgba{200, 180, 120}, 1 - d / 6));
                }
            // Half a sine wave over the ten frames: the star opens from nothing, is largest in
            // frames 4 and 5 and closes again.
            double s = 10 * std::sin(f * 3.14159 / 9);
            g.Line(40 - s, 14, 40 + s, 14, 2, Solid(Rgba{255, 250, 220}));
            g.Line(40, 14 - s, 40, 14 + s, 2, Solid(Rgba{255, 250, 220}));
            glints.push_back(g.Flattened(Black));
        }
        pics.PngOpaque("trophyblink.10.png", HStrip(glints));
    }

    // the time line at (478, 5): a groove x 483 .. 503 down to y 532
    {
        Canvas c(30, 540);
        c.FillRoundRect(0, 0, 30, 540, 8, LinearGradient({0, 0}, kWoodLight, {30, 0}, kWoodDark));
        c.FillRect(4, 2, 22, 529, Rgba{50, 32, 16});
        // Ticks are counted upwards from the bottom of the line, 25 px apart; the last of the 22
        // falls on y 2.
        for (int y = 527; y > 0; y -= 25)
            c.Line(26, y, 30, y, 1, Solid(kGold));
        c.FillCircle(15, 534, 4, SphereShading({15, 534}, 4, kGold));
        pics.Png("timeline.png", c);
    }
    {
        // at (304, 545), left of the play button at x 524: as wide as its text
        const std::string label = "Construction time";
        // The measured font and size must be the ones used for drawing below, or the end of the
        // text is cut off or a gap remains.
        Canvas c(Face(FontKind::SerifBold, 16).Measure(label) + 4, 26);
        Text(c, 1, 19, label, FontKind::SerifBold, 16, kInk);
        pics.Png("constrtime.png", c);
    }
    for (int r = 1; r <= 3; ++r) {
        Canvas m(32, 16);
        m.Line(2, 1, 2, 15, 2, Solid(kWoodDark));
        // The flag goes from blue through an even mix to red as r runs from 1 to 3.
        m.FillPolygon({{3, 1}, {30, 4}, {30, 13}, {3, 10}}, Solid(Mix(kBlue, kRed, (r - 1) / 2.0)));
        Text(m, 17, 11, std::string(static_cast<size_t>(r), 'I'), FontKind::SerifBold, 9, kCream,
             Align::Centre);
        pics.PngKeyed("mark0" + std::to_string(r) + ".png", m);
    }
    {
        Canvas c(42, 18);
        c.FillPolygon({{0, 2}, {34, 2}, {42, 9}, {34, 16}, {0, 16}}, Solid(kInk));
        c.FillPolygon({{1, 3}, {33, 3}, {40, 9}, {33, 15}, {1, 15}},
                      LinearGradient({0, 3}, kCream, {0, 15}, kParch));
        pics.Png("timelineindicator.png", c);
    }

    // the roads, revealed along their wipe axis: a dashed route over a pale verge
    for (size_t i = 0; i < Roads().size(); ++i) {
        const Road& r = Roads()[i];
        Canvas c(r.w, r.h);
        c.Polyline(r.pts, 4.5, Solid(Rgba{255, 246, 214, 150}));
        // Where the next dash starts, measured from the beginning of the coming segment; it
        // carries the rhythm of the dashes round the corners.
        double carry = 0;
        for (size_t j = 0; j + 1 < r.pts.size(); ++j) {
            Point a = r.pts[j], b = r.pts[j + 1];
            double len = std::hypot(b.x - a.x, b.y - a.y);
            // Dashes start every 8 px and are 4.5 px long, cut off at a corner. In the third road
            // the first segment is 1 px long, so its dash at 0 leaves carry = 0 + 8 - 1 = 7 and
            // the next one starts 7 px into the second segment. A segment of length 0 never enters
            // the loop, so len is not 0 in the divisions.
            for (double t = carry; t < len; t += 8) {
                double t1 = std::min(len, t + 4.5);
                c.Line(a.x + (b.x - a.x) * t / len, a.y + (b.y - a.y) * t / len, a.x + (b.x - a.x) * t1 / len,
                       a.y + (b.y - a.y) * t1 / len, 2.4, Solid(Rgba{170, 40, 30}));
                carry = t + 8 - len;
            }
        }
        pics.Png("path0" + std::to_string(i + 1) + ".png", c);
    }

    // the arrow on the road: 72 directions, frame k turned k x 5 degrees clockwise from +X
    {
        // The arrow points to +X and no corner is more than 13 px from the centre (15, 15), so it
        // fits the 30 x 30 frame when turned about that centre.
        Canvas base(30, 30);
        base.FillPolygon({{28, 15}, {12, 4}, {12, 12}, {6, 12}, {6, 18}, {12, 18}, {12, 26}}, Solid(kInk));
        base.FillPolygon(
            {{25, 15}, {13.5, 7.5}, {13.5, 13.5}, {7.5, 13.5}, {7.5, 16.5}, {13.5, 16.5}, {13.5, 22.5}},
            Solid(Rgba{226, 70, 50}));
        std::vector<Canvas> frames;
        // Each frame is turned from the unturned base, not from the frame before, so the losses of
        // resampling don't add up.
        for (int k = 0; k < 72; ++k)
            frames.push_back(base.Rotated(k * 5.0));
        pics.PngKeyed("arrow.72.png", HStrip(frames));
    }

    pics.Finish();
}
