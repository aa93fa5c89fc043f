/*
 * Checks the surface descriptions made over a texture or a plain buffer: size, pitch, first pixel
 * and colour masks. For a texture the call itself takes the lock and leaves the unlocking to the
 * caller.
 */
#include "engine/UUtils.h"
#include "platform/SoftDevice.h"

#include <gtest/gtest.h>

// --- surfaces for the texture uploads ----------------------------------------------------------

TEST(UUtilsSurfaces, DescribeLockedPagesAndPlainBuffers) {
    // The lowest and third bytes trade places and the top byte is cleared.
    EXPECT_EQ(UUtils::SwapRB(0x12345678), 0x00785634u);
    EXPECT_EQ(UUtils::SwapRB(0x00FF00FF), 0x00FF00FFu);

    SoftTexture t32(512, 512, PixelFormat::A8R8G8B8, MemoryPool::Managed);
    Surface s;
    const TRect r{4, 8, 20, 10};
    UUtils::CreateDXRSurface1(t32, &r, s, 0);
    EXPECT_TRUE(t32.IsLocked());
    EXPECT_EQ(s.Width, 16);
    EXPECT_EQ(s.Height, 2);
    EXPECT_EQ(s.BitsPerPixel, 32);
    EXPECT_EQ(s.Pitch, t32.Pitch());
    // Eight rows down, then 4 texels of 4 bytes to the right.
    EXPECT_EQ(s.Bits, t32.Bits() + 8 * t32.Pitch() + 16);
    EXPECT_EQ(s.AlphaMask, 0xFF000000u);
    t32.UnlockRect(0);

    SoftTexture t16(512, 512, PixelFormat::A1R5G5B5, MemoryPool::Managed);
    UUtils::CreateDXRSurface1(t16, nullptr, s, 0);
    EXPECT_EQ(s.Width, 512);
    EXPECT_EQ(s.BitsPerPixel, 16);
    EXPECT_EQ(s.RedMask, 0x7C00u);
    EXPECT_EQ(s.AlphaMask, 0x8000u);
    t16.UnlockRect(0);

    SoftTexture other(4, 4, PixelFormat::X8R8G8B8, MemoryPool::Managed);
    try {
        UUtils::CreateDXRSurface1(other, nullptr, s, 0);
        ADD_FAILURE() << "no failure";
    } catch (const EError& e) {
        EXPECT_STREQ(e.what(), "CreateDXRSurface1 failed");
    }
    // A refused format must not leave the texture locked.
    EXPECT_FALSE(other.IsLocked());

    uint8_t buf[2 * 3 * 4];
    UUtils::MakeDXRSurface24(buf, 2, 3, s);
    // Two pixels of 3 bytes, without padding to a multiple of four.
    EXPECT_EQ(s.Pitch, 6);
    EXPECT_EQ(s.AlphaMask, 0u);
    UUtils::MakeDXRSurface32(buf, 2, 3, s);
    EXPECT_EQ(s.Pitch, 8);
    EXPECT_EQ(s.AlphaMask, 0xFF000000u);
}
