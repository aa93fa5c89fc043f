#include "platform/SoftDevice.h"

#include "platform/Presenter.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TOLVANE_AVX2_DISPATCH 1
#endif

namespace {

// --- small arithmetic ----------------------------------------------------------------

constexpr int SubPixelBits = 8;
constexpr int64_t SubPixel = int64_t{1} << SubPixelBits;
// Vertices beyond this many pixels from the origin are pulled in (keeps the
// edge arithmetic inside 64 bits).
constexpr int64_t CoordLimit = int64_t{1} << (18 + SubPixelBits);

// round(x / 255) for 0 <= x <= 255 * 255.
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
// Lanes b g r a b g r a -> a a a a a a a a.
inline __m128i BroadcastAlpha(__m128i px16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}
#endif

#if defined(TOLVANE_AVX2_DISPATCH)
// The wide loops, eight pixels a step, for machines that have AVX2; each
// returns how many pixels it did (a multiple of eight) and leaves the rest
// to the SSE2 and scalar loops. The results are the same to the bit.
const bool CpuHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
bool HasAvx2 = CpuHasAvx2;

__attribute__((target("avx2"))) inline __m256i Div255x16(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// Alpha blends of the eight pixels s over the eight pixels d.
__attribute__((target("avx2"))) inline __m256i BlendAlpha8(__m256i s, __m256i d) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
    __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
    __m256i al = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sl, 0xFF), 0xFF);
    __m256i ah = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sh, 0xFF), 0xFF);
    __m256i xl =
        _mm256_add_epi16(_mm256_mullo_epi16(sl, al), _mm256_mullo_epi16(dl, _mm256_sub_epi16(full, al)));
    __m256i xh =
        _mm256_add_epi16(_mm256_mullo_epi16(sh, ah), _mm256_mullo_epi16(dh, _mm256_sub_epi16(full, ah)));
    return _mm256_and_si256(_mm256_packus_epi16(Div255x16(xl), Div255x16(xh)), _mm256_set1_epi32(0x00FFFFFF));
}

// Rows of eight pixels or more, the last eight as in BlendAlphaRampAvx2.
__attribute__((target("avx2"))) int BlendAlphaAvx2(uint32_t* dst, const uint32_t* src, int n) {
    if (n < 8)
        return 0;
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i lastS = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + n - 8));
    const __m256i lastD = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + n - 8));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i* dp = reinterpret_cast<__m256i*>(dst + i);
        __m256i a = _mm256_and_si256(s, alphaMask);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, alphaMask)) == -1) {
            _mm256_storeu_si256(dp, _mm256_and_si256(s, rgbMask));
            continue;
        }
        if (_mm256_testz_si256(s, alphaMask))
            continue;
        _mm256_storeu_si256(dp, BlendAlpha8(s, _mm256_loadu_si256(dp)));
    }
    if (i < n)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 8), BlendAlpha8(lastS, lastD));
    return n;
}

// Eight alphas b + (start + k) st, k < 8, rounded, unclamped.
__attribute__((target("avx2"))) inline __m256i Ramp8(__m256d b, __m256d st, int start) {
    auto f = static_cast<double>(start);
    __m256d x0 = _mm256_setr_pd(f, f + 1, f + 2, f + 3), x1 = _mm256_setr_pd(f + 4, f + 5, f + 6, f + 7);
    __m128i lo = _mm256_cvtpd_epi32(_mm256_add_pd(b, _mm256_mul_pd(x0, st))); // nearest, halves to even
    __m128i hi = _mm256_cvtpd_epi32(_mm256_add_pd(b, _mm256_mul_pd(x1, st)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Eight alphas from index start of a row split at split (start < split <
// start + 8): b0 + k s0 left of it, b1 + (k - split) s1 from it on, with the
// same operations as two Ramp8 and a choice between them.
__attribute__((target("avx2"))) inline __m256i RampSplit8(__m256d b0, __m256d s0, __m256d b1, __m256d s1,
                                                          int start, int split) {
    auto f = static_cast<double>(start);
    const __m256d at = _mm256_set1_pd(static_cast<double>(split));
    __m256d k0 = _mm256_setr_pd(f, f + 1, f + 2, f + 3), k1 = _mm256_setr_pd(f + 4, f + 5, f + 6, f + 7);
    __m256d m0 = _mm256_cmp_pd(k0, at, _CMP_LT_OQ), m1 = _mm256_cmp_pd(k1, at, _CMP_LT_OQ);
    __m256d i0 = _mm256_blendv_pd(_mm256_sub_pd(k0, at), k0, m0),
            i1 = _mm256_blendv_pd(_mm256_sub_pd(k1, at), k1, m1);
    __m256d lo = _mm256_add_pd(_mm256_blendv_pd(b1, b0, m0), _mm256_mul_pd(i0, _mm256_blendv_pd(s1, s0, m0)));
    __m256d hi = _mm256_add_pd(_mm256_blendv_pd(b1, b0, m1), _mm256_mul_pd(i1, _mm256_blendv_pd(s1, s0, m1)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvtpd_epi32(lo)), _mm256_cvtpd_epi32(hi), 1);
}

// Alpha blends of the colour c (16-bit lanes) over the eight pixels d with
// the alphas a (0..255 in 32-bit lanes).
__attribute__((target("avx2"))) inline __m256i BlendConst8(__m256i c, __m256i a, __m256i d) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    __m256i al = _mm256_unpacklo_epi32(a, a), ah = _mm256_unpackhi_epi32(a, a);
    __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
    __m256i xl =
        _mm256_add_epi16(_mm256_mullo_epi16(c, al), _mm256_mullo_epi16(dl, _mm256_sub_epi16(full, al)));
    __m256i xh =
        _mm256_add_epi16(_mm256_mullo_epi16(c, ah), _mm256_mullo_epi16(dh, _mm256_sub_epi16(full, ah)));
    return _mm256_and_si256(_mm256_packus_epi16(Div255x16(xl), Div255x16(xh)), _mm256_set1_epi32(0x00FFFFFF));
}

// Rows of eight pixels or more: every pixel is a function of its own first
// value only, so the last (partial) eight are done as the eight that end the
// row, from values read before anything was stored; the pixels they share
// with the step before get the same values twice.
__attribute__((target("avx2"))) inline int BlendAlphaRampAvx2(uint32_t* dst, int n, int split, double b0,
                                                              double s0, double b1, double s1, uint32_t rgb) {
    if (n < 8)
        return 0;
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255);
    const __m256i c = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(rgb)), zero);
    const __m256d vb0 = _mm256_set1_pd(b0), vs0 = _mm256_set1_pd(s0), vb1 = _mm256_set1_pd(b1),
                  vs1 = _mm256_set1_pd(s1);
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + n - 8));
    for (int k = 0;; k += 8) {
        bool tail = k + 8 > n;
        int i = tail ? n - 8 : k;
        __m256i a;
        if (i + 8 <= split) {
            a = Ramp8(vb0, vs0, i);
        } else if (i >= split) {
            a = Ramp8(vb1, vs1, i - split);
        } else {
            a = RampSplit8(vb0, vs0, vb1, vs1, i, split);
        }
        a = _mm256_min_epi32(_mm256_max_epi32(a, zero), top); // 0..255
        __m256i* dp = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(dp, BlendConst8(c, a, tail ? last : _mm256_loadu_si256(dp)));
        if (i + 8 >= n)
            break;
    }
    return n;
}

// The rows of an alpha gradient quad: row py of n pixels from dst + (py -
// py0) pitch, split where the diagonal crosses it (stepped as in
// DrawGradientRect), left of it the plane l, from it on the plane rt.
struct AlphaRampRows {
    uint32_t* dst;
    size_t pitch;
    int py0, py1, px0, n;
    double lc0, lcx, lcy, rc0, rcx, rcy;
    bool firstLeft;
    int64_t q, r, dq, dr, M;
    uint32_t rgb;
};

__attribute__((target("avx2"))) void BlendAlphaRampRowsAvx2(const AlphaRampRows& g) {
    int64_t q = g.q, r = g.r;
    uint32_t* dst = g.dst;
    for (int py = g.py0; py < g.py1; ++py, dst += g.pitch) {
        int64_t edgePx = g.firstLeft ? q + 1 : q + (r != 0 ? 1 : 0); // first pixel of the right part
        int split = static_cast<int>(std::clamp<int64_t>(edgePx - g.px0, 0, g.n));
        q += g.dq;
        r += g.dr;
        if (r >= g.M) {
            r -= g.M;
            ++q;
        }
        BlendAlphaRampAvx2(dst, g.n, split, g.lc0 + g.lcx * g.px0 + g.lcy * py, g.lcx,
                           g.rc0 + g.rcx * (g.px0 + split) + g.rcy * py, g.rcx, g.rgb);
    }
}

__attribute__((target("avx2"))) int MaskCopyAvx2(uint32_t* dst, const uint32_t* src, int n) {
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(dst + i),
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), rgbMask));
    return i;
}

__attribute__((target("avx2"))) int AddAvx2(uint32_t* dst, const uint32_t* src, int n) {
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i* dp = reinterpret_cast<__m256i*>(dst + i);
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm256_storeu_si256(dp, _mm256_and_si256(_mm256_adds_epu8(s, _mm256_loadu_si256(dp)), rgbMask));
    }
    return i;
}

__attribute__((target("avx2"))) int CombineConstAvx2(const uint32_t* tex, __m128i mv, __m128i kv,
                                                     uint32_t* out, int n) {
    if (n < 8)
        return 0;
    const __m256i m = _mm256_broadcastsi128_si256(mv), k = _mm256_broadcastsi128_si256(kv);
    const __m256i zero = _mm256_setzero_si256();
    for (int s = 0; s < n; s += 8) {
        int i = std::min(s, n - 8); // the last step: the eight that end the row (out is not tex)
        __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex + i));
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), m), k);
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), m), k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_packus_epi16(Div255x16(lo), Div255x16(hi)));
    }
    return n;
}
#endif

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

inline uint32_t Expand1555(uint32_t t) {
    uint32_t r = (t >> 10) & 31, g = (t >> 5) & 31, b = t & 31;
    r = (r << 3) | (r >> 2);
    g = (g << 3) | (g >> 2);
    b = (b << 3) | (b >> 2);
    uint32_t a = (t & 0x8000u) ? 0xFF000000u : 0u;
    return a | (r << 16) | (g << 8) | b;
}

// floor(v) as an integer (v well inside the int64_t range).
inline int64_t FloorToInt(double v) {
    if (std::fabs(v) < 4.0e15) {
        auto t = static_cast<int64_t>(v); // towards zero
        return t - (static_cast<double>(t) > v ? 1 : 0);
    }
    return FloorToInt(v);
}

inline int WrapIndex(int64_t i, int size) {
    if (i >= 0 && i < size)
        return static_cast<int>(i);
    int64_t m = i % size;
    return static_cast<int>(m < 0 ? m + size : m);
}

inline double SnapCoefficient(double c) {
    double r = std::nearbyint(c * 1048576.0) / 1048576.0;
    return std::fabs(c - r) < 1e-6 ? r : c;
}

bool IsBackBufferFormat(PixelFormat f) {
    return f == PixelFormat::X8R8G8B8 || f == PixelFormat::R5G6B5 || f == PixelFormat::A8R8G8B8;
}

// --- per-span colour combination -------------------------------------------------------

// Where one part (the colour or the alpha) of the stage result comes from.
enum Kind : int { KTex = 0, KConst = 1, KDif = 2, KMul = 3 };

using CombineFn = void (*)(const uint32_t* tex, const uint32_t* dif, uint32_t difConst, uint32_t constRgb,
                           uint32_t constA, uint32_t* out, int n);

template <int CK, int AK, bool DifArray>
void CombineSpan(const uint32_t* tex, const uint32_t* dif, uint32_t difConst, uint32_t constRgb,
                 uint32_t constA, uint32_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        uint32_t t = (CK == KTex || CK == KMul || AK == KTex || AK == KMul) ? tex[i] : 0;
        uint32_t d = DifArray ? dif[i] : difConst;
        uint32_t rgb, a;
        if constexpr (CK == KTex)
            rgb = t & 0x00FFFFFFu;
        else if constexpr (CK == KConst)
            rgb = constRgb;
        else if constexpr (CK == KDif)
            rgb = d & 0x00FFFFFFu;
        else
            rgb = (Mul8((t >> 16) & 255, (d >> 16) & 255) << 16) |
                  (Mul8((t >> 8) & 255, (d >> 8) & 255) << 8) | Mul8(t & 255, d & 255);
        if constexpr (AK == KTex)
            a = t >> 24;
        else if constexpr (AK == KConst)
            a = constA;
        else if constexpr (AK == KDif)
            a = d >> 24;
        else
            a = Mul8(t >> 24, d >> 24);
        out[i] = (a << 24) | rgb;
    }
}

template <size_t... I> constexpr std::array<CombineFn, 32> MakeCombineTable(std::index_sequence<I...>) {
    return {&CombineSpan<static_cast<int>(I / 8), static_cast<int>((I / 2) % 4), (I % 2) == 1>...};
}
constexpr auto CombineTable = MakeCombineTable(std::make_index_sequence<32>{});

// The stage result with a constant diffuse colour: each channel c of the
// texel t becomes round((t * m[c] + k[c]) / 255), which gives the texel
// (m 255, k 0), a constant (m 0, k 255 x value) or the product (m the diffuse channel).
void CombineConst(const uint32_t* tex, const std::array<uint16_t, 4>& m, const std::array<uint16_t, 4>& k,
                  uint32_t* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i mv =
        _mm_setr_epi16(static_cast<short>(m[0]), static_cast<short>(m[1]), static_cast<short>(m[2]),
                       static_cast<short>(m[3]), static_cast<short>(m[0]), static_cast<short>(m[1]),
                       static_cast<short>(m[2]), static_cast<short>(m[3]));
    const __m128i kv =
        _mm_setr_epi16(static_cast<short>(k[0]), static_cast<short>(k[1]), static_cast<short>(k[2]),
                       static_cast<short>(k[3]), static_cast<short>(k[0]), static_cast<short>(k[1]),
                       static_cast<short>(k[2]), static_cast<short>(k[3]));
    const __m128i zero = _mm_setzero_si128();
#if defined(TOLVANE_AVX2_DISPATCH)
    if (HasAvx2)
        i = CombineConstAvx2(tex, mv, kv, out, n);
#endif
    for (; i + 4 <= n; i += 4) {
        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + i));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), mv), kv);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), mv), kv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(Div255x8(lo), Div255x8(hi)));
    }
#endif
    for (; i < n; ++i) {
        uint32_t t = tex[i], v = 0;
        for (int c = 0; c < 4; ++c)
            v |= Div255(((t >> (8 * c)) & 255) * m[static_cast<size_t>(c)] + k[static_cast<size_t>(c)])
                 << (8 * c);
        out[i] = v;
    }
}

// --- per-span blending -------------------------------------------------------------------

enum BlendKind : int { BOff = 0, BAlpha = 1, BDarken = 2, BAdd = 3, BGeneric = 4 };

struct BlendInfo {
    const uint8_t* pass; // alpha test: pass[a] != 0 keeps the pixel
    BlendFactor src;
    BlendFactor dst;
};

inline uint32_t Factor(BlendFactor f, uint32_t sc, uint32_t sa) {
    switch (f) {
    case BlendFactor::Zero:
        return 0;
    case BlendFactor::One:
        return 255;
    case BlendFactor::SrcColor:
        return sc;
    case BlendFactor::InvSrcColor:
        return 255 - sc;
    case BlendFactor::SrcAlpha:
        return sa;
    case BlendFactor::InvSrcAlpha:
        return 255 - sa;
    }
    return 0;
}

using BlendFn = void (*)(uint32_t* dst, const uint32_t* src, int n, const BlendInfo& info);

// One pixel at a time; BlendSpan hands it what the vector loop leaves.
template <int BK, bool AlphaTest>
inline void BlendScalar(uint32_t* dst, const uint32_t* src, int i0, int n, const BlendInfo& info) {
    for (int i = i0; i < n; ++i) {
        uint32_t s = src[i];
        if constexpr (AlphaTest) {
            if (!info.pass[s >> 24])
                continue;
        }
        if constexpr (BK == BOff) {
            dst[i] = s & 0x00FFFFFFu;
        } else if constexpr (BK == BAlpha) {
            uint32_t a = s >> 24;
            if (a == 0)
                continue;
            if (a == 255) {
                dst[i] = s & 0x00FFFFFFu;
                continue;
            }
            uint32_t d = dst[i];
            uint32_t ia = 255 - a;
            // Red and blue side by side in 16-bit lanes (each sum stays below 65536).
            uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
            rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
            uint32_t g = Div255(((s >> 8) & 255) * a + ((d >> 8) & 255) * ia);
            dst[i] = rb | (g << 8);
        } else if constexpr (BK == BDarken) {
            uint32_t d = dst[i];
            uint32_t r = Mul8((d >> 16) & 255, 255 - ((s >> 16) & 255));
            uint32_t g = Mul8((d >> 8) & 255, 255 - ((s >> 8) & 255));
            uint32_t b = Mul8(d & 255, 255 - (s & 255));
            dst[i] = (r << 16) | (g << 8) | b;
        } else if constexpr (BK == BAdd) {
            uint32_t d = dst[i];
            uint32_t r = std::min<uint32_t>(255, ((s >> 16) & 255) + ((d >> 16) & 255));
            uint32_t g = std::min<uint32_t>(255, ((s >> 8) & 255) + ((d >> 8) & 255));
            uint32_t b = std::min<uint32_t>(255, (s & 255) + (d & 255));
            dst[i] = (r << 16) | (g << 8) | b;
        } else {
            uint32_t d = dst[i];
            uint32_t sa = s >> 24;
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
                uint32_t v = (sc * Factor(info.src, sc, sa) + dc * Factor(info.dst, sc, sa) + 127) / 255;
                out |= std::min<uint32_t>(v, 255) << shift;
            }
            dst[i] = out;
        }
    }
}

template <int BK, bool AlphaTest>
void BlendSpan(uint32_t* dst, const uint32_t* src, int n, const BlendInfo& info) {
    int i = 0;
#if defined(__SSE2__)
#if defined(TOLVANE_AVX2_DISPATCH)
    if constexpr (!AlphaTest && (BK == BAlpha || BK == BOff || BK == BAdd)) {
        if (HasAvx2)
            i = BK == BAlpha ? BlendAlphaAvx2(dst, src, n)
                : BK == BOff ? MaskCopyAvx2(dst, src, n)
                             : AddAvx2(dst, src, n);
    }
#endif
    if constexpr (!AlphaTest && BK != BGeneric) {
        const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
        const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i zero = _mm_setzero_si128();
        for (; i + 4 <= n; i += 4) {
            __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            __m128i* dp = reinterpret_cast<__m128i*>(dst + i);
            if constexpr (BK == BOff) {
                _mm_storeu_si128(dp, _mm_and_si128(s, rgbMask));
            } else if constexpr (BK == BAdd) {
                __m128i d = _mm_loadu_si128(dp);
                _mm_storeu_si128(dp, _mm_and_si128(_mm_adds_epu8(s, d), rgbMask));
            } else if constexpr (BK == BAlpha) {
                __m128i a = _mm_and_si128(s, alphaMask);
                int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(a, alphaMask));
                if (opaque == 0xFFFF) {
                    _mm_storeu_si128(dp, _mm_and_si128(s, rgbMask));
                    continue;
                }
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF)
                    continue;
                __m128i d = _mm_loadu_si128(dp);
                __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
                __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
                __m128i al = BroadcastAlpha(sl), ah = BroadcastAlpha(sh);
                __m128i full = _mm_set1_epi16(255);
                __m128i xl =
                    _mm_add_epi16(_mm_mullo_epi16(sl, al), _mm_mullo_epi16(dl, _mm_sub_epi16(full, al)));
                __m128i xh =
                    _mm_add_epi16(_mm_mullo_epi16(sh, ah), _mm_mullo_epi16(dh, _mm_sub_epi16(full, ah)));
                __m128i out = _mm_packus_epi16(Div255x8(xl), Div255x8(xh));
                _mm_storeu_si128(dp, _mm_and_si128(out, rgbMask));
            } else { // BDarken
                __m128i d = _mm_loadu_si128(dp);
                __m128i full = _mm_set1_epi16(255);
                __m128i sl = _mm_sub_epi16(full, _mm_unpacklo_epi8(s, zero));
                __m128i sh = _mm_sub_epi16(full, _mm_unpackhi_epi8(s, zero));
                __m128i xl = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), sl);
                __m128i xh = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), sh);
                __m128i out = _mm_packus_epi16(Div255x8(xl), Div255x8(xh));
                _mm_storeu_si128(dp, _mm_and_si128(out, rgbMask));
            }
        }
    }
#endif
    BlendScalar<BK, AlphaTest>(dst, src, i, n, info);
}

template <size_t... I> constexpr std::array<BlendFn, 10> MakeBlendTable(std::index_sequence<I...>) {
    return {&BlendSpan<static_cast<int>(I / 2), (I % 2) == 1>...};
}
constexpr auto BlendTable = MakeBlendTable(std::make_index_sequence<10>{});

// Blends the colour rgb over dst[i], i < n, as BlendSpan<BAlpha> does, with
// the alpha Channel(b0 + i s0) left of split and Channel(b1 + (i - split) s1)
// from split on: what OrChannel per part into the alpha of a span and the
// blend over it give, in one pass.
void BlendAlphaRamp(uint32_t* dst, int n, int split, double b0, double s0, double b1, double s1,
                    uint32_t rgb) {
    int i = 0;
#if defined(TOLVANE_AVX2_DISPATCH)
    if (HasAvx2 && n >= 8)
        i = BlendAlphaRampAvx2(dst, n, split, b0, s0, b1, s1, rgb);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(rgb)), zero);
    const __m128d vb0 = _mm_set1_pd(b0), vs0 = _mm_set1_pd(s0), vb1 = _mm_set1_pd(b1), vs1 = _mm_set1_pd(s1);
    auto ramp = [](__m128d b, __m128d st, int start)
        __attribute__((always_inline)) { // four alphas from index start, unclamped
        auto first = static_cast<double>(start);
        __m128i lo = _mm_cvtpd_epi32(_mm_add_pd(b, _mm_mul_pd(_mm_setr_pd(first, first + 1), st)));
        __m128i hi = _mm_cvtpd_epi32(_mm_add_pd(b, _mm_mul_pd(_mm_setr_pd(first + 2, first + 3), st)));
        return _mm_unpacklo_epi64(lo, hi); // nearest, halves to even
    };
    auto blend4 = [&](__m128i d, int at) __attribute__((always_inline)) {
        __m128i a;
        if (at + 4 <= split) {
            a = ramp(vb0, vs0, at);
        } else if (at >= split) {
            a = ramp(vb1, vs1, at - split);
        } else {
            __m128i lane = _mm_add_epi32(_mm_set1_epi32(at), _mm_setr_epi32(0, 1, 2, 3));
            __m128i left = _mm_cmplt_epi32(lane, _mm_set1_epi32(split));
            a = _mm_or_si128(_mm_and_si128(left, ramp(vb0, vs0, at)),
                             _mm_andnot_si128(left, ramp(vb1, vs1, at - split)));
        }
        a = _mm_packs_epi32(a, zero);
        a = _mm_min_epi16(_mm_max_epi16(a, zero), full); // 0..255
        a = _mm_unpacklo_epi16(a, a);
        __m128i al = _mm_unpacklo_epi32(a, a), ah = _mm_unpackhi_epi32(a, a);
        __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
        __m128i xl = _mm_add_epi16(_mm_mullo_epi16(c, al), _mm_mullo_epi16(dl, _mm_sub_epi16(full, al)));
        __m128i xh = _mm_add_epi16(_mm_mullo_epi16(c, ah), _mm_mullo_epi16(dh, _mm_sub_epi16(full, ah)));
        return _mm_and_si128(_mm_packus_epi16(Div255x8(xl), Div255x8(xh)), rgbMask);
    };
    for (; i + 4 <= n; i += 4) {
        __m128i* dp = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(dp, blend4(_mm_loadu_si128(dp), i));
    }
    int r = n - i;
    if (r > 0) { // the last one to three pixels, gathered into one register
        __m128i d = r == 1 ? _mm_cvtsi32_si128(static_cast<int>(dst[i]))
                           : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i));
        if (r == 3)
            d = _mm_unpacklo_epi64(d, _mm_cvtsi32_si128(static_cast<int>(dst[i + 2])));
        __m128i out = blend4(d, i);
        if (r == 1) {
            dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), out);
            if (r == 3)
                dst[i + 2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 8)));
        }
    }
#else
    for (; i < n; ++i) {
        double v = i < split ? b0 + static_cast<double>(i) * s0 : b1 + static_cast<double>(i - split) * s1;
        auto a = static_cast<uint32_t>(Channel(v));
        uint32_t d = dst[i], ia = 255 - a, out = 0;
        for (int shift = 0; shift <= 16; shift += 8)
            out |= Div255(((rgb >> shift) & 255) * a + ((d >> shift) & 255) * ia) << shift;
        dst[i] = out;
    }
#endif
}

bool Compare(CompareFunc f, uint32_t a, uint32_t ref) {
    switch (f) {
    case CompareFunc::Never:
        return false;
    case CompareFunc::Less:
        return a < ref;
    case CompareFunc::Equal:
        return a == ref;
    case CompareFunc::LessEqual:
        return a <= ref;
    case CompareFunc::Greater:
        return a > ref;
    case CompareFunc::NotEqual:
        return a != ref;
    case CompareFunc::GreaterEqual:
        return a >= ref;
    case CompareFunc::Always:
        return true;
    }
    return true;
}

} // namespace

// --- Matrix4 --------------------------------------------------------------------------------

Matrix4 Matrix4::Identity() {
    Matrix4 m;
    for (int i = 0; i < 4; ++i)
        m.M[i][i] = 1;
    return m;
}

// --- SoftTexture ------------------------------------------------------------------------------

SoftTexture::SoftTexture(int width, int height, PixelFormat format, MemoryPool pool)
    : width_(width), height_(height), format_(format), pool_(pool),
      pitch_(width * (format == PixelFormat::A8R8G8B8 ? 4 : 2)),
      bits_(static_cast<size_t>(pitch_) * static_cast<size_t>(height), 0) {}

int32_t SoftTexture::GetLevelDesc(int level, SurfaceDesc& desc) const {
    if (level != 0)
        return SoftResult::InvalidCall;
    desc = SurfaceDesc{format_, pool_, width_, height_};
    return SoftResult::Ok;
}

int32_t SoftTexture::LockRect(int level, LockedRect& locked, const TRect* rect, uint32_t /*flags*/) {
    if (level != 0)
        return SoftResult::InvalidCall;
    TRect r = rect ? *rect : TRect{0, 0, width_, height_};
    if (r.Left < 0 || r.Top < 0 || r.Right > width_ || r.Bottom > height_ || r.Left > r.Right ||
        r.Top > r.Bottom)
        return SoftResult::InvalidCall;
    bool expected = false;
    if (!locked_.compare_exchange_strong(expected, true))
        return SoftResult::InvalidCall;
    int bpp = format_ == PixelFormat::A8R8G8B8 ? 4 : 2;
    locked.Pitch = pitch_;
    locked.Bits = bits_.data() + static_cast<size_t>(r.Top) * pitch_ + static_cast<size_t>(r.Left) * bpp;
    return SoftResult::Ok;
}

int32_t SoftTexture::UnlockRect(int level) {
    if (level != 0)
        return SoftResult::InvalidCall;
    bool expected = true;
    if (!locked_.compare_exchange_strong(expected, false))
        return SoftResult::InvalidCall;
    return SoftResult::Ok;
}

uint32_t SoftTexture::RawTexel(int x, int y) const {
    const uint8_t* p = bits_.data() + static_cast<size_t>(y) * pitch_;
    if (format_ == PixelFormat::A8R8G8B8) {
        uint32_t v;
        std::memcpy(&v, p + static_cast<size_t>(x) * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, p + static_cast<size_t>(x) * 2, 2);
    return v;
}

uint32_t SoftTexture::Texel(int x, int y) const {
    uint32_t raw = RawTexel(x, y);
    return format_ == PixelFormat::A8R8G8B8 ? raw : Expand1555(raw);
}

// --- SoftDevice: pipeline setup ----------------------------------------------------------------

struct SoftDevice::RasterVertex {
    int64_t x, y;   // screen position in 1/256 pixel
    uint32_t color; // ARGB
    double u, v;    // texture position in texels
};

struct SoftDevice::Pipeline {
    const SoftTexture* tex = nullptr;
    bool tex16 = false;
    bool identity = false;    // the stage result is the texel itself
    bool constSource = false; // the stage result is one colour for every pixel
    bool needTex = false;
    bool needDif = false; // diffuse varies per pixel and is used
    bool generic = false; // a combination CombineTable has no loop for
    bool skip = false;    // the draw cannot change any pixel
    CombineFn combine = nullptr;
    bool constCombine = false; // CombineConst with mul/add serves
    std::array<uint16_t, 4> mul{}, add{};
    uint32_t difConst = 0;
    uint32_t constRgb = 0;
    uint32_t constA = 0;
    BlendFn blend = nullptr;
    BlendInfo info{};
    std::array<uint8_t, 256> pass{};
    // Stage states for the generic per-pixel path.
    TextureOp colorOp{}, alphaOp{};
    TextureArg colorArg1{}, colorArg2{}, alphaArg1{}, alphaArg2{};
};

namespace {

// A stage operand: texture, diffuse, or a known constant (white for a
// missing texture, the diffuse colour when it does not vary).
struct Leaf {
    int kind; // KTex, KDif or KConst
    uint32_t value;
};

// Resolves op(arg1, arg2) on one part (mask selects colour or alpha bits)
// into a Kind; false when CombineTable has no loop for it.
bool Resolve(TextureOp op, Leaf a1, Leaf a2, Leaf dif, uint32_t mask, int& kind, uint32_t& constant) {
    auto leafOut = [&](Leaf l) {
        kind = l.kind;
        constant = l.value & mask;
        return true;
    };
    switch (op) {
    case TextureOp::Disable:
        return leafOut(dif);
    case TextureOp::SelectArg1:
        return leafOut(a1);
    case TextureOp::SelectArg2:
        return leafOut(a2);
    case TextureOp::Modulate:
        break;
    default:
        return false;
    }
    if (a1.kind == KConst && a2.kind == KConst) {
        uint32_t v = 0;
        for (int s = 0; s < 32; s += 8)
            v |= Mul8((a1.value >> s) & 255, (a2.value >> s) & 255) << s;
        kind = KConst;
        constant = v & mask;
        return true;
    }
    if (a1.kind == KConst || a2.kind == KConst) {
        Leaf c = a1.kind == KConst ? a1 : a2;
        Leaf o = a1.kind == KConst ? a2 : a1;
        if ((c.value & mask) == mask) // times one
            return leafOut(o);
        if (o.kind == KTex && c.value == dif.value && dif.kind == KConst) {
            kind = KMul;
            return true;
        }
        return false;
    }
    if ((a1.kind == KTex && a2.kind == KDif) || (a1.kind == KDif && a2.kind == KTex)) {
        kind = KMul;
        return true;
    }
    return false;
}

uint32_t StagePart(TextureOp op, TextureArg arg1, TextureArg arg2, uint32_t tex, uint32_t dif,
                   uint32_t mask) {
    auto pick = [&](TextureArg a) { return a == TextureArg::Texture ? tex : dif; };
    uint32_t v;
    switch (op) {
    case TextureOp::Disable:
        v = dif;
        break;
    case TextureOp::SelectArg1:
        v = pick(arg1);
        break;
    case TextureOp::SelectArg2:
        v = pick(arg2);
        break;
    default: {
        uint32_t x = pick(arg1), y = pick(arg2);
        v = 0;
        for (int s = 0; s < 32; s += 8)
            v |= Mul8((x >> s) & 255, (y >> s) & 255) << s;
    }
    }
    return v & mask;
}

} // namespace

void SoftDevice::PreparePipeline(Pipeline& p, bool constantDiffuse, uint32_t diffuse) const {
    auto rs = [this](RenderState s) { return renderStates_[static_cast<int>(s)]; };
    auto ts = [this](StageState s) { return stageStates_[static_cast<int>(s)]; };

    p = Pipeline{};
    p.tex = texture_.get();
    p.tex16 = p.tex && p.tex->Format() == PixelFormat::A1R5G5B5;
    p.colorOp = static_cast<TextureOp>(ts(StageState::ColorOp));
    p.alphaOp = static_cast<TextureOp>(ts(StageState::AlphaOp));
    p.colorArg1 = static_cast<TextureArg>(ts(StageState::ColorArg1));
    p.colorArg2 = static_cast<TextureArg>(ts(StageState::ColorArg2));
    p.alphaArg1 = static_cast<TextureArg>(ts(StageState::AlphaArg1));
    p.alphaArg2 = static_cast<TextureArg>(ts(StageState::AlphaArg2));
    if (p.colorOp == TextureOp::Disable) // a disabled stage passes the diffuse colour on whole
        p.alphaOp = TextureOp::Disable;
    p.difConst = diffuse;

    Leaf texLeaf = p.tex ? Leaf{KTex, 0} : Leaf{KConst, 0xFFFFFFFFu};
    Leaf difLeaf = constantDiffuse ? Leaf{KConst, diffuse} : Leaf{KDif, 0};
    auto leaf = [&](TextureArg a) { return a == TextureArg::Texture ? texLeaf : difLeaf; };

    int ck = 0, ak = 0;
    uint32_t cc = 0, ac = 0;
    bool ok = Resolve(p.colorOp, leaf(p.colorArg1), leaf(p.colorArg2), difLeaf, 0x00FFFFFFu, ck, cc) &&
              Resolve(p.alphaOp, leaf(p.alphaArg1), leaf(p.alphaArg2), difLeaf, 0xFF000000u, ak, ac);
    // Where neither the alpha test nor the blend reads the source alpha, it
    // may come from wherever the colour comes from (often the texel itself).
    bool alphaUsed = false;
    if (rs(RenderState::AlphaTestEnable) != 0 &&
        static_cast<CompareFunc>(rs(RenderState::AlphaFunc)) != CompareFunc::Always)
        alphaUsed = true;
    if (rs(RenderState::AlphaBlendEnable) != 0) {
        for (RenderState f : {RenderState::SrcBlend, RenderState::DestBlend}) {
            auto factor = static_cast<BlendFactor>(rs(f));
            alphaUsed = alphaUsed || factor == BlendFactor::SrcAlpha || factor == BlendFactor::InvSrcAlpha;
        }
    }
    if (ok && !alphaUsed) {
        ak = ck;
        ac = 0xFF000000u;
    }
    if (ok) {
        p.constRgb = cc;
        p.constA = ac >> 24;
        p.identity = ck == KTex && ak == KTex;
        p.constSource = ck == KConst && ak == KConst;
        p.needTex = ck == KTex || ck == KMul || ak == KTex || ak == KMul;
        p.needDif = !constantDiffuse && (ck == KDif || ck == KMul || ak == KDif || ak == KMul);
        p.combine = CombineTable[static_cast<size_t>(ck * 8 + ak * 2 + (constantDiffuse ? 0 : 1))];
        if (constantDiffuse) {
            p.constCombine = true;
            for (int c = 0; c < 4; ++c) {
                int kind = c < 3 ? ck : ak;
                uint32_t dv = (diffuse >> (8 * c)) & 255;
                uint32_t cv = ((c < 3 ? cc : ac) >> (8 * c)) & 255;
                auto i = static_cast<size_t>(c);
                p.mul[i] = static_cast<uint16_t>(kind == KTex ? 255 : kind == KMul ? dv : 0);
                p.add[i] = static_cast<uint16_t>(kind == KConst ? cv * 255 : 0);
            }
        }
    } else {
        p.generic = true;
        p.needTex = p.tex != nullptr;
        p.needDif = !constantDiffuse;
    }

    // Alpha test.
    bool alphaTest = rs(RenderState::AlphaTestEnable) != 0;
    if (alphaTest) {
        auto func = static_cast<CompareFunc>(rs(RenderState::AlphaFunc));
        uint32_t ref = rs(RenderState::AlphaRef) & 255;
        bool all = true, none = true;
        for (uint32_t a = 0; a < 256; ++a) {
            p.pass[a] = Compare(func, a, ref) ? 1 : 0;
            all = all && p.pass[a];
            none = none && !p.pass[a];
        }
        if (none)
            p.skip = true;
        if (all)
            alphaTest = false;
        if (p.constSource && !p.pass[p.constA])
            p.skip = true;
        if (p.constSource)
            alphaTest = false;
    }
    p.info.pass = p.pass.data();

    // Blending.
    int bk = BOff;
    if (rs(RenderState::AlphaBlendEnable) != 0) {
        auto sf = static_cast<BlendFactor>(rs(RenderState::SrcBlend));
        auto df = static_cast<BlendFactor>(rs(RenderState::DestBlend));
        p.info.src = sf;
        p.info.dst = df;
        if (sf == BlendFactor::One && df == BlendFactor::Zero)
            bk = BOff;
        else if (sf == BlendFactor::SrcAlpha && df == BlendFactor::InvSrcAlpha)
            bk = BAlpha;
        else if (sf == BlendFactor::Zero && df == BlendFactor::InvSrcColor)
            bk = BDarken;
        else if (sf == BlendFactor::One && df == BlendFactor::One)
            bk = BAdd;
        else
            bk = BGeneric;
        if (p.constSource) {
            if (bk == BAlpha && p.constA == 255) // an opaque colour replaces the pixel
                bk = BOff;
            if (bk == BAlpha && p.constA == 0)
                p.skip = true;
            if ((bk == BAdd || bk == BDarken) && p.constRgb == 0)
                p.skip = true;
        }
    }
    p.blend = BlendTable[static_cast<size_t>(bk * 2 + (alphaTest ? 1 : 0))];
}

const SoftDevice::Pipeline& SoftDevice::GetPipeline(bool constantDiffuse, uint32_t diffuse) {
    if (!pipeline_)
        pipeline_ = std::make_unique<Pipeline>();
    if (pipelineVersion_ != stateVersion_ || pipelineConstDiffuse_ != constantDiffuse ||
        (constantDiffuse && pipelineDiffuse_ != diffuse)) {
        PreparePipeline(*pipeline_, constantDiffuse, diffuse);
        pipelineVersion_ = stateVersion_;
        pipelineConstDiffuse_ = constantDiffuse;
        pipelineDiffuse_ = diffuse;
    }
    return *pipeline_;
}

// --- SoftDevice: life cycle and states ----------------------------------------------------------

SoftDevice::SoftDevice(WindowHandle focusWindow, const PresentParams& params,
                       std::unique_ptr<Presenter> presenter)
    : focusWindow_(focusWindow), params_(params), presenter_(std::move(presenter)) {
    bbWidth_ = params.BackBufferWidth;
    bbHeight_ = params.BackBufferHeight;
    backBuffer_.assign(static_cast<size_t>(bbWidth_) * static_cast<size_t>(bbHeight_), 0);
    ResetStates();
}

SoftDevice::~SoftDevice() = default;

void SoftDevice::UseWideLoops(bool on) {
#if defined(TOLVANE_AVX2_DISPATCH)
    HasAvx2 = on && CpuHasAvx2;
#else
    (void)on;
#endif
}

uint32_t SoftDevice::FloatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

void SoftDevice::ResetStates() {
    inScene_ = false;
    ++stateVersion_;
    renderStates_.fill(0);
    auto set = [this](RenderState s, uint32_t v) { renderStates_[static_cast<int>(s)] = v; };
    set(RenderState::CullMode, static_cast<uint32_t>(CullMode::CounterClockwise));
    set(RenderState::ZEnable, 0);
    set(RenderState::ShadeMode, static_cast<uint32_t>(ShadeMode::Gouraud));
    set(RenderState::Lighting, 1);
    set(RenderState::AlphaBlendEnable, 0);
    set(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::One));
    set(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::Zero));
    set(RenderState::AlphaTestEnable, 0);
    set(RenderState::AlphaRef, 0);
    set(RenderState::AlphaFunc, static_cast<uint32_t>(CompareFunc::Always));
    set(RenderState::PointSize, FloatBits(1.0f));
    auto setStage = [this](StageState s, uint32_t v) { stageStates_[static_cast<int>(s)] = v; };
    setStage(StageState::ColorOp, static_cast<uint32_t>(TextureOp::Modulate));
    setStage(StageState::ColorArg1, static_cast<uint32_t>(TextureArg::Texture));
    setStage(StageState::ColorArg2, static_cast<uint32_t>(TextureArg::Current));
    setStage(StageState::AlphaOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    setStage(StageState::AlphaArg1, static_cast<uint32_t>(TextureArg::Texture));
    setStage(StageState::AlphaArg2, static_cast<uint32_t>(TextureArg::Current));
    setStage(StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
    setStage(StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
    texture_.reset();
    for (auto& t : transforms_)
        t = Matrix4::Identity();
    viewport_ = Viewport{0, 0, bbWidth_, bbHeight_, 0.0f, 1.0f};
    size_t row = static_cast<size_t>(std::max(bbWidth_, 1));
    texSpan_.assign(row, 0);
    difSpan_.assign(row, 0);
    srcSpan_.assign(row, 0);
    lutX_.assign(row, 0);
    lutY_.assign(static_cast<size_t>(std::max(bbHeight_, 1)), 0);
    UpdateScreenMapping();
}

void SoftDevice::SimulateDeviceLost() {
    lost_ = LostState::Lost;
}
void SoftDevice::SimulateDeviceResettable() {
    lost_ = LostState::NotReset;
}

int32_t SoftDevice::TestCooperativeLevel() {
    if (presenter_ && presenter_->TakeDeviceReset() && lost_ == LostState::None)
        lost_ = LostState::NotReset;
    switch (lost_) {
    case LostState::Lost:
        return SoftResult::DeviceLost;
    case LostState::NotReset:
        return SoftResult::DeviceNotReset;
    default:
        return SoftResult::Ok;
    }
}

int32_t SoftDevice::Reset(const PresentParams& params) {
    if (failNextReset_) {
        int32_t code = *failNextReset_;
        failNextReset_.reset();
        return code;
    }
    if (lost_ == LostState::Lost)
        return SoftResult::DeviceLost;
    if (inScene_ || params.BackBufferWidth <= 0 || params.BackBufferHeight <= 0 ||
        params.BackBufferCount > 1 || params.BackBufferWidth > 8192 || params.BackBufferHeight > 8192 ||
        (params.BackBufferFormat != PixelFormat::Unknown && !IsBackBufferFormat(params.BackBufferFormat)))
        return SoftResult::InvalidCall;
    WindowHandle window = params.DeviceWindow ? params.DeviceWindow : focusWindow_;
    if (presenter_ && presenter_->Window() != window)
        presenter_.reset();
    bool presentable = true;
    if (!presenter_ && window) {
        presenter_ = Presenter::Create(window, params.BackBufferWidth, params.BackBufferHeight);
        presentable = presenter_ != nullptr;
    } else if (presenter_) {
        presentable = presenter_->Recreate(params.BackBufferWidth, params.BackBufferHeight);
    }
    params_ = params;
    bbWidth_ = params.BackBufferWidth;
    bbHeight_ = params.BackBufferHeight;
    backBuffer_.assign(static_cast<size_t>(bbWidth_) * static_cast<size_t>(bbHeight_), 0);
    ResetStates();
    ++resetCount_;
    // A window that cannot be shown into keeps the device waiting for the
    // next reset, so that a later frame tries again instead of drawing blind.
    lost_ = presentable ? LostState::None : LostState::NotReset;
    return presentable ? SoftResult::Ok : SoftResult::NotAvailable;
}

int32_t SoftDevice::BeginScene() {
    if (inScene_)
        return SoftResult::InvalidCall;
    inScene_ = true;
    return SoftResult::Ok;
}

int32_t SoftDevice::EndScene() {
    if (!inScene_)
        return SoftResult::InvalidCall;
    inScene_ = false;
    return SoftResult::Ok;
}

int32_t SoftDevice::Clear(uint32_t flags, uint32_t color, float /*z*/, uint32_t /*stencil*/) {
    if ((flags & (ClearZBuffer | ClearStencil)) != 0)
        return SoftResult::InvalidCall;
    if ((flags & ClearTarget) == 0)
        return SoftResult::Ok;
    int x0 = viewport_.X, y0 = viewport_.Y, x1 = viewport_.X + viewport_.Width,
        y1 = viewport_.Y + viewport_.Height;
    ClipRect(x0, y0, x1, y1);
    uint32_t c = color & 0x00FFFFFFu;
    for (int y = y0; y < y1; ++y)
        std::fill_n(backBuffer_.data() + static_cast<size_t>(y) * bbWidth_ + x0, x1 - x0, c);
    return SoftResult::Ok;
}

int32_t SoftDevice::Present() {
    if (lost_ != LostState::None)
        return SoftResult::DeviceLost;
    if (presenter_ && !presenter_->Show(backBuffer_.data(), bbWidth_ * 4)) {
        // The window's texture is gone: lost until the next reset makes it anew.
        lost_ = LostState::NotReset;
        return SoftResult::DeviceLost;
    }
    ++presentCount_;
    return SoftResult::Ok;
}

int32_t SoftDevice::SetViewport(const Viewport& viewport) {
    if (viewport.Width < 0 || viewport.Height < 0 || viewport.X < 0 || viewport.Y < 0 ||
        viewport.X + viewport.Width > bbWidth_ || viewport.Y + viewport.Height > bbHeight_)
        return SoftResult::InvalidCall;
    viewport_ = viewport;
    UpdateScreenMapping();
    return SoftResult::Ok;
}

int32_t SoftDevice::SetTransform(TransformKind kind, const Matrix4& matrix) {
    int i = static_cast<int>(kind);
    if (i < 0 || i > 2)
        return SoftResult::InvalidCall;
    transforms_[i] = matrix;
    UpdateScreenMapping();
    return SoftResult::Ok;
}

void SoftDevice::UpdateScreenMapping() {
    // Combined = World x View x Projection, in double.
    double m[4][4], t[4][4];
    auto load = [](double(&d)[4][4], const Matrix4& s) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                d[r][c] = s.M[r][c];
    };
    auto mul = [](double(&d)[4][4], const double(&a)[4][4], const Matrix4& b) {
        double out[4][4];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                double s = 0;
                for (int k = 0; k < 4; ++k)
                    s += a[r][k] * b.M[k][c];
                out[r][c] = s;
            }
        std::memcpy(d, out, sizeof out);
    };
    load(m, transforms_[0]);
    mul(t, m, transforms_[1]);
    mul(m, t, transforms_[2]);
    double hw = viewport_.Width / 2.0, hh = viewport_.Height / 2.0;
    double cx = viewport_.X + hw, cy = viewport_.Y + hh;
    for (int i = 0; i < 4; ++i) {
        sw_[i] = m[i][3];
        sx_[i] = SnapCoefficient(cx * m[i][3] + hw * m[i][0]);
        sy_[i] = SnapCoefficient(cy * m[i][3] - hh * m[i][1]);
    }
    affine_ = sw_[0] == 0 && sw_[1] == 0 && sw_[2] == 0 && sw_[3] == 1;
}

int32_t SoftDevice::SetRenderState(RenderState state, uint32_t value) {
    int i = static_cast<int>(state);
    if (i < 0 || i >= static_cast<int>(RenderState::Count))
        return SoftResult::InvalidCall;
    if (renderStates_[i] != value) {
        renderStates_[i] = value;
        ++stateVersion_;
    }
    return SoftResult::Ok;
}

int32_t SoftDevice::SetTextureStageState(int stage, StageState state, uint32_t value) {
    int i = static_cast<int>(state);
    if (stage != 0 || i < 0 || i >= static_cast<int>(StageState::Count))
        return SoftResult::InvalidCall;
    if (stageStates_[i] != value) {
        stageStates_[i] = value;
        ++stateVersion_;
    }
    return SoftResult::Ok;
}

int32_t SoftDevice::SetTexture(int stage, std::shared_ptr<SoftTexture> texture) {
    if (stage != 0)
        return SoftResult::InvalidCall;
    if (texture_ != texture) {
        texture_ = std::move(texture);
        ++stateVersion_;
    }
    return SoftResult::Ok;
}

int32_t SoftDevice::CreateTexture(int width, int height, int levels, uint32_t /*usage*/, PixelFormat format,
                                  MemoryPool pool, std::shared_ptr<SoftTexture>& texture) {
    texture.reset();
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || levels != 1 ||
        (format != PixelFormat::A8R8G8B8 && format != PixelFormat::A1R5G5B5))
        return SoftResult::InvalidCall;
    texture = std::make_shared<SoftTexture>(width, height, format, pool);
    return SoftResult::Ok;
}

// --- SoftDevice: drawing -------------------------------------------------------------------------

void SoftDevice::ClipRect(int& x0, int& y0, int& x1, int& y1) const {
    x0 = std::max(std::max(x0, viewport_.X), 0);
    y0 = std::max(std::max(y0, viewport_.Y), 0);
    x1 = std::min(std::min(x1, viewport_.X + viewport_.Width), bbWidth_);
    y1 = std::min(std::min(y1, viewport_.Y + viewport_.Height), bbHeight_);
}

inline SoftDevice::RasterVertex SoftDevice::ToRaster(float x, float y, float z, uint32_t color, float u,
                                                     float v) const {
    double X = x, Y = y, Z = z;
#if defined(__SSE2__)
    // x and y side by side, each summed in the same order as below.
    __m128d t = _mm_mul_pd(_mm_setr_pd(sx_[0], sy_[0]), _mm_set1_pd(X));
    t = _mm_add_pd(t, _mm_mul_pd(_mm_setr_pd(sx_[1], sy_[1]), _mm_set1_pd(Y)));
    t = _mm_add_pd(t, _mm_mul_pd(_mm_setr_pd(sx_[2], sy_[2]), _mm_set1_pd(Z)));
    t = _mm_add_pd(t, _mm_setr_pd(sx_[3], sy_[3]));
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
    double tw = texture_ ? texture_->Width() : 1, th = texture_ ? texture_->Height() : 1;
    return RasterVertex{Snap(sx), Snap(sy), color, static_cast<double>(u) * tw, static_cast<double>(v) * th};
}

int32_t SoftDevice::DrawTriangleStrip(const ColorVertex* vertices, int triangleCount) {
    if (!inScene_ || !vertices || triangleCount < 0)
        return SoftResult::InvalidCall;
    if (triangleCount == 2) { // the common quad, without a heap allocation
        RasterVertex rv[4];
        for (int i = 0; i < 4; ++i) {
            const auto& s = vertices[i];
            rv[i] = ToRaster(s.X, s.Y, s.Z, s.Color, 0, 0);
        }
        return DrawStrip(rv, 2);
    }
    std::vector<RasterVertex> rv;
    rv.reserve(static_cast<size_t>(triangleCount) + 2);
    for (int i = 0; i < triangleCount + 2; ++i) {
        const auto& s = vertices[i];
        rv.push_back(ToRaster(s.X, s.Y, s.Z, s.Color, 0, 0));
    }
    return DrawStrip(rv.data(), triangleCount);
}

int32_t SoftDevice::DrawTriangleStrip(const TexturedVertex* vertices, int triangleCount) {
    if (!inScene_ || !vertices || triangleCount < 0)
        return SoftResult::InvalidCall;
    if (triangleCount == 2) { // the common quad, without a heap allocation
        RasterVertex rv[4];
        for (int i = 0; i < 4; ++i) {
            const auto& s = vertices[i];
            rv[i] = ToRaster(s.X, s.Y, s.Z, s.Color, s.U, s.V);
        }
        return DrawStrip(rv, 2);
    }
    std::vector<RasterVertex> rv;
    rv.reserve(static_cast<size_t>(triangleCount) + 2);
    for (int i = 0; i < triangleCount + 2; ++i) {
        const auto& s = vertices[i];
        rv.push_back(ToRaster(s.X, s.Y, s.Z, s.Color, s.U, s.V));
    }
    return DrawStrip(rv.data(), triangleCount);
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
            DrawRect(v, true, v[0].color);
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

// An axis-aligned quad whose texture position follows x along the width and
// y along the height: v[0], v[1] share one horizontal edge, v[2], v[3] the other.
bool SoftDevice::DrawRect(const RasterVertex* v, bool /*constantColor*/, uint32_t color) {
    int64_t xa = v[0].x, xb = v[1].x, ya = v[2].y, yb = v[0].y;
    FillRect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb), v[0].u, v[1].u, xa, xb,
             v[2].v, v[0].v, ya, yb, color);
    return true;
}

// Fills the pixels whose centres lie in [x0, x1) x [y0, y1) (1/256 pixel);
// the texture position runs from u0 at ux0 to u1 at ux1 and v0 at vy0 to v1
// at vy1 (equal ends give one texel).
void SoftDevice::FillRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, double u0, double u1, int64_t ux0,
                          int64_t ux1, double v0, double v1, int64_t vy0, int64_t vy1, uint32_t color) {
    int px0 = static_cast<int>(CeilDiv(x0, SubPixel)), px1 = static_cast<int>(CeilDiv(x1, SubPixel));
    int py0 = static_cast<int>(CeilDiv(y0, SubPixel)), py1 = static_cast<int>(CeilDiv(y1, SubPixel));
    ClipRect(px0, py0, px1, py1);
    if (px0 >= px1 || py0 >= py1)
        return;
    const Pipeline& p = GetPipeline(true, color);
    if (p.skip)
        return;
    int n = px1 - px0;
    const uint32_t* src = nullptr;
    if (p.constSource) {
        uint32_t s = (p.constA << 24) | p.constRgb;
        if (p.blend == BlendTable[static_cast<size_t>(BOff * 2)]) { // the colour replaces the pixels
            for (int py = py0; py < py1; ++py)
                FillSpan(backBuffer_.data() + static_cast<size_t>(py) * bbWidth_ + px0, n, s & 0x00FFFFFFu);
            return;
        }
        std::fill_n(srcSpan_.data(), n, s);
        src = srcSpan_.data();
    }
    const SoftTexture* tex = p.needTex ? p.tex : nullptr;
    bool contiguous = false, reversed = false;
    if (tex) {
        int tw = tex->Width();
        double du = u1 - u0, dx = static_cast<double>(ux1 - ux0);
        for (int i = 0; i < n; ++i) {
            double u = u0;
            if (ux1 != ux0)
                u += static_cast<double>(static_cast<int64_t>(px0 + i) * SubPixel - ux0) * du / dx;
            lutX_[i] = WrapIndex(FloorToInt(u), tw);
        }
        contiguous = lutX_[0] + n <= tw && lutX_[n - 1] == lutX_[0] + n - 1;
        for (int i = 1; contiguous && i < n; ++i)
            contiguous = lutX_[i] == lutX_[i - 1] + 1;
        // Mirrored: the texels of one row run backwards.
        reversed = !contiguous && lutX_[0] - (n - 1) >= 0 && lutX_[n - 1] == lutX_[0] - (n - 1);
        for (int i = 1; reversed && i < n; ++i)
            reversed = lutX_[i] == lutX_[i - 1] - 1;
    }
    if (tex) { // the texel row of every pixel row, ahead of the rows (the divisions overlap)
        for (int py = py0; py < py1; ++py) {
            double v = v0;
            if (vy1 != vy0)
                v += static_cast<double>(static_cast<int64_t>(py) * SubPixel - vy0) * (v1 - v0) /
                     static_cast<double>(vy1 - vy0);
            lutY_[static_cast<size_t>(py - py0)] = WrapIndex(FloorToInt(v), tex->Height());
        }
    }
    for (int py = py0; py < py1; ++py) {
        uint32_t* dst = backBuffer_.data() + static_cast<size_t>(py) * bbWidth_ + px0;
        const uint32_t* texRow = nullptr;
        if (tex) {
            int ty = lutY_[static_cast<size_t>(py - py0)];
            const uint8_t* row = tex->Bits() + static_cast<size_t>(ty) * tex->Pitch();
            if (!p.tex16) {
                const auto* row32 = reinterpret_cast<const uint32_t*>(row);
                if (contiguous) {
                    texRow = row32 + lutX_[0];
                } else if (reversed) {
                    CopyReversed(row32 + lutX_[0] - (n - 1), texSpan_.data(), n);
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
        if (!p.constSource) {
            if (p.identity) {
                src = texRow;
            } else if (p.generic) {
                for (int i = 0; i < n; ++i) {
                    uint32_t t = texRow ? texRow[i] : 0xFFFFFFFFu;
                    srcSpan_[i] = StagePart(p.colorOp, p.colorArg1, p.colorArg2, t, color, 0x00FFFFFFu) |
                                  StagePart(p.alphaOp, p.alphaArg1, p.alphaArg2, t, color, 0xFF000000u);
                }
                src = srcSpan_.data();
            } else {
                if (p.constCombine)
                    CombineConst(texRow, p.mul, p.add, srcSpan_.data(), n);
                else
                    p.combine(texRow, nullptr, color, p.constRgb, p.constA, srcSpan_.data(), n);
                src = srcSpan_.data();
            }
        }
        p.blend(dst, src, n, p.info);
    }
}

// 1 / area, kept for the next quad of the same size (the cells of a grid).
double SoftDevice::InverseArea(int64_t area) {
    if (area != inverseAreaOf_) {
        inverseArea_ = 1.0 / static_cast<double>(area);
        inverseAreaOf_ = area;
    }
    return inverseArea_;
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
    int px0 = static_cast<int>(CeilDiv(x0, SubPixel)), px1 = static_cast<int>(CeilDiv(x1, SubPixel));
    int py0 = static_cast<int>(CeilDiv(y0, SubPixel)), py1 = static_cast<int>(CeilDiv(y1, SubPixel));
    ClipRect(px0, py0, px1, py1);
    if (px0 >= px1 || py0 >= py1)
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
    for (int c = 0; c < 4; ++c) {
        uint32_t first = (v[0].color >> (8 * c)) & 255;
        bool varies = false;
        for (int k = 1; k < 4; ++k)
            varies = varies || ((v[k].color >> (8 * c)) & 255) != first;
        if (varies)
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
    bool difIsSource = p.combine == CombineTable[static_cast<size_t>(KDif * 8 + KDif * 2 + 1)];
    // The iris and the fades: only alpha varies, blended over the pixels.
    bool alphaOnly = difIsSource && nVarying == 1 && varying[0] == 3 &&
                     p.blend == BlendTable[static_cast<size_t>(BAlpha * 2)];
    int n = px1 - px0;
#if defined(TOLVANE_AVX2_DISPATCH)
    if (alphaOnly && HasAvx2 && n >= 8) {
        const Plane& l = planes[firstLeft ? 0 : 1][3];
        const Plane& rt = planes[firstLeft ? 1 : 0][3];
        BlendAlphaRampRowsAvx2(AlphaRampRows{
            backBuffer_.data() + static_cast<size_t>(py0) * bbWidth_ + px0, static_cast<size_t>(bbWidth_),
            py0, py1, px0, n, l.c0, l.cx, l.cy, rt.c0, rt.cx, rt.cy, firstLeft, q, r, dq, dr, M, constBits});
        return true;
    }
#endif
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
        if (!p.constSource) {
            if (p.identity) {
                src = texRow;
            } else if (p.generic) {
                for (int i = 0; i < n; ++i) {
                    uint32_t t = texRow ? texRow[i] : 0xFFFFFFFFu;
                    uint32_t d = difRow ? difRow[i] : difConst;
                    srcSpan_[i] = StagePart(p.colorOp, p.colorArg1, p.colorArg2, t, d, 0x00FFFFFFu) |
                                  StagePart(p.alphaOp, p.alphaArg1, p.alphaArg2, t, d, 0xFF000000u);
                }
                src = srcSpan_.data();
            } else {
                if (p.constCombine)
                    CombineConst(texRow, p.mul, p.add, srcSpan_.data(), n);
                else
                    p.combine(texRow, difRow, difConst, p.constRgb, p.constA, srcSpan_.data(), n);
                src = srcSpan_.data();
            }
        }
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
    for (int i = 0; i < count; ++i) {
        const auto& s = vertices[i];
        RasterVertex r = ToRaster(s.X, s.Y, s.Z, s.Color, 0, 0);
        FillRect(r.x - half, r.y - half, r.x + half, r.y + half, 0, 0, 0, 0, 0, 0, 0, 0, s.Color);
    }
    return SoftResult::Ok;
}

// --- SoftAdapter -------------------------------------------------------------------------------------

namespace {
std::mutex SettingsLock;
SoftAdapter::Settings& TheSettings() {
    static SoftAdapter::Settings settings;
    return settings;
}
} // namespace

void SoftAdapter::SetSettings(const Settings& settings) {
    std::lock_guard lock(SettingsLock);
    TheSettings() = settings;
}

SoftAdapter::Settings SoftAdapter::GetSettings() {
    std::lock_guard lock(SettingsLock);
    return TheSettings();
}

std::unique_ptr<SoftAdapter> SoftAdapter::Create() {
    if (!GetSettings().Available)
        return nullptr;
    return std::unique_ptr<SoftAdapter>(new SoftAdapter());
}

int32_t SoftAdapter::CheckDeviceType(PixelFormat displayFormat, PixelFormat backBufferFormat,
                                     bool windowed) const {
    Settings s = GetSettings();
    if (windowed) {
        if (s.WindowedCheckResult != SoftResult::Ok)
            return s.WindowedCheckResult;
        if (!IsBackBufferFormat(backBufferFormat) ||
            (displayFormat != PixelFormat::X8R8G8B8 && displayFormat != PixelFormat::R5G6B5))
            return SoftResult::NotAvailable;
        return SoftResult::Ok;
    }
    if (displayFormat != backBufferFormat)
        return SoftResult::NotAvailable;
    bool accepted = std::find(s.FullScreenFormats.begin(), s.FullScreenFormats.end(), displayFormat) !=
                    s.FullScreenFormats.end();
    return accepted ? SoftResult::Ok : SoftResult::NotAvailable;
}

int32_t SoftAdapter::GetDisplayMode(DisplayMode& mode) const {
    Settings s = GetSettings();
    if (s.Mode) {
        mode = *s.Mode;
        return SoftResult::Ok;
    }
    mode = DisplayMode{800, 600, 60, PixelFormat::X8R8G8B8};
    SDL_DisplayMode dm;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &dm) == 0) {
        mode.Width = dm.w;
        mode.Height = dm.h;
        mode.RefreshRate = dm.refresh_rate;
        mode.Format = SDL_BITSPERPIXEL(dm.format) == 16 ? PixelFormat::R5G6B5 : PixelFormat::X8R8G8B8;
    }
    return SoftResult::Ok;
}

int32_t SoftAdapter::CreateDevice(WindowHandle focusWindow, uint32_t /*flags*/, const PresentParams& params,
                                  std::unique_ptr<SoftDevice>& device) const {
    device.reset();
    Settings s = GetSettings();
    if (s.CreateDeviceResult != SoftResult::Ok)
        return s.CreateDeviceResult;
    if (params.BackBufferWidth <= 0 || params.BackBufferHeight <= 0 || params.BackBufferWidth > 8192 ||
        params.BackBufferHeight > 8192 || params.BackBufferCount > 1 ||
        (params.BackBufferFormat != PixelFormat::Unknown && !IsBackBufferFormat(params.BackBufferFormat)))
        return SoftResult::InvalidCall;
    WindowHandle window = params.DeviceWindow ? params.DeviceWindow : focusWindow;
    std::unique_ptr<Presenter> presenter;
    if (window) {
        presenter = Presenter::Create(window, params.BackBufferWidth, params.BackBufferHeight);
        if (!presenter)
            return SoftResult::NotAvailable;
    }
    device = std::make_unique<SoftDevice>(focusWindow, params, std::move(presenter));
    return SoftResult::Ok;
}
