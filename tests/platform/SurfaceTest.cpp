/*
 * Checks pixel access, keyed copying and multiplying on surfaces laid over plain vectors, so no
 * graphics device is needed. Each test builds its surfaces through one helper, writes pixels as
 * 32-bit ARGB and reads them back the same way. Where the packing itself matters, the 16-bit word
 * is taken straight from memory, so an error shared by the writer and the reader can't cancel out.
 */
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The surface only points into mem, so the vector must outlive it, and calling this again with the
// same vector leaves an earlier surface stale. The 0xEE fill marks bytes nobody has written,
// including the gap after each row.
Surface Make(std::vector<uint8_t>& mem, int w, int h, int bpp) {
    Surface s;
    s.Width = w;
    s.Height = h;
    s.BitsPerPixel = bpp;
    s.Pitch = w * bpp / 8 + 4; // rows with a gap, as locked textures may have
    mem.assign(static_cast<size_t>(s.Pitch) * h, 0xEE);
    s.Bits = mem.data();
    if (bpp == 16) {
        s.RedMask = 0x7C00;
        s.GreenMask = 0x03E0;
        s.BlueMask = 0x001F;
        s.AlphaMask = 0x8000;
    } else {
        s.RedMask = 0xFF0000;
        s.GreenMask = 0xFF00;
        s.BlueMask = 0xFF;
        s.AlphaMask = bpp == 32 ? 0xFF000000 : 0;
    }
    return s;
}

// Assembles the word low byte first and steps rows by Pitch, since width times two would land in
// the gap.
uint32_t Raw16(const Surface& s, int x, int y) {
    const uint8_t* p = s.Bits + y * s.Pitch + x * 2;
    return p[0] | (p[1] << 8);
}

TEST(Surface, ChannelsWidenByReplicationAndNarrowByTruncation) {
    std::vector<uint8_t> m16, m24;
    Surface s16 = Make(m16, 2, 1, 16), s24 = Make(m24, 1, 1, 24);
    // Narrowing drops the low three bits: 0x80 becomes 16 and 0x07 becomes 0. Widening 16 gives
    // (16 << 3) | (16 >> 2) = 0x84.
    SurfaceOps::WritePixel(s16, 0, 0, 0xFFFF8007); // red 31, green 16, blue 0, alpha 1
    EXPECT_EQ(Raw16(s16, 0, 0), 0x8000u | (31u << 10) | (16u << 5) | 0u);
    EXPECT_EQ(SurfaceOps::ReadPixel(s16, 0, 0), 0xFFFF8400u); // 16 -> 0x84, 31 -> 0xFF
    SurfaceOps::WritePixel(s24, 0, 0, 0x00123456);
    EXPECT_EQ(SurfaceOps::ReadPixel(s24, 0, 0), 0xFF123456u) << "no alpha channel reads as opaque";
}

TEST(Surface, KeyedCopyConvertsSkipsTheKeyAndClips) {
    // A 3 x 2 source in 24 bits: magenta in the middle of the top row.
    std::vector<uint8_t> srcMem, dstMem;
    Surface src = Make(srcMem, 3, 2, 24);
    const uint32_t colours[2][3] = {{0x00FF0000, 0x00FF00FF, 0x0000FF00},
                                    {0x000000FF, 0x00FFFFFF, 0x00080808}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            SurfaceOps::WritePixel(src, x, y, colours[y][x]);
    for (const int bpp : {16, 32}) {
        Surface dst = Make(dstMem, 4, 4, bpp);
        // Raw zero has alpha 0 in both formats, so a skipped pixel reads as 0 and can't be
        // mistaken for copied opaque black.
        SurfaceOps::FillRaw(dst, nullptr, 0);
        // Placed at (2, 3): only the first two columns of the top row land on the surface.
        SurfaceOps::CopyKeyed(dst, 2, 3, src, TRect{0, 0, 3, 2}, 0x00FF00FF);
        SurfaceOps::CopyKeyed(dst, 0, 0, src, TRect{0, 0, 3, 2}, 0x00FF00FF);
        const uint32_t white = 0xFFFFFFFF;
        EXPECT_EQ(SurfaceOps::ReadPixel(dst, 0, 0), 0xFFFF0000) << bpp;
        EXPECT_EQ(SurfaceOps::ReadPixel(dst, 1, 0), 0u) << bpp << ": the key is left out";
        EXPECT_EQ(SurfaceOps::ReadPixel(dst, 2, 0), 0xFF00FF00) << bpp;
        EXPECT_EQ(SurfaceOps::ReadPixel(dst, 1, 1), white) << bpp;
        EXPECT_EQ(SurfaceOps::ReadPixel(dst, 2, 3), 0xFFFF0000) << bpp;
        // The key's column falls here, so the pixel stays zero although it lies inside the
        // surface.
        EXPECT_EQ(SurfaceOps::ReadPixel(dst, 3, 3), 0u) << bpp;
        EXPECT_EQ(SurfaceOps::ReadPixel(dst, 3, 0), 0u) << bpp;
        if (bpp == 16) {
            EXPECT_EQ(Raw16(dst, 2, 1), 0x8000u | (1u << 10) | (1u << 5) | 1u) << "upper five bits kept";
        }
        // Nothing beyond the rows' ends was touched.
        EXPECT_EQ(dstMem[static_cast<size_t>(dst.Pitch) - 1], 0xEE);
    }
}

TEST(Surface, MultiplyTakesTheProductShiftedAndTheMasksAlpha) {
    std::vector<uint8_t> a, b;
    Surface own = Make(a, 2, 1, 32), mask = Make(b, 2, 1, 32);
    SurfaceOps::WritePixel(own, 0, 0, 0xFFC86440);  // 200, 100, 64
    SurfaceOps::WritePixel(mask, 1, 0, 0x80808080); // 128 everywhere, alpha 0x80
    SurfaceOps::Multiply(own, 0, 0, mask, 1, 0, 1, 1);
    EXPECT_EQ(SurfaceOps::ReadPixel(own, 0, 0), 0x80643220u); // 128 * c >> 8 = c / 2

    std::vector<uint8_t> c;
    Surface s16 = Make(c, 2, 1, 16);
    SurfaceOps::WritePixel(s16, 0, 0, 0xFFFFFFFF);
    SurfaceOps::WritePixel(s16, 1, 0, 0x00FFFFFF); // white with alpha bit 0
    // Target and mask are the same pixel here, so both must be read before the result is stored.
    SurfaceOps::Multiply(s16, 0, 0, s16, 0, 0, 1, 1);
    EXPECT_EQ(Raw16(s16, 0, 0), 0xFFFFu) << "255 x 255 >> 8 = 254 keeps five bits of 31";
    SurfaceOps::Multiply(s16, 0, 0, s16, 1, 0, 1, 1);
    EXPECT_EQ(Raw16(s16, 0, 0), 0x7FFFu) << "the alpha bit follows the mask";
}

} // namespace
