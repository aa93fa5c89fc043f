// The folders of the working folder that always exist, even when no file of
// this generator lands in them.

#include "tools/demodata/Folder.h"

DEMODATA_PAINTER(Layout) {
    static const char* const folders[] = {
        "graphics/loading",       "graphics/ui/congrats",  "graphics/ui/rollmenu",
        "graphics/ui/confirm",    "graphics/ui/mapscreen", "graphics/ui/options",
        "graphics/ui/mainmenu",   "graphics/ui/newplayer", "graphics/ui/playas",
        "graphics/ui/credits",    "graphics/ui/help",      "graphics/ui/tips",
        "graphics/ui/highscores", "graphics/fonts",        "graphics/stuff",
        "graphics/scores",        "graphics/elements",     "graphics/bricks",
        "graphics/characters",    "graphics/levels/01",    "graphics/levels/02",
        "graphics/levels/03",     "graphics/levels/04",    "graphics/levels/05",
        "graphics/levels/06",     "graphics/levels/07",    "audio/fx",
        "audio/tracks",
    };
    for (const char* f : folders)
        out.MakeDir(f);
}
