// The software device's drawing: vertices onto the screen grid, quads and
// triangles into rows of pixels, each row through the span loops of
// SoftSpans.h.

#include "platform/SoftDevice.h"

#include "platform/SoftPipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace SoftSpans;

namespace {

constexpr int SubPixelBits = 8;
constexpr int64_t SubPixel = int64_t{1} << SubPixelBits;
// Vertices beyond this many pixels from the origin are pulled in (keeps the
// edge arithmetic inside 64 bits).
constexpr int64_t CoordLimit = int64_t{1} << (18 + SubPixelBits);

inline int64_t FloorDiv(int64_t a, int64_t b) { // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

inline int64_t Snap(double v) {
#if defined(__SSE2__) && defined(__x86_64__)
    double s = v * static_cast<double>(SubPixel);
    if (s > -static_cast<double>(CoordLimit) && s < static_cast<double>(CoordLimit))
        return _mm_cvtsd_si64(_mm_set_sd(s)); // the default rounding mode: nearest, halves to even
#endif
    double f = std::nearbyint(v * static_cast<double>(SubPixel));
    if (!(f > -static_cast<double>(CoordLimit))) // also NaN
        return -CoordLimit;
    if (f > static_cast<double>(CoordLimit))
        return CoordLimit;
    return static_cast<int64_t>(f);
}

// floor(v) as an integer, for a texture position: beyond +-2^62 it is held
// there, and NaN gives 0 (such a position picks some texel, never a wild index).
inline int64_t FloorToInt(double v) {
    if (std::fabs(v) < 4.0e15) {
        auto t = static_cast<int64_t>(v); // towards zero
        return t - (static_cast<double>(t) > v ? 1 : 0);
    }
    if (std::isnan(v))
        return 0;
    constexpr double Limit = 0x1p62;
    return static_cast<int64_t>(std::floor(std::clamp(v, -Limit, Limit)));
}

inline int WrapIndex(int64_t i, int size) {
    if (i >= 0 && i < size)
        return static_cast<int>(i);
    int64_t m = i % size;
    return static_cast<int>(m < 0 ? m + size : m);
}

// The stage result of one pixel of texel t and diffuse colour d, by the
// general form (what every combine loop gives).
inline uint32_t StagePixel(const SoftDevice::Pipeline& p, uint32_t t, uint32_t d) {
    uint32_t cx, cy, ax, ay;
    StageOperands(p.colorOp, p.colorArg1, p.colorArg2, t, d, cx, cy);
    StageOperands(p.alphaOp, p.alphaArg1, p.alphaArg2, t, d, ax, ay);
    return Mul8x4((cx & 0x00FFFFFFu) | (ax & 0xFF000000u), (cy & 0x00FFFFFFu) | (ay & 0xFF000000u));
}

// The stage result of a row of n pixels: the texels themselves where the
// stage passes them on, else made into out. texRow: the texels (null: no
// texture); difRow: the diffuse colours (null: difConst for every pixel).
const uint32_t* StageRow(const SoftDevice::Pipeline& p, const uint32_t* texRow, const uint32_t* difRow,
                         uint32_t difConst, uint32_t* out, int n) {
    if (p.identity)
        return texRow;
    if (p.generic) {
        for (int i = 0; i < n; ++i)
            out[i] = StagePixel(p, texRow ? texRow[i] : 0xFFFFFFFFu, difRow ? difRow[i] : difConst);
    } else if (p.constCombine) {
        CombineConst(texRow, p.factors, out, n);
    } else {
        p.combine(texRow, difRow, difConst, p.constRgb, p.constA, out, n);
    }
    return out;
}

// How the texel indices of a run of pixels go: one by one upwards or
// downwards from a first index without wrapping, or any other way.
enum class TexelRun { Up, Down, Any };

// The texel index of each of the n pixels from pixel p0 on, wrapped into
// [0, size), when the texture position runs from t0 at e0 to t1 at e1 (1/256
// pixel): WrapIndex(FloorToInt(t0 + (p * 256 - e0) * (t1 - t0) / (e1 - e0))),
// or of t0 when e1 = e0. For Up and Down, first is the first index and lut
// is filled only when fill is set; for Any lut holds every index.
//
// One texel a pixel (t1 - t0 = +-(e1 - e0) / 256), the usual case, needs no
// division: the product and the quotient are exact, and where t0 is a
// multiple of 2^-20 (every texture position of a float times a power of two
// up to 2^-4 is), so is every position, which the sums then hold exactly; so
// pixel i's position is the first one's plus or minus i.
TexelRun TexelIndices(int p0, int n, double t0, double t1, int64_t e0, int64_t e1, int size, bool fill,
                      int* lut, int& first) {
    auto fillRun = [&](int64_t f, int sign) {
        int w = WrapIndex(f, size);
        first = w;
        bool inside = sign > 0 ? w + n <= size : w - (n - 1) >= 0;
        if (fill || !inside)
            for (int i = 0; i < n; ++i) {
                lut[i] = w;
                w += sign;
                if (w == size)
                    w = 0;
                else if (w < 0)
                    w = size - 1;
            }
        return !inside ? TexelRun::Any : sign > 0 ? TexelRun::Up : TexelRun::Down;
    };
    if (e1 == e0) {
        int w = WrapIndex(FloorToInt(t0), size);
        first = w;
        std::fill_n(lut, n, w);
        return n == 1 ? TexelRun::Up : TexelRun::Any;
    }
    const double d = t1 - t0, D = static_cast<double>(e1 - e0);
    const int64_t a0 = static_cast<int64_t>(p0) * SubPixel - e0;
    const int64_t a1 = static_cast<int64_t>(p0 + n - 1) * SubPixel - e0;
    const int sign = d * 256 == D ? 1 : d * 256 == -D ? -1 : 0;
    constexpr int64_t Small = int64_t{1} << 26;
    if (sign != 0 && n > 1 && std::abs(e1 - e0) < Small && std::abs(a0) < Small && std::abs(a1) < Small &&
        std::fabs(t0) < 0x1p30 &&
        static_cast<double>(static_cast<int64_t>(t0 * 0x1p20)) == t0 * 0x1p20) // t0 a multiple of 2^-20
        return fillRun(FloorToInt(t0 + static_cast<double>(a0) * d / D), sign);
    for (int i = 0; i < n; ++i) {
        double t = t0 + static_cast<double>(static_cast<int64_t>(p0 + i) * SubPixel - e0) * d / D;
        lut[i] = WrapIndex(FloorToInt(t), size);
    }
    first = lut[0];
    bool up = lut[0] + n <= size;
    for (int i = 1; up && i < n; ++i)
        up = lut[i] == lut[i - 1] + 1;
    if (up)
        return TexelRun::Up;
    bool down = lut[0] - (n - 1) >= 0;
    for (int i = 1; down && i < n; ++i)
        down = lut[i] == lut[i - 1] - 1;
    return down ? TexelRun::Down : TexelRun::Any;
}

} // namespace

inline __attribute__((always_inline)) SoftDevice::RasterVertex
SoftDevice::ToRaster(float x, float y, float z, uint32_t color, float u, float v) const {
    double X = x, Y = y, Z = z;
    double tw = texture_ ? texture_->Width() : 1, th = texture_ ? texture_->Height() : 1;
#if defined(__SSE2__)
    // x and y side by side, each summed in the same order as below.
    __m128d t = _mm_mul_pd(_mm_load_pd(sxy_[0]), _mm_set1_pd(X));
    t = _mm_add_pd(t, _mm_mul_pd(_mm_load_pd(sxy_[1]), _mm_set1_pd(Y)));
    t = _mm_add_pd(t, _mm_mul_pd(_mm_load_pd(sxy_[2]), _mm_set1_pd(Z)));
    t = _mm_add_pd(t, _mm_load_pd(sxy_[3]));
    if (affine_) { // both snapped at once where both are in range, as Snap does each
        const __m128d limit = _mm_set1_pd(static_cast<double>(CoordLimit));
        __m128d s = _mm_mul_pd(t, _mm_set1_pd(static_cast<double>(SubPixel)));
        __m128d in = _mm_and_pd(_mm_cmpgt_pd(s, _mm_sub_pd(_mm_setzero_pd(), limit)), _mm_cmplt_pd(s, limit));
        if (_mm_movemask_pd(in) == 3) {
            __m128i r = _mm_cvtpd_epi32(s); // the default rounding mode: nearest, halves to even
            return RasterVertex{_mm_cvtsi128_si32(r), _mm_cvtsi128_si32(_mm_shuffle_epi32(r, 1)), color,
                                static_cast<double>(u) * tw, static_cast<double>(v) * th};
        }
    }
    double sx = _mm_cvtsd_f64(t), sy = _mm_cvtsd_f64(_mm_unpackhi_pd(t, t));
#else
    double sx = sx_[0] * X + sx_[1] * Y + sx_[2] * Z + sx_[3];
    double sy = sy_[0] * X + sy_[1] * Y + sy_[2] * Z + sy_[3];
#endif
    if (!affine_) {
        double w = sw_[0] * X + sw_[1] * Y + sw_[2] * Z + sw_[3];
        if (w != 0) {
            sx /= w;
            sy /= w;
        }
    }
    return RasterVertex{Snap(sx), Snap(sy), color, static_cast<double>(u) * tw, static_cast<double>(v) * th};
}

template <class Vertex> int32_t SoftDevice::DrawVertices(const Vertex* vertices, int triangleCount) {
    if (!inScene_ || !vertices || triangleCount < 0)
        return SoftResult::InvalidCall;
    auto toRaster = [this](const Vertex& s) __attribute__((always_inline)) {
        if constexpr (std::is_same_v<Vertex, TexturedVertex>)
            return ToRaster(s.X, s.Y, s.Z, s.Color, s.U, s.V);
        else
            return ToRaster(s.X, s.Y, s.Z, s.Color, 0, 0);
    };
    if (triangleCount == 2) { // the common quad, without a heap allocation
        RasterVertex rv[4];
        for (int i = 0; i < 4; ++i)
            rv[i] = toRaster(vertices[i]);
        return DrawStrip(rv, 2);
    }
    std::vector<RasterVertex> rv;
    rv.reserve(static_cast<size_t>(triangleCount) + 2);
    for (int i = 0; i < triangleCount + 2; ++i)
        rv.push_back(toRaster(vertices[i]));
    return DrawStrip(rv.data(), triangleCount);
}

int32_t SoftDevice::DrawTriangleStrip(const ColorVertex* vertices, int triangleCount) {
    return DrawVertices(vertices, triangleCount);
}

int32_t SoftDevice::DrawTriangleStrip(const TexturedVertex* vertices, int triangleCount) {
    return DrawVertices(vertices, triangleCount);
}

namespace {
inline int64_t Area2(const SoftDevice::RasterVertex& a, const SoftDevice::RasterVertex& b,
                     const SoftDevice::RasterVertex& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}
} // namespace

int32_t SoftDevice::DrawStrip(const RasterVertex* v, int triangleCount) {
    bool flat = GetRenderState(RenderState::ShadeMode) == static_cast<uint32_t>(ShadeMode::Flat);
    auto cull = static_cast<CullMode>(GetRenderState(RenderState::CullMode));
    if (triangleCount == 2) {
        bool rect = v[0].x == v[2].x && v[1].x == v[3].x && v[0].y == v[1].y && v[2].y == v[3].y &&
                    v[0].u == v[2].u && v[1].u == v[3].u && v[0].v == v[1].v && v[2].v == v[3].v;
        bool constColor =
            flat ? v[0].color == v[1].color
                 : (v[0].color == v[1].color && v[1].color == v[2].color && v[2].color == v[3].color);
        if (rect && constColor) {
            int64_t area = Area2(v[0], v[1], v[2]);
            if (area == 0 || (cull == CullMode::Clockwise && area > 0) ||
                (cull == CullMode::CounterClockwise && area < 0))
                return SoftResult::Ok;
            DrawRect(v, v[0].color);
            return SoftResult::Ok;
        }
        if (rect && !flat && DrawGradientRect(v))
            return SoftResult::Ok;
    }
    for (int i = 0; i < triangleCount; ++i) {
        const RasterVertex& a = (i & 1) ? v[i + 1] : v[i];
        const RasterVertex& b = (i & 1) ? v[i] : v[i + 1];
        const RasterVertex& c = v[i + 2];
        int64_t area = Area2(a, b, c);
        if (area == 0 || (cull == CullMode::Clockwise && area > 0) ||
            (cull == CullMode::CounterClockwise && area < 0))
            continue;
        DrawTriangle(a, b, c, flat ? v[i].color : 0);
    }
    return SoftResult::Ok;
}

// The pixels whose centres lie in [x0, x1) x [y0, y1) (1/256 pixel), within
// the screen: [px0, px1) x [py0, py1); false when there are none.
inline __attribute__((always_inline)) bool SoftDevice::ScreenPixels(int64_t x0, int64_t y0, int64_t x1,
                                                                    int64_t y1, int& px0, int& py0, int& px1,
                                                                    int& py1) const {
    auto ceilPixel = [](int64_t v) { // CeilDiv(v, SubPixel): the arithmetic shift floors
        return static_cast<int>((v + SubPixel - 1) >> SubPixelBits);
    };
    px0 = ceilPixel(x0);
    px1 = ceilPixel(x1);
    py0 = ceilPixel(y0);
    py1 = ceilPixel(y1);
    ClipRect(px0, py0, px1, py1);
    return px0 < px1 && py0 < py1;
}

// An axis-aligned quad whose texture position follows x along the width and
// y along the height: v[0], v[1] share one horizontal edge, v[2], v[3] the other.
// Every pixel takes the one diffuse colour color.
void SoftDevice::DrawRect(const RasterVertex* v, uint32_t color) {
    int64_t xa = v[0].x, xb = v[1].x, ya = v[2].y, yb = v[0].y;
    RasterRect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb), v[0].u, v[1].u, xa, xb,
               v[2].v, v[0].v, ya, yb, color);
}

// Draws the pixels whose centres lie in [x0, x1) x [y0, y1) (1/256 pixel)
// row by row through the span loops, with the constant diffuse colour color
// (a sprite tile, a plain rectangle, a point's square); the texture position
// runs from u0 at ux0 to u1 at ux1 and v0 at vy0 to v1 at vy1 (equal ends
// give one texel).
void SoftDevice::RasterRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, double u0, double u1, int64_t ux0,
                            int64_t ux1, double v0, double v1, int64_t vy0, int64_t vy1, uint32_t color) {
    int px0, py0, px1, py1;
    if (!ScreenPixels(x0, y0, x1, y1, px0, py0, px1, py1))
        return;
    const Pipeline& p = GetPipeline(true, color);
    if (p.skip)
        return;
    if (p.constSource) {
        BlendColorRect(px0, py0, px1, py1, (p.constA << 24) | p.constRgb, p.blendKind, p);
        return;
    }
    int n = px1 - px0;
    const SoftTexture* tex = p.needTex ? p.tex : nullptr;
    TexelRun run = TexelRun::Any, runY = TexelRun::Any;
    int firstX = 0, firstY = 0;
    if (tex) { // the texel columns, and the texel row of every pixel row
        run = TexelIndices(px0, n, u0, u1, ux0, ux1, tex->Width(), p.tex16, lutX_.data(), firstX);
        runY = TexelIndices(py0, py1 - py0, v0, v1, vy0, vy1, tex->Height(), false, lutY_.data(), firstY);
    }
    // A constant diffuse colour that scales the texel, blended by alpha: both in one pass.
    const bool blendCombined = p.constCombine && !p.identity && !p.constSource && !p.generic &&
                               p.blendKind == BAlpha && !p.alphaTest && tex;
    // Texels one by one in rows one by one, as the picture is: all rows in one call.
    if (tex && !p.tex16 && run == TexelRun::Up && runY != TexelRun::Any && !p.alphaTest &&
        ((p.identity && (p.blendKind == BOff || p.blendKind == BAlpha)) || blendCombined)) {
        const ptrdiff_t pitch = tex->Pitch() / 4;
        SpanRows rows{backBuffer_.data() + static_cast<size_t>(py0) * bbWidth_ + px0,
                      bbWidth_,
                      reinterpret_cast<const uint32_t*>(tex->Bits()) + firstY * pitch + firstX,
                      runY == TexelRun::Up ? pitch : -pitch,
                      n,
                      py1 - py0};
        if (blendCombined)
            BlendAlphaCombinedRows(rows, p.factors);
        else if (p.blendKind == BOff)
            MaskCopyRows(rows);
        else
            BlendAlphaRows(rows);
        return;
    }
    for (int py = py0; py < py1; ++py) {
        uint32_t* dst = backBuffer_.data() + static_cast<size_t>(py) * bbWidth_ + px0;
        const uint32_t* texRow = nullptr;
        if (tex) {
            int ty = runY == TexelRun::Up     ? firstY + (py - py0)
                     : runY == TexelRun::Down ? firstY - (py - py0)
                                              : lutY_[static_cast<size_t>(py - py0)];
            const uint8_t* row = tex->Bits() + static_cast<size_t>(ty) * tex->Pitch();
            if (!p.tex16) {
                const auto* row32 = reinterpret_cast<const uint32_t*>(row);
                if (run == TexelRun::Up) {
                    texRow = row32 + firstX;
                } else if (run == TexelRun::Down) { // mirrored: the texels of one row run backwards
                    CopyReversed(row32 + firstX - (n - 1), texSpan_.data(), n);
                    texRow = texSpan_.data();
                } else {
                    for (int i = 0; i < n; ++i)
                        texSpan_[i] = row32[lutX_[i]];
                    texRow = texSpan_.data();
                }
            } else {
                const auto* row16 = reinterpret_cast<const uint16_t*>(row);
                for (int i = 0; i < n; ++i)
                    texSpan_[i] = Expand1555(row16[lutX_[i]]);
                texRow = texSpan_.data();
            }
        }
        if (blendCombined) {
            BlendAlphaCombined(dst, texRow, p.factors, n);
            continue;
        }
        p.blend(dst, StageRow(p, texRow, nullptr, color, srcSpan_.data(), n), n, p.info);
    }
}

// The pixels [px0, px1) x [py0, py1), within the screen, under the one
// source colour s in blend kind bk, s having passed the alpha test (the rows
// for the vector loops go through the loop that p's alpha test picks, which
// leaves the byte above the colour as p's own blend leaves it).
inline __attribute__((always_inline)) void SoftDevice::BlendColorRect(int px0, int py0, int px1, int py1,
                                                                      uint32_t s, int bk, const Pipeline& p) {
    const int n = px1 - px0;
    uint32_t* dst = backBuffer_.data() + static_cast<size_t>(py0) * bbWidth_ + px0;
    if (bk == BOff) { // the colour replaces the pixels
        for (int py = py0; py < py1; ++py, dst += bbWidth_)
            FillSpan(dst, n, s & 0x00FFFFFFu);
        return;
    }
    if (n <= NarrowRow) { // a point's square, mostly
        BlendColorRowsNarrow(dst, bbWidth_, n, py1 - py0, s, bk, p.info);
        return;
    }
    std::fill_n(srcSpan_.data(), n, s);
    const BlendFn blend = BlendLoop(bk, p.alphaTest);
    for (int py = py0; py < py1; ++py, dst += bbWidth_)
        blend(dst, srcSpan_.data(), n, p.info);
}

// 1 / area, kept for the next quad of the same size (the cells of a grid).
// The two triangles of a quad have areas of opposite signs, and 1 / -a is
// exactly -(1 / a), so the magnitude is what is kept.
double SoftDevice::InverseArea(int64_t area) {
    int64_t size = area < 0 ? -area : area;
    if (size != inverseAreaOf_) {
        inverseArea_ = 1.0 / static_cast<double>(size);
        inverseAreaOf_ = size;
    }
    return area < 0 ? -inverseArea_ : inverseArea_;
}

// An axis-aligned quad (corners as DrawRect has them) with colours that vary
// and no texture: both triangles in one pass, each pixel taking the colour
// plane of the triangle that owns it. False when the quad needs the
// per-triangle path (a texture).
bool SoftDevice::DrawGradientRect(const RasterVertex* v) {
    int64_t area = Area2(v[0], v[1], v[2]);
    auto cull = static_cast<CullMode>(GetRenderState(RenderState::CullMode));
    if (area == 0 || (cull == CullMode::Clockwise && area > 0) ||
        (cull == CullMode::CounterClockwise && area < 0))
        return true;
    const Pipeline& p = GetPipeline(false, v[0].color);
    if (p.needTex || p.generic)
        return false;
    if (p.skip)
        return true;
    int64_t x0 = std::min(v[0].x, v[1].x), x1 = std::max(v[0].x, v[1].x);
    int64_t y0 = std::min(v[0].y, v[2].y), y1 = std::max(v[0].y, v[2].y);
    int px0, py0, px1, py1;
    if (!ScreenPixels(x0, y0, x1, y1, px0, py0, px1, py1))
        return true;

    // The diagonal v1 -> v2 oriented as an edge of the first triangle taken
    // clockwise; pixels with E >= bias lie in the first triangle.
    const RasterVertex& ds = area > 0 ? v[1] : v[2];
    const RasterVertex& de = area > 0 ? v[2] : v[1];
    int64_t ddx = de.x - ds.x, ddy = de.y - ds.y;
    int64_t bias = (ddy < 0 || (ddy == 0 && ddx > 0)) ? 0 : 1;
    int64_t D = ddy * SubPixel;
    if (D == 0)
        return true;

    // Colour planes c(px, py) = c0 + cx px + cy py (whole pixels) of the
    // triangles (v0, v1, v2) and (v1, v2, v3), per channel b, g, r, a; only
    // the channels that vary need one.
    struct Plane {
        double c0, cx, cy;
    };
    Plane planes[2][4];
    int varying[4];
    int nVarying = 0;
    uint32_t constBits = 0;
    const uint32_t differ = (v[1].color ^ v[0].color) | (v[2].color ^ v[0].color) | (v[3].color ^ v[0].color);
    for (int c = 0; c < 4; ++c) {
        if ((differ >> (8 * c)) & 255)
            varying[nVarying++] = c;
        else
            constBits |= v[0].color & (255u << (8 * c));
    }
    const RasterVertex* tris[2][3] = {{&v[0], &v[1], &v[2]}, {&v[1], &v[2], &v[3]}};
    for (int t = 0; t < 2; ++t) {
        const RasterVertex* a = tris[t][0];
        const RasterVertex* b = tris[t][1];
        const RasterVertex* c = tris[t][2];
        double inv = InverseArea(Area2(*a, *b, *c));
        // The weight of each vertex is the edge function of the opposite edge,
        // E(P) = A Px + B Py + C in 1/256 pixel.
        const RasterVertex* edge[3][2] = {{b, c}, {c, a}, {a, b}};
        const RasterVertex* vert[3] = {a, b, c};
        double EA[3], EB[3], EC[3];
        for (int k = 0; k < 3; ++k) {
            const RasterVertex& s = *edge[k][0];
            const RasterVertex& e = *edge[k][1];
            EA[k] = static_cast<double>(-(e.y - s.y));
            EB[k] = static_cast<double>(e.x - s.x);
            EC[k] = -EA[k] * static_cast<double>(s.x) - EB[k] * static_cast<double>(s.y);
        }
        for (int j = 0; j < nVarying; ++j) {
            int ch = varying[j];
            Plane pl{0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                double f = static_cast<double>((vert[k]->color >> (8 * ch)) & 255);
                pl.c0 += EC[k] * f;
                pl.cx += EA[k] * SubPixel * f;
                pl.cy += EB[k] * SubPixel * f;
            }
            pl.c0 *= inv;
            pl.cx *= inv;
            pl.cy *= inv;
            planes[t][ch] = pl;
        }
    }

    // The split of each row, stepped from row to row without a division:
    // first-triangle pixels are px >= ceil((bias - K) / -D) (D < 0) or
    // px <= floor((K - bias) / D) (D > 0), where K grows by ddx * 256 a row.
    bool firstLeft = D > 0;
    int64_t M = firstLeft ? D : -D;
    int64_t K0 = ddx * (static_cast<int64_t>(py0) * SubPixel - ds.y) + ddy * ds.x;
    int64_t N = firstLeft ? K0 - bias : bias - K0;
    int64_t delta = firstLeft ? ddx * SubPixel : -ddx * SubPixel;
    int64_t q = FloorDiv(N, M), r = N - q * M;
    int64_t dq = FloorDiv(delta, M), dr = delta - dq * M;

    // Untextured gradients mostly take the diffuse colour as it is.
    bool difIsSource = p.colorKind == KDif && p.alphaKind == KDif;
    // The iris and the fades: only alpha varies, blended over the pixels.
    bool alphaOnly = difIsSource && nVarying == 1 && varying[0] == 3 && p.blendKind == BAlpha && !p.alphaTest;
    int n = px1 - px0;
    if (alphaOnly) {
        const Plane& l = planes[firstLeft ? 0 : 1][3];
        const Plane& rt = planes[firstLeft ? 1 : 0][3];
        if (BlendAlphaRampRowsWide(
                AlphaRampRows{backBuffer_.data() + static_cast<size_t>(py0) * bbWidth_ + px0,
                              static_cast<size_t>(bbWidth_), py0, py1, px0, n, l.c0, l.cx, l.cy, rt.c0, rt.cx,
                              rt.cy, firstLeft, q, r, dq, dr, M, constBits}))
            return true;
    }
    for (int py = py0; py < py1; ++py) {
        int64_t edgePx = firstLeft ? q + 1 : q + (r != 0 ? 1 : 0); // first pixel of the right part
        int split = static_cast<int>(std::clamp<int64_t>(edgePx - px0, 0, n));
        q += dq;
        r += dr;
        if (r >= M) {
            r -= M;
            ++q;
        }
        uint32_t* dst = backBuffer_.data() + static_cast<size_t>(py) * bbWidth_ + px0;
        if (alphaOnly) {
            const Plane& l = planes[firstLeft ? 0 : 1][3];
            const Plane& rt = planes[firstLeft ? 1 : 0][3];
            BlendAlphaRamp(dst, n, split, l.c0 + l.cx * px0 + l.cy * py, l.cx,
                           rt.c0 + rt.cx * (px0 + split) + rt.cy * py, rt.cx, constBits);
            continue;
        }
        std::fill_n(difSpan_.data(), n, constBits);
        for (int part = 0; part < 2; ++part) {
            int i0 = part == 0 ? 0 : split, i1 = part == 0 ? split : n;
            if (i0 >= i1)
                continue;
            int t = (part == 0) == firstLeft ? 0 : 1;
            for (int j = 0; j < nVarying; ++j) {
                int ch = varying[j];
                const Plane& pl = planes[t][ch];
                OrChannel(difSpan_.data() + i0, i1 - i0, pl.c0 + pl.cx * (px0 + i0) + pl.cy * py, pl.cx,
                          8 * ch);
            }
        }
        const uint32_t* src = difSpan_.data();
        if (!difIsSource) {
            p.combine(nullptr, difSpan_.data(), 0, p.constRgb, p.constA, srcSpan_.data(), n);
            src = srcSpan_.data();
        }
        p.blend(dst, src, n, p.info);
    }
    return true;
}

void SoftDevice::DrawTriangle(const RasterVertex& a0, const RasterVertex& b0, const RasterVertex& c0,
                              uint32_t flatColor) {
    // Orient clockwise on screen (y down), so inside means every edge function >= 0.
    const RasterVertex* a = &a0;
    const RasterVertex* b = &b0;
    const RasterVertex* c = &c0;
    int64_t area = Area2(*a, *b, *c);
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    bool flat = GetRenderState(RenderState::ShadeMode) == static_cast<uint32_t>(ShadeMode::Flat);
    bool constDif = flat || (a->color == b->color && b->color == c->color);
    uint32_t difConst = flat ? flatColor : a->color;

    int px0 = static_cast<int>(CeilDiv(std::min({a->x, b->x, c->x}), SubPixel));
    int px1 = static_cast<int>(FloorDiv(std::max({a->x, b->x, c->x}), SubPixel)) + 1;
    int py0 = static_cast<int>(CeilDiv(std::min({a->y, b->y, c->y}), SubPixel));
    int py1 = static_cast<int>(FloorDiv(std::max({a->y, b->y, c->y}), SubPixel)) + 1;
    ClipRect(px0, py0, px1, py1);
    if (px0 >= px1 || py0 >= py1)
        return;

    const Pipeline& p = GetPipeline(constDif, difConst);
    if (p.skip)
        return;

    // Edge e runs from s to t; its function at P is dx (Py - sy) - dy (Px - sx),
    // the area of (s, t, P); the opposite vertex weighs by it.
    struct Edge {
        int64_t dx, dy, sx, sy;
        int64_t bias; // 0 on a top or left edge (its pixels are inside), else 1
    };
    auto makeEdge = [](const RasterVertex& s, const RasterVertex& t) {
        Edge e{t.x - s.x, t.y - s.y, s.x, s.y, 1};
        if (e.dy < 0 || (e.dy == 0 && e.dx > 0))
            e.bias = 0;
        return e;
    };
    // Weight of a is the edge b->c, of b the edge c->a, of c the edge a->b.
    Edge edges[3] = {makeEdge(*b, *c), makeEdge(*c, *a), makeEdge(*a, *b)};
    const RasterVertex* verts[3] = {a, b, c};

    // Attributes: B, G, R, A of the diffuse colour, then u and v.
    double attr[3][6];
    for (int k = 0; k < 3; ++k) {
        uint32_t col = verts[k]->color;
        attr[k][0] = col & 255;
        attr[k][1] = (col >> 8) & 255;
        attr[k][2] = (col >> 16) & 255;
        attr[k][3] = col >> 24;
        attr[k][4] = verts[k]->u;
        attr[k][5] = verts[k]->v;
    }
    double inv = 1.0 / static_cast<double>(area);
    // Change of each attribute per pixel step in x: the edge function falls by dy * 256.
    double step[6];
    for (int j = 0; j < 6; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k)
            s -= static_cast<double>(edges[k].dy * SubPixel) * attr[k][j];
        step[j] = s * inv;
    }
    const SoftTexture* tex = p.needTex ? p.tex : nullptr;
    const uint32_t* src = nullptr;
    if (p.constSource) {
        std::fill_n(srcSpan_.data(), px1 - px0, (p.constA << 24) | p.constRgb);
        src = srcSpan_.data();
    }

    for (int py = py0; py < py1; ++py) {
        int64_t Py = static_cast<int64_t>(py) * SubPixel;
        int64_t lo = px0, hi = px1 - 1;
        for (const Edge& e : edges) {
            int64_t K = e.dx * (Py - e.sy) + e.dy * e.sx; // E(px) = K - dy * 256 * px
            int64_t D = e.dy * SubPixel;
            if (D == 0) {
                if (K < e.bias)
                    hi = lo - 1;
            } else if (D < 0) {
                lo = std::max(lo, CeilDiv(e.bias - K, -D));
            } else {
                hi = std::min(hi, FloorDiv(K - e.bias, D));
            }
        }
        if (lo > hi)
            continue;
        int n = static_cast<int>(hi - lo + 1);
        int64_t Px = lo * SubPixel;
        double val[6];
        for (int j = 0; j < 6; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) {
                const Edge& e = edges[k];
                double ev = static_cast<double>(e.dx * (Py - e.sy) - e.dy * (Px - e.sx));
                s += ev * attr[k][j];
            }
            val[j] = s * inv;
        }
        if (p.needDif) {
            double bch = val[0], gch = val[1], rch = val[2], ach = val[3];
            for (int i = 0; i < n; ++i) {
                difSpan_[i] = (static_cast<uint32_t>(Channel(ach)) << 24) |
                              (static_cast<uint32_t>(Channel(rch)) << 16) |
                              (static_cast<uint32_t>(Channel(gch)) << 8) |
                              static_cast<uint32_t>(Channel(bch));
                bch += step[0];
                gch += step[1];
                rch += step[2];
                ach += step[3];
            }
        }
        if (tex) {
            double u = val[4], v = val[5];
            int tw = tex->Width(), th = tex->Height();
            for (int i = 0; i < n; ++i) {
                int tx = WrapIndex(FloorToInt(u), tw);
                int ty = WrapIndex(FloorToInt(v), th);
                texSpan_[i] = tex->Texel(tx, ty);
                u += step[4];
                v += step[5];
            }
        }
        const uint32_t* texRow = tex ? texSpan_.data() : nullptr;
        const uint32_t* difRow = p.needDif ? difSpan_.data() : nullptr;
        if (!p.constSource)
            src = StageRow(p, texRow, difRow, difConst, srcSpan_.data(), n);
        uint32_t* dst = backBuffer_.data() + static_cast<size_t>(py) * bbWidth_ + lo;
        p.blend(dst, src, n, p.info);
    }
}

int32_t SoftDevice::DrawPointList(const ColorVertex* vertices, int count) {
    if (!inScene_ || !vertices || count < 0)
        return SoftResult::InvalidCall;
    float size = std::bit_cast<float>(GetRenderState(RenderState::PointSize));
    if (!(size >= 1.0f))
        size = 1.0f;
    if (size > 64.0f)
        size = 64.0f;
    int64_t half = static_cast<int64_t>(std::nearbyint(static_cast<double>(size) * SubPixel / 2));
    if (count == 0)
        return SoftResult::Ok;
    // Every pixel of a point takes the texel at (0, 0) and the point's colour,
    // so each point is a rectangle of one source colour. One pipeline serves
    // the list (the first point's; what in it hangs on that colour is left
    // unused), and what a colour decides (the stage result, the alpha test, a
    // constant source's choice of blend) is decided per point, as the
    // pipeline made for the point's own colour decides it.
    const Pipeline& p = GetPipeline(true, vertices[0].Color);
    const uint32_t texel = p.tex ? p.tex->Texel(0, 0) : 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i) {
        const auto& v = vertices[i];
        RasterVertex r = ToRaster(v.X, v.Y, v.Z, v.Color, 0, 0);
        int px0, py0, px1, py1;
        if (!ScreenPixels(r.x - half, r.y - half, r.x + half, r.y + half, px0, py0, px1, py1))
            continue;
        const uint32_t s = StagePixel(p, texel, v.Color);
        int bk = p.statesBlendKind;
        if ((p.statesAlphaTest && !p.pass[s >> 24]) || (p.constSource && !BlendForColour(bk, s)))
            continue;
        BlendColorRect(px0, py0, px1, py1, s, bk, p);
    }
    return SoftResult::Ok;
}
