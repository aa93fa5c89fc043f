#pragma once
// Plain pixel memory described as a surface, and the three operations the
// texture uploads need on such surfaces: fill a rectangle with one colour,
// copy a rectangle one to one converting the pixel format and leaving out a
// key colour, and the multiplying copy that applies a mask.
//
// A surface is 16, 24 or 32 bits per pixel, little-endian; each channel is a
// contiguous run of bits given by its mask. A channel whose mask is 0 reads as
// full (an alpha-less surface is opaque) and is not written. Channels are
// widened to 8 bits by bit replication and narrowed by keeping the upper bits.

#include "platform/Types.h"

#include <cstdint>
#include <optional>

struct Surface {
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;
    uint8_t* Bits = nullptr; // the first byte of the top row
    int Pitch = 0;           // bytes from one row to the next
    uint32_t RedMask = 0;
    uint32_t GreenMask = 0;
    uint32_t BlueMask = 0;
    uint32_t AlphaMask = 0;
};

namespace SurfaceOps {

// The pixel at (x, y) as 0xAARRGGBB.
uint32_t ReadPixel(const Surface& s, int x, int y);
// Writes 0xAARRGGBB at (x, y) in the surface's format.
void WritePixel(const Surface& s, int x, int y, uint32_t argb);

// Sets every pixel of rect (the whole surface when null; clipped to it) to
// the raw value pixel, given in the surface's own format.
void FillRaw(const Surface& s, const TRect* rect, uint32_t pixel);

// Copies srcRect of src to dst with its top-left corner at (dx, dy),
// converting each pixel; pixels whose colour (0x00RRGGBB, alpha left out)
// equals key are skipped. Both rectangles are clipped to their surfaces.
void CopyKeyed(const Surface& dst, int dx, int dy, const Surface& src, const TRect& srcRect,
               std::optional<uint32_t> key);

// Over a w x h block: each colour channel of dst at (dx, dy) becomes
// (mask channel x own channel) shr 8, both taken as 8-bit values, and dst's
// alpha becomes the mask's. dst and mask may be the same surface.
void Multiply(const Surface& dst, int dx, int dy, const Surface& mask, int mx, int my, int w, int h);

} // namespace SurfaceOps
