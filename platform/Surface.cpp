/*
 * Fills, copies and multiplies rectangles of pixels held in plain memory, for channel masks given
 * at run time. The block operations clip first, then walk row by row with byte pointers from At.
 * Where formats must be converted, a pixel goes through LoadRaw, a Format built from the surface's
 * masks, 0xAARRGGBB as the common form, and back through StoreRaw. CopyKeyed and Multiply also
 * have shorter loops for fixed layouts, which give the same results.
 */
#include "platform/Surface.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// One channel: where its bits lie and how many there are.
struct Channel {
    uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;

    explicit Channel(uint32_t mask) : Mask(mask) {
        // A zero mask leaves Bits at 0, which Get and Put test before they shift. Otherwise the
        // mask must be one unbroken run: 0x03E0 gives Shift 5 and Bits 5.
        if (mask != 0) {
            Shift = std::countr_zero(mask);
            Bits = std::popcount(mask);
        }
    }
    // The channel of a raw pixel widened to 8 bits (255 when absent).
    uint32_t Get(uint32_t raw) const {
        if (Bits == 0)
            return 255;
        uint32_t v = (raw & Mask) >> Shift;
        if (Bits >= 8)
            return v >> (Bits - 8);
        // Bit replication: 5-bit 31 becomes 255, 1-bit 1 becomes 255.
        uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += Bits)
            out = (out << Bits) | v;
        // The loop has built whole copies of v, at least 8 bits in all, and the surplus low bits
        // go here. For 5 bits, 16 is repeated to 1000010000 and shifted right by 2, which gives
        // 132.
        return (out >> (((8 + Bits - 1) / Bits) * Bits - 8)) & 0xFF;
    }
    // An 8-bit value narrowed to the channel (upper bits kept).
    uint32_t Put(uint32_t v8) const {
        if (Bits == 0)
            return 0;
        const uint32_t v = Bits >= 8 ? v8 << (Bits - 8) : v8 >> (8 - Bits);
        return (v << Shift) & Mask;
    }
};

struct Format {
    Channel R, G, B, A;
    int Bytes;
    explicit Format(const Surface& s)
        : R(s.RedMask), G(s.GreenMask), B(s.BlueMask), A(s.AlphaMask), Bytes(s.BitsPerPixel / 8) {}

    uint32_t ToArgb(uint32_t raw) const {
        return (A.Get(raw) << 24) | (R.Get(raw) << 16) | (G.Get(raw) << 8) | B.Get(raw);
    }
    uint32_t FromArgb(uint32_t argb) const {
        return A.Put(argb >> 24) | R.Put((argb >> 16) & 0xFF) | G.Put((argb >> 8) & 0xFF) |
               B.Put(argb & 0xFF);
    }
};

// Does no range check, so x and y must already lie inside the surface. The casts widen before
// multiplying, which keeps a large row offset from overflowing int.
uint8_t* At(const Surface& s, int x, int y) {
    return s.Bits + static_cast<ptrdiff_t>(y) * s.Pitch + static_cast<ptrdiff_t>(x) * (s.BitsPerPixel / 8);
}

// Joins single bytes, lowest first, so p needs no alignment and the host's byte order doesn't
// matter.
uint32_t LoadRaw(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t{p[i]} << (8 * i);
    return v;
}

void StoreRaw(uint8_t* p, int bytes, uint32_t v) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Clips a w x h block at (x, y) of s; false when nothing is left.
bool Clip(const Surface& s, int& x, int& y, int& w, int& h, int& skipX, int& skipY) {
    // With x = -3, w = 10 and a width of 5, skipX is 3, x becomes 0 and w becomes min(7, 5) = 5. A
    // block wholly outside ends with w or h at 0 or below. A caller with a second rectangle must
    // move it by skipX and skipY to keep the two aligned.
    skipX = x < 0 ? -x : 0;
    skipY = y < 0 ? -y : 0;
    x += skipX;
    y += skipY;
    w = std::min(w - skipX, s.Width - x);
    h = std::min(h - skipY, s.Height - y);
    return w > 0 && h > 0;
}

bool Is24(const Surface& s) {
    return s.BitsPerPixel == 24 && s.RedMask == 0xFF0000 && s.GreenMask == 0xFF00 && s.BlueMask == 0xFF &&
           s.AlphaMask == 0;
}
bool IsA1R5G5B5(const Surface& s) {
    return s.BitsPerPixel == 16 && s.RedMask == 0x7C00 && s.GreenMask == 0x03E0 && s.BlueMask == 0x001F &&
           s.AlphaMask == 0x8000;
}

} // namespace

namespace SurfaceOps {

// Doesn't clip: the pixel must lie inside the surface. Format is worked out anew on each call, so
// the block loops below build theirs once instead.
uint32_t ReadPixel(const Surface& s, int x, int y) {
    const Format f(s);
    return f.ToArgb(LoadRaw(At(s, x, y), f.Bytes));
}

void WritePixel(const Surface& s, int x, int y, uint32_t argb) {
    const Format f(s);
    StoreRaw(At(s, x, y), f.Bytes, f.FromArgb(argb));
}

void FillRaw(const Surface& s, const TRect* rect, uint32_t pixel) {
    const TRect r = rect ? *rect : TRect{0, 0, s.Width, s.Height};
    int x = r.Left, y = r.Top, w = r.Width(), h = r.Height(), sx, sy;
    if (!Clip(s, x, y, w, h, sx, sy))
        return;
    const int bytes = s.BitsPerPixel / 8;
    if (bytes == 2 || bytes == 4) {
        // Whole rows at a time: the same bytes pixel after pixel.
        uint8_t one[4];
        StoreRaw(one, bytes, pixel);
        for (int j = 0; j < h; ++j) {
            uint8_t* p = At(s, x, y + j);
            // memset repeats a single byte, so it fits just those 16-bit values whose two bytes
            // are equal, such as 0x0000 or 0x7C7C.
            if (bytes == 2 && one[0] == one[1]) {
                std::memset(p, one[0], static_cast<size_t>(w) * 2);
                continue;
            }
            for (int i = 0; i < w; ++i, p += bytes)
                std::memcpy(p, one, static_cast<size_t>(bytes));
        }
        return;
    }
    for (int j = 0; j < h; ++j) {
        uint8_t* p = At(s, x, y + j);
        for (int i = 0; i < w; ++i, p += bytes)
            StoreRaw(p, bytes, pixel);
    }
}

void CopyKeyed(const Surface& dst, int dx, int dy, const Surface& src, const TRect& srcRect,
               std::optional<uint32_t> key) {
    // Clip against the source first, then the destination.
    int sx = srcRect.Left, sy = srcRect.Top, w = srcRect.Width(), h = srcRect.Height(), cx, cy;
    if (!Clip(src, sx, sy, w, h, cx, cy))
        return;
    dx += cx;
    dy += cy;
    if (!Clip(dst, dx, dy, w, h, cx, cy))
        return;
    // The second clip can only shrink the block, so the source stays in range: with dx = -5, five
    // columns go and sx moves right by 5.
    sx += cx;
    sy += cy;
    // The 0 for an absent key is never compared, since keyed is tested first; black is then copied
    // like other colours.
    const uint32_t keyValue = key.value_or(0) & 0x00FFFFFF;
    const bool keyed = key.has_value();

    if (Is24(src) && IsA1R5G5B5(dst)) {
        // The 16-bit upload: the common case, kept tight.
        for (int j = 0; j < h; ++j) {
            const uint8_t* s = At(src, sx, sy + j);
            uint8_t* d = At(dst, dx, dy + j);
            for (int i = 0; i < w; ++i, s += 3, d += 2) {
                const uint32_t b = s[0], g = s[1], r = s[2];
                // Compared at full 8 bits before narrowing, so a near colour that would share the
                // key's 16-bit value is still copied.
                if (keyed && ((r << 16) | (g << 8) | b) == keyValue)
                    continue;
                // r = 255, g = 128, b = 8 give 0x8000 | 0x7C00 | 0x0200 | 1 = 0xFE01. The top bit
                // is set because a source without alpha counts as opaque.
                const uint32_t v = 0x8000u | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                d[0] = static_cast<uint8_t>(v);
                d[1] = static_cast<uint8_t>(v >> 8);
            }
        }
        return;
    }
    const Format fs(src), fd(dst);
    for (int j = 0; j < h; ++j) {
        const uint8_t* s = At(src, sx, sy + j);
        uint8_t* d = At(dst, dx, dy + j);
        for (int i = 0; i < w; ++i, s += fs.Bytes, d += fd.Bytes) {
            const uint32_t argb = fs.ToArgb(LoadRaw(s, fs.Bytes));
            // The key is matched against the widened colour, so for a 5-bit source a channel value
            // of 16 must be given as 132.
            if (keyed && (argb & 0x00FFFFFF) == keyValue)
                continue;
            StoreRaw(d, fd.Bytes, fd.FromArgb(argb));
        }
    }
}

void Multiply(const Surface& dst, int dx, int dy, const Surface& mask, int mx, int my, int w, int h) {
    int cx, cy;
    if (!Clip(dst, dx, dy, w, h, cx, cy))
        return;
    mx += cx;
    my += cy;
    if (!Clip(mask, mx, my, w, h, cx, cy))
        return;
    dx += cx;
    dy += cy;
    if (IsA1R5G5B5(dst) && IsA1R5G5B5(mask)) {
        // Five-bit channels: the products of every pair, widened, multiplied and narrowed.
        static const auto products = [] {
            std::array<std::array<uint8_t, 32>, 32> t{};
            for (uint32_t m = 0; m < 32; ++m)
                for (uint32_t c = 0; c < 32; ++c)
                    t[m][c] =
                        static_cast<uint8_t>(((((m << 3) | (m >> 2)) * ((c << 3) | (c >> 2))) >> 8) >> 3);
            return t;
        }();
        for (int j = 0; j < h; ++j) {
            uint8_t* d = At(dst, dx, dy + j);
            const uint8_t* m = At(mask, mx, my + j);
            for (int i = 0; i < w; ++i, d += 2, m += 2) {
                // Both pixels are read before the store, which lets dst and mask be the same
                // block.
                const uint32_t own = d[0] | (d[1] << 8), mk = m[0] | (m[1] << 8);
                const uint32_t v =
                    (mk & 0x8000u) | (uint32_t{products[(mk >> 10) & 31][(own >> 10) & 31]} << 10) |
                    (uint32_t{products[(mk >> 5) & 31][(own >> 5) & 31]} << 5) | products[mk & 31][own & 31];
                d[0] = static_cast<uint8_t>(v);
                d[1] = static_cast<uint8_t>(v >> 8);
            }
        }
        return;
    }
    const Format fd(dst), fm(mask);
    for (int j = 0; j < h; ++j) {
        uint8_t* d = At(dst, dx, dy + j);
        const uint8_t* m = At(mask, mx, my + j);
        for (int i = 0; i < w; ++i, d += fd.Bytes, m += fm.Bytes) {
            const uint32_t own = fd.ToArgb(LoadRaw(d, fd.Bytes));
            const uint32_t mk = fm.ToArgb(LoadRaw(m, fm.Bytes));
            // Alpha is taken from the mask unmultiplied; a mask surface without alpha yields 255
            // here.
            uint32_t out = mk & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8)
                out |= ((((mk >> shift) & 0xFF) * ((own >> shift) & 0xFF)) >> 8) << shift;
            StoreRaw(d, fd.Bytes, fd.FromArgb(out));
        }
    }
}

} // namespace SurfaceOps
