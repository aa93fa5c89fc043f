// One typical game frame, part by part, drawn by our software device and,
// for comparison, by pixman (the compositing library of cairo and the X
// server) and by SDL2's own software renderer: an opaque 800 x 600 background
// (four tiles), a 500 x 500 board layer with alpha, 100 marbles of 50 x 50
// with alpha (half of them faded), 20 mirrored figures, 30 additive glows,
// the 81 x 61 grid of four-corner cells of the iris fade and 300 points.
//
// Each renderer draws the same scene from the same pictures, as fast as it
// can: pixman with premultiplied a8r8g8b8 pictures (SRC for the background,
// OVER with a solid mask for the faded ones, ADD for the glows, a nearest
// transform for the mirroring, per iris cell a solid fill or a bilinear 2 x 2
// picture, and for comparison the whole iris as one bilinear stretch); SDL
// with its nearest blend modes. Before timing, the closing
// lines say how far the pixels of each part lie from the device's; after it,
// a table gives the median times and the ratios device / pixman and
// device / SDL per part.
//
// Run it pinned to one core, e.g. taskset -c 3 build/bench/DeviceBench. The
// defaults (41 repetitions, randomly interleaved, medians only) can be
// changed with the usual benchmark flags.

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "platform/SoftDevice.h"

#include "bench/RatioReporter.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- the scene, independent of the renderer ---------------------------------------------

struct Picture {
    // The pixels lie row by row without padding, so (x, y) is argb[y * w + x] and a row is w * 4
    // bytes. The renderers convert from this form to whatever they need.
    int w, h;
    std::vector<uint32_t> argb; // straight (not premultiplied) alpha
};

// Red grows with x and green with y, both from 0 to 254, and blue is x ^ y, so neighbouring pixels
// differ. The alpha is 255 throughout, which is why this part may be drawn without blending.
Picture MakeBackground() {
    Picture p{800, 600, std::vector<uint32_t>(800 * 600)};
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            p.argb[y * 800 + x] =
                0xFF000000u | ((x * 255 / 800) << 16) | ((y * 255 / 600) << 8) | ((x ^ y) & 255);
    return p;
}

// Squares of 50 pixels alternate between two colours and two alphas, with an opaque line along the
// left and top of each square. Pixel (0, 0) is on a line and gets alpha 255; pixel (51, 1) is in a
// light square (1 + 0 is odd) and gets 90.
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

// A disc that is solid out to two thirds of its radius and then fades linearly to nothing at the
// rim. The colour is stored in the corners too, where alpha is 0: the glow is added without regard
// to alpha, so there the whole square shows.
Picture MakeDisc(int size, uint32_t rgb) {
    Picture p{size, size, std::vector<uint32_t>(static_cast<size_t>(size * size))};
    double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distances are taken from the pixel centre, hence the + 0.5, which keeps the disc
            // symmetric. They are in units of the radius, so 1 is the rim.
            double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
            // At d = 0.8 the alpha is 255 * 0.6 = 153. The test for d >= 1 also keeps a negative
            // value from being cast to an unsigned number, which would spill into the colour bits.
            uint32_t a = d >= 1 ? 0 : static_cast<uint32_t>(std::lrint(255 * std::min(1.0, (1 - d) * 3)));
            p.argb[y * size + x] = (a << 24) | rgb;
        }
    return p;
}

// A slanted body with a stepped outline on a clear ground. It is not symmetric, so a renderer that
// failed to mirror it would show up in the pixel comparison.
Picture MakeFigure() {
    Picture p{80, 120, std::vector<uint32_t>(80 * 120)};
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 80; ++x) {
            // The middle of the body moves left by one pixel every 8 rows and its half width grows
            // from 20 to 29 within each 30 rows. Row 0 covers x = 21 to 59; row 119 has its middle
            // at 26 and covers 0 to 54, cut off at the left edge.
            bool body = std::abs(x - 40 + y / 8) < 20 + (y % 30) / 3;
            p.argb[y * 80 + x] = body ? (0xFF000000u | (static_cast<uint32_t>(x * 3) << 16) | 0x4020) : 0;
        }
    return p;
}

// The top left corner of a picture, or the middle of a point. Only the points have fractions; the
// other positions are whole numbers, so the casts to int in the pixman and SDL code lose nothing.
struct Placement {
    float x, y;
};

constexpr int MarbleFade = 180; // the alpha of every other marble
constexpr int GlowAlpha = 200;  // additive glows: the colour scaled by 200 / 255
// Straight alpha, 192 of 255. The device and SDL take it as it is, while pixman needs it
// premultiplied through PixmanColor.
constexpr uint32_t PointColor = 0xC0FFE080;

// The members are filled by their initialisers before the constructor body computes the positions.
// After that the scene is only read, as all renderers share one through TheScene.
struct Scene {
    Picture background = MakeBackground();
    Picture board = MakeBoard();
    Picture marble = MakeDisc(50, 0x3080E0);
    Picture glow = MakeDisc(64, 0xFFC040);
    Picture figure = MakeFigure();
    std::vector<Placement> marbles, figures, glows, points;
    // Cells are stored row by row, 81 to a row, so cell (i, j) is at j * 81 + i. The renderers
    // walk them in the same order, and pixman's grid computes this index directly.
    std::vector<std::array<uint32_t, 4>> iris; // corner alphas per cell: TL, TR, BR, BL
    Scene() {
        // Ten by ten marbles that touch but do not overlap, from (220, 20) to the lower right edge
        // at (720, 520). As a row has an even number, i % 2 picks whole columns: the even ones are
        // faded.
        for (int i = 0; i < 100; ++i)
            marbles.push_back(
                {static_cast<float>(220 + 50 * (i % 10)), static_cast<float>(20 + 50 * (i / 10))});
        // The figures are 80 wide but only 37 apart, so they overlap. The last starts at x = 723
        // and ends at 803, three pixels past the picture, so each renderer has to clip it.
        for (int i = 0; i < 20; ++i)
            figures.push_back({static_cast<float>(20 + 37 * i), static_cast<float>(440 + (i % 3) * 10)});
        // Glows of 64 x 64 in steps of (17, 15) lie several deep, so the sums saturate: red is 255
        // * 200 / 255 = 200 per layer, and two layers already exceed 255.
        for (int i = 0; i < 30; ++i)
            glows.push_back({static_cast<float>(200 + 17 * i), static_cast<float>(30 + 15 * i)});
        // The points stay within x = 150 to 450 and y = 180 to 420. Their squares therefore never
        // reach the edge, which matters for pixman's fills, as those are not clipped.
        for (int i = 0; i < 300; ++i)
            points.push_back({static_cast<float>(300 + 150 * std::cos(i * 0.21)),
                              static_cast<float>(300 + 120 * std::sin(i * 0.37))});
        // The iris: clear at the centre, black from its wobbling rim on.
        auto alpha = [](double x, double y) {
            double cx = 400, cy = 300, R = 200, t = 0.3;
            double d = std::hypot(x - cx, y - cy), a = std::atan2(x - cx, y - cy);
            // The rim lies between 250 and 270 pixels from the centre, depending on the angle.
            // Inside it alpha grows in proportion to the distance: where the rim is at 250, a
            // corner 125 pixels out gets 128.
            double w = 20 * std::fabs(std::sin(5 * a + 20 * t)) + R + 50;
            return d < w ? static_cast<uint32_t>(std::lrint(255 * d / w)) : 255u;
        };
        // 80 x 60 cells of 10 pixels would cover the picture; the extra column and row start at x
        // = 800 and y = 600 and lie wholly outside. Renderers must cope with them.
        for (int j = 0; j <= 60; ++j)
            for (int i = 0; i <= 80; ++i) {
                double x = 10 * i, y = 10 * j;
                iris.push_back({alpha(x, y), alpha(x + 10, y), alpha(x + 10, y + 10), alpha(x, y + 10)});
            }
    }
};

// Built on the first call and alive until the program ends, so the renderers can hold references
// to it.
const Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The parts of the frame; Whole draws them all in this order. IrisStretch,
// pixman's only, is the iris not cell by cell but as one bilinear stretch of
// the 82 x 62 grid of corner values (the cells share their corners).
enum Part : int {
    // The values index PartKeys and PartTitles, and the loop for the whole frame runs from 0 up to
    // Whole, so the order here is also the drawing order. The tables have PartCount + 1 entries to
    // make room for IrisStretch.
    Background,
    Board,
    Marbles,
    Figures,
    Glows,
    Iris,
    Points,
    Whole,
    PartCount,
    IrisStretch = PartCount
};
// The keys become part of the benchmark names, by which the medians are looked up later and which
// a filter flag matches.
const char* const PartKeys[PartCount + 1] = {"background", "board",  "marbles", "figures",     "glows",
                                             "iris",       "points", "frame",   "iris-stretch"};
const char* const PartTitles[PartCount + 1] = {"opaque 800 x 600 background",
                                               "500 x 500 board with alpha",
                                               "100 marbles, half faded",
                                               "20 mirrored figures",
                                               "30 additive glows",
                                               "iris grid, 81 x 61 cells",
                                               "300 points",
                                               "whole frame",
                                               "iris, pixman: one stretch"};

// The pixel square a point of size 2 covers, as the device places it: the
// position snapped to 1/256 pixel, the pixels whose centres lie in [p - 1, p + 1).
int PointLeft(float p) {
    // Whole numbers are pixel centres here. For p = 300 the left pixel is 299 and the square
    // covers 299 and 300; for p = 300.3 the lower bound is about 299.3, so it covers 300 and 301.
    return static_cast<int>(std::ceil((std::nearbyint(static_cast<double>(p) * 256) - 256) / 256));
}

// A renderer of the scene into an 800 x 600 picture of 0x??RRGGBB pixels.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void Clear() = 0; // to black
    // 800 * 600 pixels in one run without row padding, valid to read after Frame. The top byte may
    // hold anything, so comparisons must leave it out.
    virtual const uint32_t* Pixels() = 0;
    // One part, or all (Whole), as one frame.
    void Frame(int part) {
        // Nothing is cleared here: a part is drawn over what the picture already holds. Begin and
        // End run once per call, so their cost is in the time of every single part but only once
        // in that of the whole frame.
        Begin();
        if (part == Whole) {
            for (int p = 0; p < Whole; ++p)
                Draw(p);
        } else {
            Draw(part);
        }
        End();
    }

protected:
    virtual void Begin() {}
    virtual void Draw(int part) = 0;
    virtual void End() {}
};

// --- our device -----------------------------------------------------------------------------

struct PageRect {
    // Shares ownership of the page; u, v, w and h give the used area in texels. The rest of the
    // page is never written and must not be sampled.
    std::shared_ptr<SoftTexture> page;
    int u, v, w, h;
};

// Uploads a picture as tiles of at most 512 x 512, one page per tile.
std::vector<PageRect> Upload(SoftDevice& dev, const Picture& p) {
    // Tiles come out row by row, from left to right, and DrawSprite relies on that order to place
    // them. The 800 x 600 background gives 512 x 512, 288 x 512, 512 x 88 and 288 x 88.
    std::vector<PageRect> tiles;
    for (int ty = 0; ty < p.h; ty += 512)
        for (int tx = 0; tx < p.w; tx += 512) {
            PageRect r{nullptr, 0, 0, std::min(512, p.w - tx), std::min(512, p.h - ty)};
            dev.CreateTexture(512, 512, 1, 0, PixelFormat::A8R8G8B8, MemoryPool::Managed, r.page);
            LockedRect locked;
            TRect rect{0, 0, r.w, r.h};
            r.page->LockRect(0, locked, &rect, 0);
            // Copied row by row because the locked page has its own pitch in bytes, which need not
            // equal the tile's width times 4.
            for (int y = 0; y < r.h; ++y)
                std::memcpy(static_cast<uint8_t*>(locked.Bits) + y * locked.Pitch,
                            &p.argb[(ty + y) * p.w + tx], static_cast<size_t>(r.w) * 4);
            r.page->UnlockRect(0);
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
    // Mode 0 blends by alpha: the fade goes into the diffuse alpha and the colour stays white.
    // Other modes add, and there the strength goes into the colour instead: 200 gives the grey
    // 0xC8C8C8.
    uint32_t diffuse = mode == 0 ? (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFF
                                 : 0xFF000000u | static_cast<uint32_t>(alpha) * 0x010101u;
    if (mode == 0 && alpha == 255 && !blend) {
        d.SetRenderState(RenderState::AlphaBlendEnable, 0u);
    } else if (mode == 0) {
        d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
        d.SetRenderState(RenderState::SrcBlend, BlendFactor::SrcAlpha);
        d.SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcAlpha);
        // At full alpha the texture's own alpha is used alone, which saves a multiplication by 255
        // / 255; a faded sprite needs the product of both.
        d.SetTextureStageState(0, StageState::AlphaOp,
                               alpha == 255 ? TextureOp::SelectArg1 : TextureOp::Modulate);
        d.SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Texture);
        d.SetTextureStageState(0, StageState::AlphaArg2, TextureArg::Diffuse);
    } else {
        // With One and One the source alpha has no weight, so the glow's clear corners are added
        // as well, and the blend argument plays no part. The other renderers' glow pictures are
        // prepared to match this.
        d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
        d.SetRenderState(RenderState::SrcBlend, BlendFactor::One);
        d.SetRenderState(RenderState::DestBlend, BlendFactor::One);
    }
    d.SetTextureStageState(0, StageState::MinFilter, TextureFilter::None);
    d.SetTextureStageState(0, StageState::MagFilter, TextureFilter::None);
    int ox = 0, oy = 0;
    for (const PageRect& t : tiles) {
        // In Direct3D 9 pixel centres lie on whole coordinates, so the quad moves by half a pixel
        // to put texel centres on them. For X = 150 the quad starts at 149.5, and pixel 150
        // samples at 0.5 / 512, the middle of texel 0.
        float x0 = X + static_cast<float>(ox) - 0.5f, y0 = Y + static_cast<float>(oy) - 0.5f;
        float x1 = x0 + static_cast<float>(t.w), y1 = y0 + static_cast<float>(t.h);
        float u0 = static_cast<float>(t.u) / 512, u1 = static_cast<float>(t.u + t.w) / 512;
        // This flips each tile within itself and leaves the order of tiles alone, so mirroring is
        // for pictures of a single tile, as the 80 x 120 figure is.
        if (mirror)
            std::swap(u0, u1);
        float v0 = static_cast<float>(t.v) / 512, v1 = static_cast<float>(t.v + t.h) / 512;
        // Strip order: lower left, lower right, upper left, upper right. Two triangles share the
        // diagonal, and all vertices carry the same diffuse colour, as flat shading expects.
        TexturedVertex v[4] = {{x0, y1, 0, diffuse, u0, v1},
                               {x1, y1, 0, diffuse, u1, v1},
                               {x0, y0, 0, diffuse, u0, v0},
                               {x1, y0, 0, diffuse, u1, v0}};
        d.SetTexture(0, t.page);
        d.DrawTriangleStrip(v, 2);
        ox += t.w;
        // The width of 800 is fixed here, so a picture of several tiles must be 800 wide. For the
        // background ox goes 0, 512, 800; at 800 the next row starts, lower by the height of the
        // row just finished.
        if (ox >= 800 || (tiles.size() > 1 && ox >= 512 + 288)) {
            ox = 0;
            oy += t.h;
        }
    }
}

class DeviceRenderer : public Renderer {
public:
    // Initialize has to come before the uploads, which create their pages on the device. Pages and
    // point vertices are made once here, so the timed frames contain drawing only.
    DeviceRenderer() : s(TheScene()) {
        UUtils::SetConfigFromText("<Tolvane Force16Bit=\"0\"/>");
        d3d.Initialize(800, 600, nullptr, nullptr);
        SoftDevice& d = *d3d.Device;
        background = Upload(d, s.background);
        board = Upload(d, s.board);
        marble = Upload(d, s.marble);
        glow = Upload(d, s.glow);
        figure = Upload(d, s.figure);
        for (const auto& p : s.points)
            points.push_back({p.x, p.y, 0, PointColor});
    }
    ~DeviceRenderer() override { UUtils::FreeConfig(); }

    // Writes straight to the back buffer, outside any scene.
    void Clear() override { std::fill_n(d3d.Device->BackBuffer(), 800 * 600, 0u); }
    const uint32_t* Pixels() override { return d3d.Device->BackBuffer(); }

protected:
    void Begin() override { d3d.BeginScene(); }
    // Every timed frame includes the Present. Pixels are read, and further parts drawn on top,
    // after it, so this code depends on the back buffer keeping its contents across Present.
    void End() override {
        d3d.EndScene();
        d3d.Present();
    }
    void Draw(int part) override {
        SoftDevice& d = *d3d.Device;
        switch (part) {
        case Background:
            DrawSprite(d, background, 0, 0, 255, 0, false, false);
            break;
        case Board:
            DrawSprite(d, board, 150, 50, 255, 0, true, false);
            break;
        case Marbles:
            // Faded and full marbles alternate, so the alpha stage changes its operation with each
            // sprite.
            for (size_t i = 0; i < s.marbles.size(); ++i)
                DrawSprite(d, marble, s.marbles[i].x, s.marbles[i].y, i % 2 ? 255 : MarbleFade, 0, true,
                           false);
            break;
        case Figures:
            for (const auto& f : s.figures)
                DrawSprite(d, figure, f.x, f.y, 255, 0, true, true);
            break;
        case Glows:
            for (const auto& g : s.glows)
                DrawSprite(d, glow, g.x, g.y, GlowAlpha, 2, true, false);
            break;
        case Iris: {
            size_t cell = 0;
            for (int j = 0; j <= 60; ++j)
                for (int i = 0; i <= 80; ++i, ++cell) {
                    const auto& a = s.iris[cell];
                    d3d.FillRect(TRect{10 * i, 10 * j, 10 * i + 10, 10 * j + 10},
                                 {a[0] << 24, a[1] << 24, a[2] << 24, a[3] << 24});
                }
            break;
        }
        case Points:
            // The points set the states they depend on themselves, since the sprites drawn earlier
            // may have left a texture bound or additive blending on. The size is a float passed as
            // its bit pattern, because render states are integers.
            d.SetTexture(0, nullptr);
            d.SetRenderState(RenderState::PointSize, SoftDevice::FloatBits(2.0f));
            d.SetRenderState(RenderState::AlphaTestEnable, 0u);
            d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
            d.SetRenderState(RenderState::SrcBlend, BlendFactor::SrcAlpha);
            d.SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcAlpha);
            d.DrawPointList(points.data(), static_cast<int>(points.size()));
            break;
        }
    }

private:
    const Scene& s;
    // Declared before the page lists, so that it is destroyed after them: the pages are released
    // while the device still exists.
    TD3DDevice d3d;
    std::vector<PageRect> background, board, marble, glow, figure;
    std::vector<ColorVertex> points;
};

// --- pixman ----------------------------------------------------------------------------------

struct PixmanImage {
    // Owns one reference, or nothing when null. Copying is forbidden so that the reference is
    // dropped exactly once. The field is to be assigned only while it is null, as assigning does
    // not release an earlier image.
    pixman_image_t* image = nullptr;
    explicit PixmanImage(pixman_image_t* i = nullptr) : image(i) {}
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
    ~PixmanImage() {
        if (image)
            pixman_image_unref(image);
    }
    operator pixman_image_t*() const { return image; }
};

// Alpha is kept and each colour channel becomes channel * alpha / 255, rounded, as pixman expects
// of its a8r8g8b8 pictures.
uint32_t Premultiply(uint32_t argb) {
    uint32_t a = argb >> 24, out = a << 24;
    for (int s = 0; s < 24; s += 8) {
        // Adding 128 and then x >> 8 gives the rounded division by 255 without dividing. Channel
        // 64 at alpha 192: x = 12288 + 128 = 12416, plus 48 is 12464, and 12464 >> 8 = 48.
        uint32_t x = ((argb >> s) & 255) * a + 128;
        out |= ((x + (x >> 8)) >> 8) << s;
    }
    return out;
}

pixman_color_t PixmanColor(uint32_t argb) { // premultiplied, 16 bits a channel
    uint32_t p = Premultiply(argb);
    // Multiplying by 257 repeats the byte in both halves, so 255 becomes exactly 65535 and 192
    // becomes 49344.
    auto c = [&](int s) { return static_cast<uint16_t>(((p >> s) & 255) * 257); };
    return pixman_color_t{c(16), c(8), c(0), c(24)};
}

class PixmanRenderer : public Renderer {
public:
    PixmanRenderer() : s(TheScene()), target(800 * 600) {
        // Pixman draws into the vector's own memory and does not copy it, so target must never be
        // resized. The stride is given in bytes.
        dst.image = pixman_image_create_bits(PIXMAN_x8r8g8b8, 800, 600, target.data(), 800 * 4);
        background.image = Make(s.background, PIXMAN_a8r8g8b8, bgBits);
        board.image = Make(s.board, PIXMAN_a8r8g8b8, boardBits);
        marble.image = Make(s.marble, PIXMAN_a8r8g8b8, marbleBits);
        figure.image = Make(s.figure, PIXMAN_a8r8g8b8, figureBits);
        // The device adds the glow's whole square (the colour times 200 / 255,
        // whatever the texel's alpha): an x8r8g8b8 picture has no alpha to weigh by.
        glow.image = Make(s.glow, PIXMAN_x8r8g8b8, glowBits);
        // Used as a mask, this multiplies the source's colour and alpha by 180 / 255, which is the
        // right way to fade a premultiplied picture.
        pixman_color_t fade{0, 0, 0, static_cast<uint16_t>(MarbleFade * 257)};
        fadeMask.image = pixman_image_create_solid_fill(&fade);
        // Only the alpha matters: without component alpha, pixman weighs all channels by the
        // mask's alpha, so the zero colour does not darken the glow.
        pixman_color_t grey{0, 0, 0, static_cast<uint16_t>(GlowAlpha * 257)};
        glowMask.image = pixman_image_create_solid_fill(&grey);
        // Mirrored: destination x (a pixel centre at x + 0.5) reads source 80 - x.
        pixman_transform_t mirror;
        pixman_transform_init_identity(&mirror);
        // Source x = 80 - x: the centre of the first pixel, 0.5, reads 79.5 and so texel 79, and
        // the last, 79.5, reads 0.5 and so texel 0. Only the first row of the matrix changes; y
        // stays as it is.
        mirror.matrix[0][0] = -pixman_fixed_1;
        mirror.matrix[0][2] = pixman_int_to_fixed(s.figure.w);
        mirroredFigure.image = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.figure.w, s.figure.h,
                                                        figureBits.data(), s.figure.w * 4);
        pixman_image_set_transform(mirroredFigure, &mirror);
        pixman_image_set_filter(mirroredFigure, PIXMAN_FILTER_NEAREST, nullptr, 0);
        // An iris cell: its four corners as a 2 x 2 picture, stretched bilinearly
        // so that the corner values sit at the cell's corners (a pixel centre
        // d + 0.5 of the cell reads source 0.5 + (d + 0.5) / 10).
        cell.image = pixman_image_create_bits(PIXMAN_a8r8g8b8, 2, 2, cellBits.data(), 2 * 4);
        pixman_transform_t stretch;
        pixman_transform_init_identity(&stretch);
        // The first pixel of a cell reads 0.55, which is 5 % of the way from the first corner to
        // the second, and the last reads 1.45, which is 95 %.
        stretch.matrix[0][0] = stretch.matrix[1][1] = pixman_double_to_fixed(0.1);
        stretch.matrix[0][2] = stretch.matrix[1][2] = pixman_double_to_fixed(0.5);
        pixman_image_set_transform(cell, &stretch);
        pixman_image_set_filter(cell, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(cell, PIXMAN_REPEAT_PAD);
        gridBits.resize(82 * 62);
        for (int j = 0; j <= 61; ++j)
            for (int i = 0; i <= 81; ++i) {
                // Grid corner (i, j) is the upper left corner of cell (i, j). Column 81 and row 61
                // have no cell of their own and take the far corners of the last one: i = 81, j =
                // 5 reads cell 5 * 81 + 80 = 485 and its upper right corner.
                const auto& a = s.iris[static_cast<size_t>(std::min(j, 60) * 81 + std::min(i, 80))];
                uint32_t corner = i <= 80 ? (j <= 60 ? a[0] : a[3]) : (j <= 60 ? a[1] : a[2]);
                gridBits[static_cast<size_t>(j * 82 + i)] = corner << 24;
            }
        grid.image = pixman_image_create_bits(PIXMAN_a8r8g8b8, 82, 62, gridBits.data(), 82 * 4);
        pixman_image_set_transform(grid, &stretch);
        pixman_image_set_filter(grid, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        for (const auto& p : s.points)
            points.push_back(pixman_rectangle16_t{static_cast<int16_t>(PointLeft(p.x)),
                                                  static_cast<int16_t>(PointLeft(p.y)), 2, 2});
        pointColor = PixmanColor(PointColor);
    }
    void Clear() override { std::fill(target.begin(), target.end(), 0u); }
    const uint32_t* Pixels() override { return target.data(); }

protected:
    void Draw(int part) override {
        switch (part) {
        case Background:
            // SRC replaces the destination without reading it, the counterpart of the device
            // drawing with blending off.
            pixman_image_composite32(PIXMAN_OP_SRC, background, nullptr, dst, 0, 0, 0, 0, 0, 0, 800, 600);
            break;
        case Board:
            pixman_image_composite32(PIXMAN_OP_OVER, board, nullptr, dst, 0, 0, 0, 0, 150, 50, 500, 500);
            break;
        case Marbles:
            for (size_t i = 0; i < s.marbles.size(); ++i)
                pixman_image_composite32(PIXMAN_OP_OVER, marble, i % 2 ? nullptr : fadeMask.image, dst, 0, 0,
                                         0, 0, static_cast<int>(s.marbles[i].x),
                                         static_cast<int>(s.marbles[i].y), 50, 50);
            break;
        case Figures:
            for (const auto& f : s.figures)
                pixman_image_composite32(PIXMAN_OP_OVER, mirroredFigure, nullptr, dst, 0, 0, 0, 0,
                                         static_cast<int>(f.x), static_cast<int>(f.y), 80, 120);
            break;
        case Glows:
            for (const auto& g : s.glows)
                pixman_image_composite32(PIXMAN_OP_ADD, glow, glowMask, dst, 0, 0, 0, 0,
                                         static_cast<int>(g.x), static_cast<int>(g.y), 64, 64);
            break;
        case Iris: {
            size_t n = 0;
            for (int j = 0; j <= 60; ++j)
                for (int i = 0; i <= 80; ++i, ++n) {
                    const auto& a = s.iris[n];
                    // With four equal corners the bilinear stretch would give that same value
                    // everywhere, so a plain fill has the same result for less work. All cells
                    // beyond the rim are of this kind, at 255.
                    if (a[0] == a[1] && a[1] == a[2] && a[2] == a[3]) { // one colour: a fill, or nothing
                        if (a[0] != 0) {
                            // In the extra column and row, 800 - 10 * i or 600 - 10 * j is 0,
                            // which makes the rectangle empty. It never gets negative, as i ends
                            // at 80 and j at 60.
                            pixman_color_t c{0, 0, 0, static_cast<uint16_t>(a[0] * 257)};
                            // Fills are not clipped to the picture (composites are).
                            pixman_rectangle16_t r{static_cast<int16_t>(10 * i), static_cast<int16_t>(10 * j),
                                                   static_cast<uint16_t>(std::min(10, 800 - 10 * i)),
                                                   static_cast<uint16_t>(std::min(10, 600 - 10 * j))};
                            pixman_image_fill_rectangles(PIXMAN_OP_OVER, dst, &c, 1, &r);
                        }
                        continue;
                    }
                    // The scene lists corners around the cell, but the picture wants them row by
                    // row, so the last two change places.
                    cellBits = {a[0] << 24, a[1] << 24, a[3] << 24, a[2] << 24}; // black, premultiplied
                    pixman_image_composite32(PIXMAN_OP_OVER, cell, nullptr, dst, 0, 0, 0, 0, 10 * i, 10 * j,
                                             10, 10);
                }
            break;
        }
        case Points:
            pixman_image_fill_rectangles(PIXMAN_OP_OVER, dst, &pointColor, static_cast<int>(points.size()),
                                         points.data());
            break;
        case IrisStretch:
            pixman_image_composite32(PIXMAN_OP_OVER, grid, nullptr, dst, 0, 0, 0, 0, 0, 0, 800, 600);
            break;
        }
    }

private:
    // The returned image points into bits, so the caller must keep that vector alive and its size
    // unchanged for as long as the image is used.
    static pixman_image_t* Make(const Picture& p, pixman_format_code_t format, std::vector<uint32_t>& bits) {
        bits.resize(p.argb.size());
        std::transform(p.argb.begin(), p.argb.end(), bits.begin(), [format](uint32_t c) {
            return format == PIXMAN_x8r8g8b8 ? (c | 0xFF000000u) : Premultiply(c);
        });
        return pixman_image_create_bits(format, p.w, p.h, bits.data(), p.w * 4);
    }

    const Scene& s;
    // The pixel vectors are declared before the images that point into them, so the images are
    // released first.
    std::vector<uint32_t> target, bgBits, boardBits, marbleBits, figureBits, glowBits, gridBits;
    std::array<uint32_t, 4> cellBits{};
    PixmanImage dst, background, board, marble, figure, mirroredFigure, glow, fadeMask, glowMask, cell, grid;
    std::vector<pixman_rectangle16_t> points;
    pixman_color_t pointColor{};
};

// --- SDL2's software renderer -----------------------------------------------------------------

SDL_Texture* SdlTexture(SDL_Renderer* r, const Picture& p, SDL_BlendMode mode) {
    // The blend mode belongs to the texture, so it is set once here and not for each draw. The
    // texture belongs to its renderer and is freed with it.
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, p.w, p.h);
    SDL_UpdateTexture(t, nullptr, p.argb.data(), p.w * 4);
    SDL_SetTextureBlendMode(t, mode);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
}

class SdlRenderer : public Renderer {
public:
    SdlRenderer() : s(TheScene()) {
        target = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_RGB888);
        r = SDL_CreateSoftwareRenderer(target);
        // Without a renderer the constructor stops here; Ok then returns false and main leaves SDL
        // out of the comparison and the timing.
        if (!r)
            return;
        background = SdlTexture(r, s.background, SDL_BLENDMODE_NONE);
        board = SdlTexture(r, s.board, SDL_BLENDMODE_BLEND);
        marble = SdlTexture(r, s.marble, SDL_BLENDMODE_BLEND);
        figure = SdlTexture(r, s.figure, SDL_BLENDMODE_BLEND);
        // SDL's additive mode weighs the colour by alpha; the device adds the
        // glow's whole square, so the picture goes in with alpha 255.
        Picture square = s.glow;
        // Done on a copy, because the scene's glow is shared with the other renderers.
        for (uint32_t& c : square.argb)
            c |= 0xFF000000u;
        glow = SdlTexture(r, square, SDL_BLENDMODE_ADD);
        SDL_SetTextureColorMod(glow, GlowAlpha, GlowAlpha, GlowAlpha);
        size_t cell = 0;
        for (int j = 0; j <= 60; ++j)
            for (int i = 0; i <= 80; ++i, ++cell) {
                const auto& a = s.iris[cell];
                auto vtx = [](float x, float y, uint32_t alpha) {
                    return SDL_Vertex{{x, y}, {0, 0, 0, static_cast<Uint8>(alpha)}, {0, 0}};
                };
                // Each cell has four vertices of its own, so base is the number of its first. In
                // all that makes 4941 * 4 = 19764 vertices and 29646 indices.
                int base = static_cast<int>(iris.size());
                float x0 = 10.0f * i, y0 = 10.0f * j;
                iris.push_back(vtx(x0, y0, a[0]));
                iris.push_back(vtx(x0 + 10, y0, a[1]));
                iris.push_back(vtx(x0 + 10, y0 + 10, a[2]));
                iris.push_back(vtx(x0, y0 + 10, a[3]));
                // Two triangles that share the diagonal from upper left to lower right. Alpha runs
                // linearly within each, so inside a cell it can differ from the bilinear values.
                for (int k : {0, 1, 2, 0, 2, 3})
                    indices.push_back(base + k);
            }
        // The device's squares: [p - 1, p + 1) from the snapped position.
        for (const auto& p : s.points)
            points.push_back(SDL_Rect{PointLeft(p.x), PointLeft(p.y), 2, 2});
    }
    ~SdlRenderer() override {
        // The renderer draws into the surface, so it goes first and takes its textures along.
        if (r)
            SDL_DestroyRenderer(r);
        SDL_FreeSurface(target);
    }
    bool Ok() const { return r != nullptr; }
    void Clear() override { std::memset(target->pixels, 0, static_cast<size_t>(target->pitch) * 600); }
    const uint32_t* Pixels() override { return static_cast<const uint32_t*>(target->pixels); }

protected:
    // SDL may queue drawing calls until the present, so this belongs in the timed frame and must
    // come before the pixels are read.
    void End() override { SDL_RenderPresent(r); }
    void Draw(int part) override {
        switch (part) {
        case Background: {
            SDL_Rect bg{0, 0, 800, 600};
            SDL_RenderCopy(r, background, nullptr, &bg);
            break;
        }
        case Board: {
            SDL_Rect bd{150, 50, 500, 500};
            SDL_RenderCopy(r, board, nullptr, &bd);
            break;
        }
        case Marbles:
            for (size_t i = 0; i < s.marbles.size(); ++i) {
                // The alpha stays on the texture from one copy to the next, so it has to be set
                // back to 255 for the unfaded marbles too.
                SDL_SetTextureAlphaMod(marble, i % 2 ? 255 : MarbleFade);
                SDL_Rect m{static_cast<int>(s.marbles[i].x), static_cast<int>(s.marbles[i].y), 50, 50};
                SDL_RenderCopy(r, marble, nullptr, &m);
            }
            break;
        case Figures:
            for (const auto& f : s.figures) {
                SDL_Rect m{static_cast<int>(f.x), static_cast<int>(f.y), 80, 120};
                SDL_RenderCopyEx(r, figure, nullptr, &m, 0, nullptr, SDL_FLIP_HORIZONTAL);
            }
            break;
        case Glows:
            for (const auto& g : s.glows) {
                SDL_Rect m{static_cast<int>(g.x), static_cast<int>(g.y), 64, 64};
                SDL_RenderCopy(r, glow, nullptr, &m);
            }
            break;
        case Iris:
            // Geometry without a texture uses the renderer's draw blend mode. Iris and points each
            // set it, since either may be drawn alone.
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
            SDL_RenderGeometry(r, nullptr, iris.data(), static_cast<int>(iris.size()), indices.data(),
                               static_cast<int>(indices.size()));
            break;
        case Points:
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(r, (PointColor >> 16) & 255, (PointColor >> 8) & 255, PointColor & 255,
                                   PointColor >> 24);
            SDL_RenderFillRects(r, points.data(), static_cast<int>(points.size()));
            break;
        }
    }

private:
    const Scene& s;
    SDL_Surface* target = nullptr;
    SDL_Renderer* r = nullptr;
    SDL_Texture *background = nullptr, *board = nullptr, *marble = nullptr, *figure = nullptr,
                *glow = nullptr;
    std::vector<SDL_Vertex> iris;
    std::vector<int> indices;
    std::vector<SDL_Rect> points;
};

// --- benchmarks --------------------------------------------------------------------------------

const char* const RendererKeys[] = {"device", "pixman", "sdl"};
// Pointers without ownership, in the order of RendererKeys. They are set in main before anything
// draws, and a null entry means that renderer is not available.
Renderer* Renderers[3] = {};

// The picture is not cleared between iterations, so a part timed alone is drawn over its own
// earlier results.
void BM_Part(benchmark::State& state, int renderer, int part) {
    Renderer& r = *Renderers[renderer];
    for (auto _ : state) {
        r.Frame(part);
        // Reading one pixel of the result keeps the compiler from treating the drawing as unused.
        benchmark::DoNotOptimize(r.Pixels()[1234]);
    }
}

// For example "pixman/iris". Registration and the lookup of the medians both use this function, so
// the names always agree.
std::string Name(int renderer, int part) {
    return std::string(RendererKeys[renderer]) + "/" + PartKeys[part];
}

// Mean and largest difference per colour channel between two renderers'
// pictures of the background and one part on it (the background alone for
// itself, everything for the whole frame).
void ComparePixels() {
    std::printf("pixels: mean (largest) difference per channel from the device's, of 255\n");
    std::printf("%-30s %16s %16s\n", "part", "pixman", "sdl");
    std::vector<uint32_t> pictures[3];
    for (int part = 0; part <= IrisStretch; ++part) {
        for (int k = 0; k < 3; ++k) {
            // A picture left empty marks a renderer that cannot draw this part, and its column
            // then shows a dash.
            pictures[k].clear();
            if (!Renderers[k] || (part == IrisStretch && k == 2))
                continue;
            int own = part == IrisStretch && k == 0 ? Iris : part; // the device's iris is cell by cell
            Renderers[k]->Clear();
            // The background covers every pixel, so it needs nothing beneath it, and neither does
            // the whole frame, which begins with it. Other parts go on top of it so that blending
            // has something to mix with.
            if (own != Background && own != Whole)
                Renderers[k]->Frame(Background);
            Renderers[k]->Frame(own);
            pictures[k].assign(Renderers[k]->Pixels(), Renderers[k]->Pixels() + 800 * 600);
        }
        std::printf("%-30s", PartTitles[part]);
        for (int k = 1; k < 3; ++k) {
            if (pictures[k].empty()) {
                std::printf(" %16s", "-");
                continue;
            }
            double sum = 0;
            int largest = 0;
            for (size_t i = 0; i < pictures[0].size(); ++i)
                for (int sh = 0; sh < 24; sh += 8) {
                    int d = std::abs(static_cast<int>((pictures[0][i] >> sh) & 255) -
                                     static_cast<int>((pictures[k][i] >> sh) & 255));
                    sum += d;
                    largest = std::max(largest, d);
                }
            char cell[32];
            // The mean is over 800 * 600 * 3 = 1440000 channel values, so a single one that is off
            // by 144 shows as 0.0001 (144).
            std::snprintf(cell, sizeof cell, "%.4f (%d)", sum / (pictures[0].size() * 3.0), largest);
            std::printf(" %16s", cell);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Defaults: 41 randomly interleaved repetitions, medians only; flags given override them.
    std::vector<char*> args(argv, argv + argc);
    // Kept in named strings because Initialize receives pointers into them as char*.
    std::string defaults[] = {"--benchmark_repetitions=41", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.05"};
    std::vector<char*> all{args[0]};
    for (std::string& d : defaults) {
        // Only the name before the "=" is compared, so --benchmark_repetitions=5 on the command
        // line leaves out the default of 41.
        std::string flag = d.substr(0, d.find('='));
        bool given = std::any_of(args.begin() + 1, args.end(),
                                 [&](const char* a) { return std::string(a).rfind(flag, 0) == 0; });
        if (!given)
            all.push_back(d.data());
    }
    all.insert(all.end(), args.begin() + 1, args.end());
    int n = static_cast<int>(all.size());
    // Initialize removes the flags it knows from the list and lowers n; whatever remains is
    // unknown and ends the program before any renderer is built.
    benchmark::Initialize(&n, all.data());
    if (benchmark::ReportUnrecognizedArguments(n, all.data()))
        return 1;

    auto device = std::make_unique<DeviceRenderer>();
    auto pixman = std::make_unique<PixmanRenderer>();
    auto sdl = std::make_unique<SdlRenderer>();
    // The unique_ptrs keep ownership; the table only lends the renderers to the benchmark
    // functions.
    Renderers[0] = device.get();
    Renderers[1] = pixman.get();
    Renderers[2] = sdl->Ok() ? sdl.get() : nullptr;
    ComparePixels();
    for (int part = 0; part <= IrisStretch; ++part)
        for (int k = 0; k < 3; ++k)
            if (Renderers[k] && (part != IrisStretch || k == 1))
                benchmark::RegisterBenchmark(Name(k, part).c_str(), BM_Part, k, part)
                    ->Unit(benchmark::kMillisecond);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto time = [&](int k, int part) {
        auto it = reporter.Medians.find(Name(k, part));
        // 0 stands for a missing time, as when a filter skipped the benchmark or SDL is not
        // available.
        return it == reporter.Medians.end() ? 0.0 : it->second; // ms
    };
    auto cell = [](double v, const char* format) {
        // One table row formats five values before printf reads any of them, so each call takes
        // the next of eight buffers. With a single buffer all columns would show the same text.
        static char text[8][32];
        static int next = 0;
        char* t = text[next++ % 8];
        if (v > 0)
            std::snprintf(t, 32, format, v);
        else
            std::snprintf(t, 32, "-");
        return t;
    };
    std::printf("\n%-30s %10s %10s %10s %14s %11s\n", "part of the frame", "device ms", "pixman ms", "sdl ms",
                "device/pixman", "device/sdl");
    for (int part = 0; part <= IrisStretch; ++part) {
        // The stretch has no device version, so its row sets pixman's single stretch against the
        // device's iris drawn cell by cell.
        double d = time(0, part == IrisStretch ? Iris : part), p = time(1, part), q = time(2, part);
        // Without a device time there is no ratio to give, so the row is left out; the stretch row
        // also needs its pixman time.
        if (d == 0 || (part == IrisStretch && p == 0))
            continue;
        // A ratio below 1 means the device is faster: 2 ms against 4 ms prints 0.50. The checks
        // for p > 0 and q > 0 avoid a division by zero and lead to a dash.
        std::printf("%-30s %10s %10s %10s %14s %11s\n", PartTitles[part], cell(d, "%.3f"), cell(p, "%.3f"),
                    cell(q, "%.3f"), cell(p > 0 ? d / p : 0, "%.2f"), cell(q > 0 ? d / q : 0, "%.2f"));
    }
    // Cleared before the owners go out of scope at the end of main, so no dangling pointers stay
    // in the global table.
    Renderers[0] = Renderers[1] = Renderers[2] = nullptr;
    benchmark::Shutdown();
    return 0;
}
