// graphics/ui/credits: the credits window in three bands (also the backing of
// the greetings and the congratulations), its title, button and team logo.

#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

#include <cmath>

using namespace demo;
using namespace demo::ui;

DEMODATA_PAINTER(PicturesUiCredits) {
    Pictures pics(out, "ui/credits");

    // one 800 x 600 painting, cut into the bands y 0..147, 147..514, 514..600
    Canvas c(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            c.Set(x, y,
                  Mix(Rgba{60, 36, 20}, Rgba{100, 64, 34},
                      (std::sin(x * 0.05 + y * 0.01) + 1) / 4 + y / 1200.0));
    Canvas frame = WoodBoard(760, 560, 91);
    c.Draw(frame, 20, 20);
    Canvas sheet = Parchment(700, 480, 92);
    c.Draw(sheet, 50, 60);
    for (int x : {70, 730}) // gold studs of the frame
        for (int y : {40, 560})
            c.FillCircle(x, y, 7, SphereShading({static_cast<double>(x), static_cast<double>(y)}, 7, kGold));
    pics.Jpeg("credits_1.jpg", c.Sub(0, 0, 800, 147), 92);
    pics.Jpeg("credits_2.jpg", c.Sub(0, 147, 800, 367), 92);
    pics.Jpeg("credits_3.jpg", c.Sub(0, 514, 800, 86), 92);

    pics.Png("credits.png", TitlePlate("Credits", 34));
    pics.ButtonSet("btmmenu", ButtonStrip(130, 40, "Main menu", ButtonColour::Wood), true);

    // the team logo that scrolls up with the credit lines
    {
        Canvas logo(240, 90);
        for (int i = 0; i < 7; ++i) {
            double x = 30 + i * 30.0;
            logo.FillCircle(x, 26, 12, SphereShading({x, 26}, 12, kSiteColours[i]));
        }
        Text(logo, 120, 68, "Tolvane workshop", FontKind::SerifBold, 22, kInk, Align::Centre);
        Text(logo, 120, 86, "drawn and played by code", FontKind::Serif, 13, kInkSoft, Align::Centre);
        pics.Png("vesmarklogo.png", logo);
    }

    pics.Finish();
}
