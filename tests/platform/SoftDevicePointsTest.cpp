// Point lists against one-colour quads: a point is the square of PointSize
// pixels around its vertex in the vertex's colour, which is what a quad of
// those corners and that colour draws (through the pipeline made for its
// colour). So a list of points of every colour must leave the back buffer,
// every byte of it, as the same points drawn one by one as quads do, under
// every blend, alpha test and stage set-up.

#include "platform/SoftDevice.h"
#include "tests/platform/PixelDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 64;
constexpr int H = 40;

struct StageSetup {
    const char* name;
    int texture; // 0: none, else a page of 32 or 16 bits
    TextureOp colorOp;
    TextureArg colorArg1, colorArg2;
    TextureOp alphaOp;
    TextureArg alphaArg1, alphaArg2;
};

struct BlendSetup {
    const char* name;
    bool on;
    BlendFactor src, dst;
};

struct AlphaTestSetup {
    const char* name;
    bool on;
    CompareFunc func;
    uint32_t ref;
};

constexpr auto Tex = TextureArg::Texture;
constexpr auto Dif = TextureArg::Diffuse;
constexpr auto Cur = TextureArg::Current;

const StageSetup Stages[] = {
    {"no texture, alpha from the colour", 0, TextureOp::Modulate, Tex, Cur, TextureOp::Modulate, Tex, Dif},
    {"no texture, alpha of the missing texel", 0, TextureOp::Modulate, Tex, Cur, TextureOp::SelectArg1, Tex,
     Cur},
    {"page times colour", 32, TextureOp::Modulate, Tex, Cur, TextureOp::Modulate, Tex, Dif},
    {"16-bit page times colour, texel alpha", 16, TextureOp::Modulate, Tex, Cur, TextureOp::SelectArg1, Tex,
     Cur},
    {"page left out, colour selected", 32, TextureOp::SelectArg2, Tex, Cur, TextureOp::SelectArg2, Tex, Dif},
    {"stage disabled", 32, TextureOp::Disable, Tex, Cur, TextureOp::SelectArg1, Tex, Cur},
    {"texel squared, colour squared", 32, TextureOp::Modulate, Tex, Tex, TextureOp::Modulate, Dif, Cur},
    {"texel alone", 32, TextureOp::SelectArg1, Tex, Cur, TextureOp::SelectArg1, Tex, Cur},
};

const BlendSetup Blends[] = {
    {"no blending", false, BlendFactor::One, BlendFactor::Zero},
    {"one, zero", true, BlendFactor::One, BlendFactor::Zero},
    {"alpha", true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha},
    {"darken", true, BlendFactor::Zero, BlendFactor::InvSrcColor},
    {"additive", true, BlendFactor::One, BlendFactor::One},
    {"colour over inverse alpha", true, BlendFactor::SrcColor, BlendFactor::InvSrcAlpha},
};

const AlphaTestSetup AlphaTests[] = {
    {"no alpha test", false, CompareFunc::Always, 0},
    {"alpha above 127", true, CompareFunc::Greater, 127},
    {"alpha at most 64", true, CompareFunc::LessEqual, 64},
};

const float PointSizes[] = {1.0f, 2.5f, 7.0f, 12.0f}; // 12: rows for the wide loops

class SoftDevicePointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev = MakePixelScene(W, H);
        ASSERT_TRUE(dev);
        ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, PixelFormat::A8R8G8B8, MemoryPool::Managed, page32),
                  SoftResult::Ok);
        ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, PixelFormat::A1R5G5B5, MemoryPool::Managed, page16),
                  SoftResult::Ok);
        // A point reads the texel at (0, 0); every other texel differs from it.
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t t32 = i == 0 ? 0x9C40A0E0u : 0xFF000000u | (i * 0x0F1E2D);
            auto t16 = static_cast<uint16_t>(i == 0 ? 0x8000u | (25u << 10) | (6u << 5) | 17u : i * 0x0421u);
            std::memcpy(page32->Bits() + i * 4, &t32, 4);
            std::memcpy(page16->Bits() + i * 2, &t16, 2);
        }
        // Colours of every sort: transparent, opaque and between; black,
        // white and between.
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int i = 0; i < 160; ++i) {
            uint32_t a = i % 5 == 0 ? 255u : i % 5 == 1 ? 0u : next() & 255;
            uint32_t rgb = i % 7 == 0 ? 0u : i % 7 == 1 ? 0xFFFFFFu : next() & 0xFFFFFF;
            // In eighths of a pixel, from beyond the left and top edges to
            // beyond the right and bottom ones; the first ones crowd together.
            float x = i < 40 ? 20.0f + static_cast<float>(next() % 64) / 8
                             : -4.0f + static_cast<float>(next() % ((W + 8) * 8)) / 8;
            float y = i < 40 ? 12.0f + static_cast<float>(next() % 64) / 8
                             : -4.0f + static_cast<float>(next() % ((H + 8) * 8)) / 8;
            points.push_back(ColorVertex{x, y, 0, (a << 24) | rgb});
        }
        for (float x : {0.0f, 0.5f, static_cast<float>(W) - 0.5f, static_cast<float>(W)})
            for (float y : {0.0f, static_cast<float>(H)})
                points.push_back(ColorVertex{x, y, 0, 0xC0FF8040u});
    }

    void SetStates(const StageSetup& s, const BlendSetup& b, const AlphaTestSetup& t, float size) {
        dev->SetTexture(0, s.texture == 32 ? page32 : s.texture == 16 ? page16 : nullptr);
        dev->SetTextureStageState(0, StageState::ColorOp, s.colorOp);
        dev->SetTextureStageState(0, StageState::ColorArg1, s.colorArg1);
        dev->SetTextureStageState(0, StageState::ColorArg2, s.colorArg2);
        dev->SetTextureStageState(0, StageState::AlphaOp, s.alphaOp);
        dev->SetTextureStageState(0, StageState::AlphaArg1, s.alphaArg1);
        dev->SetTextureStageState(0, StageState::AlphaArg2, s.alphaArg2);
        dev->SetRenderState(RenderState::AlphaBlendEnable, b.on ? 1u : 0u);
        dev->SetRenderState(RenderState::SrcBlend, b.src);
        dev->SetRenderState(RenderState::DestBlend, b.dst);
        dev->SetRenderState(RenderState::AlphaTestEnable, t.on ? 1u : 0u);
        dev->SetRenderState(RenderState::AlphaFunc, t.func);
        dev->SetRenderState(RenderState::AlphaRef, t.ref);
        dev->SetRenderState(RenderState::PointSize, SoftDevice::FloatBits(size));
    }

    // A background of every colour, the byte above the colour too.
    void FillBackground() {
        uint32_t* px = dev->BackBuffer();
        for (uint32_t i = 0; i < static_cast<uint32_t>(W * H); ++i)
            px[i] = (i * 2654435761u) ^ (i << 20);
    }

    // Each point as a quad of its corners and colour, one draw a point.
    void DrawAsQuads(float size) {
        const float h = size / 2;
        for (const ColorVertex& p : points) {
            ColorVertex q[4] = {{p.X - h, p.Y + h, 0, p.Color},
                                {p.X + h, p.Y + h, 0, p.Color},
                                {p.X - h, p.Y - h, 0, p.Color},
                                {p.X + h, p.Y - h, 0, p.Color}};
            ASSERT_EQ(dev->DrawTriangleStrip(q, 2), SoftResult::Ok);
        }
    }

    // The list against its points as quads under one set of states, from
    // the same background.
    void ExpectListAsQuads(const StageSetup& s, const BlendSetup& b, const AlphaTestSetup& t, float size,
                           bool wide) {
        const std::string what = std::string(s.name) + "; " + b.name + "; " + t.name + "; size " +
                                 std::to_string(size) + (wide ? "" : "; no wide loops");
        const size_t n = static_cast<size_t>(W) * H;
        SetStates(s, b, t, size);
        FillBackground();
        const std::vector<uint32_t> background(dev->BackBuffer(), dev->BackBuffer() + n);
        DrawAsQuads(size);
        const std::vector<uint32_t> expected(dev->BackBuffer(), dev->BackBuffer() + n);
        FillBackground();
        ASSERT_EQ(dev->DrawPointList(points.data(), static_cast<int>(points.size())), SoftResult::Ok);
        const std::vector<uint32_t> drawn(dev->BackBuffer(), dev->BackBuffer() + n);
        const auto wrong = std::mismatch(drawn.begin(), drawn.end(), expected.begin()).first;
        const auto at = static_cast<int>(wrong - drawn.begin());
        EXPECT_TRUE(wrong == drawn.end()) << what << ": (" << at % W << ", " << at / W << ") is " << std::hex
                                          << *wrong << ", not " << expected[at];
        // Every case draws something (one that draws nothing would prove
        // nothing) but where the alpha test lets no point through: the alpha
        // of the texel alone (0x9C or 255) is never at most 64.
        const bool nonePasses = t.func == CompareFunc::LessEqual && s.alphaOp == TextureOp::SelectArg1 &&
                                s.colorOp != TextureOp::Disable;
        EXPECT_EQ(expected != background, !nonePasses) << what;
    }

    std::unique_ptr<SoftDevice> dev;
    std::shared_ptr<SoftTexture> page32, page16;
    std::vector<ColorVertex> points;
};

TEST_F(SoftDevicePointsTest, ListDrawsAsOneColourQuadsByteForByte) {
    for (bool wide : {true, false}) {
        SoftDevice::UseWideLoops(wide);
        for (const StageSetup& s : Stages)
            for (const BlendSetup& b : Blends)
                for (const AlphaTestSetup& t : AlphaTests)
                    for (float size : PointSizes)
                        ExpectListAsQuads(s, b, t, size, wide);
    }
    SoftDevice::UseWideLoops(true);
}

} // namespace
