/*
 * Checks how a text description becomes a table of glyphs, and how a font uses that table to draw
 * and measure text from a picture strip. A description lists widths and then as many character
 * codes; each glyph's X is the sum of the widths before it. The font takes frame zero of a
 * sequence already loaded in the global pool and reads its description from disk when constructed.
 * Device, pool and files must therefore be in place before a font is built.
 */
#include "engine/UFont.h"

#include "DrawFixtures.h"
#include "ImageWriters.h"
#include "engine/USprite.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string Des = "graphics/fonts/test.des";

// One description text with either the glyphs it must give or the kind of failure it must raise;
// an empty Failure means success.
struct DescriptionCase {
    const char* Text;
    std::vector<TGlyph> Glyphs; // expected, when Failure is empty
    const char* Failure;        // "odd": "TFont.Create failed"; "io": an input/output failure;
                                // "width": a glyph width out of range
};

const std::vector<TGlyph> AB{{65, 0, 10}, {66, 10, 12}};

TEST(FontDescription, ParsesTheTableOfCases) {
    // Zeros are dropped before the numbers are halved into widths and codes: "0 10 0 12 65 0 66
    // 00" leaves 10 12 65 66, while "10 0 12 0 65" leaves three numbers and fails as odd. Codes
    // wrap to a byte, so 321 - 256 = 65 and -190 + 256 = 66. Positions add up: widths 3, 4, 5
    // start at 0, 3 and 7. A width of 32767 is the largest accepted.
    const std::vector<DescriptionCase> cases{
        {"10 12 65 66", AB, ""},
        {"10\t12\r\n65\n66", AB, ""},
        {"  10   12\v65\f66  ", AB, ""},
        {"10 12 65 66\n", AB, ""},
        {"10 12 65 66\r\n\r\n\n", AB, ""},
        {"0 10 0 12 65 0 66 00", AB, ""},
        {"+10 12 65 66", AB, ""},
        {"10 12 321 -190", AB, ""}, // codes keep their low byte
        {"", {}, ""},
        {"\n\n", {}, ""},
        {"0 0 0", {}, ""},
        {"3 4 5 48 49 50", {{48, 0, 3}, {49, 3, 4}, {50, 7, 5}}, ""},
        {"10 12 65", {}, "odd"},
        {"10 0 12 0 65", {}, "odd"},
        {"7", {}, "odd"},
        {"10 12 6x 66", {}, "io"},
        {"10 12 65 66.0", {}, "io"},
        {"10,12,65,66", {}, "io"},
        {"10 12 65 $42", {}, "io"},
        {"10 12 65 +-66", {}, "io"},
        {"10 12 65 - 66", {}, "io"},
        {"10 12 65 99999999999", {}, "io"},
        {"32767 1 65 66", {{65, 0, 32767}, {66, 32767, 1}}, ""},
        // Widths are bounded by the widest picture, so no rectangle overflows.
        {"2147483647 65", {}, "width"},
        {"32768 1 65 66", {}, "width"},
        {"10 -12 65 66", {}, "width"},
    };
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(std::string("description \"") + c.Text + "\"");
        const std::string failure = c.Failure;
        if (failure.empty()) {
            EXPECT_EQ(UFont::ParseDescription(c.Text, Des), c.Glyphs);
        } else if (failure == "odd") {
            EXPECT_EQ(ErrorText([&] { UFont::ParseDescription(c.Text, Des); }), "TFont.Create failed");
        } else if (failure == "width") {
            const std::string message = ErrorText([&] { UFont::ParseDescription(c.Text, Des); });
            // The text after the prefix depends on the glyph, so just the start and the quoted
            // file name are checked.
            EXPECT_EQ(message.rfind("TFont.Create failed: glyph ", 0), 0u) << message;
            EXPECT_NE(message.find("\"" + Des + "\""), std::string::npos) << message;
        } else {
            EXPECT_THROW(UFont::ParseDescription(c.Text, Des), EInOutError);
            EXPECT_NE(ErrorText([&] { UFont::ParseDescription(c.Text, Des); }).find(Des), std::string::npos);
        }
    }
}

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF;
constexpr int StripHeight = 8;

// A strip of three glyphs: code 65 red (10 wide), 66 green (12), and a second
// 65 in blue (5) that must never be drawn.
struct FontFolder {
    // Members are built in this order and destroyed in reverse, so the pool goes before the
    // device, and the folder last.
    WorkingFolder Folder;
    WindowlessDevice Device{true};
    GlobalPool Pool;
    FontFolder() {
        // Every row is the same 27 pixels: 0 to 9 red, 10 to 21 green, 22 to 26 blue, matching the
        // widths 10, 12 and 5 written below.
        std::vector<uint32_t> argb;
        for (int y = 0; y < StripHeight; ++y)
            for (int x = 0; x < 27; ++x)
                argb.push_back(0xFF000000 | (x < 10 ? Red : x < 22 ? Green : Blue));
        std::filesystem::create_directories("graphics/fonts");
        ImageWriters::WritePngRGBA("graphics/fonts/test.png", 27, StripHeight, argb);
        Folder.Write(Des, "10 12 5\n65 66 65\n");
        // Loads the strip as the sequence "fonts/test", so the picture has to be written first.
        Pool->ProcessFolder("fonts", "base", false);
    }
    // The colours of row y from x0 to x1 - 1.
    static std::vector<uint32_t> Row(int y, int x0, int x1) {
        std::vector<uint32_t> row;
        for (int x = x0; x < x1; ++x)
            row.push_back(WindowlessDevice::Pixel(x, y));
        return row;
    }
    // Expands pairs of length and colour into single pixels: {{1, 0}, {10, Red}} gives one black
    // and ten red values, ready to compare with Row.
    static std::vector<uint32_t> Runs(std::initializer_list<std::pair<int, uint32_t>> runs) {
        std::vector<uint32_t> row;
        for (auto [n, colour] : runs)
            row.insert(row.end(), static_cast<size_t>(n), colour);
        return row;
    }
};

TEST(Font, LaysOutTheGlyphsOfItsDescriptionOnFrameZeroOfItsStrip) {
    FontFolder f;
    TFont font("test");
    EXPECT_EQ(font.Name, "test");
    EXPECT_EQ(font.Sprite, f.Pool->GetSequence("fonts/test")->GetSprite(0));
    // The table keeps both glyphs of code 65; the choice between them is made in the lookup, which
    // takes the first.
    EXPECT_EQ(font.Glyphs, (std::vector<TGlyph>{{65, 0, 10}, {66, 10, 12}, {65, 22, 5}}));

    TGlyph g;
    font.FindGlyph('A', g);
    EXPECT_EQ(g, (TGlyph{65, 0, 10})); // the first of the two glyphs of code 65
}

TEST(Font, DrawsGlyphsTouchingFromTheGivenCorner) {
    FontFolder f;
    TFont font("test");
    // "AB" covers columns 100 to 121, so the rows read below, 99 to 122, include one background
    // pixel on either side to catch a shifted or too wide glyph.
    font.TextOut("AB", 100, 50);
    font.TextOut("BAB", 100, 70);
    for (int y = 50; y < 50 + StripHeight; ++y)
        EXPECT_EQ(f.Row(y, 99, 123), f.Runs({{1, 0}, {10, Red}, {12, Green}, {1, 0}})) << "row " << y;
    // The rows directly above and below the text stay black, which pins the top edge to y and the
    // height to that of the strip.
    EXPECT_EQ(f.Row(49, 99, 123), f.Runs({{24, 0}}));
    EXPECT_EQ(f.Row(50 + StripHeight, 99, 123), f.Runs({{24, 0}}));
    EXPECT_EQ(f.Row(70, 100, 135), f.Runs({{12, Green}, {10, Red}, {12, Green}, {1, 0}}));
    EXPECT_EQ(f.Row(70 + StripHeight - 1, 100, 135), f.Runs({{12, Green}, {10, Red}, {12, Green}, {1, 0}}));
}

TEST(Font, MeasuresTexts) {
    FontFolder f;
    TFont font("test");
    int w = -1, h = -1;
    font.TextExtent("AB", w, h);
    EXPECT_EQ(w, 22);
    EXPECT_EQ(h, StripHeight);
    font.TextExtent("BBA", w, h);
    // 12 + 12 + 10, so a repeated glyph counts each time.
    EXPECT_EQ(w, 34);
    font.TextExtent("", w, h);
    EXPECT_EQ(w, 0);
    // An empty text has no height either, and both outputs are overwritten rather than left at
    // their old values.
    EXPECT_EQ(h, 0);
}

TEST(Font, AMissingGlyphFailsWithTheFontAndTheCodeAfterDrawingTheGlyphsBeforeIt) {
    FontFolder f;
    TFont font("test");
    EXPECT_EQ(ErrorText([&] { font.TextOut("A B", 100, 50); }), "FindGlyph failed (Font: test, Code: 32)");
    // The space stops the drawing, but the A before it stays on the screen; nothing is rolled
    // back.
    EXPECT_EQ(f.Row(50, 100, 111), f.Runs({{10, Red}, {1, 0}}));
    int w = 0, h = 0;
    // The byte 0xE9 must be read as unsigned: it is reported as 233, where a signed char would
    // give -23.
    EXPECT_EQ(ErrorText([&] { font.TextExtent("AB\xE9", w, h); }),
              "FindGlyph failed (Font: test, Code: 233)");
    TGlyph g;
    EXPECT_EQ(ErrorText([&] { font.FindGlyph('a', g); }), "FindGlyph failed (Font: test, Code: 97)");
}

TEST(Font, ReadsItsDescriptionAtEveryConstructionAndFailsAsThePoolAndTheFileSystemDo) {
    FontFolder f;
    // The strip stays loaded in the pool while the description changes on disk, so a new table
    // shows that the file is read again.
    f.Folder.Write(Des, "4 65");
    EXPECT_EQ(TFont("test").Glyphs, (std::vector<TGlyph>{{65, 0, 4}}));
    f.Folder.Write(Des, "4 6 65");
    EXPECT_EQ(ErrorText([] { TFont("test"); }), "TFont.Create failed");
    f.Folder.Write(Des, "4 six");
    EXPECT_THROW(TFont("test"), EInOutError);
    std::filesystem::remove(Des);
    EXPECT_THROW(TFont("test"), EInOutError);
    // The strip is looked up first.
    EXPECT_EQ(ErrorText([] { TFont("nofont"); }), "Sequence 'fonts/nofont' not loaded");
}

TEST(Font, EveryDemoFontConstructsAndFitsOnItsStrip) {
    WindowlessDevice device(true);
    GlobalPool pool;
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(TOLVANE_DEMO_DIR);
    // Restores the working directory even when an ASSERT leaves the test early. The directory has
    // to stay changed through the loop, since each font reads its description by a relative path.
    struct Back {
        std::filesystem::path Dir;
        ~Back() { std::filesystem::current_path(Dir); }
    } back{old};
    pool->ProcessFolder("fonts", "base", false);
    for (const char* name : {"font01", "font02", "font03", "font04", "font05"}) {
        SCOPED_TRACE(name);
        TFont font(name);
        ASSERT_FALSE(font.Glyphs.empty());
        // Positions grow with the widths, so the right edge of the last glyph is the furthest one
        // and checking it covers the whole table.
        const TGlyph& last = font.Glyphs.back();
        EXPECT_LE(last.X + last.Width, font.Sprite->Width);
        int w = 0, h = 0;
        // A missing digit would raise from FindGlyph, so this also proves that each demo font has
        // all ten.
        font.TextExtent("0123456789", w, h);
        EXPECT_GT(w, 0);
        EXPECT_EQ(h, font.Sprite->Height);
    }
}

} // namespace
