#pragma once
// Text for pictures, rendered with FreeType from the system's DejaVu fonts.

#include "tools/demodata/Canvas.h"

#include <memory>
#include <string>
#include <vector>

namespace demo {

enum class Align { Left, Centre, Right };

// One font face at one pixel size. Not shared between threads: each picture
// makes the faces it needs.
class TextFace {
public:
    // fileName is a file of the DejaVu folder, e.g. "DejaVuSans-Bold.ttf".
    TextFace(const std::string& fileName, int pixelSize);
    ~TextFace();
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    // The full path of a DejaVu font file; fails when it is not installed.
    static std::string FontPath(const std::string& fileName);

    struct Glyph {
        int width = 0, height = 0; // of the coverage bitmap
        int left = 0, top = 0;     // bitmap offset from the pen (top: up from the baseline)
        int advance = 0;           // pen advance in whole pixels
        std::vector<uint8_t> coverage;
    };
    Glyph Render(char32_t code) const;

    int PixelSize() const { return pixelSize_; }
    int Ascender() const;  // pixels above the baseline
    int Descender() const; // pixels below the baseline (positive)
    int LineHeight() const;

    // Width in pixels of a UTF-8 text (sum of the advances).
    int Measure(const std::string& utf8) const;
    // Draws a UTF-8 text with its pen starting at x and its baseline at y;
    // returns the pen's end x.
    int Draw(Canvas& canvas, int x, int baseline, const std::string& utf8, const Paint& paint) const;
    // Aligned to x (left edge, centre or right edge), with an optional outline
    // of the given thickness (0 = none) drawn below the letters.
    void DrawAligned(Canvas& canvas, int x, int baseline, Align align, const std::string& utf8,
                     const Paint& paint, int outline = 0, Rgba outlineColour = Black) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int pixelSize_;
};

// The code points of a UTF-8 text (invalid bytes become U+FFFD).
std::u32string DecodeUtf8(const std::string& s);

} // namespace demo
