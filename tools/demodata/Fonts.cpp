// The five bitmap fonts: graphics/fonts/fontNN.png, a strip of glyphs side by
// side that span its whole height, and fontNN.des, the glyph widths followed
// by their character codes.

#include "tools/demodata/ContactSheet.h"
#include "tools/demodata/Folder.h"
#include "tools/demodata/Text.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo {
namespace {

struct FontStyle {
    const char* name;
    const char* face;
    int pixelSize;
    Rgba top, bottom; // fill gradient from the strip's top to its bottom
    int outline;      // 0 = none
    Rgba outlineColour;
    std::string characters;
    // for the contact sheet: the longest texts the screens draw with the
    // font, and the width of the place they must fit
    std::vector<std::string> samples;
    int placeWidth;
};

std::string PrintableAscii() {
    std::string s;
    for (char c = ' '; c <= '~'; ++c)
        s += c;
    return s;
}

// The faces are condensed so that the longest texts fit where the screens
// draw them: twelve-character names, ten-digit scores, four-digit years.
std::vector<FontStyle> Styles() {
    const std::string digits = "0123456789";
    return {
        // high-score names (upper-cased by the table) and "KEINE": a name from
        // x 110 must end before the medals at x 420
        {"font01",
         "DejaVuSerifCondensed-Bold.ttf",
         19,
         Rgba(255, 232, 140),
         Rgba(196, 128, 28),
         2,
         Rgba(60, 30, 8),
         PrintableAscii(),
         {"WWWWWWWWWWWW", "MMMMMMMMMMMM", "KEINE"},
         310},
        // score in the panel, years on the congratulations
        {"font02",
         "DejaVuSansCondensed-Bold.ttf",
         22,
         Rgba(255, 255, 230),
         Rgba(250, 196, 60),
         1,
         Rgba(40, 20, 0),
         digits + " -.,:/",
         {"2147483647", "8888888888"},
         171},
        // level numbers, player rows, name entry, credits, scores
        {"font03",
         "DejaVuSansCondensed-Bold.ttf",
         14,
         Rgba(255, 248, 222),
         Rgba(236, 210, 150),
         1,
         Rgba(50, 30, 10),
         PrintableAscii(),
         {"adventure 2147483647", "mmmmmmmmmmmm", "eskaran 90%"},
         215},
        // the main menu's greeting
        {"font04",
         "DejaVuSansCondensed-Bold.ttf",
         14,
         Rgba(255, 255, 255),
         Rgba(200, 220, 255),
         1,
         Rgba(20, 30, 70),
         PrintableAscii(),
         {"mmmmmmmmmmmm!", "gast!"},
         200},
        // years on the map's time line
        {"font05",
         "DejaVuSansCondensed-Bold.ttf",
         10,
         Rgba(255, 255, 240),
         Rgba(240, 220, 170),
         1,
         Rgba(40, 25, 10),
         digits + " -",
         {"8888", "0000"},
         33},
    };
}

// The samples drawn as the game draws them, glyph cells touching, each over a
// bar as wide as the place the text must fit.
Canvas SampleSheet(const FontStyle& st, const std::vector<Canvas>& cells) {
    const int lineH = cells.front().Height() + 6;
    Canvas c(st.placeWidth + 40, lineH * static_cast<int>(st.samples.size()) + 4, Rgba{60, 44, 30});
    for (size_t i = 0; i < st.samples.size(); ++i) {
        const int y = 4 + static_cast<int>(i) * lineH;
        c.FillRect(0, y - 2, st.placeWidth, lineH - 2, Rgba{110, 84, 56});
        int x = 0;
        for (char ch : st.samples[i]) {
            const size_t k = st.characters.find(ch);
            if (k == std::string::npos)
                throw std::logic_error(std::string("sample character without a glyph in ") + st.name);
            c.Draw(cells[k], x, y);
            x += cells[k].Width();
        }
    }
    return c;
}

void WriteFont(Folder& out, const FontStyle& st, ContactSheet& sheet) {
    TextFace face(st.face, st.pixelSize);
    const int pad = st.outline;
    const int height = face.Ascender() + face.Descender() + 2 * pad;
    const int baseline = pad + face.Ascender();
    const Paint fill = LinearGradient({0, static_cast<double>(pad)}, st.top,
                                      {0, static_cast<double>(height - pad)}, st.bottom);

    std::vector<Canvas> cells;
    std::vector<int> widths, codes;
    for (char ch : st.characters) {
        TextFace::Glyph g = face.Render(static_cast<unsigned char>(ch));
        const int lead = std::max(0, -g.left);
        const int body = std::max(g.advance, g.left + g.width) + lead;
        Canvas cell(std::max(1, body + 2 * pad), height);
        face.Draw(cell, pad + lead, baseline, std::string(1, ch), fill);
        if (pad > 0)
            cell.Outline(st.outlineColour, pad);
        widths.push_back(cell.Width());
        codes.push_back(static_cast<unsigned char>(ch));
        cells.push_back(std::move(cell));
    }
    int total = 0;
    for (int w : widths)
        total += w;
    Canvas strip(total, height);
    int x = 0;
    for (const Canvas& c : cells) {
        strip.Copy(c, x, 0);
        x += c.Width();
    }
    out.WritePng(std::string("graphics/fonts/") + st.name + ".png", strip, true);

    std::string des;
    for (size_t i = 0; i < widths.size(); ++i)
        des += (i ? " " : "") + std::to_string(widths[i]);
    des += "\n";
    for (size_t i = 0; i < codes.size(); ++i)
        des += (i ? " " : "") + std::to_string(codes[i]);
    des += "\n";
    out.Write(std::string("graphics/fonts/") + st.name + ".des", des);
    sheet.Add(std::string(st.name) + ".png", strip);
    sheet.Add(std::string(st.name) + " samples", SampleSheet(st, cells));
}

} // namespace
} // namespace demo

DEMODATA_PAINTER(Fonts) {
    demo::ContactSheet sheet("fonts");
    for (const demo::FontStyle& st : demo::Styles())
        demo::WriteFont(out, st, sheet);
    sheet.Write(out);
}
