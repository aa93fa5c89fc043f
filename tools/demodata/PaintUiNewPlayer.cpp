// graphics/ui/newplayer: the name dialog (a new player, or a rename).

#include "tools/demodata/Folder.h"
#include "tools/demodata/UiKit.h"

using namespace demo;
using namespace demo::ui;

DEMODATA_PAINTER(PicturesUiNewPlayer) {
    Pictures pics(out, "ui/newplayer");
    // at (200, 150): the name is centred in a 270 px field from x 250, top y
    // 258; OK and Cancel at (264, 336) and (397, 336)
    Canvas c = Parchment(380, 240, 61);
    Text(c, 190, 44, "Your name, builder?", FontKind::SerifBold, 24, kInk, Align::Centre);
    Flourish(c, 190, 58, 120);
    Text(c, 190, 88, "Type it and press OK", FontKind::Serif, 15, kInkSoft, Align::Centre);
    c.FillRoundRect(46, 100, 278, 32, 6, Solid(Rgba{255, 255, 255, 120}));
    c.StrokeRect(46, 100, 278, 32, 1.5, Solid(kInkSoft));
    c.FillRect(48, 102, 274, 3, Rgba{120, 90, 50, 60}); // the field is set in, lit from above
    pics.Png("newplayer.png", c);
    pics.Finish();
}
