// A whole game-like frame drawn by the software device, pinned by a checksum of
// the back buffer: any change to the drawing loops that moves one pixel by one
// step shows here. The pictures are made from integers only, so the frame is
// the same on every machine.

#include "platform/SoftDevice.h"
#include "tests/platform/PixelDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The pinned checksum holds for this size. DrawFrame repeats 800 and 600 as plain numbers in its
// tile loops and iris, so a new size must be changed there too.
constexpr int W = 800;
constexpr int H = 600;

// Hashes each pixel from its low byte to its high one by shifting, so the result does not depend
// on the machine's byte order. The unused top byte of a pixel counts as well.
uint64_t Checksum(const uint32_t* px, size_t n) {
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 32; b += 8) {
            h ^= (px[i] >> b) & 255;
            h *= 1099511628211ull;
        }
    return h;
}

class SoftDeviceFrameTest : public ::testing::Test {
protected:
    // The scene begun here stays open for the whole test, so DrawFrame can run more than once
    // without beginning another.
    void SetUp() override {
        dev = MakePixelDevice(W, H);
        ASSERT_TRUE(dev);
        ASSERT_EQ(dev->BeginScene(), SoftResult::Ok);
    }

    // A 512 x 512 page filled by f(x, y) -> ARGB over w x h texels.
    template <class F> std::shared_ptr<SoftTexture> Page(int w, int h, F f, bool sixteen = false) {
        std::shared_ptr<SoftTexture> t;
        EXPECT_EQ(dev->CreateTexture(512, 512, 1, 0, sixteen ? PixelFormat::A1R5G5B5 : PixelFormat::A8R8G8B8,
                                     MemoryPool::Managed, t),
                  SoftResult::Ok);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t c = f(x, y);
                if (sixteen) {
                    // Keeps the top bit of alpha and the top five of each colour. For example
                    // 0xFF1E3246 has red 30, green 50 and blue 70, which become 3, 6 and 8, giving
                    // 0x8CC8.
                    auto v = static_cast<uint16_t>(((c >> 31) << 15) | (((c >> 19) & 31) << 10) |
                                                   (((c >> 11) & 31) << 5) | ((c >> 3) & 31));
                    std::memcpy(t->Bits() + y * t->Pitch() + x * 2, &v, 2);
                } else {
                    std::memcpy(t->Bits() + y * t->Pitch() + x * 4, &c, 4);
                }
            }
        return t;
    }

    // Mode 0 is opaque or alpha blending, 1 darkens and any other adds. The device keeps its
    // states between draws, so this must run again after GradientCell, which leaves Gouraud
    // shading and vertex alpha behind. The alpha argument matters in mode 0 alone.
    void SpriteStates(int mode, uint32_t alpha, bool blend) {
        dev->SetRenderState(RenderState::CullMode, CullMode::None);
        dev->SetRenderState(RenderState::ShadeMode, ShadeMode::Flat);
        dev->SetRenderState(RenderState::Lighting, 0u);
        if (mode == 0 && alpha == 255 && !blend) {
            dev->SetRenderState(RenderState::AlphaBlendEnable, 0u);
        } else if (mode == 0) {
            dev->SetRenderState(RenderState::AlphaBlendEnable, 1u);
            dev->SetRenderState(RenderState::SrcBlend, BlendFactor::SrcAlpha);
            dev->SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcAlpha);
            // At 255 the texel's alpha is used as it is; below that it is multiplied by the
            // diffuse alpha, so the caller must put the same alpha into the sprite's colour.
            dev->SetTextureStageState(0, StageState::AlphaOp,
                                      alpha == 255 ? TextureOp::SelectArg1 : TextureOp::Modulate);
            dev->SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Texture);
            dev->SetTextureStageState(0, StageState::AlphaArg2, TextureArg::Diffuse);
        } else if (mode == 1) {
            dev->SetRenderState(RenderState::AlphaBlendEnable, 1u);
            // The result is the destination times (1 - source): a black texel leaves the pixel
            // alone and a white one turns it black.
            dev->SetRenderState(RenderState::SrcBlend, BlendFactor::Zero);
            dev->SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcColor);
        } else {
            dev->SetRenderState(RenderState::AlphaBlendEnable, 1u);
            // The sums stop at 255 in each channel.
            dev->SetRenderState(RenderState::SrcBlend, BlendFactor::One);
            dev->SetRenderState(RenderState::DestBlend, BlendFactor::One);
        }
    }

    // w x h texels of page at (X, Y) (top-left, pixels), scaled by s.
    void Sprite(const std::shared_ptr<SoftTexture>& page, float X, float Y, int w, int h, float s,
                uint32_t diffuse, bool mirror) {
        // Pixel centres lie at whole coordinates, so the quad starts half a texel up and left.
        // With X = 150, w = 500 and s = 1 it runs from 149.5 to 649.5 and covers pixels 150 to
        // 649. The shift grows with the scale.
        float x0 = X - 0.5f * s, y0 = Y - 0.5f * s;
        float x1 = x0 + static_cast<float>(w) * s, y1 = y0 + static_cast<float>(h) * s;
        float u0 = 0, u1 = static_cast<float>(w) / 512, v0 = 0, v1 = static_cast<float>(h) / 512;
        // Swapping the texture edges mirrors the picture while the corners, and so the covered
        // pixels, stay put.
        if (mirror)
            std::swap(u0, u1);
        TexturedVertex v[4] = {{x0, y1, 0, diffuse, u0, v1},
                               {x1, y1, 0, diffuse, u1, v1},
                               {x0, y0, 0, diffuse, u0, v0},
                               {x1, y0, 0, diffuse, u1, v0}};
        dev->SetTexture(0, page);
        ASSERT_EQ(dev->DrawTriangleStrip(v, 2), SoftResult::Ok);
    }

    // Takes its colours clockwise from the top left, while the strip wants bottom left, bottom
    // right, top left, top right; hence the order of indices below. Culling is not set here:
    // SpriteStates must have turned it off, since mirrored cells wind the other way.
    void GradientCell(float x1, float y1, float x2, float y2, const uint32_t (&c)[4]) {
        dev->SetRenderState(RenderState::ShadeMode, ShadeMode::Gouraud);
        dev->SetRenderState(RenderState::AlphaBlendEnable, 1u);
        dev->SetRenderState(RenderState::SrcBlend, BlendFactor::SrcAlpha);
        dev->SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcAlpha);
        dev->SetTextureStageState(0, StageState::AlphaOp, TextureOp::SelectArg1);
        dev->SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Diffuse);
        dev->SetTexture(0, nullptr);
        ColorVertex v[4] = {{x1, y2, 0, c[3]}, {x2, y2, 0, c[2]}, {x1, y1, 0, c[0]}, {x2, y1, 0, c[1]}};
        ASSERT_EQ(dev->DrawTriangleStrip(v, 2), SoftResult::Ok);
    }

    // The frame of the device benchmark (background, board, marbles, mirrored
    // figures, glows, iris, points) with a few off-grid, scaled, 16-bit and
    // darkening draws on top; the checksum of the back buffer after it.
    uint64_t DrawFrame() {
        // Clearing makes every run start from the same pixels, whatever the previous one left.
        EXPECT_EQ(dev->Clear(ClearTarget, 0, 0, 0), SoftResult::Ok);
        auto background = Page(512, 512, [](int x, int y) {
            return 0xFF000000u | static_cast<uint32_t>((x / 2) << 16 | (y / 2) << 8 | ((x ^ y) & 255));
        });
        auto board = Page(500, 500, [](int x, int y) {
            bool dark = ((x / 50) + (y / 50)) % 2 == 0;
            uint32_t a = (x % 50 == 0 || y % 50 == 0) ? 255 : (dark ? 160 : 90);
            return (a << 24) | (dark ? 0x203040u : 0x506070u);
        });
        auto disc = [](int size, uint32_t rgb) {
            return [size, rgb](int x, int y) {
                // Doubled coordinates put the centre between texels without fractions. For size
                // 50, texel (47, 27) has dx = 45, dy = 5 and d2 = 2050, so its alpha is 765 * 450
                // / 2500 = 137. The factor 3 keeps the disc opaque until d2 passes two thirds of
                // r2, then fades it to 0.
                int dx = 2 * x + 1 - size, dy = 2 * y + 1 - size, d2 = dx * dx + dy * dy, r2 = size * size;
                uint32_t a = d2 >= r2 ? 0 : static_cast<uint32_t>(std::min(255, 3 * 255 * (r2 - d2) / r2));
                return (a << 24) | rgb;
            };
        };
        auto marble = Page(50, 50, disc(50, 0x3080E0));
        auto glow = Page(64, 64, disc(64, 0xFFC040));
        auto figure = Page(80, 120, [](int x, int y) {
            // The body leans and widens with y, so it is not symmetric and a mirroring error
            // changes the frame.
            bool body = std::abs(x - 40 + y / 8) < 20 + (y % 30) / 3;
            return body ? (0xFF000000u | (static_cast<uint32_t>(x * 3) << 16) | 0x4020) : 0u;
        });
        auto figure16 = Page(
            80, 120,
            [](int x, int y) {
                // The largest product, 79 * 0x30507 = 0xEE8D29, stays below the alpha byte.
                return (x + y) % 7 < 4 ? 0xFF000000u | static_cast<uint32_t>(x * 0x30507) : 0u;
            },
            true);

        SpriteStates(0, 255, false);
        // Four tiles cover the screen; the right ones are cut to 288 texels and the bottom ones to
        // 88.
        for (int ty = 0; ty < 600; ty += 512)
            for (int tx = 0; tx < 800; tx += 512)
                Sprite(background, static_cast<float>(tx), static_cast<float>(ty), std::min(512, 800 - tx),
                       std::min(512, 600 - ty), 1, 0xFFFFFFFF, false);
        SpriteStates(0, 255, true);
        Sprite(board, 150, 50, 500, 500, 1, 0xFFFFFFFF, false);
        for (int i = 0; i < 100; ++i) {
            uint32_t a = i % 2 ? 255 : 180;
            // Set for each marble because the fade alternates, and with it the alpha operation.
            // Marble 37, for instance, is opaque at (570, 170).
            SpriteStates(0, a, true);
            Sprite(marble, static_cast<float>(220 + 50 * (i % 10)), static_cast<float>(20 + 50 * (i / 10)),
                   50, 50, 1, (a << 24) | 0xFFFFFF, false);
        }
        SpriteStates(0, 255, true);
        // Figures stand 37 pixels apart but are 80 wide, so they overlap, and the last, from 723,
        // runs past the right edge.
        for (int i = 0; i < 20; ++i)
            Sprite(figure, static_cast<float>(20 + 37 * i), static_cast<float>(440 + (i % 3) * 10), 80, 120,
                   1, 0xFFFFFFFF, true);
        SpriteStates(2, 200, true);
        for (int i = 0; i < 30; ++i)
            Sprite(glow, static_cast<float>(200 + 17 * i), static_cast<float>(30 + 15 * i), 64, 64, 1,
                   0xFFC8C8C8, false);
        // Off the pixel grid, scaled, 16-bit, modulated colour, darkening.
        SpriteStates(0, 140, true);
        Sprite(marble, 33.3f, 71.7f, 50, 50, 1.37f, 0x8C80FF40, false);
        Sprite(figure16, 611.6f, 402.2f, 80, 120, 0.71f, 0x8CFFFFFF, true);
        SpriteStates(1, 255, true);
        Sprite(glow, 90.25f, 300.5f, 64, 64, 1.5f, 0xFF808080, false);

        // The iris: 81 x 61 cells of 10 x 10, alpha from 0 at the centre to 255 at the rim.
        auto alpha = [](int x, int y) {
            // The remainder keeps the sign of dx * dy, so the radius wavers between 228 and 272.
            // At (500, 300) it is 250 and the alpha is 255 * 10000 / 62500 = 40.
            int dx = x - 400, dy = y - 300, d2 = dx * dx + dy * dy, r = 250 + (dx * dy / 97) % 23;
            return d2 < r * r ? static_cast<uint32_t>(255 * d2 / (r * r)) : 255u;
        };
        // The last column and row start at pixels 800 and 600, wholly off the screen, so clipping
        // is exercised too.
        for (int j = 0; j <= 60; ++j)
            for (int i = 0; i <= 80; ++i) {
                int x = 10 * i, y = 10 * j;
                // Neighbouring cells compute the same alpha at a shared corner, which keeps the
                // shade continuous across them.
                uint32_t c[4] = {alpha(x, y) << 24, alpha(x + 10, y) << 24, alpha(x + 10, y + 10) << 24,
                                 alpha(x, y + 10) << 24};
                GradientCell(static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f,
                             static_cast<float>(x) + 9.5f, static_cast<float>(y) + 9.5f, c);
            }
        // Gradients in colour, off the grid and mirrored.
        for (int k = 0; k < 12; ++k) {
            float x = 37.3f * static_cast<float>(k) + 5.1f, y = 13.7f * static_cast<float>(k) + 2.9f;
            float w = 7.6f + 5.3f * static_cast<float>(k % 5), h = 9.1f + 4.4f * static_cast<float>(k % 3);
            // The first colour's sum carries from red into alpha: k = 1 gives 0x810A0011.
            uint32_t c[4] = {0x80FF0000u + static_cast<uint32_t>(k) * 0x0B0011, 0xC000FF00u,
                             0x400000FFu | static_cast<uint32_t>(k) << 20, 0xFF804020u};
            if (k % 2)
                GradientCell(x + w, y, x, y + h, c);
            else
                GradientCell(x, y, x + w, y + h, c);
        }

        std::vector<ColorVertex> pts;
        // 37 and 53 share no factor with 300, so the points scatter without repeating a column or
        // row step. Point 5 lies at (485.25, 415).
        for (int i = 0; i < 300; ++i)
            pts.push_back({static_cast<float>(300 + (i * 37) % 300) + 0.25f * static_cast<float>(i % 4),
                           static_cast<float>(150 + (i * 53) % 300), 0, 0xC0FFE080});
        dev->SetTexture(0, nullptr);
        // Render states are 32-bit integers, so the size is passed as the bits of a float.
        dev->SetRenderState(RenderState::PointSize, SoftDevice::FloatBits(2.0f));
        dev->SetRenderState(RenderState::AlphaTestEnable, 0u);
        dev->SetRenderState(RenderState::AlphaBlendEnable, 1u);
        dev->SetRenderState(RenderState::SrcBlend, BlendFactor::SrcAlpha);
        dev->SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcAlpha);
        EXPECT_EQ(dev->DrawPointList(pts.data(), static_cast<int>(pts.size())), SoftResult::Ok);
        return Checksum(dev->BackBuffer(), static_cast<size_t>(W) * H);
    }

    std::unique_ptr<SoftDevice> dev;
};

// The same pixels with the wide (AVX2) loops, where the machine has them, and without.
TEST_F(SoftDeviceFrameTest, FrameMatchesItsChecksum) {
    // Both runs must give one number, so an intended change to the drawing means updating both
    // lines. These are EXPECTs so that a mismatch still reaches the last line, which turns the
    // static wide-loop switch back on for later tests.
    EXPECT_EQ(DrawFrame(), 7929848502003500186ull);
    SoftDevice::UseWideLoops(false);
    EXPECT_EQ(DrawFrame(), 7929848502003500186ull);
    SoftDevice::UseWideLoops(true);
}

} // namespace
