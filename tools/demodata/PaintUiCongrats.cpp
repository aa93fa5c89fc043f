// graphics/ui/congrats: the greetings of a new player and the
// congratulations after an adventure.

#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

using namespace demo;
using namespace demo::ui;

DEMODATA_PAINTER(PicturesUiCongrats) {
    Pictures pics(out, "ui/congrats");

    pics.Png("welcome.png", TitlePlate("Welcome!", 40));
    pics.Png("welldone.png", TitlePlate("Well done!", 40));

    // at (193, 136): the player's name is drawn centred on the screen at y 160
    {
        Canvas c(414, 250);
        c.FillRoundRect(60, 14, 294, 34, 10, Solid(Rgba{228, 186, 80, 90}));
        TextLines(c, 207, 70,
                  {"Seven sites wait for their builder.", "Match the marbles, let the bricks fall",
                   "and keep your workers busy, and a", "monument will rise at every site.", "",
                   "Good luck!"},
                  FontKind::Serif, 18, 26, kInk, Align::Centre);
        pics.Png("welcometxt.png", c);
    }

    // at (193, 136): more than 399 x 250, of which only the top-left 399 x 250
    // shows after the third adventure; the years end at (202, 154) and the rank
    // name stands at (12, 207)
    {
        Canvas c(420, 270);
        TextLines(c, 200, 4, {"You have finished the adventure!", "Every monument stands tall."},
                  FontKind::SerifBold, 19, 26, kInk, Align::Centre);
        Flourish(c, 200, 70, 150);
        Text(c, 12, 112, "Years of building", FontKind::Serif, 17, kInkSoft);
        c.Line(12, 180, 210, 180, 1.2, Solid(kInkSoft));
        Text(c, 210, 172, "years", FontKind::Serif, 17, kInkSoft);
        Text(c, 12, 202, "Your title:", FontKind::Serif, 17, kInkSoft);
        Text(c, 200, 262, "Play on: a harder adventure begins.", FontKind::Serif, 13, kInkSoft,
             Align::Centre);
        for (int i = 0; i < 7; ++i) {
            double x = 290 + (i % 4) * 28.0 + (i / 4) * 14.0, y = 130 + (i / 4) * 26.0;
            c.FillCircle(x, y, 11, SphereShading({x, y}, 11, kSiteColours[i]));
        }
        pics.Png("congrats01.png", c);
    }

    pics.Finish();
}
