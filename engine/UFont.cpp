/*
 * Turns a font's text description into a table of glyph rectangles, then uses it to draw and
 * measure texts. The constructor borrows the strip picture from the sprite pool and passes the
 * description through ReadDescriptionValues and ParseDescription. TextOut and TextExtent both walk
 * the text through FindGlyph and add up the same widths, so a measured width matches what is
 * drawn.
 */
#include "engine/UFont.h"

#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "platform/Error.h"
#include "platform/FileIO.h"
#include "platform/ImageCodecs.h"

#include <charconv>
#include <cstdio>

namespace {

bool IsBlank(char c) {
    // Without the cast, bytes above 127 would be negative where char is signed and would count as
    // blank.
    return static_cast<unsigned char>(c) <= ' ';
}

// Sums that wrap instead of overflowing: only absurdly long texts get there.
int WrapAdd(int a, int b) {
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// An optional sign and decimal digits that fit a 32-bit integer.
bool ParseInteger(std::string_view token, int32_t& v) {
    std::string_view s = token;
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1); // from_chars takes a minus but no plus sign
        // Once the plus is gone, from_chars would accept the rest of "+-5" as -5.
        if (!s.empty() && s.front() == '-')
            return false;
    }
    // The end must be reached too: "12a" parses as 12 but stops at the a, so it is refused.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && ptr == s.data() + s.size();
}

} // namespace

namespace UFont {

std::string DescriptionFileName(const std::string& Name) {
    return "graphics/fonts/" + Name + ".des";
}

std::vector<int32_t> ReadDescriptionValues(std::string_view Text, const std::string& FileName) {
    std::vector<int32_t> values;
    size_t i = 0;
    while (i < Text.size()) {
        while (i < Text.size() && IsBlank(Text[i]))
            ++i;
        if (i == Text.size())
            break; // a read at the end gives 0, which is skipped
        size_t end = i;
        while (end < Text.size() && !IsBlank(Text[end]))
            ++end;
        std::string_view token = Text.substr(i, end - i);
        int32_t v = 0;
        if (!ParseInteger(token, v))
            throw EInOutError("Invalid numeric input \"" + std::string(token) + "\" in \"" + FileName + "\"");
        // Dropping zeros happens before the halves are split, so "10 0 65" is one glyph of width
        // 10 with code 65.
        if (v != 0)
            values.push_back(v);
        i = end;
    }
    return values;
}

std::vector<TGlyph> ParseDescription(std::string_view Text, const std::string& FileName) {
    std::vector<int32_t> values = ReadDescriptionValues(Text, FileName);
    if (values.size() % 2 != 0)
        UUtils::RaiseError("TFont.Create failed");
    const size_t n = values.size() / 2;
    std::vector<TGlyph> glyphs;
    glyphs.reserve(n);
    // The glyphs stand side by side on one picture, which is never wider than
    // the widest the game loads: bounding them here keeps every rectangle and
    // sum made from them in range.
    int x = 0;
    for (size_t i = 0; i < n; ++i) {
        // Comparing with the room left, instead of adding first, keeps the sum from overflowing; x
        // never exceeds MaxPictureSide.
        if (values[i] < 0 || values[i] > ImageCodecs::MaxPictureSide - x)
            UUtils::RaiseError("TFont.Create failed: glyph " + std::to_string(i) + " of \"" + FileName +
                               "\" has the width " + std::to_string(values[i]) +
                               "; the widths must be positive and add up to at most " +
                               std::to_string(ImageCodecs::MaxPictureSide));
        // Code i stands n places after width i. The mask keeps the low byte, so 321 becomes 65.
        glyphs.push_back(TGlyph{static_cast<uint8_t>(values[n + i] & 0xFF), x, values[i]});
        x += values[i];
    }
    return glyphs;
}

} // namespace UFont

TFont::TFont(const std::string& Name) : Name(Name) {
    // The pool must exist before any font, and must outlive it, because Sprite is a borrowed
    // pointer.
    TOLVANE_ASSERT(USpritePool::SpritePool);
    Sprite = USpritePool::SpritePool->GetSequence("fonts/" + Name)->GetSprite(0);
    const std::string fileName = UFont::DescriptionFileName(Name);
    Glyphs = UFont::ParseDescription(FileIO::ReadWholeFile(fileName), fileName);
}

void TFont::FindGlyph(char Code, TGlyph& Glyph) const {
    // Where char is signed, byte 0xE9 is -23; the cast makes it 233, which is how Code stores it
    // and how the error message prints it.
    const auto code = static_cast<uint8_t>(Code);
    for (const TGlyph& g : Glyphs) {
        if (g.Code == code) {
            Glyph = g;
            return;
        }
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, ", Code: %d)", static_cast<int>(code));
    UUtils::RaiseError("FindGlyph failed (Font: " + Name + buf);
}

void TFont::TextOut(const std::string& Text, int X, int Y) const {
    int x = X;
    // Each byte is one character, and a line feed gets no special treatment: it needs a glyph like
    // any other.
    for (char c : Text) {
        TGlyph g;
        FindGlyph(c, g);
        Sprite->DrawRect(TRect{g.X, 0, g.X + g.Width, Sprite->Height}, 255, x, Y, 1, bmNormal);
        x = WrapAdd(x, g.Width);
    }
}

void TFont::TextExtent(const std::string& Text, int& Width, int& Height) const {
    int w = 0;
    for (char c : Text) {
        TGlyph g;
        FindGlyph(c, g);
        w = WrapAdd(w, g.Width);
    }
    // Written only after every glyph was found, so a failure leaves the caller's variables
    // unchanged.
    Width = w;
    Height = Text.empty() ? 0 : Sprite->Height;
}
