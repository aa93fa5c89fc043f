// A font's ".des" description: parsed into glyphs, and every glyph's
// rectangle on the strip made as drawing makes it.
#include "FuzzTarget.h"

#include "engine/UFont.h"
#include "platform/Error.h"
#include "platform/Types.h"

TOLVANE_FUZZ_TARGET(Des) {
    try {
        const std::vector<TGlyph> glyphs =
            UFont::ParseDescription(FuzzSupport::Bytes(Data, Size), "graphics/fonts/fuzz.des");
        int64_t covered = 0;
        for (const TGlyph& g : glyphs) {
            const TRect r{g.X, 0, g.X + g.Width, 1};
            covered += r.Width();
        }
        return covered < 0 ? 1 : 0;
    } catch (const EError&) {
        return 0;
    }
}
