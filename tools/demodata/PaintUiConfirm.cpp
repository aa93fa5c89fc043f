// graphics/ui/confirm: the confirmation dialog (exit and delete player).

#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

using namespace demo;
using namespace demo::ui;

DEMODATA_PAINTER(PicturesUiConfirm) {
    Pictures pics(out, "ui/confirm");

    // the dialog at (250, 150); its text at (348, 232), buttons at (324, 326) and (457, 326)
    {
        Canvas c = Parchment(350, 240, 41);
        Text(c, 175, 48, "Are you sure?", FontKind::SerifBold, 24, kInk, Align::Centre);
        Flourish(c, 175, 62, 110);
        // a seal at the left of the question
        c.FillCircle(52, 112, 26, SphereShading({52, 112}, 26, kRed));
        Text(c, 52, 124, "?", FontKind::SerifBold, 34, kCream, Align::Centre);
        pics.Png("confirm.png", c);
    }

    // the exit question: the short form fits the top-left 175 x 35 with a
    // pixel to spare on each cut edge, the full text goes on below it
    {
        Canvas c(230, 86);
        const std::string question = "Quit the game?";
        Text(c, 0, 25, question, FontKind::SerifBold, FittingSize(question, FontKind::SerifBold, 22, 172),
             kInk);
        TextLines(c, 0, 40, {"The sub-level you are playing", "will be lost."}, FontKind::Serif, 15, 19,
                  kInkSoft);
        pics.Png("exit.png", c);
    }
    {
        Canvas c(230, 70);
        TextLines(c, 0, 4, {"Delete this player", "and all progress?"}, FontKind::SerifBold, 20, 28, kInk);
        pics.Png("delplayer.png", c);
    }

    // yes as four files, no as a strip
    pics.ButtonSet("btyes", ButtonStrip(110, 36, "Yes", ButtonColour::Green), true);
    pics.ButtonSet("btno", ButtonStrip(110, 36, "No", ButtonColour::Red), false);

    pics.Finish();
}
