/*
 * Checks the graphics loader from name to pixels: how a file name gives a frame count, how a strip
 * is cut, how dithering rounds, and what LoadGraphicsFile returns or reports for PNG, JPEG and
 * GIF. The loading tests write their pictures into a TempDir, load them by path and compare images
 * and masks with values worked out from the same input. Pictures whose headers claim more than
 * they hold are built byte by byte by the helpers near the end. Failures are compared as text
 * through ErrorText. The configuration in UUtils is the one piece of global state set here, and
 * the test that sets it frees it again.
 */
#include "engine/UGraphicsFile.h"
#include "tests/TestSupport.h"

#include "engine/ImageWriters.h"
#include "engine/UConfig.h"
#include "platform/Error.h"
#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace UGraphicsFile;
using namespace ImageWriters;

namespace {

// Gives a whole picture as one vector, so a single EXPECT_EQ compares it all. Expected lists
// therefore run row by row, top row first.
std::vector<uint32_t> Pixels(const TBitmap32& b) {
    return b.Pixels();
}

// The expected mask pixel for alpha a: the alpha repeated in red, green and blue, with the top
// byte left at 0.
uint32_t Grey(uint8_t a) {
    return RGB32(a, a, a);
}

} // namespace

// --- frame counts and splitting ------------------------------------------------------

TEST(UGraphicsFile, FrameCountComesFromBetweenTheFirstTwoDots) {
    // The count is the text between the first two dots after the "graphics/" folder, and 1 when
    // that text is no int. "my.dir/walk.8.png" below that folder yields "dir/walk", hence 1 and
    // not 8. Zero and negative numbers come back as they stand, because refusing them is left to
    // the loader.
    const struct {
        const char* path;
        int count;
    } cases[] = {
        {"graphics/characters/worker.8.png", 8},
        {"graphics/ui/logo.png", 1},
        {"graphics/ui/a.b.png", 1},
        {"graphics/ui/run.12.gif", 12},
        {"graphics/ui/x..png", 1},
        {"graphics/ui/x.3", 1},      // no second dot
        {"graphics/ui/x.3a.png", 1}, // not an integer
        {"graphics/ui/x.99999999999.png", 1},
        {"graphics/ui/x.0.png", 0},
        {"graphics/ui/x.-2.png", -2},
        {"graphics/my.dir/walk.8.png", 1}, // a dot in a folder below "graphics/" counts
        {"nodots", 1},
        // Dots above the base folder play no part.
        {"/tmp/tmp.x9/graphics/characters/worker.8.png", 8},
        {"/home/me/my.games/graphics/ui/logo.png", 1},
        {"/a.b/graphics/my.dir/walk.8.png", 1},
        {"/tmp/my.scratch/run.3.png", 3}, // no base folder: the file name
        {"my.dir/walk.8.png", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFrameCountFromName(c.path), c.count) << c.path;
}

TEST(UGraphicsFile, SplitFramesCutsEqualWidthsAndDropsTheRest) {
    // 100 / 3 gives frames 33 wide, so 99 columns are used and column 99 is dropped. Each pixel
    // holds y * 1000 + x, which is unique for x below 1000 and so tells where it was taken from:
    // frame 2 at (32, 1) must hold 1000 + 66 + 32 = 1098.
    TBitmap32 strip(100, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 100; ++x)
            strip.At(x, y) = static_cast<uint32_t>(y * 1000 + x);
    const auto frames = SplitFrames(strip, 3);
    // An assertion that stops the test, since the loop below indexes the frames.
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(frames[i]->Width(), 33);
        ASSERT_EQ(frames[i]->Height(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 33; ++x)
                ASSERT_EQ(frames[i]->At(x, y), static_cast<uint32_t>(y * 1000 + i * 33 + x));
    }
}

// --- dithering -------------------------------------------------------------------------

TEST(UGraphicsFile, DitherTableRoundsUpByPhase) {
    // A value splits into a base, v & 0xF8, and a, its bits 1-2; bit 0 has no effect. Rounding up
    // adds 8 to the base. For 0x66 the base is 0x60 and a is 3, so phases 1 to 3 give 0x68 and
    // phase 0 stays at 0x60. Base 248 has to stay, as 256 does not fit in a byte.
    const struct {
        uint8_t v;
        uint8_t out[4];
    } cases[] = {
        {0, {0, 0, 0, 0}},           {1, {0, 0, 0, 0}}, // a = 0
        {2, {0, 0, 8, 0}},                              // a = 1: phase 2 only
        {4, {0, 8, 8, 0}},                              // a = 2: phases 1 and 2
        {7, {0, 8, 8, 8}},                              // a = 3: all but phase 0
        {8, {8, 8, 8, 8}},           {0x66, {0x60, 0x68, 0x68, 0x68}},
        {247, {240, 248, 248, 248}}, {250, {248, 248, 248, 248}}, // base 248 never rounds up
        {255, {248, 248, 248, 248}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(DitherValue(c.v, k), c.out[k]) << "v=" << int(c.v) << " phase " << k;
}

// Which pixels of a w x 2 bitmap of one value round up.
static std::vector<int> RoundedUp(int w, uint8_t v) {
    // All three channels start equal and are dithered alike, so reading red alone is enough. A
    // result equal to the base v & 0xF8 counts as rounded down (0), anything else as rounded up
    // (1).
    TBitmap32 b(w, 2, RGB32(v, v, v));
    DitherBitmap(b);
    std::vector<int> out;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(Red32(b.At(x, y)) == (v & 0xF8) ? 0 : 1);
    return out;
}

TEST(UGraphicsFile, DitherBitmapFollowsTheOrderedMatrix) {
    // Thresholds for an even width: row 0 (2, 0), row 1 (1, 3); a channel
    // rounds up when bits 1-2 of it exceed the entry.
    EXPECT_EQ(RoundedUp(4, 2), (std::vector<int>{0, 1, 0, 1, 0, 0, 0, 0}));
    // Value 4 has a = 2. In row 0 it does not exceed 2 but exceeds 0, giving 0, 1; in row 1 it
    // exceeds 1 but not 3, giving 1, 0.
    EXPECT_EQ(RoundedUp(4, 4), (std::vector<int>{0, 1, 0, 1, 1, 0, 1, 0}));
    EXPECT_EQ(RoundedUp(4, 6), (std::vector<int>{1, 1, 1, 1, 1, 0, 1, 0}));
    // An odd width: the phase runs on, so row 1 starts with the other column.
    EXPECT_EQ(RoundedUp(3, 2), (std::vector<int>{0, 1, 0, 0, 0, 0}));
    // With width 3 the thresholds of row 1 become 3, 1, 3, so a = 2 rounds up in the middle pixel
    // only.
    EXPECT_EQ(RoundedUp(3, 4), (std::vector<int>{0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(RoundedUp(3, 6), (std::vector<int>{1, 1, 1, 0, 1, 0}));
}

TEST(UGraphicsFile, DitherBitmapTreatsChannelsAloneAndSparesOnlyExactMagenta) {
    TBitmap32 b(4, 1);
    // Magenta marks the undrawn and transparent pixels of a GIF picture. Dithered like other
    // colours it would become (248, 0, 248) and no longer compare equal to clMagenta32.
    b.At(0, 0) = clMagenta32;
    b.At(1, 0) = RGB32(254, 0, 255); // not magenta
    // The channels have a = 3, 1 and 2. Against threshold 2 only red rounds up, giving (8, 0, 0);
    // the same colour in the next column meets threshold 0, where all three round up.
    b.At(2, 0) = RGB32(7, 2, 4);     // threshold 2: only a = 3 rounds up
    b.At(3, 0) = RGB32(7, 2, 4);     // threshold 0: a >= 1 rounds up
    DitherBitmap(b);
    EXPECT_EQ(b.At(0, 0), clMagenta32);
    EXPECT_EQ(b.At(1, 0), RGB32(248, 0, 248));
    EXPECT_EQ(b.At(2, 0), RGB32(8, 0, 0));
    EXPECT_EQ(b.At(3, 0), RGB32(8, 8, 8));
}

TEST(UGraphicsFile, DitherOnlyWithSixteenBitPagesUnlessSwitchedOff) {
    // Runs through all four combinations; only 16-bit pages with the switch on ask for dithering.
    for (bool use32 : {false, true})
        for (bool on : {false, true})
            EXPECT_EQ(DitherWanted(use32, on), !use32 && on) << use32 << " " << on;
}

TEST(UGraphicsFile, DitheringIsASwitchReadByNameLikeForce16Bit) {
    // Off only at 0; absent, other numbers and text that is no number are on
    // (and never fail), as "Force16Bit" reads.
    const struct {
        // What counts is whether the whole text parses to the number 0: "00" does and switches
        // off, while "0,0" is no number and leaves the switch on.
        const char* xml;
        bool on;
    } cases[] = {
        {"<Tolvane/>", true},
        {"<Tolvane Dithering=\"0\"/>", false},
        {"<Tolvane Dithering=\"00\"/>", false},
        {"<Tolvane Dithering=\"1\"/>", true},
        {"<Tolvane Dithering=\"-1\"/>", true},
        {"<Tolvane Dithering=\"yes\"/>", true},
        {"<Tolvane Dithering=\"\"/>", true},
        {"<Tolvane Dithering=\"0,0\"/>", true},
    };
    for (const auto& c : cases) {
        // ConfiguredDithering takes no argument and reads the global configuration, so the text
        // must be set before each check.
        UUtils::SetConfigFromText(c.xml);
        EXPECT_EQ(ConfiguredDithering(), c.on) << c.xml;
        // Reading the switch by its name must agree with the dedicated function, which ties that
        // function to the attribute "Dithering".
        EXPECT_EQ(UConfig::SwitchIsOn(*UUtils::Config, "Dithering"), c.on) << c.xml;
    }
    // Leaves no configuration behind for tests that run later in the same process.
    UUtils::FreeConfig();
}

// --- loader choice and failures ----------------------------------------------------------

TEST(UGraphicsFile, UnsupportedExtensionsNameTheirLastThreeCharacters) {
    // The message quotes the last three characters in lower case, so "JPEG" is reported as "peg"
    // and is not taken for a JPEG. A name shorter than three characters is quoted whole. The test
    // creates none of these files, so the complaint has to come from the name alone.
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"graphics/ui/logo.bmp", "Unsupported file format: \"bmp\""},
        {"graphics/ui/logo.JPEG", "Unsupported file format: \"peg\""},
        {"graphics/ui/logo.TGA", "Unsupported file format: \"tga\""},
        {"ab", "Unsupported file format: \"ab\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText([&] { LoadGraphicsFile(c.name, false); }), c.message) << c.name;
}

TEST(UGraphicsFile, ExtensionIsMatchedWithoutCase) {
    TempDir dir;
    // The pixel is written as ARGB; the loaded image holds only its colour, with the alpha byte
    // cleared.
    WritePngRGBA(dir / "A.PNG", 1, 1, {0xFF102030});
    const auto file = LoadGraphicsFile(dir / "A.PNG", false);
    ASSERT_EQ(file->GetFrameCount(), 1);
    EXPECT_EQ(file->GetImage(0)->At(0, 0), RGB32(0x10, 0x20, 0x30));
}

TEST(UGraphicsFile, FrameCountBelowOneFailsWithAClearMessage) {
    TempDir dir;
    for (const char* name : {"x.0.png", "x.-3.png"}) {
        // The picture itself is valid, 4 x 1 and opaque, so the count in the name is the only
        // reason for the load to fail.
        WritePngRGBA(dir / name, 4, 1, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
        // Cuts the expected number out of the name, from index 2 up to the second dot: "x.-3.png"
        // has that dot at index 4, which leaves "-3".
        const std::string count = std::string(name).substr(2, std::string(name).find('.', 2) - 2);
        EXPECT_EQ(ErrorText([&] { LoadGraphicsFile(dir / name, false); }),
                  "Invalid frame count " + count + " in the file name \"" + (dir / name) + "\"");
    }
}

TEST(UGraphicsFile, DamagedOrMissingFilesFailWithTheDecodersMessage) {
    TempDir dir;
    WritePngRGBA(dir / "whole.png", 8, 8, std::vector<uint32_t>(64, 0xFF336699));
    WriteJpeg(dir / "whole.jpg", 16, 16, std::vector<uint32_t>(256, 0x336699));
    // The fields of a GIF image are left, top, width, height, interlaced, transparent index (-1
    // for none) and the colour indices in row order.
    WriteGif(dir / "whole.gif", 8, 8, {0, 0xFFFFFF}, {{0, 0, 8, 8, false, -1, std::vector<uint8_t>(64, 1)}});
    // A JPEG cut short is still decoded (the rest comes out grey), so only
    // the other two are cut.
    for (const char* ext : {"png", "jpg", "gif"}) {
        const std::string whole = FileIO::ReadWholeFile(dir / (std::string("whole.") + ext));
        const std::string garbage = dir / (std::string("garbage.") + ext);
        const std::string cut = dir / (std::string("cut.") + ext);
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // disk before the loader opens the file.
        std::ofstream(garbage, std::ios::binary) << "this is not an image at all";
        std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
        std::vector<std::string> bad{garbage};
        if (std::string(ext) != "jpg")
            bad.push_back(cut);
        for (const std::string& path : bad) {
            const std::string message = ErrorText([&] { LoadGraphicsFile(path, false); });
            // rfind with start position 0 can match only at the beginning, so this tests for the
            // prefix "path: ".
            EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
            // Some text must follow the prefix. Its wording is left open because it comes from the
            // decoder.
            EXPECT_GT(message.size(), path.size() + 2) << message;
        }
    }
    // A missing file is told apart by its exception type, not by a decoder message.
    EXPECT_THROW(LoadGraphicsFile(dir / "missing.png", false), EInOutError);
}

// --- PNG -----------------------------------------------------------------------------------

TEST(UGraphicsFile, PngOfEveryKindGivesItsColoursAndItsRealTransparency) {
    // One PNG with the pixels expected from it. The mask list doubles as a flag: left empty, it
    // demands that GetMask returns null and not an opaque mask.
    struct Case {
        const char* what;
        PngFixture png;
        std::vector<uint32_t> colours;
        std::vector<uint32_t> mask; // empty: no mask
    };
    // Fills in only what each case needs; palette, transparent colour and interlacing are set on
    // the case afterwards. The bytes are the packed rows as PNG stores them, so samples below 8
    // bits share a byte.
    auto png = [](int w, int h, int type, int depth, std::vector<uint8_t> bytes) {
        PngFixture s;
        s.Width = w;
        s.Height = h;
        s.ColourType = type;
        s.BitDepth = depth;
        s.Bytes = std::move(bytes);
        return s;
    };
    std::vector<Case> cases;
    // The first pixel has alpha 0 and still keeps its colour (10, 20, 30): transparency goes into
    // the mask and does not alter the image.
    cases.push_back({"RGBA",
                     png(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 30, 0, 200, 100, 50, 128}),
                     {RGB32(10, 20, 30), RGB32(200, 100, 50)},
                     {Grey(0), Grey(128)}});
    cases.push_back({"grey", png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x40, 0xC0}), {Grey(0x40), Grey(0xC0)}, {}});
    // 16-bit samples are stored high byte first and reduced to 8 bits, so 0x1234 comes out as
    // 0x12.
    cases.push_back({"grey 16-bit",
                     png(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xAB, 0xCD}),
                     {Grey(0x12), Grey(0xAB)},
                     {}});
    // 0x1B is 00 01 10 11 in binary. The four levels are spread over the full range in steps of
    // 0x55, so level 3 becomes 0xFF.
    cases.push_back({"grey 2-bit",
                     png(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}), // 0, 1, 2, 3
                     {Grey(0x00), Grey(0x55), Grey(0xAA), Grey(0xFF)},
                     {}});
    cases.push_back({"grey with alpha",
                     png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x50, 0x20, 0x60, 0xFF}),
                     {Grey(0x50), Grey(0x60)},
                     {Grey(0x20), Grey(0xFF)}});
    {
        Case c{"palette with tRNS",
               png(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}),
               {RGB32(255, 0, 255), RGB32(0, 255, 0), RGB32(0, 0, 255)},
               {Grey(0), Grey(100), Grey(255)}};
        c.png.Palette = {{255, 0, 255}, {0, 255, 0}, {0, 0, 255}};
        // The alpha list may be shorter than the palette; entries beyond its end count as 255.
        c.png.PaletteAlpha = {0, 100}; // entry 2 stays opaque
        cases.push_back(c);
    }
    {
        // The high half of a byte is the left pixel: 0x21 gives entries 2 and 1, and the high half
        // of the next byte gives entry 0. The low half of that byte is padding, as the row has
        // three pixels. Without palette alpha there is no mask.
        Case c{"palette 4-bit",
               png(3, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x21, 0x00}),
               {RGB32(0, 0, 255), RGB32(0, 255, 0), RGB32(1, 2, 3)},
               {}};
        c.png.Palette = {{1, 2, 3}, {0, 255, 0}, {0, 0, 255}};
        cases.push_back(c);
    }
    {
        // A single transparent colour produces a mask with two values, 0 where a pixel matches it
        // and 255 elsewhere. The matching pixel keeps its colour in the image.
        Case c{"RGB with a transparent colour",
               png(2, 1, PNG_COLOR_TYPE_RGB, 8, {0, 255, 0, 1, 2, 3}),
               {RGB32(0, 255, 0), RGB32(1, 2, 3)},
               {Grey(0), Grey(255)}};
        c.png.HasTransparentColour = true;
        c.png.TransparentColour.red = 0;
        c.png.TransparentColour.green = 255;
        c.png.TransparentColour.blue = 0;
        cases.push_back(c);
    }
    {
        Case c{"grey with a transparent colour",
               png(3, 1, PNG_COLOR_TYPE_GRAY, 8, {0x10, 0x20, 0x10}),
               {Grey(0x10), Grey(0x20), Grey(0x10)},
               {Grey(0), Grey(255), Grey(0)}};
        c.png.HasTransparentColour = true;
        c.png.TransparentColour.gray = 0x10;
        cases.push_back(c);
    }
    {
        // Nine by nine is large enough for each of the seven interlace passes to hold pixels, and
        // reaches one past the 8 x 8 pattern. Red equals the pixel's index, so a misplaced pixel
        // shows up. The largest blue is 80 * 3 = 240, which still fits in a byte.
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> colours;
        for (int i = 0; i < 9 * 9; ++i) {
            const uint8_t r = static_cast<uint8_t>(i), g = static_cast<uint8_t>(255 - i),
                          b = static_cast<uint8_t>(i * 3);
            bytes.insert(bytes.end(), {r, g, b});
            colours.push_back(RGB32(r, g, b));
        }
        Case c{"interlaced RGB", png(9, 9, PNG_COLOR_TYPE_RGB, 8, bytes), colours, {}};
        c.png.Interlaced = true;
        cases.push_back(c);
    }

    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file. The name has no number between two dots, so it loads
        // as a single frame.
        const std::string path = dir / "picture.png";
        WritePng(path, c.png);
        const auto file = LoadGraphicsFile(path, false);
        ASSERT_EQ(file->GetFrameCount(), 1);
        EXPECT_EQ(file->GetImage(0)->Width(), c.png.Width);
        EXPECT_EQ(file->GetImage(0)->Height(), c.png.Height);
        EXPECT_EQ(Pixels(*file->GetImage(0)), c.colours);
        if (c.mask.empty()) {
            EXPECT_EQ(file->GetMask(0), nullptr);
        } else {
            ASSERT_NE(file->GetMask(0), nullptr);
            EXPECT_EQ(Pixels(*file->GetMask(0)), c.mask);
        }
    }
}

TEST(UGraphicsFile, PngStripGivesImageAndMaskFrames) {
    TempDir dir;
    // 7 x 2 as three frames of 2 x 2; the last column is dropped.
    std::vector<uint32_t> argb;
    // Red holds the source column and alpha holds x * 30 + y, at most 181, so image and mask can
    // each be traced back to their source pixel.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x)
            argb.push_back((static_cast<uint32_t>(x * 30 + y) << 24) |
                           RGB32(static_cast<uint8_t>(x), 0, 0xFF));
    WritePngRGBA(dir / "run.3.png", 7, 2, argb);
    const auto file = LoadGraphicsFile(dir / "run.3.png", false);
    ASSERT_EQ(file->GetFrameCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const TBitmap32* image = file->GetImage(i);
        const TBitmap32* mask = file->GetMask(i);
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(image->Width(), 2);
        ASSERT_EQ(mask->Width(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // Converts a frame's column to the strip's: frame 2, column 1 is source column 5,
                // whose mask value in row 1 is 151.
                const int sx = i * 2 + x;
                EXPECT_EQ(image->At(x, y), RGB32(static_cast<uint8_t>(sx), 0, 0xFF));
                EXPECT_EQ(mask->At(x, y), Grey(static_cast<uint8_t>(sx * 30 + y)));
            }
    }
}

TEST(UGraphicsFile, DitherRunsOnImagesAndMasksAndSparesMagenta) {
    TempDir dir;
    // The pixels are magenta with alpha 7 and (7, 2, 4) with alpha 4. Both frames meet threshold
    // 2, so alpha 7 (a = 3) rounds up to 8 and alpha 4 (a = 2) falls to 0. Had the strip been
    // dithered before cutting, the second pixel would have met threshold 0 and become (8, 8, 8).
    WritePngRGBA(dir / "d.2.png", 2, 1, {0x07FF00FF, 0x04070204});
    const auto plain = LoadGraphicsFile(dir / "d.2.png", false);
    const auto dithered = LoadGraphicsFile(dir / "d.2.png", true);
    ASSERT_EQ(dithered->GetFrameCount(), 2);
    // Both frames are 1 pixel wide, so each starts at the phase of x even.
    EXPECT_EQ(plain->GetImage(1)->At(0, 0), RGB32(7, 2, 4));
    EXPECT_EQ(dithered->GetImage(0)->At(0, 0), clMagenta32);
    EXPECT_EQ(dithered->GetImage(1)->At(0, 0), RGB32(8, 0, 0));
    EXPECT_EQ(dithered->GetMask(0)->At(0, 0), Grey(8));
    EXPECT_EQ(dithered->GetMask(1)->At(0, 0), Grey(0));
}

// --- JPEG ------------------------------------------------------------------------------------

TEST(UGraphicsFile, JpegStripGivesFramesWithoutMasks) {
    TempDir dir;
    // The colours change at x = 8, which is both the frame boundary and the edge of a JPEG block,
    // so neither 8 x 8 block mixes the two.
    const uint32_t left = RGB32(200, 40, 40), right = RGB32(30, 90, 220);
    std::vector<uint32_t> rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            rgb.push_back(x < 8 ? left : right);
    WriteJpeg(dir / "tiles.2.jpg", 16, 8, rgb);
    const auto file = LoadGraphicsFile(dir / "tiles.2.jpg", false);
    ASSERT_EQ(file->GetFrameCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const uint32_t want = i == 0 ? left : right;
        ASSERT_EQ(file->GetImage(i)->Width(), 8);
        ASSERT_EQ(file->GetImage(i)->Height(), 8);
        EXPECT_EQ(file->GetMask(i), nullptr);
        for (uint32_t p : file->GetImage(i)->Pixels()) {
            // Comparing the channels alone would miss stray bits in the top byte, so it is checked
            // separately.
            EXPECT_EQ(p >> 24, 0u);
            // JPEG is lossy, hence the tolerance of 3 in each channel.
            EXPECT_NEAR(Red32(p), Red32(want), 3);
            EXPECT_NEAR(Green32(p), Green32(want), 3);
            EXPECT_NEAR(Blue32(p), Blue32(want), 3);
        }
    }
}

// --- GIF -------------------------------------------------------------------------------------

namespace {
const uint32_t M = clMagenta32, R = RGB32(255, 0, 0), G = RGB32(0, 255, 0), B = RGB32(0, 0, 255);
// Index 0 is the one the tests below declare transparent. Its colour (9, 9, 9) is in none of the
// expected pictures, so drawing it by mistake would be noticed.
const std::vector<uint32_t> GifColours = {RGB32(9, 9, 9), R, G, B};
} // namespace

TEST(UGraphicsFile, GifWithOneImageIsDrawnOnMagentaAndCutAsAStrip) {
    TempDir dir;
    // Screen 4 x 2; the image lies at (1, 0), 3 x 2, index 0 transparent.
    WriteGif(dir / "x.2.gif", 4, 2, GifColours, {{1, 0, 3, 2, false, 0, {1, 0, 2, 2, 2, 1}}});
    const auto file = LoadGraphicsFile(dir / "x.2.gif", false);
    ASSERT_EQ(file->GetFrameCount(), 2);
    // The whole screen is M R M G over M G G R: column 0 lies outside the image and index 0 leaves
    // the ground showing. Cutting happens on the screen, not on the smaller image, so each frame
    // gets two columns of it.
    EXPECT_EQ(Pixels(*file->GetImage(0)), (std::vector<uint32_t>{M, R, M, G}));
    EXPECT_EQ(Pixels(*file->GetImage(1)), (std::vector<uint32_t>{M, G, G, R}));
    // Transparency of a GIF is carried by magenta in the image, so there is no mask even though
    // one index is transparent.
    EXPECT_EQ(file->GetMask(0), nullptr);
    EXPECT_EQ(file->GetMask(1), nullptr);
}

TEST(UGraphicsFile, AnimatedGifFramesAddUpEveryImageSoFar) {
    TempDir dir;
    // Four images on a 3 x 2 screen; the count in the name is ignored. Image 3
    // reaches past the screen's right edge.
    WriteGif(dir / "x.2.gif", 3, 2, GifColours,
             {
                 {0, 0, 3, 2, false, -1, {1, 1, 1, 1, 1, 1}},
                 {1, 1, 2, 1, false, 0, {2, 0}},
                 {0, 0, 1, 1, false, -1, {3}},
                 {2, 0, 2, 2, false, 0, {0, 3, 2, 3}},
             });
    const auto file = LoadGraphicsFile(dir / "x.2.gif", false);
    ASSERT_EQ(file->GetFrameCount(), 4);
    // Each picture is the one before with the next image drawn over it. Image 1 puts green at (1,
    // 1), and its transparent pixel leaves the red at (2, 1). In image 3 the left column lands on
    // x = 2: its upper pixel is transparent and its lower one green, while the right column falls
    // outside the screen.
    const std::vector<std::vector<uint32_t>> want = {
        {R, R, R, R, R, R},
        {R, R, R, R, G, R},
        {B, R, R, R, G, R},
        {B, R, R, R, G, G},
    };
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(file->GetImage(i)->Width(), 3);
        ASSERT_EQ(file->GetImage(i)->Height(), 2);
        EXPECT_EQ(Pixels(*file->GetImage(i)), want[static_cast<size_t>(i)]) << "frame " << i;
    }
}

TEST(UGraphicsFile, InterlacedGifComesOutInRowOrder) {
    TempDir dir;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> indices;
    // Each row has its own colour, with its number as the index. GIF interlacing stores eleven
    // rows in the order 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9, so a loader that kept the stored order
    // would put row 8 in second place.
    for (int y = 0; y < 11; ++y) {
        colours.push_back(RGB32(static_cast<uint8_t>(20 * y), static_cast<uint8_t>(200 - 10 * y), 7));
        indices.insert(indices.end(), {static_cast<uint8_t>(y), static_cast<uint8_t>(y)});
    }
    WriteGif(dir / "lace.gif", 2, 11, colours, {{0, 0, 2, 11, true, -1, indices}});
    const auto file = LoadGraphicsFile(dir / "lace.gif", false);
    ASSERT_EQ(file->GetFrameCount(), 1);
    const TBitmap32& image = *file->GetImage(0);
    ASSERT_EQ(image.Height(), 11);
    for (int y = 0; y < 11; ++y) {
        EXPECT_EQ(image.At(0, y), colours[static_cast<size_t>(y)]) << "row " << y;
        EXPECT_EQ(image.At(1, y), colours[static_cast<size_t>(y)]) << "row " << y;
    }
}

TEST(UGraphicsFile, GreyJpegComesOutGrey) {
    TempDir dir;
    // The last argument asks for a JPEG with one grey channel, which the loader has to spread over
    // red, green and blue. Here the value must match exactly.
    WriteJpeg(dir / "grey.jpg", 8, 8, std::vector<uint32_t>(64, Grey(0x70)), true);
    const auto file = LoadGraphicsFile(dir / "grey.jpg", false);
    ASSERT_EQ(file->GetFrameCount(), 1);
    for (uint32_t p : file->GetImage(0)->Pixels())
        EXPECT_EQ(p, Grey(0x70));
}

TEST(UGraphicsFile, GifWithoutImagesFails) {
    TempDir dir;
    const std::string path = dir / "empty.gif";
    WriteGif(path, 4, 4, GifColours, {});
    const std::string message = ErrorText([&] { LoadGraphicsFile(path, false); });
    EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
}

// --- pictures too large or damaged --------------------------------------------------------

namespace {

// PNG stores its numbers high byte first. The casts keep the low 16 bits of v and drop the rest.
void Put16BE(std::string& s, uint32_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}
void Put32BE(std::string& s, uint32_t v) {
    Put16BE(s, v >> 16);
    Put16BE(s, v & 0xFFFF);
}
// GIF stores its numbers low byte first, the reverse of PNG.
void Put16LE(std::string& s, uint32_t v) {
    s += static_cast<char>(v);
    s += static_cast<char>(v >> 8);
}

// The length counts the data alone, while the checksum covers type and data together. The checksum
// has to be right, or the decoder could reject the chunk for that instead of for the claimed size.
void PutPngChunk(std::string& s, const char* type, const std::string& data) {
    Put32BE(s, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    s += body;
    Put32BE(s, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                           static_cast<uInt>(body.size()))));
}

// A PNG whose header claims w x h and whose data holds no pixel.
std::string PngClaiming(uint32_t w, uint32_t h) {
    std::string s = "\x89PNG\r\n\x1A\n";
    std::string ihdr;
    Put32BE(ihdr, w);
    Put32BE(ihdr, h);
    // The explicit length is needed because the literal contains zero bytes; without it the string
    // would end at the first of them. The same holds for the other byte literals built this way
    // below.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    PutPngChunk(s, "IHDR", ihdr);
    PutPngChunk(s, "IDAT", std::string("\x78\x01\x03\x00\x00\x00\x00\x01", 8));
    PutPngChunk(s, "IEND", "");
    return s;
}

// A GIF with a screen of sw x sh and count images of iw x ih, each with a
// minimal (and for larger images far too short) pixel stream.
std::string GifClaiming(int sw, int sh, int iw, int ih, int count = 1) {
    // With one image the result is 35 bytes: 13 for header and screen, 6 for the colour map, 15
    // for the image and 1 for the trailer. A test below cuts the file at offsets that rely on this
    // layout.
    std::string s = "GIF89a";
    Put16LE(s, static_cast<uint32_t>(sw));
    Put16LE(s, static_cast<uint32_t>(sh));
    s += std::string("\x80\x00\x00", 3);                  // two-colour global map
    s += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);      // black, white
    for (int i = 0; i < count; ++i) {
        s += '\x2C';
        Put16LE(s, 0);
        Put16LE(s, 0);
        Put16LE(s, static_cast<uint32_t>(iw));
        Put16LE(s, static_cast<uint32_t>(ih));
        s += std::string("\x00\x02\x02\x4C\x01\x00", 6); // one pixel of colour 1
    }
    s += '\x3B';
    return s;
}

} // namespace

TEST(UGraphicsFile, PicturesLargerThanTheGameCanUseFailBeforeAllocating) {
    TempDir dir;
    WriteJpeg(dir / "small.jpg", 8, 8, std::vector<uint32_t>(64, 0x336699));
    std::string jpeg = FileIO::ReadWholeFile(dir / "small.jpg");
    // Finds the marker that starts the frame header of a baseline JPEG. The size is patched
    // relative to it, so the test stops if the marker is absent.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // After the two marker bytes come a two-byte length and one byte of precision, so the height
    // sits at offset 5 and the width at offset 7, both high byte first. Each call patches a copy
    // and leaves the original bytes as they were.
    auto jpegClaiming = [&](uint32_t w, uint32_t h) {
        std::string j = jpeg;
        j[sof + 5] = static_cast<char>(h >> 8);
        j[sof + 6] = static_cast<char>(h);
        j[sof + 7] = static_cast<char>(w >> 8);
        j[sof + 8] = static_cast<char>(w);
        return j;
    };
    // Each bound is broken on its own. 30000 is within the width limit but 30000 x 30000 is
    // 900000000 pixels, while 40000 x 1 has few pixels and is too wide. For a GIF the screen, an
    // image inside a small screen, and the screen times the frame count are each checked: 4096 x
    // 4096 is exactly 16777216, so two frames exceed it.
    const struct {
        const char* name;
        std::string bytes;
        const char* size;
    } cases[] = {
        {"claim.png", PngClaiming(30000, 30000), "30000 x 30000"},
        {"wide.png", PngClaiming(40000, 1), "40000 x 1"},
        {"claim.jpg", jpegClaiming(65000, 65000), "65000 x 65000"},
        {"screen.gif", GifClaiming(65535, 65535, 1, 1), "65535 x 65535"},
        {"image.gif", GifClaiming(8, 8, 30000, 30000), "30000 x 30000"},
        {"frames.gif", GifClaiming(4096, 4096, 1, 1, 2), "4096 x 4096 in 2 frames"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        FileIO::WriteFileAtomic(path, c.bytes);
        // The data behind these headers is far too short for the claimed sizes. Getting the size
        // message, and not one about missing data, shows that the size is checked before the
        // pixels are decoded.
        EXPECT_EQ(ErrorText([&] { LoadGraphicsFile(path, false); }),
                  path + ": The picture's size " + c.size +
                      " is larger than the game can use (at most 32768 pixels wide and high and 16777216 "
                      "pixels in all)");
    }
    // At the bound itself a picture loads.
    FileIO::WriteFileAtomic(dir / "one.gif", GifClaiming(4096, 4096, 1, 1));
    const auto file = LoadGraphicsFile(dir / "one.gif", false);
    ASSERT_EQ(file->GetFrameCount(), 1);
    // The one stored pixel is white. Its neighbour shows the magenta ground, not black, the first
    // entry of the colour map.
    EXPECT_EQ(file->GetImage(0)->At(0, 0), RGB32(255, 255, 255));
    EXPECT_EQ(file->GetImage(0)->At(1, 0), clMagenta32);
}

TEST(UGraphicsFile, GifFailuresSayWhatWentWrong) {
    TempDir dir;
    const std::string good = GifClaiming(2, 2, 1, 1);
    // The short file loses its last four bytes: the trailer, the end mark of the pixel data and
    // the two data bytes. The one without images keeps the 19 bytes before the first image and
    // adds a trailer.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"zero.gif", GifClaiming(2, 2, 0, 2), "The size of image 0 is 0 x 2"},
        {"short.gif", good.substr(0, good.size() - 4), "(reading the pixels of image 0)"},
        {"nothing.gif", good.substr(0, 19) + "\x3B", "The file holds no image"},
        {"header.gif", "GIF89a", "(reading the header)"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        FileIO::WriteFileAtomic(path, c.bytes);
        const std::string message = ErrorText([&] { LoadGraphicsFile(path, false); });
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        // The message has to name the stage or image that failed, so only that part is compared.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // An error number of 0 would tell the reader nothing, so it must not appear in the
        // message.
        EXPECT_EQ(message.find("GIF error 0"), std::string::npos) << message;
    }
    // One image at the bound, then one pixel more: refused before the second
    // image gets any memory.
    const std::string many = dir / "many.gif";
    // The first image has to be complete, as it is read before the second is reached. Together
    // they hold 16777217 pixels. Two frames of this screen would break the frame bound as well, so
    // the message expected below also fixes which of the two checks comes first.
    WriteGif(many, 4096, 4096, GifColours,
             {{0, 0, 4096, 4096, false, -1, std::vector<uint8_t>(size_t{4096} * 4096, 1)},
              {0, 0, 1, 1, false, -1, {2}}});
    EXPECT_EQ(ErrorText([&] { LoadGraphicsFile(many, false); }),
              many + ": The images of the file hold more than 16777216 pixels in all, more than the game can use");
}
