#pragma once
// Encoders of the picture files the game reads: PNG (libpng), GIF (giflib)
// and JPEG (libjpeg-turbo). Each returns the file's bytes; the same canvas
// always gives the same bytes.

#include "tools/demodata/Canvas.h"

#include <string>
#include <vector>

namespace demo {

// 24-bit RGB (alpha dropped: flatten or key the canvas first) or 32-bit RGBA
// with an 8-bit alpha channel. Never a palette or tRNS.
std::string EncodePng(const Canvas& canvas, bool withAlpha);

// A GIF with one image per frame (all frames the same size), each a full
// picture. Pixels with alpha < 128 become the transparent colour when
// transparent is true. Up to 255 distinct colours are kept exactly; more are
// mapped to a fixed colour cube. Several frames loop for ever with the given
// delay (hundredths of a second).
std::string EncodeGif(const std::vector<Canvas>& frames, bool transparent, int delayCs = 10);

// A baseline JPEG of the colours (alpha ignored), quality 1..100.
std::string EncodeJpeg(const Canvas& canvas, int quality = 90);

} // namespace demo
