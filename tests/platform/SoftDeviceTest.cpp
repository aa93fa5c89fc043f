#include "platform/SoftDevice.h"
#include "tests/platform/PixelDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int W = 800;
constexpr int H = 600;

// A windowless 800 x 600 device with the game's pixel projection, in a scene.
class SoftDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev = MakePixelDevice(W, H);
        ASSERT_TRUE(dev);
        ASSERT_EQ(dev->BeginScene(), SoftResult::Ok);
        dev->SetRenderState(RenderState::CullMode, CullMode::None);
        dev->SetRenderState(RenderState::Lighting, 0u);
        dev->SetRenderState(RenderState::ShadeMode, ShadeMode::Flat);
    }

    void Fill(uint32_t rgb) { std::fill_n(dev->BackBuffer(), W * H, rgb); }

    void Blend(BlendFactor src, BlendFactor dst) {
        dev->SetRenderState(RenderState::AlphaBlendEnable, 1u);
        dev->SetRenderState(RenderState::SrcBlend, src);
        dev->SetRenderState(RenderState::DestBlend, dst);
    }

    // The quad of a sprite tile: texels (u0, t0)-(u1, t1) of a 512 page drawn
    // w x h texels large with its top-left at (X, Y), scaled by s.
    void SpriteQuad(double X, double Y, double w, double h, double s, double u0, double t0, double u1,
                    double t1, uint32_t color = 0xFFFFFFFF) {
        float x0 = static_cast<float>(X - 0.5 * s), y0 = static_cast<float>(Y - 0.5 * s);
        float x1 = x0 + static_cast<float>(w * s), y1 = y0 + static_cast<float>(h * s);
        auto U = [](double t) { return static_cast<float>(t / 512.0); };
        TexturedVertex v[4] = {{x0, y1, 0, color, U(u0), U(t1)},
                               {x1, y1, 0, color, U(u1), U(t1)},
                               {x0, y0, 0, color, U(u0), U(t0)},
                               {x1, y0, 0, color, U(u1), U(t0)}};
        ASSERT_EQ(dev->DrawTriangleStrip(v, 2), SoftResult::Ok);
    }

    // An untextured quad with the FillRect corner layout.
    void ColorQuad(float x1, float y1, float x2, float y2, uint32_t tl, uint32_t tr, uint32_t br,
                   uint32_t bl) {
        ColorVertex v[4] = {{x1, y2, 0, bl}, {x2, y2, 0, br}, {x1, y1, 0, tl}, {x2, y1, 0, tr}};
        ASSERT_EQ(dev->DrawTriangleStrip(v, 2), SoftResult::Ok);
    }

    // Bounding box of the pixels that differ from background; empty when none.
    TRect Covered(uint32_t background) const {
        TRect r{W, H, 0, 0};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (dev->Pixel(x, y) != background) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x + 1);
                    r.Bottom = std::max(r.Bottom, y + 1);
                }
        return r.Right == 0 ? TRect{} : r;
    }

    // Number of pixels equal to value.
    int Count(uint32_t value) const {
        return static_cast<int>(std::count(dev->BackBuffer(), dev->BackBuffer() + W * H, value));
    }

    std::shared_ptr<SoftTexture> Page(PixelFormat f) {
        std::shared_ptr<SoftTexture> t;
        EXPECT_EQ(dev->CreateTexture(512, 512, 1, 0, f, MemoryPool::Managed, t), SoftResult::Ok);
        return t;
    }

    // A page whose texel (x, y) is opaque with red x, green y, blue x ^ y (low bytes).
    std::shared_ptr<SoftTexture> PatternPage() {
        auto t = Page(PixelFormat::A8R8G8B8);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                uint32_t v = 0xFF000000u | ((x & 255u) << 16) | ((y & 255u) << 8) | ((x ^ y) & 255u);
                std::memcpy(t->Bits() + y * t->Pitch() + x * 4, &v, 4);
            }
        return t;
    }

    std::unique_ptr<SoftDevice> dev;
};

TEST_F(SoftDeviceTest, TexturePagesAreZeroedWithFixedPitchAndLockRectangles) {
    auto t32 = Page(PixelFormat::A8R8G8B8);
    auto t16 = Page(PixelFormat::A1R5G5B5);
    EXPECT_EQ(t32->Pitch(), 2048);
    EXPECT_EQ(t16->Pitch(), 1024);
    EXPECT_TRUE(std::all_of(t32->Bits(), t32->Bits() + 2048 * 512, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(t16->Bits(), t16->Bits() + 1024 * 512, [](uint8_t b) { return b == 0; }));

    SurfaceDesc desc;
    ASSERT_EQ(t16->GetLevelDesc(0, desc), SoftResult::Ok);
    EXPECT_EQ(desc.Format, PixelFormat::A1R5G5B5);
    EXPECT_EQ(desc.Width, 512);
    EXPECT_NE(t16->GetLevelDesc(1, desc), SoftResult::Ok);

    LockedRect lr;
    TRect r{10, 20, 30, 40};
    ASSERT_EQ(t32->LockRect(0, lr, &r, 0), SoftResult::Ok);
    EXPECT_EQ(lr.Pitch, 2048);
    EXPECT_EQ(static_cast<uint8_t*>(lr.Bits), t32->Bits() + 20 * 2048 + 10 * 4);
    uint32_t texel = 0x80112233u;
    std::memcpy(lr.Bits, &texel, 4);
    EXPECT_EQ(t32->LockRect(0, lr, nullptr, 0), SoftResult::InvalidCall); // already locked
    ASSERT_EQ(t32->UnlockRect(0), SoftResult::Ok);
    EXPECT_EQ(t32->UnlockRect(0), SoftResult::InvalidCall);
    EXPECT_EQ(t32->RawTexel(10, 20), 0x80112233u);

    ASSERT_EQ(t16->LockRect(0, lr, &r, 0), SoftResult::Ok);
    EXPECT_EQ(static_cast<uint8_t*>(lr.Bits), t16->Bits() + 20 * 1024 + 10 * 2);
    uint16_t t = 0x8000 | (31 << 10) | (16 << 5) | 1; // alpha, red 31, green 16, blue 1
    std::memcpy(lr.Bits, &t, 2);
    t16->UnlockRect(0);
    EXPECT_EQ(t16->Texel(10, 20), 0xFFFF8408u);

    TRect outside{500, 0, 513, 10};
    EXPECT_EQ(t32->LockRect(0, lr, &outside, 0), SoftResult::InvalidCall);
    EXPECT_EQ(t32->LockRect(1, lr, nullptr, 0), SoftResult::InvalidCall);

    std::shared_ptr<SoftTexture> bad;
    EXPECT_EQ(dev->CreateTexture(512, 512, 1, 0, PixelFormat::R5G6B5, MemoryPool::Managed, bad),
              SoftResult::InvalidCall);
    EXPECT_EQ(dev->CreateTexture(512, 512, 2, 0, PixelFormat::A8R8G8B8, MemoryPool::Managed, bad),
              SoftResult::InvalidCall);
    EXPECT_FALSE(bad);
}

// Which pixels a quad covers: pixel centres at whole coordinates, the top
// and left edges inside, the bottom and right edges outside.
TEST_F(SoftDeviceTest, QuadsCoverPixelsByCentreAndTopLeftRule) {
    struct Case {
        double x, y, w, h, scale;
        TRect covered;
    } cases[] = {
        {10, 20, 100, 50, 1, {10, 20, 110, 70}},         // whole position: exactly X .. X + W - 1
        {10, 20, 100, 50, 2, {9, 19, 209, 119}},         // scale 2: the half-pixel shift doubles too
        {10, 20, 5, 4, 0.5, {10, 20, 13, 22}},           // edges at 9.75 / 12.25 and 19.75 / 21.75
        {10.5, 20, 4, 4, 1, {10, 20, 14, 24}},           // left edge on a centre: in; right edge on one: out
        {10.75, 20.25, 4, 4, 1, {11, 20, 15, 24}},       // edges at 10.25 .. 14.25, 19.75 .. 23.75
        {0, 0, 1, 1, 1, {0, 0, 1, 1}},                   // one pixel
        {100, 100, 0.75, 0.75, 1, {100, 100, 101, 101}}, // [99.5, 100.25) holds the centre 100
        {100.6, 100, 0.5, 1, 1, {}},                     // [100.1, 100.6) holds no centre
    };
    for (const auto& c : cases) {
        Fill(0);
        SpriteQuad(c.x, c.y, c.w, c.h, c.scale, 0, 0, 0, 0, 0xFFFFFFFF);
        EXPECT_EQ(Covered(0), c.covered) << c.x << "," << c.y << " scale " << c.scale;
        EXPECT_EQ(Count(0x00FFFFFF), c.covered.Width() * c.covered.Height());
    }
}

TEST_F(SoftDeviceTest, TexelsMapOneToOneAndMirror) {
    auto page = PatternPage();
    dev->SetTexture(0, page);
    auto texel = [&](int x, int y) { return page->RawTexel(x, y) & 0x00FFFFFF; };

    // Texels (40, 30)-(140, 80) at (200, 100), then mirrored left to right, then both ways.
    Fill(0);
    SpriteQuad(200, 100, 100, 50, 1, 40, 30, 140, 80);
    SpriteQuad(200, 300, 100, 50, 1, 140, 30, 40, 80);
    SpriteQuad(400, 300, 100, 50, 1, 140, 80, 40, 30);
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(dev->Pixel(200 + i, 100 + j), texel(40 + i, 30 + j)) << i << "," << j;
            ASSERT_EQ(dev->Pixel(200 + i, 300 + j), texel(139 - i, 30 + j)) << i << "," << j;
            ASSERT_EQ(dev->Pixel(400 + i, 300 + j), texel(139 - i, 79 - j)) << i << "," << j;
        }
    EXPECT_EQ(Count(0), W * H - 3 * 5000);

    // Scale 2 from (201, 101): each texel becomes a 2 x 2 block starting one pixel up and left.
    Fill(0);
    SpriteQuad(201, 101, 10, 10, 2, 40, 30, 50, 40);
    EXPECT_EQ(Covered(0), (TRect{200, 100, 220, 120}));
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(dev->Pixel(200 + i, 100 + j), texel(40 + i / 2, 30 + j / 2)) << i << "," << j;
}

TEST_F(SoftDeviceTest, ClipsAtScreenEdges) {
    auto page = PatternPage();
    dev->SetTexture(0, page);
    Fill(0);
    SpriteQuad(-10, -5, 30, 20, 1, 0, 0, 30, 20);        // top-left corner
    SpriteQuad(790, 595, 30, 20, 1, 100, 100, 130, 120); // bottom-right corner
    SpriteQuad(-1000, 100, 50, 50, 1, 0, 0, 50, 50);     // wholly outside
    EXPECT_EQ(dev->Pixel(0, 0), page->RawTexel(10, 5) & 0xFFFFFF);
    EXPECT_EQ(dev->Pixel(19, 14), page->RawTexel(29, 19) & 0xFFFFFF);
    EXPECT_EQ(dev->Pixel(799, 599), page->RawTexel(109, 104) & 0xFFFFFF);
    EXPECT_EQ(Count(0), W * H - 20 * 15 - 10 * 5);
}

// Positions and texture coordinates that are NaN, infinite or far beyond any
// page (a texture position of 3e38 is about 1.5e41 texels): every draw
// returns, and what it draws is clipped to the screen. A texture position
// like that picks some texel (the page is one colour, so any texel will do).
// A finite position, however far, stays on its axis; a NaN or infinite one
// makes both screen coordinates of its vertex non-finite (the projection
// multiplies it by 0 for the other axis), and the vertex lands far out at
// the top-left (NaN, minus infinity) or top-right (infinity) corner.
TEST_F(SoftDeviceTest, NonFiniteAndHugeCoordinatesDrawClippedOrNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float huge = 3e38f, past = 5e15f; // past: beyond where the floor takes its exact path
    auto page = Page(PixelFormat::A8R8G8B8);
    const uint32_t texel = 0xFF123456u;
    for (int i = 0; i < 512 * 512; ++i)
        std::memcpy(page->Bits() + i * 4, &texel, 4);
    dev->SetTexture(0, page);
    struct Case {
        const char* what;
        float x0, y0, x1, y1; // the quad's corners (a pixel's edges: whole - 0.5)
        float u, v;           // the texture position of the top-left corner; the others run to 1
        bool triangle;        // the quad's first (bottom-left) triangle only, by the per-triangle path
        TRect covered;
        int count; // pixels drawn
    } cases[] = {
        {"u NaN", 9.5f, 9.5f, 19.5f, 19.5f, nan, 0, false, {10, 10, 20, 20}, 100},
        {"v NaN", 9.5f, 9.5f, 19.5f, 19.5f, 0, nan, false, {10, 10, 20, 20}, 100},
        {"u infinite", 9.5f, 9.5f, 19.5f, 19.5f, inf, 0, false, {10, 10, 20, 20}, 100},
        {"v minus infinite", 9.5f, 9.5f, 19.5f, 19.5f, 0, -inf, false, {10, 10, 20, 20}, 100},
        {"u huge", 9.5f, 9.5f, 19.5f, 19.5f, huge, 0, false, {10, 10, 20, 20}, 100},
        {"v past the exact floor", 9.5f, 9.5f, 19.5f, 19.5f, 0, -past, false, {10, 10, 20, 20}, 100},
        {"triangle u NaN", 9.5f, 9.5f, 19.5f, 19.5f, nan, 0, true, {10, 11, 19, 20}, 45},
        {"triangle v huge", 9.5f, 9.5f, 19.5f, 19.5f, 0, huge, true, {10, 11, 19, 20}, 45},
        {"right edge huge", 9.5f, 9.5f, huge, 19.5f, 0, 0, false, {10, 10, W, 20}, 7900},
        {"left edge minus huge", -huge, 9.5f, 19.5f, 19.5f, 0, 0, false, {0, 10, 20, 20}, 200},
        {"bottom edge huge", 9.5f, 9.5f, 19.5f, huge, 0, 0, false, {10, 10, 20, H}, 5900},
        {"wholly beyond the right", huge, 9.5f, huge, 19.5f, 0, 0, false, {}, 0},
        // The right corners at the far top-right: a wedge from the left edge up to the top.
        {"right edge infinite", 9.5f, 9.5f, inf, 19.5f, 0, 0, false, {10, 0, 29, 19}, 145},
        // The left corners at the far top-left: the wedge of the right triangle.
        {"left edge NaN", nan, 9.5f, 19.5f, 19.5f, 0, 0, false, {0, 0, 20, 20}, 155},
        {"left edge minus infinite", -inf, 9.5f, 19.5f, 19.5f, 0, 0, false, {0, 0, 20, 20}, 155},
        {"every corner NaN", nan, nan, nan, nan, nan, nan, false, {}, 0},
    };
    for (const auto& c : cases) {
        Fill(0);
        TexturedVertex v[4] = {{c.x0, c.y1, 0, 0xFFFFFFFF, c.u, 1},
                               {c.x1, c.y1, 0, 0xFFFFFFFF, 1, 1},
                               {c.x0, c.y0, 0, 0xFFFFFFFF, c.u, c.v},
                               {c.x1, c.y0, 0, 0xFFFFFFFF, 1, c.v}};
        ASSERT_EQ(dev->DrawTriangleStrip(v, c.triangle ? 1 : 2), SoftResult::Ok) << c.what;
        EXPECT_EQ(Covered(0), c.covered) << c.what;
        EXPECT_EQ(Count(texel & 0xFFFFFF), c.count) << c.what;
    }

    // A colour gradient reaching far to the right, and points nowhere on the screen.
    dev->SetTexture(0, nullptr);
    dev->SetRenderState(RenderState::ShadeMode, ShadeMode::Gouraud);
    Fill(0);
    ColorVertex g[4] = {{9.5f, 19.5f, 0, 0xFF00FF00},
                        {huge, 19.5f, 0, 0xFFFF8000},
                        {9.5f, 9.5f, 0, 0xFF00FF00},
                        {huge, 9.5f, 0, 0xFFFF8000}};
    ASSERT_EQ(dev->DrawTriangleStrip(g, 2), SoftResult::Ok);
    EXPECT_EQ(Covered(0), (TRect{10, 10, W, 20}));
    EXPECT_EQ(Count(0), W * H - 7900);
    Fill(0);
    ColorVertex pts[] = {{nan, 100, 0, 0xFFFFFFFF},
                         {100, inf, 0, 0xFFFFFFFF},
                         {-huge, 100, 0, 0xFFFFFFFF},
                         {nan, nan, 0, 0xFFFFFFFF}};
    ASSERT_EQ(dev->DrawPointList(pts, 4), SoftResult::Ok);
    EXPECT_EQ(Count(0), W * H);
}

// Sprite rows of every width from 1 to 40 texels blend each pixel by the
// formula, plain and faded (alpha times the diffuse alpha), with the wide
// loops and without: the vector loops' heads and tails leave no pixel out
// and touch none beside the row.
TEST_F(SoftDeviceTest, SpriteRowsOfEveryWidthBlendEachPixel) {
    auto page = Page(PixelFormat::A8R8G8B8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) { // alphas 0, 255 and between, in runs and alone
            uint32_t a = (x / 5 + y) % 4 == 0 ? 0u
                         : (x / 3) % 4 == 1   ? 255u
                                              : static_cast<uint32_t>(x * 37 + y) & 255;
            uint32_t t = (a << 24) | static_cast<uint32_t>(x * 0x030507 + y * 0x405060) % 0x1000000;
            std::memcpy(page->Bits() + y * page->Pitch() + x * 4, &t, 4);
        }
    dev->SetTexture(0, page);
    Blend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
    dev->SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Texture);
    dev->SetTextureStageState(0, StageState::AlphaArg2, TextureArg::Diffuse);
    auto div255 = [](uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; };
    for (bool wide : {true, false}) {
        SoftDevice::UseWideLoops(wide);
        for (uint32_t fade : {255u, 150u}) {
            dev->SetTextureStageState(0, StageState::AlphaOp,
                                      fade == 255 ? TextureOp::SelectArg1 : TextureOp::Modulate);
            for (int w = 1; w <= 40; ++w) {
                for (int i = 0; i < W * 8; ++i)
                    dev->BackBuffer()[i] = (static_cast<uint32_t>(i) * 0x0B0D11u) & 0xFFFFFF;
                std::vector<uint32_t> before(dev->BackBuffer(), dev->BackBuffer() + W * 8);
                SpriteQuad(100 + w, 2, w, 4, 1, 3, 0, 3 + w, 4, (fade << 24) | 0xFFFFFF);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < W; ++x) {
                        uint32_t d = before[static_cast<size_t>(y * W + x)], want = d;
                        if (y >= 2 && y < 6 && x >= 100 + w && x < 100 + 2 * w) {
                            uint32_t t = page->RawTexel(3 + x - 100 - w, y - 2);
                            uint32_t a = div255((t >> 24) * fade);
                            want = 0;
                            for (int c = 0; c < 24; c += 8)
                                want |= div255(((t >> c) & 255) * a + ((d >> c) & 255) * (255 - a)) << c;
                        }
                        ASSERT_EQ(dev->Pixel(x, y), want) << "width " << w << " fade " << fade << " wide "
                                                          << wide << " at " << x << "," << y;
                    }
            }
        }
    }
    SoftDevice::UseWideLoops(true);
}

// One texel a pixel, texture positions that leave the page wrap around it,
// forwards and mirrored, from 32-bit and 16-bit pages alike.
TEST_F(SoftDeviceTest, TexelRunsWrapAroundThePage) {
    auto p32 = PatternPage();
    auto p16 = Page(PixelFormat::A1R5G5B5);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            auto v = static_cast<uint16_t>(0x8000 | ((x & 31) << 10) | ((y & 31) << 5) | ((x ^ y) & 31));
            std::memcpy(p16->Bits() + y * p16->Pitch() + x * 2, &v, 2);
        }
    struct Case {
        double u0, t0, u1, t1; // texels; the quad is 40 x 6 pixels at (200, 100)
        int texelX, stepX;     // pixel (200 + i, 100 + j) shows texel (texelX + stepX i, t0 + ...) wrapped
        int texelY, stepY;
    } cases[] = {
        {490, 10, 530, 16, 490, 1, 10, 1},     // across the right edge
        {-20, 508, 20, 514, -20, 1, 508, 1},   // from left of the page; across the bottom edge
        {530, 3, 490, 9, 529, -1, 3, 1},       // mirrored across the right edge
        {20, 9, -20, 3, 19, -1, 8, -1},        // mirrored both ways, across the left edge
        {1024 + 7, 0, 1064 + 7, 6, 7, 1, 0, 1} // two pages further on
    };
    for (const auto& page : {p32, p16}) {
        dev->SetTexture(0, page);
        for (const auto& c : cases) {
            Fill(0xFFFFFF); // no texel of either page
            SpriteQuad(200, 100, 40, 6, 1, c.u0, c.t0, c.u1, c.t1);
            for (int j = 0; j < 6; ++j)
                for (int i = 0; i < 40; ++i) {
                    int tx = ((c.texelX + c.stepX * i) % 512 + 512) % 512;
                    int ty = ((c.texelY + c.stepY * j) % 512 + 512) % 512;
                    ASSERT_EQ(dev->Pixel(200 + i, 100 + j), page->Texel(tx, ty) & 0xFFFFFF)
                        << c.u0 << "," << c.t0 << " pixel " << i << "," << j;
                }
            EXPECT_EQ(Count(0xFFFFFF), W * H - 240);
        }
    }
}

// Neighbouring tiles of one sprite meet without a gap or an overlap, also at
// fractional scale; likewise the two triangles of a strip and a longer strip.
TEST_F(SoftDeviceTest, SeamsAndDiagonalsCoverEveryPixelOnce) {
    Blend(BlendFactor::One, BlendFactor::One);
    const uint32_t c = 0xFF101010;
    for (double scale : {1.0, 1.37, 0.61}) {
        Fill(0);
        // A 600 x 40 frame at (30, 40) as two tiles split at 512, like the sprite code draws it.
        double X = 30.25, Y = 40;
        SpriteQuad(X, Y, 512, 40, scale, 0, 0, 0, 0, c);
        float x0 = static_cast<float>(X - 0.5 * scale) + static_cast<float>(512 * scale);
        float y0 = static_cast<float>(Y - 0.5 * scale);
        float x1 = x0 + static_cast<float>(88 * scale), y1 = y0 + static_cast<float>(40 * scale);
        ColorQuad(x0, y0, x1, y1, c, c, c, c);
        EXPECT_EQ(Count(0x202020), 0) << scale;
        EXPECT_GT(Count(0x101010), 0);
        TRect r = Covered(0);
        EXPECT_EQ(Count(0x101010), r.Width() * r.Height()) << scale; // a full rectangle
    }

    // Corner colours that differ only in alpha take the per-triangle path.
    dev->SetRenderState(RenderState::ShadeMode, ShadeMode::Gouraud);
    Fill(0);
    ColorQuad(10.3f, 10.6f, 60.9f, 41.2f, 0x00101010, 0x40101010, 0x80101010, 0xFF101010);
    EXPECT_EQ(Count(0x202020), 0);
    EXPECT_EQ(Covered(0), (TRect{11, 11, 61, 42})); // centres x 11..60, y 11..41
    EXPECT_EQ(Count(0x101010), 50 * 31);

    // A strip of six triangles around a hexagon.
    Fill(0);
    ColorVertex v[8] = {{100.2f, 300.1f, 0, c}, {150.7f, 250.3f, 0, c}, {160.1f, 350.9f, 0, c},
                        {220.4f, 240.2f, 0, c}, {230.6f, 360.8f, 0, c}, {290.3f, 260.6f, 0, c},
                        {280.9f, 330.4f, 0, c}, {320.5f, 300.7f, 0, c}};
    ASSERT_EQ(dev->DrawTriangleStrip(v, 6), SoftResult::Ok);
    EXPECT_EQ(Count(0x202020), 0);
    EXPECT_GT(Count(0x101010), 15000);
}

// A four-colour quad drawn in one pass gives the pixels of its two
// triangles drawn one by one; the diagonal runs from bottom-right to top-left.
TEST_F(SoftDeviceTest, GradientQuadMatchesItsTwoTriangles) {
    dev->SetRenderState(RenderState::ShadeMode, ShadeMode::Gouraud);
    dev->SetTextureStageState(0, StageState::AlphaOp, TextureOp::SelectArg1);
    dev->SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Diffuse);
    Blend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
    ColorVertex v[4] = {{20.5f, 80.25f, 0, 0xFF0000FF},
                        {140.75f, 80.25f, 0, 0x80FF0000},
                        {20.5f, 10.5f, 0, 0x2000FF00},
                        {140.75f, 10.5f, 0, 0xFFFFFFFF}};
    Fill(0x404040);
    ASSERT_EQ(dev->DrawTriangleStrip(v, 2), SoftResult::Ok);
    std::vector<uint32_t> quad(dev->BackBuffer(), dev->BackBuffer() + W * H);
    Fill(0x404040);
    ColorVertex second[3] = {v[1], v[2], v[3]};
    ASSERT_EQ(dev->DrawTriangleStrip(v, 1), SoftResult::Ok);
    ASSERT_EQ(dev->DrawTriangleStrip(second, 1), SoftResult::Ok);
    EXPECT_TRUE(std::equal(quad.begin(), quad.end(), dev->BackBuffer()));
    EXPECT_EQ(Covered(0x404040), (TRect{21, 11, 141, 81}));
}

// Alpha gradient quads of every width from 1 to 24 pixels, plain black (the
// iris) and coloured, on and off the pixel grid, give the same pixels with
// the wide loops as with the SSE2 ones; each covers its own pixels only.
TEST_F(SoftDeviceTest, AlphaGradientQuadsOfEveryWidthDrawAlikeWideOrNot) {
    dev->SetRenderState(RenderState::ShadeMode, ShadeMode::Gouraud);
    dev->SetTextureStageState(0, StageState::AlphaOp, TextureOp::SelectArg1);
    dev->SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Diffuse);
    Blend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
    auto draw = [&](bool wide, const ColorVertex(&v)[4]) {
        for (int i = 0; i < W * 40; ++i)
            dev->BackBuffer()[i] = (static_cast<uint32_t>(i) * 0x070B0Du) & 0xFFFFFF;
        SoftDevice::UseWideLoops(wide);
        EXPECT_EQ(dev->DrawTriangleStrip(v, 2), SoftResult::Ok);
        SoftDevice::UseWideLoops(true);
        return std::vector<uint32_t>(dev->BackBuffer(), dev->BackBuffer() + W * 40);
    };
    for (uint32_t rgb : {0x000000u, 0x3070C0u})
        for (float off : {0.0f, 0.3f})
            for (int w = 1; w <= 24; ++w) {
                float x1 = 50.5f + off, y1 = 10.5f, x2 = x1 + static_cast<float>(w), y2 = y1 + 10;
                ColorVertex v[4] = {{x1, y2, 0, 0xC0000000u | rgb},
                                    {x2, y2, 0, 0x10000000u | rgb},
                                    {x1, y1, 0, 0x00000000u | rgb},
                                    {x2, y1, 0, 0xFF000000u | rgb}};
                std::vector<uint32_t> wide = draw(true, v), narrow = draw(false, v);
                for (int i = 0; i < W * 40; ++i) {
                    int x = i % W, y = i / W;
                    ASSERT_EQ(wide[static_cast<size_t>(i)], narrow[static_cast<size_t>(i)])
                        << "width " << w << " offset " << off << " colour " << rgb << " at " << x << "," << y;
                    bool inside = y >= 11 && y < 21 && x >= 51 && static_cast<float>(x) < x2;
                    if (!inside) {
                        ASSERT_EQ(wide[static_cast<size_t>(i)],
                                  (static_cast<uint32_t>(i) * 0x070B0Du) & 0xFFFFFF)
                            << "width " << w << " offset " << off << " at " << x << "," << y;
                    }
                }
            }
}

TEST_F(SoftDeviceTest, BlendModes) {
    // Destination (200, 100, 50); source texel (10, 20, 250) with alpha 128.
    auto page = Page(PixelFormat::A8R8G8B8);
    uint32_t t = 0x800A14FAu;
    for (int i = 0; i < 4; ++i)
        std::memcpy(page->Bits() + i * 4, &t, 4);
    dev->SetTexture(0, page);
    struct Case {
        const char* name;
        bool blend;
        BlendFactor src, dst;
        TextureOp alphaOp;
        uint32_t diffuse;
        uint32_t expected;
    } cases[] = {
        {"opaque", false, BlendFactor::One, BlendFactor::Zero, TextureOp::SelectArg1, 0xFFFFFFFF, 0x0A14FA},
        {"alpha", true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, TextureOp::SelectArg1, 0xFFFFFFFF,
         0x693C96},
        {"alpha x diffuse", true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, TextureOp::Modulate,
         0x80FFFFFF, 0x985064},
        {"darken", true, BlendFactor::Zero, BlendFactor::InvSrcColor, TextureOp::SelectArg1, 0xFFFFFFFF,
         0xC05C01},
        {"additive", true, BlendFactor::One, BlendFactor::One, TextureOp::SelectArg1, 0xFFFFFFFF, 0xD278FF},
        {"additive grey", true, BlendFactor::One, BlendFactor::One, TextureOp::SelectArg1, 0xFF606060,
         0xCC6C90},
    };
    for (const auto& c : cases) {
        Fill(0xC86432);
        dev->SetRenderState(RenderState::AlphaBlendEnable, c.blend ? 1u : 0u);
        dev->SetRenderState(RenderState::SrcBlend, c.src);
        dev->SetRenderState(RenderState::DestBlend, c.dst);
        dev->SetTextureStageState(0, StageState::AlphaOp, c.alphaOp);
        dev->SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Texture);
        dev->SetTextureStageState(0, StageState::AlphaArg2, TextureArg::Diffuse);
        SpriteQuad(50, 60, 2, 2, 1, 0, 0, 2, 0, c.diffuse);
        EXPECT_EQ(dev->Pixel(50, 60), c.expected) << c.name;
        EXPECT_EQ(dev->Pixel(51, 61), c.expected) << c.name;
        EXPECT_EQ(dev->Pixel(52, 60), 0xC86432u) << c.name;
    }
    // States stay as set: the last case left additive blending on.
    EXPECT_EQ(dev->GetRenderState(RenderState::SrcBlend), static_cast<uint32_t>(BlendFactor::One));
}

TEST_F(SoftDeviceTest, PointsAreSquaresAroundTheVertex) {
    Blend(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);
    dev->SetTextureStageState(0, StageState::AlphaOp, TextureOp::Modulate);
    struct Case {
        float size, x, y;
        TRect covered;
    } cases[] = {
        {2, 10, 20, {9, 19, 11, 21}},
        {2, 10.5f, 20.5f, {10, 20, 12, 22}},
        {2, 10.2f, 20.7f, {10, 20, 12, 22}},
        {1, 10, 20, {10, 20, 11, 21}},
        {2, 0, 0, {0, 0, 1, 1}}, // clipped
    };
    for (const auto& c : cases) {
        Fill(0x000000);
        dev->SetRenderState(RenderState::PointSize, SoftDevice::FloatBits(c.size));
        ColorVertex v{c.x, c.y, 0, 0xFFFF8000};
        ASSERT_EQ(dev->DrawPointList(&v, 1), SoftResult::Ok);
        EXPECT_EQ(Covered(0), c.covered) << c.x << "," << c.y;
        EXPECT_EQ(dev->Pixel(c.covered.Left, c.covered.Top), 0xFF8000u);
    }
    // Alpha from the colour: 0x80 orange over black.
    Fill(0);
    dev->SetRenderState(RenderState::PointSize, SoftDevice::FloatBits(2.0f));
    ColorVertex pts[2] = {{100, 100, 0, 0x80FF8000}, {200, 100, 0, 0x00FFFFFF}};
    dev->DrawPointList(pts, 2);
    EXPECT_EQ(dev->Pixel(100, 100), 0x804000u);
    EXPECT_EQ(Count(0), W * H - 4);
}

// A picture in 5-bit colours draws the same from a 16-bit page as from a
// 32-bit one; texels with alpha 0 of the 16-bit page fall to the alpha test.
TEST_F(SoftDeviceTest, SixteenBitPagesMatchThirtyTwoBitPages) {
    auto p32 = Page(PixelFormat::A8R8G8B8);
    auto p16 = Page(PixelFormat::A1R5G5B5);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t r = x & 31, g = y & 31, b = (x + y) & 31;
            bool transparent = (x + y) % 7 == 0;
            uint16_t t16 = static_cast<uint16_t>((transparent ? 0 : 0x8000) | (r << 10) | (g << 5) | b);
            if (transparent)
                t16 = 0;
            auto e = [](uint32_t c) { return (c << 3) | (c >> 2); };
            uint32_t t32 = transparent ? 0 : (0xFF000000u | (e(r) << 16) | (e(g) << 8) | e(b));
            std::memcpy(p16->Bits() + y * 1024 + x * 2, &t16, 2);
            std::memcpy(p32->Bits() + y * 2048 + x * 4, &t32, 4);
        }
    dev->SetRenderState(RenderState::AlphaTestEnable, 1u);
    dev->SetRenderState(RenderState::AlphaRef, 0u);
    dev->SetRenderState(RenderState::AlphaFunc, CompareFunc::NotEqual);
    for (double scale : {1.0, 1.5}) {
        Fill(0x123456);
        dev->SetTexture(0, p32);
        SpriteQuad(100, 100, 64, 64, scale, 0, 0, 64, 64);
        std::vector<uint32_t> first(dev->BackBuffer(), dev->BackBuffer() + W * H);
        Fill(0x123456);
        dev->SetTexture(0, p16);
        SpriteQuad(100, 100, 64, 64, scale, 0, 0, 64, 64);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), dev->BackBuffer())) << scale;
    }
    // At scale 1 texel (0, 0) is transparent and (1, 0) opaque.
    EXPECT_EQ(dev->Pixel(100, 100), 0x123456u);
    EXPECT_EQ(dev->Pixel(101, 100), p16->Texel(1, 0) & 0xFFFFFF);
}

TEST_F(SoftDeviceTest, LostDeviceAndReset) {
    dev->SetRenderState(RenderState::AlphaBlendEnable, 1u);
    Fill(0x00FF00);
    ASSERT_EQ(dev->EndScene(), SoftResult::Ok);
    EXPECT_EQ(dev->TestCooperativeLevel(), SoftResult::Ok);

    dev->SimulateDeviceLost();
    EXPECT_EQ(dev->TestCooperativeLevel(), SoftResult::DeviceLost);
    EXPECT_EQ(dev->Present(), SoftResult::DeviceLost);
    EXPECT_EQ(dev->Reset(dev->GetPresentParams()), SoftResult::DeviceLost);
    EXPECT_EQ(dev->PresentCount(), 0u);

    dev->SimulateDeviceResettable();
    EXPECT_EQ(dev->TestCooperativeLevel(), SoftResult::DeviceNotReset);
    ASSERT_EQ(dev->Reset(dev->GetPresentParams()), SoftResult::Ok);
    EXPECT_EQ(dev->TestCooperativeLevel(), SoftResult::Ok);
    EXPECT_EQ(dev->ResetCount(), 1u);
    // A reset returns every state to its default and clears the back buffer.
    EXPECT_EQ(dev->GetRenderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(dev->GetRenderState(RenderState::CullMode), static_cast<uint32_t>(CullMode::CounterClockwise));
    EXPECT_EQ(Count(0), W * H);
    EXPECT_EQ(dev->Present(), SoftResult::Ok);

    dev->FailNextReset(SoftResult::InvalidCall);
    EXPECT_EQ(dev->Reset(dev->GetPresentParams()), SoftResult::InvalidCall);
    PresentParams bad = dev->GetPresentParams();
    bad.BackBufferWidth = 0;
    EXPECT_EQ(dev->Reset(bad), SoftResult::InvalidCall);
}

TEST_F(SoftDeviceTest, SceneRulesAndPersistentBackBuffer) {
    EXPECT_EQ(dev->BeginScene(), SoftResult::InvalidCall); // already in one
    ColorQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF);
    ASSERT_EQ(dev->EndScene(), SoftResult::Ok);
    EXPECT_EQ(dev->EndScene(), SoftResult::InvalidCall);
    ColorVertex v[4] = {};
    EXPECT_EQ(dev->DrawTriangleStrip(v, 2), SoftResult::InvalidCall); // outside a scene
    EXPECT_EQ(dev->DrawPointList(v, 1), SoftResult::InvalidCall);

    std::vector<uint32_t> frame(dev->BackBuffer(), dev->BackBuffer() + W * H);
    EXPECT_EQ(dev->Present(), SoftResult::Ok);
    EXPECT_EQ(dev->Present(), SoftResult::Ok);
    EXPECT_EQ(dev->PresentCount(), 2u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), dev->BackBuffer()));
    EXPECT_EQ(dev->Pixel(10, 10), 0x0000FFu);

    EXPECT_EQ(dev->Clear(ClearTarget | ClearZBuffer, 0, 1, 0), SoftResult::InvalidCall); // no depth buffer
    EXPECT_EQ(dev->Clear(ClearTarget, 0xFF102030, 1, 0), SoftResult::Ok);
    EXPECT_EQ(Count(0x102030), W * H);
}

TEST_F(SoftDeviceTest, CullingFollowsWinding) {
    Fill(0);
    dev->SetRenderState(RenderState::CullMode, CullMode::CounterClockwise);
    // The FillRect/sprite vertex order winds counter-clockwise on screen.
    ColorQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(Count(0), W * H);
    dev->SetRenderState(RenderState::CullMode, CullMode::Clockwise);
    ColorQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(Count(0x00FFFFFF), 100);
}

TEST(SoftAdapter, ChecksFormatsFromItsSettings) {
    SoftAdapter::Settings s;
    s.FullScreenFormats = {PixelFormat::R5G6B5};
    s.Mode = DisplayMode{1280, 1024, 75, PixelFormat::X8R8G8B8};
    SoftAdapter::SetSettings(s);
    auto a = SoftAdapter::Create();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->CheckDeviceType(PixelFormat::X8R8G8B8, PixelFormat::X8R8G8B8, false),
              SoftResult::NotAvailable);
    EXPECT_EQ(a->CheckDeviceType(PixelFormat::R5G6B5, PixelFormat::R5G6B5, false), SoftResult::Ok);
    EXPECT_EQ(a->CheckDeviceType(PixelFormat::X8R8G8B8, PixelFormat::X8R8G8B8, true), SoftResult::Ok);
    DisplayMode m;
    ASSERT_EQ(a->GetDisplayMode(m), SoftResult::Ok);
    EXPECT_EQ(m.Width, 1280);
    EXPECT_EQ(m.RefreshRate, 75);
    s.Available = false;
    SoftAdapter::SetSettings(s);
    EXPECT_FALSE(SoftAdapter::Create());
    SoftAdapter::SetSettings(SoftAdapter::Settings{});
}

} // namespace
