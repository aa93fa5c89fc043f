/*
 * Checks sprites and sequences at each stage of their life: cut into tiles, uploaded to the
 * texture pages of a pack, drawn to the device, paired with masks, and stored in a stream and read
 * back. The sprite tests first make a DeviceFixture, whose flag picks 32-bit or 16-bit pages, then
 * a pack, then the sprites, so destruction runs in the opposite order and the device goes last.
 * Drawing tests clear the target, draw, and compare single pixels, while upload tests find their
 * texels through a tile's TexRect and Page. The final test covers dithering when an image file is
 * loaded.
 */
#include "engine/USprite.h"

#include "DeviceFixture.h"
#include "engine/ImageWriters.h"
#include "engine/UConfig.h"
#include "engine/UGraphicsFile.h"
#include "engine/UTexturePack.h"
#include "engine/UValueStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

constexpr uint32_t M = clMagenta32;

// Frames handed over as they are, as a loader would leave them.
struct FramesFile : TGraphicsFile {
    // Without withMasks the Mask pointers stay null, and that is how a frame says it has no mask
    // of its own.
    FramesFile(int count, int w, int h, uint32_t colour, bool withMasks, uint32_t maskGrey = 0x808080) {
        for (int i = 0; i < count; ++i) {
            TGraphicsFrame f;
            f.Image = std::make_unique<TBitmap32>(w, h, colour);
            if (withMasks)
                f.Mask = std::make_unique<TBitmap32>(w, h, maskGrey);
            // The frame owns its bitmaps through unique_ptr, so it can only be moved into the
            // list.
            Frames.push_back(std::move(f));
        }
    }
};

TBitmap32 Bitmap(int w, int h, const std::vector<uint32_t>& pixels) {
    TBitmap32 b(w, h);
    b.Pixels() = pixels;
    return b;
}

// A colour unique to each pixel of frames up to 1024 x 1024, never magenta.
uint32_t Coded(int x, int y) {
    // Each coordinate puts its low byte in an outer channel and its two high bits in the middle
    // one: x = 599, y = 49 gives 0x57 and 0x31 outside and 0x82 in the middle. The 0x80 bit keeps
    // the middle channel above zero, so a coded pixel is never black either, and tests can use 0
    // to mean that nothing was drawn.
    return RGB32(static_cast<uint8_t>(y), static_cast<uint8_t>(0x80 | (x >> 8) | ((y >> 8) << 4)),
                 static_cast<uint8_t>(x));
}

TBitmap32 CodedBitmap(int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.At(x, y) = Coded(x, y);
    return b;
}

// Works out the expected result of a blend channel by channel. The argument a is what the target
// holds and b is the texel, and f receives them in that order as values from 0 to 255. The top
// byte of the result stays 0, like the pixels it is compared with.
uint32_t Mix(uint32_t a, uint32_t b, auto f) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const double v = f(static_cast<double>((a >> s) & 0xFF), static_cast<double>((b >> s) & 0xFF));
        // Clamping comes first so that additive sums saturate instead of spilling into the next
        // channel. Adding 0.5 before the cast rounds to nearest: 0x60 mixed half way with 0x42
        // gives 80.94, stored as 81.
        out |= static_cast<uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5) << s;
    }
    return out;
}

std::string Bytes(const std::function<void(TWriter&)>& write) {
    std::ostringstream out;
    {
        // The inner scope destroys the writer before the stream is read, so bytes it hands over
        // only at its end are still part of the result.
        TWriter w(out, 1024);
        write(w);
    }
    return out.str();
}

// The stream and reader end with this call, but the sprite keeps a pointer to the pack, so the
// pack must outlive what is returned.
std::unique_ptr<TSprite> ReadSprite(const std::string& bytes, TTexturePack& pack) {
    std::istringstream in(bytes);
    TReader r(in, 1024);
    return TSprite::CreateFromReader(r, pack);
}

// --- tiles and uploads -------------------------------------------------------------------------

TEST(TSprite, FramesAreCutIntoTilesOnThe512Grid) {
    // The cut makes w / 512 + 1 columns and h / 512 + 1 rows in integer division, listed row by
    // row. A side that is an exact multiple of 512 therefore ends in an empty tile: 512 x 512
    // gives four tiles, three of them without area, and 1024 x 1 gives three, the last running
    // from 1024 to 1024.
    const struct {
        int w, h;
        std::vector<TRect> src;
    } cases[] = {
        {100, 50, {{0, 0, 100, 50}}},
        {512, 512, {{0, 0, 512, 512}, {512, 0, 512, 512}, {0, 512, 512, 512}, {512, 512, 512, 512}}},
        {800, 600, {{0, 0, 512, 512}, {512, 0, 800, 512}, {0, 512, 512, 600}, {512, 512, 800, 600}}},
        {1024, 1, {{0, 0, 512, 1}, {512, 0, 1024, 1}, {1024, 0, 1024, 1}}},
    };
    DeviceFixture device(true);
    for (const auto& c : cases) {
        TTexturePack pack(false);
        TSprite s(TBitmap32(c.w, c.h, 0x123456), nullptr, pack);
        ASSERT_EQ(s.TileCount(), static_cast<int>(c.src.size())) << c.w << "x" << c.h;
        for (int i = 0; i < s.TileCount(); ++i) {
            const TSpriteTile t = s.GetTile(i);
            EXPECT_EQ(t.SrcRect, c.src[i]) << c.w << "x" << c.h << " tile " << i;
            EXPECT_EQ(t.TexRect.Width(), t.SrcRect.Width());
            EXPECT_EQ(t.TexRect.Height(), t.SrcRect.Height());
            EXPECT_EQ(s.GetTileTexture(i), pack.GetTexture(t.Page));
        }
        EXPECT_TRUE(s.Blend);
    }
}

TEST(TSprite, Upload32TakesAlphaFromMagentaThenTheMaskElseOpaque) {
    DeviceFixture device(true);
    TTexturePack pack(false);
    const TBitmap32 image = Bitmap(3, 1, {0x102030, M, 0x405060});
    // The three channels differ on purpose, so the result shows which one becomes alpha. The last
    // mask pixel has full green and blue but red 0, so its texel must end up with alpha 0.
    const TBitmap32 mask = Bitmap(3, 1, {0x80FF00, 0xFFFFFF, 0x00FFFF});
    TSprite masked(image, &mask, pack);
    TSprite plain(image, nullptr, pack);
    const auto tex = pack.GetTexture(0);
    const TRect a = masked.GetTile(0).TexRect, b = plain.GetTile(0).TexRect;
    EXPECT_EQ(tex->RawTexel(a.Left, a.Top), 0x80102030u) << "alpha is the mask's red byte";
    EXPECT_EQ(tex->RawTexel(a.Left + 1, a.Top), 0x00FF00FFu) << "magenta is transparent whatever the mask";
    EXPECT_EQ(tex->RawTexel(a.Left + 2, a.Top), 0x00405060u);
    EXPECT_EQ(tex->RawTexel(b.Left, b.Top), 0xFF102030u);
    EXPECT_EQ(tex->RawTexel(b.Left + 1, b.Top), 0x00FF00FFu);
    EXPECT_FALSE(tex->IsLocked());
}

TEST(TSprite, Upload16KeysOutMagentaAndClearsReusedSpace) {
    DeviceFixture device(false);
    TTexturePack pack(false);
    const TBitmap32 mask = Bitmap(3, 1, {0, 0, 0});
    TRect where;
    {
        // This sprite leaves white texels behind when its scope ends. The next one lands on the
        // same spot, so a magenta texel that was merely skipped during upload would still read as
        // white.
        TSprite white(TBitmap32(3, 1, 0xFFFFFF), nullptr, pack);
        where = white.GetTile(0).TexRect;
    }
    // The same place again; the mask is ignored with 16-bit pages.
    TSprite s(Bitmap(3, 1, {0xFF8442, M, 0x0F0F0F}), &mask, pack);
    ASSERT_EQ(s.GetTile(0).TexRect, where);
    const auto tex = pack.GetTexture(0);
    // A 16-bit texel is an opaque bit above three five-bit channels, each made by dropping the low
    // three bits: 0xFF, 0x84 and 0x42 become 31, 16 and 8.
    EXPECT_EQ(tex->RawTexel(where.Left, 0), 0x8000u | (31u << 10) | (16u << 5) | 8u);
    EXPECT_EQ(tex->RawTexel(where.Left + 1, 0), 0u) << "magenta stays transparent black";
    EXPECT_EQ(tex->RawTexel(where.Left + 2, 0), 0x8000u | (1u << 10) | (1u << 5) | 1u);
}

TEST(TSprite, FreeingGivesThePageSpaceBack) {
    DeviceFixture device(true);
    TTexturePack pack(false);
    {
        TSprite s(TBitmap32(800, 600), nullptr, pack);
        // The four tiles cover 512 x 512, 288 x 512, 512 x 88 and 288 x 88, together 480000. The
        // first fills a page by itself, so a second page must exist, while the third and fourth
        // depend on how the rest was packed.
        EXPECT_EQ(pack.Pages[0].Allocator->UsedArea + pack.Pages[1].Allocator->UsedArea +
                      (pack.PageCount() > 2 ? pack.Pages[2].Allocator->UsedArea : 0) +
                      (pack.PageCount() > 3 ? pack.Pages[3].Allocator->UsedArea : 0),
                  800.0 * 600);
    }
    for (const TTexturePage& p : pack.Pages)
        EXPECT_EQ(p.Allocator->UsedArea, 0);
}

// --- drawing -------------------------------------------------------------------------------------

TEST(TSprite, DrawCoversTheFramesPixelsAndScalesAboutTheHalfPixel) {
    DeviceFixture device(true);
    TTexturePack pack(false);
    TSprite s(TBitmap32(100, 50, 0xFFFFFF), nullptr, pack);
    // Takes the first and last covered pixel, both inclusive, and probes them and their neighbours
    // one step outside each edge, so a drawing that is shifted or one pixel too large or small
    // fails.
    const auto covered = [](int x0, int y0, int x1, int y1) {
        for (const auto& [x, y, in] : {std::tuple{x0, y0, true},
                                       {x1, y1, true},
                                       {x0 - 1, y0, false},
                                       {x1 + 1, y1, false},
                                       {x0, y0 - 1, false},
                                       {x1, y1 + 1, false}})
            EXPECT_EQ(DeviceFixture::Pixel(x, y), in ? 0xFFFFFFu : 0u) << x << "," << y;
    };
    DeviceFixture::ClearTo(0);
    s.Draw(10, 20);
    covered(10, 20, 109, 69);
    DeviceFixture::ClearTo(0);
    s.DrawScaled(255, bmNormal, 10, 20, 2);
    // The numbers fit edges at x + (u - 0.5) * scale. Unscaled, the sprite runs from 9.5 to 109.5
    // and covers 10 to 109; at scale 2 it runs from 9 to 209 and covers 9 to 208, so the origin
    // moves one pixel left and up.
    covered(9, 19, 208, 118);
}

TEST(TSprite, DrawRectBlendsInEachModeAtBothDepths) {
    const uint32_t S = 0xFF8442; // channels that five bits hold exactly
    const uint32_t B = 0x204060;
    // These four take the target channel d first and the texel channel s second, and use 128 / 255
    // where the case draws with alpha 128.
    const auto add = [](double d, double s) { return d + s; };
    const auto darken = [](double d, double s) { return d * (1 - s / 255); };
    const auto half = [](double d, double s) { return d + (s - d) * 128 / 255; };
    const auto addHalf = [](double d, double s) { return d + s * 128 / 255; };
    const struct {
        uint8_t mode;
        int alpha;
        bool blend;
        uint32_t pixel;     // the opaque texel
        // Darken and additive ignore texel alpha on 32-bit pages, so the magenta texel still acts
        // through its colour there: darkening clears the outer channels of the background and
        // adding saturates them.
        uint32_t magenta32; // the magenta texel (alpha 0) on 32-bit pages
    } cases[] = {
        {bmNormal, 255, false, S, M}, // opaque: blending off draws even alpha-0 texels...
        {bmNormal, 255, true, S, B},
        {bmNormal, 300, true, S, B}, // clamped to 255
        {bmNormal, 128, true, Mix(B, S, half), B},
        {bmNormal, 0, true, B, B},
        {bmNormal, -5, false, B, B}, // clamped to 0: invisible
        {bmDarken, 255, true, Mix(B, S, darken), Mix(B, M, darken)},
        {bmAdditive, 255, true, Mix(B, S, add), Mix(B, M, add)},
        {bmAdditive, 128, true, Mix(B, S, addHalf), Mix(B, M, addHalf)},
        {bmAdditive, -5, true, B, B}, // black contribution
    };
    for (const bool use32 : {true, false}) {
        DeviceFixture device(use32);
        TTexturePack pack(false);
        TSprite s(Bitmap(2, 1, {S, M}), nullptr, pack);
        for (const auto& c : cases) {
            DeviceFixture::ClearTo(B);
            // One sprite serves all the cases, so Blend has to be set again before each draw.
            s.Blend = c.blend;
            s.DrawRect(s.GetBounds(), c.alpha, 10, 10, 1, c.mode);
            const std::string what = std::string(use32 ? "32" : "16") + "-bit mode " +
                                     std::to_string(c.mode) + " alpha " + std::to_string(c.alpha);
            EXPECT_EQ(DeviceFixture::Pixel(10, 10), c.pixel) << what;
            // ...but 16-bit pages drop alpha-0 texels in every mode.
            EXPECT_EQ(DeviceFixture::Pixel(11, 10), use32 ? c.magenta32 : B) << what;
            EXPECT_EQ(DeviceFixture::Pixel(12, 10), B) << what;
        }
    }
}

// A rectangle with Left above Right or Top above Bottom is put in order first and then read from
// the mirrored frame, not read backwards from the same pixels. For {60, 10, 20, 30} in a frame 100
// wide, drawn pixel 0 is mirrored column 20, which is frame column 99 - 20 = 79, and drawn pixel
// 39 is column 40.
TEST(TSprite, MirroredSourceRectanglesAreReadInTheMirroredFrame) {
    DeviceFixture device(true);
    TTexturePack pack(false);
    TSprite s(CodedBitmap(100, 50), nullptr, pack);
    const struct {
        TRect src;
        int x, y;   // a pixel of the drawing at (0, 0)
        int fx, fy; // the frame pixel it shows
    } cases[] = {
        {{100, 0, 0, 50}, 0, 0, 99, 0},   {{100, 0, 0, 50}, 99, 49, 0, 49},
        {{100, 50, 0, 0}, 0, 0, 99, 49},  {{100, 50, 0, 0}, 30, 10, 69, 39},
        {{60, 10, 20, 30}, 0, 0, 79, 10}, {{60, 10, 20, 30}, 39, 19, 40, 29},
        {{20, 30, 60, 10}, 0, 0, 20, 39},
    };
    for (const auto& c : cases) {
        DeviceFixture::ClearTo(0);
        s.DrawRect(c.src, 255, 0, 0, 1, bmNormal);
        EXPECT_EQ(DeviceFixture::Pixel(c.x, c.y), Coded(c.fx, c.fy))
            << c.src.Left << "," << c.src.Top << "," << c.src.Right << "," << c.src.Bottom << " at " << c.x
            << "," << c.y;
        // Mirrored rectangles have negative widths or heights, but the drawing still extends right
        // and down from its origin, so the first pixels past it must be clear.
        const int w = std::abs(c.src.Width()), h = std::abs(c.src.Height());
        EXPECT_EQ(DeviceFixture::Pixel(w, 0), 0u);
        EXPECT_EQ(DeviceFixture::Pixel(0, h), 0u);
    }
}

// The frame has seams at 512 in both directions. A part starting at 500 takes 12 pixels from the
// first tile, so drawn pixels 11 and 12 lie on either side of the seam without a gap or overlap.
// In the mirrored whole frame the seam moves to 800 - 512 = 288 across and 600 - 512 = 88 down.
TEST(TSprite, SourceRectanglesMeetAtTileSeams) {
    DeviceFixture device(true);
    TTexturePack pack(false);
    TSprite s(CodedBitmap(800, 600), nullptr, pack);
    ASSERT_EQ(s.TileCount(), 4);
    const struct {
        TRect src;
        int x, y;
        uint32_t want; // 0: nothing drawn there
    } cases[] = {
        {{0, 0, 60, 50}, 59, 49, Coded(59, 49)},
        {{0, 0, 60, 50}, 60, 0, 0},
        {{512, 0, 600, 50}, 0, 0, Coded(512, 0)},
        {{512, 0, 600, 50}, 87, 49, Coded(599, 49)},
        {{512, 0, 600, 50}, 88, 0, 0},
        {{500, 500, 530, 530}, 11, 11, Coded(511, 511)},
        {{500, 500, 530, 530}, 12, 12, Coded(512, 512)},
        {{500, 500, 530, 530}, 29, 29, Coded(529, 529)},
        {{500, 500, 530, 530}, 30, 29, 0},
        {{800, 600, 0, 0}, 0, 0, Coded(799, 599)},
        {{800, 600, 0, 0}, 287, 87, Coded(512, 512)},
        {{800, 600, 0, 0}, 288, 88, Coded(511, 511)},
        {{800, 600, 0, 0}, 799, 599, Coded(0, 0)},
    };
    for (const auto& c : cases) {
        DeviceFixture::ClearTo(0);
        s.DrawRect(c.src, 255, 0, 0, 1, bmNormal);
        EXPECT_EQ(DeviceFixture::Pixel(c.x, c.y), c.want)
            << c.src.Left << "," << c.src.Top << "," << c.src.Right << "," << c.src.Bottom << " at " << c.x
            << "," << c.y;
    }
}

// --- masks ---------------------------------------------------------------------------------------

TEST(TSprite, MaskedSpritesDrawInTwoPassesOn16BitPages) {
    DeviceFixture device(false);
    TTexturePack pack(false);
    const uint32_t B = 0x204060;
    TSprite image(TBitmap32(3, 1, 0xFFFFFF), nullptr, pack);
    // The mask's 0x84 is a value that five bits hold exactly, so the modulated texels and the
    // blends below can be compared without rounding loss.
    image.ApplyMask(std::make_unique<TSprite>(Bitmap(3, 1, {0xFFFFFF, 0x848484, 0}), nullptr, pack), true);
    ASSERT_TRUE(image.OwnsMask);
    const TSpriteTile t = image.GetTile(0);
    const auto tex = pack.GetTexture(t.Page);
    // Modulated: white x mask.
    EXPECT_EQ(tex->Texel(t.TexRect.Left, t.TexRect.Top), 0xFFFFFFFFu);
    EXPECT_EQ(tex->Texel(t.TexRect.Left + 1, t.TexRect.Top), 0xFF848484u);
    EXPECT_EQ(tex->Texel(t.TexRect.Left + 2, t.TexRect.Top), 0xFF000000u);

    DeviceFixture::ClearTo(B);
    // The image already carries its colour multiplied by the mask, so the first pass scales the
    // background by 1 - m / 255 and the second adds the rest. A white mask gives the image alone,
    // and a black one leaves the background as it was.
    image.Draw(0, 0); // mask darkens, image adds
    EXPECT_EQ(DeviceFixture::Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(DeviceFixture::Pixel(1, 0),
              Mix(B, 0x848484, [](double d, double m) { return d * (1 - m / 255) + m; }));
    EXPECT_EQ(DeviceFixture::Pixel(2, 0), B);

    DeviceFixture::ClearTo(B);
    image.DrawScaled(255, bmAdditive, 0, 0, 1); // only the sprite itself
    // Plain addition of 0x84 to each background channel: 0x20, 0x40 and 0x60 become 0xA4, 0xC4 and
    // 0xE4. Had the mask darkened first, the sums would be lower.
    EXPECT_EQ(DeviceFixture::Pixel(1, 0), 0xA4C4E4u);
    DeviceFixture::ClearTo(B);
    image.DrawScaled(255, bmDarken, 0, 0, 1);
    EXPECT_EQ(DeviceFixture::Pixel(0, 0), 0u);
    EXPECT_EQ(DeviceFixture::Pixel(2, 0), B);
}

TEST(TSprite, MaskPairingErrors) {
    DeviceFixture device(true);
    TTexturePack pack(false);
    TSprite a(TBitmap32(100, 50), nullptr, pack);
    TSprite wide(TBitmap32(600, 50), nullptr, pack);
    TSprite m1(TBitmap32(100, 50), nullptr, pack);
    TSprite m2(TBitmap32(100, 50), nullptr, pack);
    EXPECT_EQ(ErrorText([&] { a.Modulate(wide); }), "TSprite.Modulate failed");
    // The mask lives on the stack, so the sprite must not take ownership of it. The refused calls
    // that follow must also leave this first pairing in place.
    a.ApplyMask(&m1, false, false);
    EXPECT_EQ(a.Mask, &m1);
    EXPECT_EQ(ErrorText([&] { a.ApplyMask(&m2, false, false); }), "ApplyMask failed");
    EXPECT_EQ(
        ErrorText([&] { a.ApplyMask(std::make_unique<TSprite>(TBitmap32(1, 1), nullptr, pack), false); }),
        "ApplyMask failed");
    EXPECT_EQ(a.Mask, &m1);

    const FramesFile images(2, 10, 10, 0x111111, false);
    const FramesFile fewer(1, 10, 10, 0x111111, false);
    const FramesFile smaller(2, 10, 9, 0x111111, false);
    // A sequence pairs images and masks frame by frame, so both the number of frames and their
    // sizes have to agree; each of these two files breaks one of the conditions.
    EXPECT_EQ(ErrorText([&] { TSequence(images, &fewer, pack); }), "TSequence.Create failed");
    EXPECT_EQ(ErrorText([&] { TSequence(images, &smaller, pack); }), "TSequence.Create failed");

    TSequence seq(images, nullptr, pack);
    seq.Id = "ui/mapscreen/arrow";
    TSequence one(fewer, nullptr, pack);
    TSequence low(smaller, nullptr, pack);
    for (TSequence* other : {&one, &low})
        EXPECT_EQ(ErrorText([&] { seq.ApplyMask(*other, false); }),
                  "TSequence.ApplyMask failed, Id: \"ui/mapscreen/arrow\"");
    TSequence masks(images, nullptr, pack);
    // This pairing succeeds after two refused ones, so a refusal must leave the sequence fit to be
    // paired again.
    seq.ApplyMask(masks, false);
    EXPECT_EQ(seq.GetSprite(1)->Mask, masks.GetSprite(1));
    EXPECT_FALSE(seq.GetSprite(1)->OwnsMask);
}

// The same frames take two routes. With 32-bit pages the mask grey goes into the texel alpha and
// no mask sprite is made; with 16-bit pages, which have no room for it, each sprite gets an owned
// mask sprite and its own texels are multiplied by the mask. Grey 0x40 is 8 in five bits, which
// expands to 0x42.
TEST(TSequence, FramesWithMasksUploadByTheTextureDepth) {
    const FramesFile images(2, 4, 4, 0xFFFFFF, true, 0x404040);
    for (const bool use32 : {true, false}) {
        DeviceFixture device(use32);
        TTexturePack pack(false);
        TSequence seq(images, nullptr, pack);
        EXPECT_EQ(seq.Width, 4);
        EXPECT_EQ(seq.Height, 4);
        EXPECT_FALSE(seq.Blend);
        ASSERT_EQ(seq.SpriteCount(), 2);
        TSprite* s = seq.GetSprite(1);
        EXPECT_FALSE(s->Blend) << "new sprites take the sequence's Blend";
        const TSpriteTile t = s->GetTile(0);
        const auto tex = pack.GetTexture(t.Page);
        if (use32) {
            EXPECT_EQ(s->Mask, nullptr);
            EXPECT_EQ(tex->RawTexel(t.TexRect.Left, t.TexRect.Top), 0x40FFFFFFu);
        } else {
            ASSERT_NE(s->Mask, nullptr);
            EXPECT_TRUE(s->OwnsMask);
            EXPECT_TRUE(s->Mask->Blend);
            EXPECT_EQ(tex->Texel(t.TexRect.Left, t.TexRect.Top), 0xFF424242u)
                << "white x the mask keeps its five-bit grey";
        }
        // SetBlend changes the sprites that exist, while the Blend field holds the value given to
        // new ones and stays as it was.
        seq.SetBlend(true);
        EXPECT_TRUE(s->Blend);
        EXPECT_FALSE(seq.Blend);
    }
}

// --- stored forms --------------------------------------------------------------------------------

TEST(TSequence, StoredFormRoundTripsWithOwnedMasks) {
    DeviceFixture device(false);
    TTexturePack pack(false);
    // At 600 pixels wide each frame and each mask has two tiles, so the records carry more than
    // one tile apiece.
    const FramesFile images(3, 600, 20, 0xFFFFFF, true, 0x808080);
    TSequence seq(images, nullptr, pack);
    seq.Id = "characters/worker";
    seq.SetBlend(true);
    const std::string packBytes = Bytes([&](TWriter& w) { pack.SaveToWriter(w); });
    const std::string seqBytes = Bytes([&](TWriter& w) { seq.SaveToWriter(w); });

    TTexturePack pack2(false);
    {
        std::istringstream in(packBytes);
        TReader r(in, 1024);
        // The pages must be loaded before any sprite is read, because stored tiles refer to them
        // by index and are checked against them.
        pack2.LoadFromReader(r);
    }
    std::istringstream in(seqBytes);
    TReader r(in, 1024);
    const auto back = TSequence::CreateFromReader(r, pack2);
    EXPECT_EQ(back->Id, seq.Id);
    EXPECT_EQ(back->Width, 600);
    EXPECT_EQ(back->Height, 20);
    // Only the sprites had blending switched on, so the sequence and its sprites must come back
    // with different values.
    EXPECT_FALSE(back->Blend);
    ASSERT_EQ(back->SpriteCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const TSprite& a = *seq.GetSprite(i);
        const TSprite& b = *back->GetSprite(i);
        EXPECT_EQ(a.Tiles, b.Tiles);
        EXPECT_TRUE(b.Blend);
        ASSERT_TRUE(b.OwnsMask);
        EXPECT_EQ(a.Mask->Tiles, b.Mask->Tiles);
        EXPECT_EQ(b.Pack, &pack2);
    }
    EXPECT_EQ(Bytes([&](TWriter& w) { back->SaveToWriter(w); }), seqBytes);
    // Taking no page space, the read sprites leave the grids as loaded.
    EXPECT_EQ(pack2.Pages[0].Allocator->UsedArea, pack.Pages[0].Allocator->UsedArea);
}

TEST(TSprite, StoredRecordIsTaggedValuesAroundRawTiles) {
    DeviceFixture device(true);
    TTexturePack pack(false);
    TSprite s(TBitmap32(5, 3), nullptr, pack);
    s.Blend = false;
    const std::string bytes = Bytes([&](TWriter& w) { s.SaveToWriter(w); });
    // The tagged part holds width 5, height 3, Blend as false and a tile count of 1. Nine raw
    // 32-bit integers follow: source rectangle, texture rectangle and page. The closing false says
    // that no owned mask comes after.
    std::string want = std::string("\x02\x05\x02\x03\x08\x02\x01", 7);
    for (int32_t v : {0, 0, 5, 3, 0, 0, 5, 3, 0})
        want += std::string(reinterpret_cast<const char*>(&v), 4);
    want += '\x08';
    EXPECT_EQ(bytes, want);
}

TEST(TSprite, BadStoredRecordsFailInsteadOfReachingOutsideThePack) {
    DeviceFixture device(true);
    TTexturePack pack(false);
    TRect r;
    int page;
    pack.Allocate(512, 512, r, page); // one page
    struct Tile {
        int32_t v[9];
    };
    // Writes ownedDepth + 1 records in a row. Each ends with a flag telling whether an owned mask
    // follows, true for all but the last, so a depth of 2 makes a sprite, its mask and the mask of
    // that mask.
    const auto record = [](int w, int h, const std::vector<Tile>& tiles, int ownedDepth) {
        return Bytes([&](TWriter& wr) {
            for (int d = 0; d <= ownedDepth; ++d) {
                wr.WriteInteger(w);
                wr.WriteInteger(h);
                wr.WriteBoolean(true);
                wr.WriteInteger(static_cast<int32_t>(tiles.size()));
                for (const Tile& t : tiles)
                    wr.Write(t.v, sizeof t.v);
                wr.WriteBoolean(d < ownedDepth);
            }
        });
    };
    // A size with the tile count its cut would have, and no tiles after it.
    const auto claim = [](int w, int h) {
        // With the tile count correct for the size, only the size itself can be objected to, and
        // the record stops where the tiles would begin.
        return Bytes([&](TWriter& wr) {
            wr.WriteInteger(w);
            wr.WriteInteger(h);
            wr.WriteBoolean(true);
            wr.WriteInteger(static_cast<int32_t>((int64_t{w} / 512 + 1) * (int64_t{h} / 512 + 1)));
        });
    };
    // Serves as the valid pattern: a 100 x 50 source placed at column 12 of page 0. Most faulty
    // tiles change one property and keep the others consistent; the tile above the page, for
    // instance, still has a height of 50.
    const Tile good{{0, 0, 100, 50, 12, 0, 112, 50, 0}};
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"page beyond the pack", record(100, 50, {{{0, 0, 100, 50, 12, 0, 112, 50, 1}}}, 0)},
        {"negative page", record(100, 50, {{{0, 0, 100, 50, 12, 0, 112, 50, -1}}}, 0)},
        {"texture rectangle off the page", record(100, 50, {{{0, 0, 100, 50, 450, 0, 550, 50, 0}}}, 0)},
        {"texture rectangle above the page", record(100, 50, {{{0, 0, 100, 50, 0, -10, 100, 40, 0}}}, 0)},
        {"texture rectangle of another size", record(100, 50, {{{0, 0, 100, 50, 0, 0, 90, 50, 0}}}, 0)},
        {"source rectangle not the frame's cut", record(100, 50, {{{0, 0, 99, 50, 0, 0, 99, 50, 0}}}, 0)},
        {"tile count not the frame's", record(100, 50, {good, good}, 0)},
        {"no tiles", record(100, 50, {}, 0)},
        {"negative size", record(-100, 50, {good}, 0)},
        {"masks nested without end", record(100, 50, {good}, 40)},
        {"wider than any picture", claim(2147483647, 1)},
        {"higher than any picture", claim(1, 32769)},
        {"more pixels than any picture", claim(16384, 1025)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText([&] { ReadSprite(c.bytes, pack); }), "Invalid property value") << c.what;
    // Owned masks may nest to a modest depth, so this record is accepted although the one nested
    // 40 deep is refused.
    const auto ok = ReadSprite(record(100, 50, {good}, 2), pack);
    EXPECT_EQ(ok->Tiles[0].TexRect, (TRect{12, 0, 112, 50}));
    EXPECT_NE(ok->Mask->Mask, nullptr);
}

// --- loading image files with the run's dithering --------------------------------------------------

TEST(UGraphicsFile, OneArgumentLoadDithersFor16BitPagesUnlessSwitchedOff) {
    // mkdtemp writes the generated name into its argument, so this must be a modifiable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/tolvane-sprites-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string path = (dir / "grey.png").string();
    // Grey 7 lies just below 8, the first step that five bits can show. Dithering lifts the top
    // left pixel to 8, while an undithered load leaves it at 7.
    ImageWriters::WritePngRGBA(path, 2, 2, std::vector<uint32_t>(4, 0xFF070707));
    const struct {
        bool use32;
        const char* xml; // null: no configuration loaded
        uint32_t topLeft;
    } cases[] = {
        {false, "<Tolvane/>", 0x080808},
        {false, "<Tolvane Dithering=\"1\"/>", 0x080808},
        {false, "<Tolvane Dithering=\"0\"/>", 0x070707},
        {true, "<Tolvane Dithering=\"1\"/>", 0x070707},
        {true, nullptr, 0x070707}, // the setting is not even read
    };
    for (const auto& c : cases) {
        DeviceFixture device(c.use32);
        if (c.xml)
            UUtils::SetConfigFromText(c.xml);
        else
            UUtils::FreeConfig();
        // The device and the configuration must both be in place before this call, since the
        // one-argument load takes its decision from them.
        EXPECT_EQ(UGraphicsFile::LoadGraphicsFile(path)->GetImage(0)->At(0, 0), c.topLeft)
            << c.use32 << " " << (c.xml ? c.xml : "no configuration");
    }
    // The configuration is shared by the whole process, so it is dropped here to keep the last
    // settings out of later tests.
    UUtils::FreeConfig();
    std::filesystem::remove_all(dir);
}

} // namespace
