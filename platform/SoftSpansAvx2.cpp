// The AVX2 forms of the busiest span loops (platform/SoftSpans.h), eight
// pixels a step, for machines that have AVX2; the SSE2 loops choose them at
// run time. A one-row form returns how many pixels it did and leaves the
// rest to the SSE2 and scalar loops; a rows form does every row of a quad
// eight pixels wide or more. The results are the same to the bit.

#include "platform/SoftSpans.h"

#if defined(TOLVANE_AVX2_DISPATCH)

#include <immintrin.h>

namespace SoftSpans::Wide {

__attribute__((target("avx2"))) inline __m256i Div255x16(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// Alpha blends of eight source pixels in 16-bit lanes (sl, sh: the low and
// high two of each 128-bit half) over the eight pixels d.
__attribute__((target("avx2"))) inline __m256i BlendAlpha8Wide(__m256i sl, __m256i sh, __m256i d) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
    __m256i al = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sl, 0xFF), 0xFF);
    __m256i ah = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sh, 0xFF), 0xFF);
    __m256i xl =
        _mm256_add_epi16(_mm256_mullo_epi16(sl, al), _mm256_mullo_epi16(dl, _mm256_sub_epi16(full, al)));
    __m256i xh =
        _mm256_add_epi16(_mm256_mullo_epi16(sh, ah), _mm256_mullo_epi16(dh, _mm256_sub_epi16(full, ah)));
    return _mm256_and_si256(_mm256_packus_epi16(Div255x16(xl), Div255x16(xh)), _mm256_set1_epi32(0x00FFFFFF));
}

// Alpha blends of the eight pixels s over the eight pixels d.
__attribute__((target("avx2"))) inline __m256i BlendAlpha8(__m256i s, __m256i d) {
    const __m256i zero = _mm256_setzero_si256();
    return BlendAlpha8Wide(_mm256_unpacklo_epi8(s, zero), _mm256_unpackhi_epi8(s, zero), d);
}

// Rows of eight pixels or more, the last eight as in BlendAlphaRampAvx2.
__attribute__((target("avx2"), always_inline)) inline int BlendAlphaRow(uint32_t* dst, const uint32_t* src,
                                                                        int n) {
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
__attribute__((target("avx2"))) int BlendAlphaRampAvx2(uint32_t* dst, int n, int split, double b0, double s0,
                                                       double b1, double s1, uint32_t rgb) {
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

// Four alphas of lanes k of a split row: b0 + kl (kl = k lcx) left of the
// split at, b1 + (k - at) rcx from it on; rounded, unclamped.
__attribute__((target("avx2"))) inline __m128i RampLanes4(__m256d b0, __m256d b1, __m256d at, __m256d k,
                                                          __m256d kl, __m256d rcx) {
    __m256d left = _mm256_add_pd(b0, kl);
    __m256d right = _mm256_add_pd(b1, _mm256_mul_pd(_mm256_sub_pd(k, at), rcx));
    return _mm256_cvtpd_epi32(_mm256_blendv_pd(right, left, _mm256_cmp_pd(k, at, _CMP_LT_OQ)));
}

// BlendConst8 with the colour black: only the pixels, darkened.
__attribute__((target("avx2"))) inline __m256i DarkenConst8(__m256i a, __m256i d) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    __m256i al = _mm256_unpacklo_epi32(a, a), ah = _mm256_unpackhi_epi32(a, a);
    __m256i xl = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, al));
    __m256i xh = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, ah));
    return _mm256_and_si256(_mm256_packus_epi16(Div255x16(xl), Div255x16(xh)), _mm256_set1_epi32(0x00FFFFFF));
}

// The rows of an alpha gradient quad 8 to 16 pixels wide (the cells of a
// grid), in one loop: per row the eight from the left and the eight that end
// the row, both from the pixels as they were before the row was stored. The
// alphas are RampSplit8's, lane by lane (b0 + k lcx left of the split, b1 +
// (k - split) rcx from it on), with the products k lcx made once for all rows.
template <bool Black> __attribute__((target("avx2"))) void BlendAlphaRampNarrowAvx2(const AlphaRampRows& g) {
    const int n = g.n;
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255);
    const __m256i c = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(g.rgb)), zero);
    const auto e = static_cast<double>(n - 8);
    const __m256d k0 = _mm256_setr_pd(0, 1, 2, 3), k1 = _mm256_setr_pd(4, 5, 6, 7);
    const __m256d k2 = _mm256_setr_pd(e, e + 1, e + 2, e + 3),
                  k3 = _mm256_setr_pd(e + 4, e + 5, e + 6, e + 7);
    const __m256d lcx = _mm256_set1_pd(g.lcx), rcx = _mm256_set1_pd(g.rcx);
    const __m256d kl0 = _mm256_mul_pd(k0, lcx), kl1 = _mm256_mul_pd(k1, lcx), kl2 = _mm256_mul_pd(k2, lcx),
                  kl3 = _mm256_mul_pd(k3, lcx);
    const double l0 = g.lc0 + g.lcx * g.px0; // the left plane at the row's first pixel, less lcy py
    int64_t q = g.q, r = g.r;
    uint32_t* dst = g.dst;
    for (int py = g.py0; py < g.py1; ++py, dst += g.pitch) {
        int64_t edgePx = g.firstLeft ? q + 1 : q + (r != 0 ? 1 : 0); // first pixel of the right part
        int split = static_cast<int>(std::clamp<int64_t>(edgePx - g.px0, 0, n));
        q += g.dq;
        r += g.dr;
        if (r >= g.M) {
            r -= g.M;
            ++q;
        }
        const __m256d b0 = _mm256_set1_pd(l0 + g.lcy * py);
        const __m256d b1 = _mm256_set1_pd(g.rc0 + g.rcx * (g.px0 + split) + g.rcy * py);
        const __m256d at = _mm256_set1_pd(static_cast<double>(split));
        __m128i a0 = RampLanes4(b0, b1, at, k0, kl0, rcx), a1 = RampLanes4(b0, b1, at, k1, kl1, rcx);
        __m128i a2 = RampLanes4(b0, b1, at, k2, kl2, rcx), a3 = RampLanes4(b0, b1, at, k3, kl3, rcx);
        __m256i first = _mm256_inserti128_si256(_mm256_castsi128_si256(a0), a1, 1);
        __m256i last = _mm256_inserti128_si256(_mm256_castsi128_si256(a2), a3, 1);
        first = _mm256_min_epi32(_mm256_max_epi32(first, zero), top); // 0..255
        last = _mm256_min_epi32(_mm256_max_epi32(last, zero), top);
        __m256i* dp0 = reinterpret_cast<__m256i*>(dst);
        __m256i* dp1 = reinterpret_cast<__m256i*>(dst + n - 8);
        __m256i d0 = _mm256_loadu_si256(dp0), d1 = _mm256_loadu_si256(dp1);
        if constexpr (Black) {
            _mm256_storeu_si256(dp0, DarkenConst8(first, d0));
            _mm256_storeu_si256(dp1, DarkenConst8(last, d1));
        } else {
            _mm256_storeu_si256(dp0, BlendConst8(c, first, d0));
            _mm256_storeu_si256(dp1, BlendConst8(c, last, d1));
        }
    }
}

__attribute__((target("avx2"))) void BlendAlphaRampRowsAvx2(const AlphaRampRows& g) {
    if (g.n <= 16) {
        if (g.rgb == 0)
            BlendAlphaRampNarrowAvx2<true>(g);
        else
            BlendAlphaRampNarrowAvx2<false>(g);
        return;
    }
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

__attribute__((target("avx2"), always_inline)) inline int MaskCopyRow(uint32_t* dst, const uint32_t* src,
                                                                      int n) {
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF);
    auto copy =
        [](uint32_t * d, const uint32_t* s, __m256i mask) __attribute__((always_inline, target("avx2"))) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), mask));
    };
    int i = 0;
    for (; i + 32 <= n; i += 32) { // four at a time: more loads in flight on long rows
        copy(dst + i, src + i, rgbMask);
        copy(dst + i + 8, src + i + 8, rgbMask);
        copy(dst + i + 16, src + i + 16, rgbMask);
        copy(dst + i + 24, src + i + 24, rgbMask);
    }
    for (; i + 8 <= n; i += 8)
        copy(dst + i, src + i, rgbMask);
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

// The stage result of CombineConstAvx2 for the eight texels t, in 16-bit lanes.
__attribute__((target("avx2"))) inline void CombineConst8(__m256i t, __m256i m, __m256i k, __m256i& sl,
                                                          __m256i& sh) {
    const __m256i zero = _mm256_setzero_si256();
    sl = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), m), k));
    sh = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), m), k));
}

// Rows of eight pixels or more: CombineConst8, then as BlendAlphaAvx2 (eights
// whose alphas are all 0 are left alone; the last eight are the eight that
// end the row, from values read before any store).
__attribute__((target("avx2"), always_inline)) inline int
BlendAlphaCombinedRow(uint32_t* dst, const uint32_t* tex, __m128i mv, __m128i kv, int n) {
    if (n < 8)
        return 0;
    const __m256i m = _mm256_broadcastsi128_si256(mv), k = _mm256_broadcastsi128_si256(kv);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i lastT = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex + n - 8));
    const __m256i lastD = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + n - 8));
    __m256i sl, sh;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        CombineConst8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex + i)), m, k, sl, sh);
        if (_mm256_testz_si256(_mm256_packus_epi16(sl, sh), alphaMask))
            continue;
        __m256i* dp = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(dp, BlendAlpha8Wide(sl, sh, _mm256_loadu_si256(dp)));
    }
    if (i < n) {
        CombineConst8(lastT, m, k, sl, sh);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 8), BlendAlpha8Wide(sl, sh, lastD));
    }
    return n;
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

// The entry points of one row, and of all rows of a quad (no call a row).

__attribute__((target("avx2"))) int BlendAlphaAvx2(uint32_t* dst, const uint32_t* src, int n) {
    return BlendAlphaRow(dst, src, n);
}

__attribute__((target("avx2"))) int MaskCopyAvx2(uint32_t* dst, const uint32_t* src, int n) {
    return MaskCopyRow(dst, src, n);
}

__attribute__((target("avx2"))) int BlendAlphaCombinedAvx2(uint32_t* dst, const uint32_t* tex, __m128i mv,
                                                           __m128i kv, int n) {
    return BlendAlphaCombinedRow(dst, tex, mv, kv, n);
}

// The rows of eight pixels or more; a copy's last few pixels are the eight
// that end the row, copied again (a copy reads only the source).
__attribute__((target("avx2"))) void MaskCopyRowsAvx2(const SpanRows& g) {
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF);
    uint32_t* dst = g.dst;
    const uint32_t* src = g.src;
    for (int row = 0; row < g.rows; ++row, dst += g.dstPitch, src += g.srcPitch) {
        // The next row's first lines, asked for now: each row starts a stream anew.
        for (int k = 0; k < 4; ++k) {
            _mm_prefetch(reinterpret_cast<const char*>(src + g.srcPitch + 16 * k), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(dst + g.dstPitch + 16 * k), _MM_HINT_T0);
        }
        if (MaskCopyRow(dst, src, g.n) < g.n)
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(dst + g.n - 8),
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + g.n - 8)),
                                 rgbMask));
    }
}

__attribute__((target("avx2"))) void BlendAlphaRowsAvx2(const SpanRows& g) {
    uint32_t* dst = g.dst;
    const uint32_t* src = g.src;
    for (int row = 0; row < g.rows; ++row, dst += g.dstPitch, src += g.srcPitch)
        BlendAlphaRow(dst, src, g.n);
}

__attribute__((target("avx2"))) void BlendAlphaCombinedRowsAvx2(const SpanRows& g, __m128i mv, __m128i kv) {
    uint32_t* dst = g.dst;
    const uint32_t* src = g.src;
    for (int row = 0; row < g.rows; ++row, dst += g.dstPitch, src += g.srcPitch)
        BlendAlphaCombinedRow(dst, src, mv, kv, g.n);
}

} // namespace SoftSpans::Wide

#endif
