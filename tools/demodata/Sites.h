#pragma once
// The seven sites as the pictures of several folders show them: each site's
// colours, its landscape and its monument, finished or at a build phase. The
// level folders draw the site around the board; the map shows the same
// landscape and monument in its photo and on its scroll.

#include "tools/demodata/Canvas.h"

namespace demo::play {

struct Palette {
    Rgba skyTop, skyLow, far, nearHill, ground, groundDark, tile, cleared, accent;
};

// The colours of site level (1..7).
Palette PaletteOf(int level);

// The landscape of a site, 800 x 600: sky, clouds, its scenery and the ground
// the figures walk on (from y 528).
Canvas Landscape(int level);

// The finished monument of a site, its level's monumentW x monumentH
// (DemoContent.h), standing on the bottom edge.
Canvas Monument(int level);

// Phase p of 25 (0..24): the monument revealed from the bottom up, with
// scaffolding at the working height until the last phase.
Canvas Phase(const Canvas& done, int p);

} // namespace demo::play
