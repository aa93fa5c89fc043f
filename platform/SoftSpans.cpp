/*
 * Combines texture, diffuse and constant colours into spans of source pixels, then blends such
 * spans onto 32-bit destination pixels. CombineLoop and BlendLoop turn run-time state into a
 * pointer to a loop specialised at compile time, so the per-pixel code does not test the state
 * again. Long spans pass through up to three stages that share one index: an AVX2 loop if built in
 * and switched on, an SSE2 loop of four pixels, then a scalar or gathered tail.
 * BlendAlphaCombined, BlendAlphaRamp and the Rows functions do several of these steps in one call.
 * The one mutable state is the AVX2 switch.
 */
#include "platform/SoftSpans.h"

#include <algorithm>

namespace SoftSpans {

#if defined(TOLVANE_AVX2_DISPATCH)
namespace Wide {
// Runs during static initialisation, when the compiler's CPU data may not be set up yet, hence the
// explicit init call before the query.
const bool CpuHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
// Must stay below CpuHasAvx2: variables of one source file are initialised in order of definition,
// and this one copies the result.
bool On = CpuHasAvx2;
} // namespace Wide
#endif

// Asking for the wide loops on a CPU without AVX2 leaves them off, so true is a valid argument on
// any machine. Without the dispatch build the call does nothing.
void UseWideLoops(bool on) {
#if defined(TOLVANE_AVX2_DISPATCH)
    Wide::On = on && Wide::CpuHasAvx2;
#else
    (void)on;
#endif
}

namespace {
#if defined(__SSE2__)
// Lanes b g r a b g r a -> a a a a a a a a.
inline __m128i BroadcastAlpha(__m128i px16) {
    // Selector 0xFF picks word 3 four times. The first shuffle does so for the low pixel, the
    // second for the high one, and alpha is word 3 of each.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}
// One to three pixels from p gathered into the low lanes of one register,
// and stored back from one.
inline __m128i LoadFew(const uint32_t* p, int r) {
    // r must be 1 to 3. Only r pixels are read, so a span ending at the edge of a buffer is not
    // overrun; the unused lanes become zero.
    __m128i d = r == 1 ? _mm_cvtsi32_si128(static_cast<int>(p[0]))
                       : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    // The first two pixels already fill the low half, so the third goes to lane 2.
    return r == 3 ? _mm_unpacklo_epi64(d, _mm_cvtsi32_si128(static_cast<int>(p[2]))) : d;
}
inline void StoreFew(uint32_t* p, int r, __m128i v) {
    if (r == 1) {
        p[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
        return;
    }
    // Reached with r of 2 or 3: the low half holds pixels 0 and 1. For a third, the register is
    // shifted down 8 bytes to bring lane 2 to the bottom.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    if (r == 3)
        p[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}
#endif
} // namespace

// --- per-span colour combination -------------------------------------------------------

namespace {

// CK chooses the source of the colour channels, AK that of alpha, and DifArray whether diffuse
// comes per pixel or from difConst. All three are compile-time, so each instance keeps only its
// own branch.
template <int CK, int AK, bool DifArray>
void CombineSpan(const uint32_t* tex, const uint32_t* dif, uint32_t difConst, uint32_t constRgb,
                 uint32_t constA, uint32_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        // tex is read only when one of the two kinds uses the texel; for the other kinds it need
        // not point at pixels.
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

} // namespace

// Both kinds must lie in 0..3, as the index is not checked. An alpha kind of 4 would land on the
// next colour kind's entries.
CombineFn CombineLoop(int ck, int ak, bool difArray) {
    return CombineTable[static_cast<size_t>(ck * 8 + ak * 2 + (difArray ? 1 : 0))];
}

// Every channel becomes (texel * m + k) / 255, so m = 255 with k = 0 keeps the texel, and m = 0
// with k = 255 * c gives the constant c. The sum must fit in 16 bits, or the vector lanes wrap.
void CombineConst(const uint32_t* tex, const CombineFactors& f, uint32_t* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    // An aligned load: m and k must sit on 16-byte boundaries. The eight lanes serve two pixels in
    // b g r a order, so lanes 4 to 7 must repeat 0 to 3, the only ones the scalar loop reads.
    const __m128i mv = _mm_load_si128(reinterpret_cast<const __m128i*>(f.m.data()));
    const __m128i kv = _mm_load_si128(reinterpret_cast<const __m128i*>(f.k.data()));
    const __m128i zero = _mm_setzero_si128();
#if defined(TOLVANE_AVX2_DISPATCH)
    // The return value is taken as the index of the first pixel still to do, and the loops below
    // carry on from there.
    if (Wide::On)
        i = Wide::CombineConstAvx2(tex, mv, kv, out, n);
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
        for (size_t c = 0; c < 4; ++c)
            v |= Div255(((t >> (8 * c)) & 255) * f.m[c] + f.k[c]) << (8 * c);
        out[i] = v;
    }
}

// --- per-span blending -------------------------------------------------------------------

namespace {

// Weights run from 0 to 255, where 255 stands for one. sc is the source value of the channel being
// blended, so the colour factors differ per channel while the alpha factors do not.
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

// Source pixel s blended onto d in blend kind BK (the alpha test aside).
template <int BK> inline uint32_t BlendPixel(uint32_t s, uint32_t d, const BlendInfo& info) {
    // The blended results have a zero top byte. The exception is a fully transparent BAlpha pixel,
    // which returns d untouched.
    if constexpr (BK == BOff) {
        return s & 0x00FFFFFFu;
    } else if constexpr (BK == BAlpha) {
        uint32_t a = s >> 24;
        if (a == 0)
            return d;
        if (a == 255)
            return s & 0x00FFFFFFu;
        uint32_t ia = 255 - a;
        // Red and blue side by side in 16-bit lanes (each sum stays below 65536).
        uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x00800080u;
        // Divides both lanes by 255 with rounding, using the 128 added above. For source 200,
        // destination 100 and alpha 128, the sum is 38300, with the bias 38428; adding its high
        // byte 150 gives 38578, and the shift leaves 150. The mask keeps red's bits out of blue's
        // lane.
        rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        uint32_t g = Div255(((s >> 8) & 255) * a + ((d >> 8) & 255) * ia);
        return rb | (g << 8);
    } else if constexpr (BK == BDarken) {
        // The destination is scaled by the inverse of the source: a black source keeps the colour,
        // a white one turns it black. Source alpha plays no part.
        uint32_t r = Mul8((d >> 16) & 255, 255 - ((s >> 16) & 255));
        uint32_t g = Mul8((d >> 8) & 255, 255 - ((s >> 8) & 255));
        uint32_t b = Mul8(d & 255, 255 - (s & 255));
        return (r << 16) | (g << 8) | b;
    } else if constexpr (BK == BAdd) {
        uint32_t r = std::min<uint32_t>(255, ((s >> 16) & 255) + ((d >> 16) & 255));
        uint32_t g = std::min<uint32_t>(255, ((s >> 8) & 255) + ((d >> 8) & 255));
        uint32_t b = std::min<uint32_t>(255, (s & 255) + (d & 255));
        return (r << 16) | (g << 8) | b;
    } else {
        uint32_t sa = s >> 24;
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
            // Both products are added before the one rounded division, so the result can reach 510
            // and needs the clamp. With both factors One, 200 over 100 gives 300, stored as 255.
            uint32_t v = (sc * Factor(info.src, sc, sa) + dc * Factor(info.dst, sc, sa) + 127) / 255;
            out |= std::min<uint32_t>(v, 255) << shift;
        }
        return out;
    }
}

// One pixel at a time; BlendSpan hands it what the vector loop leaves.
template <int BK, bool AlphaTest>
inline void BlendScalar(uint32_t* dst, const uint32_t* src, int i0, int n, const BlendInfo& info) {
    for (int i = i0; i < n; ++i) {
        uint32_t s = src[i];
        // pass is indexed by source alpha, and a zero entry leaves the destination pixel alone.
        // Without the alpha test the table is not read.
        if constexpr (AlphaTest) {
            if (!info.pass[s >> 24])
                continue;
        }
        dst[i] = BlendPixel<BK>(s, dst[i], info);
    }
}

// Every stage advances the same i, so each pixel is blended once. Alpha-tested spans and BGeneric
// skip the vector stages and run wholly in BlendScalar; BDarken has an SSE2 loop but no AVX2 one.
template <int BK, bool AlphaTest>
void BlendSpan(uint32_t* dst, const uint32_t* src, int n, const BlendInfo& info) {
    int i = 0;
#if defined(__SSE2__)
#if defined(TOLVANE_AVX2_DISPATCH)
    if constexpr (!AlphaTest && (BK == BAlpha || BK == BOff || BK == BAdd)) {
        if (Wide::On)
            i = BK == BAlpha ? Wide::BlendAlphaAvx2(dst, src, n)
                : BK == BOff ? Wide::MaskCopyAvx2(dst, src, n)
                             : Wide::AddAvx2(dst, src, n);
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
                // The saturating add also sums the alpha bytes; the mask then clears them, as
                // BlendPixel does.
                _mm_storeu_si128(dp, _mm_and_si128(_mm_adds_epu8(s, d), rgbMask));
            } else if constexpr (BK == BAlpha) {
                __m128i a = _mm_and_si128(s, alphaMask);
                // All 16 mask bits are set only if all four pixels are opaque. The group can then
                // be copied without reading the destination.
                int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(a, alphaMask));
                if (opaque == 0xFFFF) {
                    _mm_storeu_si128(dp, _mm_and_si128(s, rgbMask));
                    continue;
                }
                // Four transparent pixels change nothing, so the store is skipped as well.
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF)
                    continue;
                __m128i d = _mm_loadu_si128(dp);
                __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
                __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
                __m128i al = BroadcastAlpha(sl), ah = BroadcastAlpha(sh);
                __m128i full = _mm_set1_epi16(255);
                // The two weights add up to 255, so the sum is at most 255 * 255 = 65025 and fits
                // an unsigned 16-bit lane. The alpha lanes are computed along with the rest and
                // masked off at the end.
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

} // namespace

// bk must be one of the five kinds, 0..4; the index is not checked.
BlendFn BlendLoop(int bk, bool alphaTest) {
    return BlendTable[static_cast<size_t>(bk * 2 + (alphaTest ? 1 : 0))];
}

namespace {
template <int BK>
void NarrowColorRows(uint32_t* dst, ptrdiff_t pitch, int n, int rows, uint32_t s, const BlendInfo& info) {
#if defined(__SSE2__)
    // This path needs n of 1 to 3, the widths LoadFew and StoreFew handle.
    if constexpr (BK == BAlpha) { // each row in one register, as the vector BAlpha loop blends it
        const uint32_t a = s >> 24;
        if (a == 0)
            return;
        const __m128i zero = _mm_setzero_si128();
        // The source is the same for every pixel, so its product with alpha is computed once for
        // all rows; only the destination's share is left in the loop.
        const __m128i sa = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(s)), zero),
                                           _mm_set1_epi16(static_cast<int16_t>(a)));
        const __m128i ia = _mm_set1_epi16(static_cast<int16_t>(255 - a));
        const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
        for (int r = 0; r < rows; ++r, dst += pitch) {
            // Unused lanes load as zero and still get blended, but StoreFew writes back n pixels
            // only. The pitch counts pixels, not bytes.
            __m128i d = LoadFew(dst, n);
            __m128i xl = _mm_add_epi16(sa, _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ia));
            __m128i xh = _mm_add_epi16(sa, _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ia));
            StoreFew(dst, n, _mm_and_si128(_mm_packus_epi16(Div255x8(xl), Div255x8(xh)), rgbMask));
        }
        return;
    }
#endif
    for (int r = 0; r < rows; ++r, dst += pitch)
        for (int i = 0; i < n; ++i)
            dst[i] = BlendPixel<BK>(s, dst[i], info);
}
using NarrowColorRowsFn = void (*)(uint32_t*, ptrdiff_t, int, int, uint32_t, const BlendInfo&);
// Indexed by blend kind, so the order here must match the numbering of the kinds.
constexpr std::array<NarrowColorRowsFn, 5> NarrowColorRowsTable = {
    &NarrowColorRows<BOff>, &NarrowColorRows<BAlpha>, &NarrowColorRows<BDarken>, &NarrowColorRows<BAdd>,
    &NarrowColorRows<BGeneric>};
} // namespace

// Applies no alpha test: a caller that needs one must decide on the single colour s beforehand.
void BlendColorRowsNarrow(uint32_t* dst, ptrdiff_t pitch, int n, int rows, uint32_t s, int bk,
                          const BlendInfo& info) {
    NarrowColorRowsTable[static_cast<size_t>(bk)](dst, pitch, n, rows, s, info);
}

// Blends one colour with an alpha made of two straight ramps: b0 + i * s0 before pixel split, b1 +
// (i - split) * s1 from there on. With b0 = 0, s0 = 64, split = 2, b1 = 200 and s1 = -50, the
// first four alphas are 0, 64, 200 and 150.
void BlendAlphaRamp(uint32_t* dst, int n, int split, double b0, double s0, double b1, double s1,
                    uint32_t rgb) {
    int i = 0;
#if defined(TOLVANE_AVX2_DISPATCH)
    if (Wide::On && n >= 8)
        i = Wide::BlendAlphaRampAvx2(dst, n, split, b0, s0, b1, s1, rgb);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    // The top byte of rgb may hold anything, since its lane is masked off after the blend.
    const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(rgb)), zero);
    const __m128d vb0 = _mm_set1_pd(b0), vs0 = _mm_set1_pd(s0), vb1 = _mm_set1_pd(b1), vs1 = _mm_set1_pd(s1);
    auto ramp = [](__m128d b, __m128d st, int start)
        __attribute__((always_inline)) { // four alphas from index start, unclamped
        auto first = static_cast<double>(start);
        // Each alpha is computed from its own index rather than by adding the step repeatedly, so
        // rounding errors do not build up along the span.
        __m128i lo = _mm_cvtpd_epi32(_mm_add_pd(b, _mm_mul_pd(_mm_setr_pd(first, first + 1), st)));
        __m128i hi = _mm_cvtpd_epi32(_mm_add_pd(b, _mm_mul_pd(_mm_setr_pd(first + 2, first + 3), st)));
        return _mm_unpacklo_epi64(lo, hi); // nearest, halves to even
    };
    auto blend4 = [&](__m128i d, int at) __attribute__((always_inline)) {
        __m128i a;
        // A group lies wholly before the split, wholly after it, or across it. Only the last case
        // pays for both ramps.
        if (at + 4 <= split) {
            a = ramp(vb0, vs0, at);
        } else if (at >= split) {
            a = ramp(vb1, vs1, at - split);
        } else {
            // With split 6 and a group at 4, lanes 4 and 5 come from the first ramp. The second is
            // evaluated at -2, -1, 0 and 1, and its two negative lanes are dropped.
            __m128i lane = _mm_add_epi32(_mm_set1_epi32(at), _mm_setr_epi32(0, 1, 2, 3));
            __m128i left = _mm_cmplt_epi32(lane, _mm_set1_epi32(split));
            a = _mm_or_si128(_mm_and_si128(left, ramp(vb0, vs0, at)),
                             _mm_andnot_si128(left, ramp(vb1, vs1, at - split)));
        }
        // The pack saturates to signed 16 bits, so values outside 0..255 keep their side and the
        // clamp below sends them to the right end.
        a = _mm_packs_epi32(a, zero);
        a = _mm_min_epi16(_mm_max_epi16(a, zero), full); // 0..255
        // Two doublings turn a0 a1 a2 a3 into four copies of each alpha, one for every channel of
        // its pixel.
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
    // blend4 still computes four lanes, with alphas for positions past the end, but only the n - i
    // real pixels are loaded and stored.
    if (i < n) // the last one to three pixels, gathered into one register
        StoreFew(dst + i, n - i, blend4(LoadFew(dst + i, n - i), i));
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

// Gives what CombineConst followed by a BAlpha blend gives, without a buffer for the combined
// span. The demands on f are the same: aligned arrays, and sums that fit 16 bits.
void BlendAlphaCombined(uint32_t* dst, const uint32_t* tex, const CombineFactors& f, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i mv = _mm_load_si128(reinterpret_cast<const __m128i*>(f.m.data()));
    const __m128i kv = _mm_load_si128(reinterpret_cast<const __m128i*>(f.k.data()));
#if defined(TOLVANE_AVX2_DISPATCH)
    if (Wide::On)
        i = Wide::BlendAlphaCombinedAvx2(dst, tex, mv, kv, n);
#endif
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + i));
        // The combined source stays in 16-bit lanes, ready to be multiplied by its alpha; it is
        // packed below only for the transparency test.
        __m128i sl = Div255x8(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), mv), kv));
        __m128i sh = Div255x8(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), mv), kv));
        // The test looks at the alpha after combining, so opaque texels are skipped too when the
        // factors bring their alpha to zero.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_packus_epi16(sl, sh), alphaMask), zero)) ==
            0xFFFF)
            continue; // all four transparent
        __m128i* dp = reinterpret_cast<__m128i*>(dst + i);
        __m128i d = _mm_loadu_si128(dp);
        __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
        __m128i al = BroadcastAlpha(sl), ah = BroadcastAlpha(sh);
        __m128i xl = _mm_add_epi16(_mm_mullo_epi16(sl, al), _mm_mullo_epi16(dl, _mm_sub_epi16(full, al)));
        __m128i xh = _mm_add_epi16(_mm_mullo_epi16(sh, ah), _mm_mullo_epi16(dh, _mm_sub_epi16(full, ah)));
        _mm_storeu_si128(dp, _mm_and_si128(_mm_packus_epi16(Div255x8(xl), Div255x8(xh)), rgbMask));
    }
#endif
    for (; i < n; ++i) {
        uint32_t s;
        CombineConst(tex + i, f, &s, 1);
        // An empty BlendInfo is enough, as BAlpha without the alpha test reads nothing from it.
        BlendScalar<BAlpha, false>(dst + i, &s, 0, 1, BlendInfo{});
    }
}

namespace {
// Each row of g through row(dst, src).
template <class Row> void EachRow(const SpanRows& g, Row row) {
    // Both pitches count pixels and are independent, so source and destination rows may be spaced
    // differently.
    for (int r = 0; r < g.rows; ++r)
        row(g.dst + r * g.dstPitch, g.src + r * g.srcPitch);
}
} // namespace

void MaskCopyRows(const SpanRows& g) {
#if defined(TOLVANE_AVX2_DISPATCH)
    // Rows of at least 8 pixels go to the AVX2 version in one call for the whole block; narrower
    // ones take the per-row path. The other Rows functions split the same way.
    if (Wide::On && g.n >= 8)
        return Wide::MaskCopyRowsAvx2(g);
#endif
    EachRow(g, [&](uint32_t* d, const uint32_t* s) { BlendSpan<BOff, false>(d, s, g.n, BlendInfo{}); });
}

void BlendAlphaRows(const SpanRows& g) {
#if defined(TOLVANE_AVX2_DISPATCH)
    if (Wide::On && g.n >= 8)
        return Wide::BlendAlphaRowsAvx2(g);
#endif
    EachRow(g, [&](uint32_t* d, const uint32_t* s) { BlendSpan<BAlpha, false>(d, s, g.n, BlendInfo{}); });
}

void BlendAlphaCombinedRows(const SpanRows& g, const CombineFactors& f) {
#if defined(TOLVANE_AVX2_DISPATCH)
    // The factors are loaded once here for all rows, whereas the fallback loads them again in each
    // BlendAlphaCombined call.
    if (Wide::On && g.n >= 8)
        return Wide::BlendAlphaCombinedRowsAvx2(g,
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(f.m.data())),
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(f.k.data())));
#endif
    EachRow(g, [&](uint32_t* d, const uint32_t* s) { BlendAlphaCombined(d, s, f, g.n); });
}

// On false nothing has been drawn, and the caller must blend the rows another way, such as one
// BlendAlphaRamp call per row. That happens for rows under 8 pixels, with the wide loops off, or
// in a build without them.
bool BlendAlphaRampRowsWide(const AlphaRampRows& g) {
#if defined(TOLVANE_AVX2_DISPATCH)
    if (Wide::On && g.n >= 8) {
        Wide::BlendAlphaRampRowsAvx2(g);
        return true;
    }
#endif
    (void)g;
    return false;
}

} // namespace SoftSpans
