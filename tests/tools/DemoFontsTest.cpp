// The five bitmap fonts: each .des matches its strip, every glyph spans the
// strip and holds ink, and each font holds every character drawn with it.

#include "tests/tools/DemoFolder.h"
#include "tests/tools/DemoPictures.h"

#include "engine/UGraphicsFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using demotest::DemoPath;

namespace {

struct Strip {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint8_t Alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

// The strip as the game's loader gives it, its alpha from the loader's mask.
Strip ReadPng(const std::string& path) {
    const demotest::Picture pic = demotest::LoadPicture(path);
    Strip s;
    EXPECT_EQ(pic.error, "") << path;
    // a real alpha channel: the font's glyph masks come from it
    EXPECT_EQ(pic.pngColourType, 6) << path;
    EXPECT_TRUE(pic.alpha) << path;
    EXPECT_EQ(pic.frames, 1) << path;
    s.width = pic.width;
    s.height = pic.height;
    s.rgba = pic.rgba;
    return s;
}

struct Glyph {
    int code, x, width;
};

// The description read as the font does: integers, zeros skipped, widths
// first, then the codes.
std::vector<Glyph> ReadDes(const std::string& path) {
    std::istringstream in(FileIO::ReadWholeFile(path));
    std::vector<long> values;
    std::string token;
    while (in >> token) {
        size_t used = 0;
        long v = std::stol(token, &used);
        EXPECT_EQ(used, token.size()) << "not an integer: " << token;
        if (v != 0)
            values.push_back(v);
    }
    EXPECT_EQ(values.size() % 2, 0u) << path;
    std::vector<Glyph> glyphs;
    const size_t n = values.size() / 2;
    int x = 0;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_GT(values[i], 0);
        EXPECT_GT(values[n + i], 0);
        EXPECT_LE(values[n + i], 255);
        glyphs.push_back({static_cast<int>(values[n + i] & 0xFF), x, static_cast<int>(values[i])});
        x += static_cast<int>(values[i]);
    }
    return glyphs;
}

std::string Range(char a, char b) {
    std::string s;
    for (char c = a; c <= b; ++c)
        s += c;
    return s;
}

struct FontCase {
    const char* name;
    std::string texts; // every character the screens draw with the font
    int maxHeight;     // what the screen's layout leaves
    int minHeight;     // legible
};

std::vector<FontCase> Cases() {
    const std::string digits = Range('0', '9'), lower = Range('a', 'z'), upper = Range('A', 'Z');
    // the credits draw lower-cased program text: every printable character
    // but the capitals may appear there
    std::string printable = Range(' ', '~');
    return {
        {"font01", upper + digits + " KEINE", 61, 16},
        {"font02", digits, 40, 14},
        {"font03",
         digits + lower + upper + " /[]%_" + "[neuer spieler]" +
             "aldmoor brennic corvath dunmere eskaran fenwold galtrec" + "0% 15% 30% 45% 60% 75% 90%" +
             "adventure 1" + printable,
         20, 12},
        {"font04", lower + digits + " !gast", 30, 12},
        {"font05", digits, 16, 9},
    };
}

TEST(DemoFonts, DescriptionMatchesStripAndHoldsEveryDrawnCharacter) {
    for (const FontCase& fc : Cases()) {
        SCOPED_TRACE(fc.name);
        const std::string base = DemoPath(std::string("graphics/fonts/") + fc.name);
        Strip strip = ReadPng(base + ".png");
        std::vector<Glyph> glyphs = ReadDes(base + ".des");
        ASSERT_FALSE(glyphs.empty());
        int total = 0;
        for (const Glyph& g : glyphs)
            total += g.width;
        EXPECT_EQ(total, strip.width) << "glyph widths do not add up to the strip";
        EXPECT_LE(strip.height, fc.maxHeight);
        EXPECT_GE(strip.height, fc.minHeight);

        std::map<int, const Glyph*> byCode;
        for (const Glyph& g : glyphs)
            EXPECT_TRUE(byCode.emplace(g.code, &g).second) << "code " << g.code << " twice";
        for (unsigned char ch : fc.texts)
            EXPECT_TRUE(byCode.count(ch)) << "no glyph for '" << ch << "' (" << int(ch) << ")";

        // every glyph but the space holds ink inside its own columns, from
        // top to bottom of a digit at least half the strip high
        for (const Glyph& g : glyphs) {
            if (g.x + g.width > strip.width)
                break;
            int top = strip.height, bottom = -1;
            for (int y = 0; y < strip.height; ++y)
                for (int x = g.x; x < g.x + g.width; ++x)
                    if (strip.Alpha(x, y) >= 128) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            if (g.code == ' ') {
                EXPECT_EQ(bottom, -1) << "the space has ink";
                continue;
            }
            EXPECT_GE(bottom, 0) << "glyph " << g.code << " is empty";
            if (g.code >= '0' && g.code <= '9') {
                EXPECT_GE(bottom - top + 1, strip.height / 2) << "digit " << char(g.code) << " too small";
            }
        }
    }
}

} // namespace

namespace {

// The game's own image loader takes each strip as one frame with an alpha mask.
TEST(DemoFonts, StripsLoadAsOneFrameWithMask) {
    for (const char* name : {"font01", "font02", "font03", "font04", "font05"}) {
        SCOPED_TRACE(name);
        const std::string base = DemoPath(std::string("graphics/fonts/") + name);
        std::unique_ptr<TGraphicsFile> file = UGraphicsFile::LoadGraphicsFile(base + ".png", false);
        ASSERT_EQ(file->GetFrameCount(), 1);
        ASSERT_NE(file->GetMask(0), nullptr);
        int total = 0;
        for (const Glyph& g : ReadDes(base + ".des"))
            total += g.width;
        EXPECT_EQ(file->GetImage(0)->Width(), total);
    }
}

} // namespace
