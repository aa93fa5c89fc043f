// graphics/ui/options: the options dialog, its buttons, slider thumbs and
// check boxes. OK and Cancel also serve the player dialogs and the greetings.

#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

using namespace demo;
using namespace demo::ui;

namespace {

// A slider thumb: a wooden knob with a coloured jewel.
Canvas Thumb(Rgba jewel) {
    Canvas c(20, 30);
    c.FillRoundRect(2, 2, 18, 28, 6, Solid(Rgba{30, 18, 8, 110}));
    c.FillRoundRect(0, 0, 18, 28, 6, LinearGradient({0, 0}, kWoodLight, {18, 28}, kWoodDark));
    c.FillCircle(9, 14, 5, SphereShading({9, 14}, 5, jewel));
    return c;
}

// A check box: green with a tick when on, red and empty when off.
Canvas CheckStrip(bool on) {
    std::vector<Canvas> frames;
    for (int s = 0; s < 4; ++s) {
        Canvas c(28, 28);
        Rgba base = on ? kGreen : kRed;
        if (s == 1)
            base = Shade(base, 1.3);
        else if (s == 2)
            base = Shade(base, 0.75);
        else if (s == 3)
            base = Rgba{150, 146, 140};
        c.FillRoundRect(2, 2, 26, 26, 5, Solid(Rgba{30, 18, 8, 110}));
        c.FillRoundRect(0, 0, 26, 26, 5, Solid(kGoldDark));
        c.FillRoundRect(2, 2, 22, 22, 4, LinearGradient({0, 0}, Shade(base, 1.3), {0, 26}, Shade(base, 0.8)));
        if (on)
            c.Polyline({{6, 13}, {11, 19}, {20, 6}}, 3.5, Solid(kCream));
        else
            c.FillRoundRect(8, 11, 10, 4, 2, Solid(Rgba{255, 255, 255, 90}));
        frames.push_back(c);
    }
    return HStrip(frames);
}

} // namespace

DEMODATA_PAINTER(PicturesUiOptions) {
    Pictures pics(out, "ui/options");

    // the dialog at (200, 30): sliders at y 205 and 281 (thumb x 268 .. 465),
    // check boxes at (267, 351) and (267, 400), buttons at y 390 and 458
    {
        const int ox = 200, oy = 30;
        Canvas c = Parchment(400, 480, 51);
        Canvas plate = TitlePlate("Options", 28);
        c.Draw(plate, (400 - plate.Width()) / 2, 22);
        auto track = [&](int screenY, const std::string& label) {
            int y = screenY - oy;
            Text(c, 268 - ox, y - 10, label, FontKind::SerifBold, 17, kInk);
            int cy = y + 15;
            c.FillRoundRect(268 - ox, cy - 4, 217, 8, 4, Solid(kWoodDark));
            c.FillRoundRect(269 - ox, cy - 3, 215, 3, 2, Solid(Rgba{255, 255, 255, 60}));
            for (int i = 0; i <= 10; ++i) {
                double x = 278 - ox + i * 19.7;
                c.Line(x, cy + 8, x, cy + (i % 5 == 0 ? 14 : 11), 1.2, Solid(kInkSoft));
            }
            Text(c, 268 - ox, cy + 28, "off", FontKind::Serif, 12, kInkSoft);
            Text(c, 485 - ox, cy + 28, "loud", FontKind::Serif, 12, kInkSoft, Align::Right);
        };
        track(205, "Sound effects");
        track(281, "Music");
        Text(c, 305 - ox, 371 - oy, "Full screen", FontKind::SerifBold, 17, kInk);
        Text(c, 305 - ox, 420 - oy, "Show tips", FontKind::SerifBold, 17, kInk);
        pics.Png("options.png", c);
    }

    pics.ButtonSet("btok", ButtonStrip(110, 36, "OK", ButtonColour::Green), true);
    pics.ButtonSet("btcancel", ButtonStrip(110, 36, "Cancel", ButtonColour::Red), true);
    pics.ButtonSet("btcredits", ButtonStrip(110, 36, "Credits", ButtonColour::Wood), false);
    pics.Png("sound.png", Thumb(kRed));
    pics.Png("music.png", Thumb(kBlue));
    pics.ButtonSet("green", CheckStrip(true), true);
    pics.ButtonSet("red", CheckStrip(false), false);

    pics.Finish();
}
