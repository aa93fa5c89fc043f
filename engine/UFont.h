#pragma once
// Bitmap fonts: a horizontal strip picture holding all glyphs side by side
// (frame 0 of the pool's sequence "fonts/" + name) and a description file
// "graphics/fonts/" + name + ".des" giving each glyph's width and character
// code. A font finds the glyphs of a text and draws them left to right, each
// glyph touching the next; callers centre or right-align texts themselves with
// TextExtent.
//
// The description is text: decimal integers separated by any white space, in
// two halves of equal length, first the widths of the glyphs in the order in
// which they stand on the strip from its left edge, then their character
// codes in the same order. A 0 anywhere counts as absent; only the low byte of
// a code is kept. "10 12 65 66" describes code 65 at X 0, 10 wide, and code 66
// at X 10, 12 wide.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSprite;

struct TGlyph {
    uint8_t Code = 0; // the character code
    int X = 0;        // left edge on the strip, pixels
    int Width = 0;    // pixels; every glyph spans the strip's whole height
    bool operator==(const TGlyph&) const = default;
};

class TFont {
public:
    std::string Name;
    // Frame 0 of "fonts/" + Name; the strip belongs to the sprite pool.
    TSprite* Sprite = nullptr;
    // In the order of the description.
    std::vector<TGlyph> Glyphs;

    // Takes the strip from the global sprite pool (its failure when the
    // sequence is not loaded), then reads the description from the working
    // folder: a missing file or a token that is no integer fails with
    // EInOutError, an odd number of non-zero values with "TFont.Create failed".
    explicit TFont(const std::string& Name);
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    // The first glyph whose code is Code, else
    // "FindGlyph failed (Font: <Name>, Code: <code in decimal>)".
    void FindGlyph(char Code, TGlyph& Glyph) const;
    // Draws Text with the top-left corner of its first glyph at (X, Y). A
    // character without a glyph fails after the glyphs before it are drawn.
    void TextOut(const std::string& Text, int X, int Y) const;
    // The size Text takes when drawn: the sum of its glyphs' widths, and the
    // strip's height (0 for empty text).
    void TextExtent(const std::string& Text, int& Width, int& Height) const;
};

namespace UFont {

// "graphics/fonts/" + Name + ".des".
std::string DescriptionFileName(const std::string& Name);

// The non-zero values of a description in order. White space is every
// character up to the space; a token is an optional sign and decimal digits
// that fit a 32-bit integer, anything else fails with EInOutError naming
// FileName.
std::vector<int32_t> ReadDescriptionValues(std::string_view Text, const std::string& FileName);

// The glyphs a description lays out; an odd number of values fails with
// "TFont.Create failed".
std::vector<TGlyph> ParseDescription(std::string_view Text, const std::string& FileName);

} // namespace UFont
