#pragma once
// A tiny built-in 5 x 7 font for the debug line: digits, capital letters
// (small letters are drawn as capitals) and a little punctuation. It owns no
// device resources, so it survives device resets as it is; the caller paints
// each lit pixel.

#include <functional>
#include <string>

namespace DebugFont {

inline constexpr int GlyphWidth = 5;
inline constexpr int GlyphHeight = 7;
// Advance from one character to the next, pixels.
inline constexpr int Advance = 6;

// Calls Pixel(x, y) for every lit pixel of Text drawn with its top-left
// corner at (X, Y); characters without a glyph draw as a blank.
void Draw(const std::string& Text, int X, int Y, const std::function<void(int, int)>& Pixel);
// Width of Text in pixels.
int TextWidth(const std::string& Text);

} // namespace DebugFont
