// One typical game frame drawn by our software device and, for comparison, by
// SDL2's own software renderer with its nearest blend modes: an opaque
// 800 x 600 background (four tiles), a 500 x 500 board layer, 100 marbles of
// 50 x 50 with alpha (half of them faded), 20 mirrored figures, 30 additive
// glows, the 81 x 61 grid of four-colour rectangles of the iris fade and 300
// points.

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "platform/SoftDevice.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// --- the scene, independent of the renderer ---------------------------------------------

struct Picture {
    int w, h;
    std::vector<uint32_t> argb;
};

Picture MakeBackground() {
    Picture p{800, 600, std::vector<uint32_t>(800 * 600)};
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            p.argb[y * 800 + x] =
                0xFF000000u | ((x * 255 / 800) << 16) | ((y * 255 / 600) << 8) | ((x ^ y) & 255);
    return p;
}

Picture MakeBoard() {
    Picture p{500, 500, std::vector<uint32_t>(500 * 500)};
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) {
            bool dark = ((x / 50) + (y / 50)) % 2 == 0;
            uint32_t a = (x % 50 == 0 || y % 50 == 0) ? 255 : (dark ? 160 : 90);
            uint32_t c = dark ? 0x203040 : 0x506070;
            p.argb[y * 500 + x] = (a << 24) | c;
        }
    return p;
}

Picture MakeDisc(int size, uint32_t rgb) {
    Picture p{size, size, std::vector<uint32_t>(static_cast<size_t>(size * size))};
    double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
            uint32_t a = d >= 1 ? 0 : static_cast<uint32_t>(std::lrint(255 * std::min(1.0, (1 - d) * 3)));
            p.argb[y * size + x] = (a << 24) | rgb;
        }
    return p;
}

Picture MakeFigure() {
    Picture p{80, 120, std::vector<uint32_t>(80 * 120)};
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 80; ++x) {
            bool body = std::abs(x - 40 + y / 8) < 20 + (y % 30) / 3;
            p.argb[y * 80 + x] = body ? (0xFF000000u | (static_cast<uint32_t>(x * 3) << 16) | 0x4020) : 0;
        }
    return p;
}

struct Placement {
    float x, y;
};

struct Scene {
    Picture background = MakeBackground();
    Picture board = MakeBoard();
    Picture marble = MakeDisc(50, 0x3080E0);
    Picture glow = MakeDisc(64, 0xFFC040);
    Picture figure = MakeFigure();
    std::vector<Placement> marbles, figures, glows, points;
    std::vector<std::array<uint32_t, 4>> iris; // corner alphas per cell
    Scene() {
        for (int i = 0; i < 100; ++i)
            marbles.push_back(
                {static_cast<float>(220 + 50 * (i % 10)), static_cast<float>(20 + 50 * (i / 10))});
        for (int i = 0; i < 20; ++i)
            figures.push_back({static_cast<float>(20 + 37 * i), static_cast<float>(440 + (i % 3) * 10)});
        for (int i = 0; i < 30; ++i)
            glows.push_back({static_cast<float>(200 + 17 * i), static_cast<float>(30 + 15 * i)});
        for (int i = 0; i < 300; ++i)
            points.push_back({static_cast<float>(300 + 150 * std::cos(i * 0.21)),
                              static_cast<float>(300 + 120 * std::sin(i * 0.37))});
        // The iris: clear at the centre, black from its wobbling rim on.
        auto alpha = [](double x, double y) {
            double cx = 400, cy = 300, R = 200, t = 0.3;
            double d = std::hypot(x - cx, y - cy), a = std::atan2(x - cx, y - cy);
            double w = 20 * std::fabs(std::sin(5 * a + 20 * t)) + R + 50;
            return d < w ? static_cast<uint32_t>(std::lrint(255 * d / w)) : 255u;
        };
        for (int j = 0; j <= 60; ++j)
            for (int i = 0; i <= 80; ++i) {
                double x = 10 * i, y = 10 * j;
                iris.push_back({alpha(x, y), alpha(x + 10, y), alpha(x + 10, y + 10), alpha(x, y + 10)});
            }
    }
};

const Scene& TheScene() {
    static Scene scene;
    return scene;
}

// --- our device -----------------------------------------------------------------------------

struct PageRect {
    std::shared_ptr<SoftTexture> page;
    int u, v, w, h;
};

// Uploads a picture as tiles of at most 512 x 512, one page per tile.
std::vector<PageRect> Upload(SoftDevice& dev, const Picture& p) {
    std::vector<PageRect> tiles;
    for (int ty = 0; ty < p.h; ty += 512)
        for (int tx = 0; tx < p.w; tx += 512) {
            PageRect r{nullptr, 0, 0, std::min(512, p.w - tx), std::min(512, p.h - ty)};
            dev.CreateTexture(512, 512, 1, 0, PixelFormat::A8R8G8B8, MemoryPool::Managed, r.page);
            for (int y = 0; y < r.h; ++y)
                std::memcpy(r.page->Bits() + y * r.page->Pitch(), &p.argb[(ty + y) * p.w + tx],
                            static_cast<size_t>(r.w) * 4);
            tiles.push_back(r);
        }
    return tiles;
}

// The sprite drawing: one quad per tile, states as the sprite code sets them.
void DrawSprite(SoftDevice& d, const std::vector<PageRect>& tiles, float X, float Y, int alpha, int mode,
                bool blend, bool mirror) {
    d.SetRenderState(RenderState::CullMode, CullMode::None);
    d.SetRenderState(RenderState::ZEnable, 0u);
    d.SetRenderState(RenderState::ShadeMode, ShadeMode::Flat);
    d.SetRenderState(RenderState::Lighting, 0u);
    uint32_t diffuse = mode == 0 ? (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFF
                                 : 0xFF000000u | static_cast<uint32_t>(alpha) * 0x010101u;
    if (mode == 0 && alpha == 255 && !blend) {
        d.SetRenderState(RenderState::AlphaBlendEnable, 0u);
    } else if (mode == 0) {
        d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
        d.SetRenderState(RenderState::SrcBlend, BlendFactor::SrcAlpha);
        d.SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcAlpha);
        d.SetTextureStageState(0, StageState::AlphaOp,
                               alpha == 255 ? TextureOp::SelectArg1 : TextureOp::Modulate);
        d.SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Texture);
        d.SetTextureStageState(0, StageState::AlphaArg2, TextureArg::Diffuse);
    } else {
        d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
        d.SetRenderState(RenderState::SrcBlend, BlendFactor::One);
        d.SetRenderState(RenderState::DestBlend, BlendFactor::One);
    }
    d.SetTextureStageState(0, StageState::MinFilter, TextureFilter::None);
    d.SetTextureStageState(0, StageState::MagFilter, TextureFilter::None);
    int ox = 0, oy = 0;
    for (const PageRect& t : tiles) {
        float x0 = X + static_cast<float>(ox) - 0.5f, y0 = Y + static_cast<float>(oy) - 0.5f;
        float x1 = x0 + static_cast<float>(t.w), y1 = y0 + static_cast<float>(t.h);
        float u0 = static_cast<float>(t.u) / 512, u1 = static_cast<float>(t.u + t.w) / 512;
        if (mirror)
            std::swap(u0, u1);
        float v0 = static_cast<float>(t.v) / 512, v1 = static_cast<float>(t.v + t.h) / 512;
        TexturedVertex v[4] = {{x0, y1, 0, diffuse, u0, v1},
                               {x1, y1, 0, diffuse, u1, v1},
                               {x0, y0, 0, diffuse, u0, v0},
                               {x1, y0, 0, diffuse, u1, v0}};
        d.SetTexture(0, t.page);
        d.DrawTriangleStrip(v, 2);
        ox += t.w;
        if (ox >= 800 || (tiles.size() > 1 && ox >= 512 + 288)) {
            ox = 0;
            oy += t.h;
        }
    }
}

void BM_SoftDeviceFrame(benchmark::State& state) {
    const Scene& s = TheScene();
    UUtils::SetConfigFromText("<Tolvane Force16Bit=\"0\"/>");
    TD3DDevice d3d;
    d3d.Initialize(800, 600, nullptr, nullptr);
    SoftDevice& d = *d3d.Device;
    auto background = Upload(d, s.background);
    auto board = Upload(d, s.board);
    auto marble = Upload(d, s.marble);
    auto glow = Upload(d, s.glow);
    auto figure = Upload(d, s.figure);
    for (auto _ : state) {
        d3d.BeginScene();
        DrawSprite(d, background, 0, 0, 255, 0, false, false);
        DrawSprite(d, board, 150, 50, 255, 0, true, false);
        for (size_t i = 0; i < s.marbles.size(); ++i)
            DrawSprite(d, marble, s.marbles[i].x, s.marbles[i].y, i % 2 ? 255 : 180, 0, true, false);
        for (const auto& f : s.figures)
            DrawSprite(d, figure, f.x, f.y, 255, 0, true, true);
        for (const auto& g : s.glows)
            DrawSprite(d, glow, g.x, g.y, 200, 2, true, false);
        size_t cell = 0;
        for (int j = 0; j <= 60; ++j)
            for (int i = 0; i <= 80; ++i, ++cell) {
                const auto& a = s.iris[cell];
                d3d.FillRect(TRect{10 * i, 10 * j, 10 * i + 10, 10 * j + 10},
                             {a[0] << 24, a[1] << 24, a[2] << 24, a[3] << 24});
            }
        std::vector<ColorVertex> pts;
        pts.reserve(s.points.size());
        for (const auto& p : s.points)
            pts.push_back({p.x, p.y, 0, 0xC0FFE080});
        d.SetTexture(0, nullptr);
        d.SetRenderState(RenderState::PointSize, SoftDevice::FloatBits(2.0f));
        d.SetRenderState(RenderState::AlphaTestEnable, 0u);
        d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
        d.SetRenderState(RenderState::SrcBlend, BlendFactor::SrcAlpha);
        d.SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcAlpha);
        d.DrawPointList(pts.data(), static_cast<int>(pts.size()));
        d3d.EndScene();
        d3d.Present();
        benchmark::DoNotOptimize(d.BackBuffer()[1234]);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    UUtils::FreeConfig();
}
BENCHMARK(BM_SoftDeviceFrame)->Unit(benchmark::kMillisecond);

// --- SDL2's software renderer -----------------------------------------------------------------

SDL_Texture* SdlTexture(SDL_Renderer* r, const Picture& p, SDL_BlendMode mode) {
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, p.w, p.h);
    SDL_UpdateTexture(t, nullptr, p.argb.data(), p.w * 4);
    SDL_SetTextureBlendMode(t, mode);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
}

void BM_SdlSoftwareFrame(benchmark::State& state) {
    const Scene& s = TheScene();
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    if (!r) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Texture* background = SdlTexture(r, s.background, SDL_BLENDMODE_NONE);
    SDL_Texture* board = SdlTexture(r, s.board, SDL_BLENDMODE_BLEND);
    SDL_Texture* marble = SdlTexture(r, s.marble, SDL_BLENDMODE_BLEND);
    SDL_Texture* glow = SdlTexture(r, s.glow, SDL_BLENDMODE_ADD);
    SDL_Texture* figure = SdlTexture(r, s.figure, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(glow, 200, 200, 200);
    std::vector<SDL_Vertex> iris;
    std::vector<int> indices;
    size_t cell = 0;
    for (int j = 0; j <= 60; ++j)
        for (int i = 0; i <= 80; ++i, ++cell) {
            const auto& a = s.iris[cell];
            auto vtx = [](float x, float y, uint32_t alpha) {
                return SDL_Vertex{{x, y}, {0, 0, 0, static_cast<Uint8>(alpha)}, {0, 0}};
            };
            int base = static_cast<int>(iris.size());
            float x0 = 10.0f * i, y0 = 10.0f * j;
            iris.push_back(vtx(x0, y0, a[0]));
            iris.push_back(vtx(x0 + 10, y0, a[1]));
            iris.push_back(vtx(x0 + 10, y0 + 10, a[2]));
            iris.push_back(vtx(x0, y0 + 10, a[3]));
            for (int k : {0, 1, 2, 0, 2, 3})
                indices.push_back(base + k);
        }
    std::vector<SDL_Rect> points;
    for (const auto& p : s.points)
        points.push_back(SDL_Rect{static_cast<int>(p.x) - 1, static_cast<int>(p.y) - 1, 2, 2});
    for (auto _ : state) {
        SDL_Rect bg{0, 0, 800, 600};
        SDL_RenderCopy(r, background, nullptr, &bg);
        SDL_Rect bd{150, 50, 500, 500};
        SDL_RenderCopy(r, board, nullptr, &bd);
        for (size_t i = 0; i < s.marbles.size(); ++i) {
            SDL_SetTextureAlphaMod(marble, i % 2 ? 255 : 180);
            SDL_Rect m{static_cast<int>(s.marbles[i].x), static_cast<int>(s.marbles[i].y), 50, 50};
            SDL_RenderCopy(r, marble, nullptr, &m);
        }
        for (const auto& f : s.figures) {
            SDL_Rect m{static_cast<int>(f.x), static_cast<int>(f.y), 80, 120};
            SDL_RenderCopyEx(r, figure, nullptr, &m, 0, nullptr, SDL_FLIP_HORIZONTAL);
        }
        for (const auto& g : s.glows) {
            SDL_Rect m{static_cast<int>(g.x), static_cast<int>(g.y), 64, 64};
            SDL_RenderCopy(r, glow, nullptr, &m);
        }
        SDL_RenderGeometry(r, nullptr, iris.data(), static_cast<int>(iris.size()), indices.data(),
                           static_cast<int>(indices.size()));
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, 255, 224, 128, 192);
        SDL_RenderFillRects(r, points.data(), static_cast<int>(points.size()));
        SDL_RenderPresent(r);
        benchmark::DoNotOptimize(static_cast<uint32_t*>(target->pixels)[1234]);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_SdlSoftwareFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
