// The five bitmap fonts: graphics/fonts/fontNN.png, a strip of glyphs side by
// side that span its whole height, and fontNN.des, the glyph widths followed
// by their character codes.

#include "tools/demodata/Folder.h"
#include "tools/demodata/Text.h"

#include <algorithm>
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
};

std::string PrintableAscii() {
    std::string s;
    for (char c = ' '; c <= '~'; ++c)
        s += c;
    return s;
}

std::vector<FontStyle> Styles() {
    const std::string digits = "0123456789";
    return {
        // high-score names (upper-cased by the table) and "KEINE"
        {"font01", "DejaVuSerif-Bold.ttf", 28, Rgba(255, 232, 140), Rgba(196, 128, 28), 2, Rgba(60, 30, 8),
         PrintableAscii()},
        // score in the panel, years on the congratulations
        {"font02", "DejaVuSans-Bold.ttf", 24, Rgba(255, 255, 230), Rgba(250, 196, 60), 2, Rgba(40, 20, 0),
         digits + " -.,:/"},
        // level numbers, player rows, name entry, credits, scores
        {"font03", "DejaVuSans-Bold.ttf", 14, Rgba(255, 248, 222), Rgba(236, 210, 150), 1, Rgba(50, 30, 10),
         PrintableAscii()},
        // the main menu's greeting
        {"font04", "DejaVuSans-Bold.ttf", 16, Rgba(255, 255, 255), Rgba(200, 220, 255), 1, Rgba(20, 30, 70),
         PrintableAscii()},
        // years on the map's time line
        {"font05", "DejaVuSans-Bold.ttf", 11, Rgba(255, 255, 240), Rgba(240, 220, 170), 1, Rgba(40, 25, 10),
         digits + " -"},
    };
}

void WriteFont(Folder& out, const FontStyle& st) {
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
}

} // namespace
} // namespace demo

DEMODATA_PAINTER(Fonts) {
    for (const demo::FontStyle& st : demo::Styles())
        demo::WriteFont(out, st);
}
