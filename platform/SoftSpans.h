#pragma once
// The span loops of the software device (platform/SoftDevice.h): combining
// the texture and diffuse colours of a row of pixels, blending a row onto the
// back buffer, and the small fills and copies the rasteriser needs. Each loop
// has a scalar form, an SSE2 form (the baseline), and for the busiest ones an
// AVX2 form chosen at run time; all give the same pixels to the bit.
// Only the device's own sources include this.

#include "platform/SoftDevice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOLVANE_AVX2_DISPATCH 1
#endif

namespace SoftSpans {

// --- small arithmetic ----------------------------------------------------------------

inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}
inline uint32_t Mul8(uint32_t a, uint32_t b) {
    return Div255(a * b);
}

#if defined(__SSE2__)
// round(x / 255) in each 16-bit lane, x <= 255 * 255.
// ((t + (t >> 8)) >> 8 with t = x + 128, as Div255, is the high half of t * 257.
inline __m128i Div255x8(__m128i x) {
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}
#endif

// Mul8 of each of the four channels of x and y.
inline uint32_t Mul8x4(uint32_t x, uint32_t y) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i p = Div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(x)), zero),
                                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(y)), zero)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
#else
    uint32_t v = 0;
    for (int s = 0; s < 32; s += 8)
        v |= Mul8((x >> s) & 255, (y >> s) & 255) << s;
    return v;
#endif
}

// A colour channel from an interpolated value: nearest, halves to even, 0..255.
inline int Channel(double v) {
#if defined(__SSE2__)
    int c = _mm_cvtsd_si32(_mm_set_sd(v)); // the default rounding mode: nearest, halves to even
#else
    int c = static_cast<int>(std::lrint(v));
#endif
    return std::clamp(c, 0, 255);
}

// out[i] |= Channel(base + i step) << shift for i < n.
inline void OrChannel(uint32_t* out, int n, double base, double step, int shift) {
    int i = 0;
#if defined(__SSE2__)
    __m128d idx = _mm_setr_pd(0.0, 1.0);
    const __m128d two = _mm_set1_pd(2.0), b = _mm_set1_pd(base), st = _mm_set1_pd(step);
    for (; i + 2 <= n; i += 2) {
        __m128i c = _mm_cvtpd_epi32(_mm_add_pd(b, _mm_mul_pd(idx, st))); // nearest, halves to even
        c = _mm_packus_epi16(_mm_packs_epi32(c, c), c);                  // clamped to 0..255
        auto both = static_cast<uint32_t>(_mm_cvtsi128_si32(c));
        out[i] |= (both & 255u) << shift;
        out[i + 1] |= ((both >> 8) & 255u) << shift;
        idx = _mm_add_pd(idx, two);
    }
#endif
    for (; i < n; ++i)
        out[i] |= static_cast<uint32_t>(Channel(base + static_cast<double>(i) * step)) << shift;
}

// out[i] = value for i < n.
inline void FillSpan(uint32_t* out, int n, uint32_t value) {
#if defined(__SSE2__)
    if (n >= 4) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(value));
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        if (i < n) // the last few, overlapping
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 4), v);
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
        out[i] = value;
}

// out[i] = in[n - 1 - i] for i < n.
inline void CopyReversed(const uint32_t* in, uint32_t* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - 4 - i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi32(x, 0x1B));
    }
#endif
    for (; i < n; ++i)
        out[i] = in[n - 1 - i];
}

// A 16-bit A1R5G5B5 texel widened to 0xAARRGGBB (5-bit channels by bit replication).
inline uint32_t Expand1555(uint32_t t) {
    uint32_t r = (t >> 10) & 31, g = (t >> 5) & 31, b = t & 31;
    r = (r << 3) | (r >> 2);
    g = (g << 3) | (g >> 2);
    b = (b << 3) | (b >> 2);
    uint32_t a = (t & 0x8000u) ? 0xFF000000u : 0u;
    return a | (r << 16) | (g << 8) | b;
}

// --- per-span colour combination -------------------------------------------------------

// Where one part (the colour or the alpha) of the stage result comes from.
enum Kind : int { KTex = 0, KConst = 1, KDif = 2, KMul = 3 };

using CombineFn = void (*)(const uint32_t* tex, const uint32_t* dif, uint32_t difConst, uint32_t constRgb,
                           uint32_t constA, uint32_t* out, int n);

// The loop for colour kind ck, alpha kind ak, diffuse per pixel (difArray) or constant.
CombineFn CombineLoop(int ck, int ak, bool difArray);

// The multipliers m and addends k of CombineConst, per channel b, g, r, a,
// and once more (two pixels, as the vector loops load them).
struct CombineFactors {
    alignas(16) std::array<uint16_t, 8> m{};
    alignas(16) std::array<uint16_t, 8> k{};
    void Set(int channel, uint16_t mul, uint16_t add) {
        m[static_cast<size_t>(channel)] = m[static_cast<size_t>(channel) + 4] = mul;
        k[static_cast<size_t>(channel)] = k[static_cast<size_t>(channel) + 4] = add;
    }
};

// The stage result with a constant diffuse colour: each channel c of the
// texel t becomes round((t * m[c] + k[c]) / 255), which gives the texel
// (m 255, k 0), a constant (m 0, k 255 x value) or the product (m the diffuse channel).
void CombineConst(const uint32_t* tex, const CombineFactors& f, uint32_t* out, int n);

// CombineConst of the texels tex[i] into the stage result, blended by its
// alpha onto dst[i] (the BAlpha loop), for i < n, in one pass.
void BlendAlphaCombined(uint32_t* dst, const uint32_t* tex, const CombineFactors& f, int n);

// One part (the colour or the alpha) of op(arg1, arg2) for one pixel, as
// the product of x and y by channels (Mul8x4): a selection is its operand
// times white. The general form, for the combinations no loop above serves.
inline void StageOperands(TextureOp op, TextureArg arg1, TextureArg arg2, uint32_t tex, uint32_t dif,
                          uint32_t& x, uint32_t& y) {
    auto pick = [&](TextureArg a) { return a == TextureArg::Texture ? tex : dif; };
    y = 0xFFFFFFFFu;
    switch (op) {
    case TextureOp::Disable:
        x = dif;
        break;
    case TextureOp::SelectArg1:
        x = pick(arg1);
        break;
    case TextureOp::SelectArg2:
        x = pick(arg2);
        break;
    default:
        x = pick(arg1);
        y = pick(arg2);
    }
}

// --- per-span blending -------------------------------------------------------------------

enum BlendKind : int { BOff = 0, BAlpha = 1, BDarken = 2, BAdd = 3, BGeneric = 4 };

struct BlendInfo {
    const uint8_t* pass; // alpha test: pass[a] != 0 keeps the pixel
    BlendFactor src;
    BlendFactor dst;
};

using BlendFn = void (*)(uint32_t* dst, const uint32_t* src, int n, const BlendInfo& info);

// The loop that blends a row of source pixels onto dst in blend kind bk,
// with or without the alpha test.
BlendFn BlendLoop(int bk, bool alphaTest);

// Rows up to this wide are too narrow for the vector loops, which take four
// pixels at a time.
constexpr int NarrowRow = 3;

// Blends the one colour s onto rows of n <= NarrowRow pixels (a point's
// square), row r at dst + r pitch, as BlendLoop(bk, false) blends a row of s,
// without a source row or a call a row.
void BlendColorRowsNarrow(uint32_t* dst, ptrdiff_t pitch, int n, int rows, uint32_t s, int bk,
                          const BlendInfo& info);

// Blends the colour rgb over dst[i], i < n, as the BAlpha loop does, with
// the alpha Channel(b0 + i s0) left of split and Channel(b1 + (i - split) s1)
// from split on: what OrChannel per part into the alpha of a span and the
// blend over it give, in one pass.
void BlendAlphaRamp(uint32_t* dst, int n, int split, double b0, double s0, double b1, double s1,
                    uint32_t rgb);

// The rows of an alpha gradient quad: row py of n pixels from dst + (py -
// py0) pitch, split where the diagonal crosses it (q, r stepped by dq, dr
// modulo M from row to row), left of it the plane l, from it on the plane rt.
struct AlphaRampRows {
    uint32_t* dst;
    size_t pitch;
    int py0, py1, px0, n;
    double lc0, lcx, lcy, rc0, rcx, rcy;
    bool firstLeft;
    int64_t q, r, dq, dr, M;
    uint32_t rgb;
};

// All rows of g with the wide loops; false (nothing drawn) where they are
// off or the rows are narrower than eight pixels.
bool BlendAlphaRampRowsWide(const AlphaRampRows& g);

// The rows of a quad whose texels run one by one: row r of n pixels at dst
// + r dstPitch, its texels at src + r srcPitch (pitches in pixels).
struct SpanRows {
    uint32_t* dst;
    ptrdiff_t dstPitch;
    const uint32_t* src;
    ptrdiff_t srcPitch;
    int n, rows;
};
// The BOff loop, the BAlpha loop and BlendAlphaCombined over all rows of g.
void MaskCopyRows(const SpanRows& g);
void BlendAlphaRows(const SpanRows& g);
void BlendAlphaCombinedRows(const SpanRows& g, const CombineFactors& f);

// Test hook behind SoftDevice::UseWideLoops.
void UseWideLoops(bool on);

#if defined(TOLVANE_AVX2_DISPATCH)
// The AVX2 forms (platform/SoftSpansAvx2.cpp), called by the loops above only.
namespace Wide {
extern const bool CpuHasAvx2;
extern bool On; // the machine has AVX2 and the test hook leaves them on
#define TOLVANE_AVX2 __attribute__((target("avx2")))
TOLVANE_AVX2 int BlendAlphaAvx2(uint32_t* dst, const uint32_t* src, int n);
TOLVANE_AVX2 int MaskCopyAvx2(uint32_t* dst, const uint32_t* src, int n);
TOLVANE_AVX2 int AddAvx2(uint32_t* dst, const uint32_t* src, int n);
TOLVANE_AVX2 int CombineConstAvx2(const uint32_t* tex, __m128i mv, __m128i kv, uint32_t* out, int n);
TOLVANE_AVX2 int BlendAlphaCombinedAvx2(uint32_t* dst, const uint32_t* tex, __m128i mv, __m128i kv, int n);
TOLVANE_AVX2 int BlendAlphaRampAvx2(uint32_t* dst, int n, int split, double b0, double s0, double b1,
                                    double s1, uint32_t rgb);
TOLVANE_AVX2 void BlendAlphaRampRowsAvx2(const AlphaRampRows& g);
TOLVANE_AVX2 void MaskCopyRowsAvx2(const SpanRows& g);
TOLVANE_AVX2 void BlendAlphaRowsAvx2(const SpanRows& g);
TOLVANE_AVX2 void BlendAlphaCombinedRowsAvx2(const SpanRows& g, __m128i mv, __m128i kv);
#undef TOLVANE_AVX2
} // namespace Wide
#endif

} // namespace SoftSpans
