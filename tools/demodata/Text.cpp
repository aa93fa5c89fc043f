/*
 * Draws UTF-8 text on a Canvas with FreeType faces loaded from installed font files. Text is
 * decoded to code points, each is rendered to a coverage bitmap, and the pen moves on by that
 * glyph's whole-pixel advance. Measuring and drawing walk the text alike, without kerning, so the
 * measured width is the distance the pen travels. Rendering overwrites the face's one glyph slot,
 * so even const methods change FreeType state.
 */
#include "tools/demodata/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <stdexcept>

namespace demo {

// Both handles start null, so a TextFace constructor that throws halfway still cleans up: impl_ is
// already built and is destroyed with whatever had been opened.
struct TextFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Impl() {
        // The face goes before its library, because FT_Done_FreeType also releases the library's
        // faces and would leave this handle dangling.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

std::string TextFace::FontPath(const std::string& fileName) {
    for (const char* dir :
         {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/", "/usr/share/fonts/TTF/"}) {
        std::string p = std::string(dir) + fileName;
        if (std::filesystem::exists(p))
            return p;
    }
    // the upright faces come with fonts-dejavu-core; the italic, oblique and
    // condensed ones with fonts-dejavu-extra
    const bool extra = fileName.find("Italic") != std::string::npos ||
                       fileName.find("Oblique") != std::string::npos ||
                       fileName.find("Condensed") != std::string::npos;
    throw std::runtime_error("font not installed: " + fileName + " (package " +
                             (extra ? "fonts-dejavu-extra" : "fonts-dejavu-core") +
                             "; scripts/install-deps installs it)");
}

TextFace::TextFace(const std::string& fileName, int pixelSize)
    : impl_(std::make_unique<Impl>()), pixelSize_(pixelSize) {
    if (FT_Init_FreeType(&impl_->library) != 0)
        throw std::runtime_error("FreeType: cannot initialise");
    std::string path = FontPath(fileName);
    if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0)
        throw std::runtime_error("FreeType: cannot open " + path);
    if (FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        throw std::runtime_error("FreeType: cannot set the size of " + path);
}

// Defaulted here, where Impl is complete; unique_ptr cannot delete the type that the header only
// declares.
TextFace::~TextFace() = default;

TextFace::Glyph TextFace::Render(char32_t code) const {
    FT_Face face = impl_->face;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
        throw std::runtime_error("FreeType: cannot render a character");
    // The next FT_Load_Char reuses this slot, so everything needed is copied into the Glyph.
    const FT_GlyphSlot slot = face->glyph;
    Glyph g;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // FreeType counts in 64ths of a pixel; adding 32 before the shift rounds to nearest, so 611
    // (9.55 px) becomes 10.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    // Source rows are pitch bytes apart, which can differ from the width; the copy is tightly
    // packed.
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            g.coverage[static_cast<size_t>(y) * g.width + x] =
                slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    return g;
}

int TextFace::Ascender() const {
    return static_cast<int>((impl_->face->size->metrics.ascender + 32) >> 6);
}
// FreeType gives the descender as a negative number, hence the sign change before rounding.
int TextFace::Descender() const {
    return static_cast<int>((-impl_->face->size->metrics.descender + 32) >> 6);
}
int TextFace::LineHeight() const {
    return static_cast<int>((impl_->face->size->metrics.height + 32) >> 6);
}

int TextFace::Measure(const std::string& utf8) const {
    int w = 0;
    for (char32_t c : DecodeUtf8(utf8))
        w += Render(c).advance;
    return w;
}

int TextFace::Draw(Canvas& canvas, int x, int baseline, const std::string& utf8, const Paint& paint) const {
    for (char32_t c : DecodeUtf8(utf8)) {
        Glyph g = Render(c);
        for (int y = 0; y < g.height; ++y)
            for (int xx = 0; xx < g.width; ++xx) {
                uint8_t cov = g.coverage[static_cast<size_t>(y) * g.width + xx];
                if (cov == 0)
                    continue;
                int px = x + g.left + xx, py = baseline - g.top + y;
                canvas.Blend(px, py, paint(px + 0.5, py + 0.5), cov / 255.0);
            }
        x += g.advance;
    }
    return x;
}

void TextFace::DrawAligned(Canvas& canvas, int x, int baseline, Align align, const std::string& utf8,
                           const Paint& paint, int outline, Rgba outlineColour) const {
    int w = Measure(utf8);
    int start = align == Align::Left ? x : align == Align::Centre ? x - w / 2 : x - w;
    // a text baked into a picture must lie wholly inside it, outline included
    int pen = start;
    for (char32_t c : DecodeUtf8(utf8)) {
        const Glyph g = Render(c);
        for (int y = 0; y < g.height; ++y)
            for (int xx = 0; xx < g.width; ++xx)
                if (g.coverage[static_cast<size_t>(y) * g.width + xx] != 0) {
                    const int px = pen + g.left + xx, py = baseline - g.top + y;
                    // Only inked pixels count, each grown by the outline on all four sides. The
                    // whole text is checked before drawing starts, so a throw leaves the canvas
                    // untouched.
                    if (px - outline < 0 || py - outline < 0 || px + outline >= canvas.Width() ||
                        py + outline >= canvas.Height())
                        throw std::logic_error("the text \"" + utf8 + "\" runs past its picture (" +
                                               std::to_string(canvas.Width()) + " x " +
                                               std::to_string(canvas.Height()) + ") at " +
                                               std::to_string(px) + ", " + std::to_string(py));
                }
        pen += g.advance;
    }
    if (outline > 0) {
        // The letters get a canvas of their own, so that Outline works on them and not on what the
        // picture already holds.
        Canvas layer(canvas.Width(), canvas.Height());
        Draw(layer, start, baseline, utf8, paint);
        layer.Outline(outlineColour, outline);
        canvas.Draw(layer, 0, 0);
    } else {
        Draw(canvas, start, baseline, utf8, paint);
    }
}

std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The second test catches a sequence cut off by the end of the string, before s[i + k]
        // could read past it.
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte. For C3 A9, extra is 1, the mask is 0x1F and cp
        // starts as 3; the next byte makes it (3 << 6) | 0x29 = 0xE9.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh
            // and a valid character there survives.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

} // namespace demo
