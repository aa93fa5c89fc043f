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

// One layer of a GIF animation: an image at an offset of the logical screen.
struct GifLayer {
    int x = 0, y = 0;
    Canvas image; // alpha < 128 is the transparent colour
};

// A GIF of a w x h screen built of layers at offsets; the game shows frame i
// as layers 0..i drawn over one another. Colours are kept exactly when at
// most 255 distinct ones occur, else their low bits are dropped until they fit.
std::string EncodeGifLayers(int w, int h, const std::vector<GifLayer>& layers, int delayCs = 8);
// The canvas of layered frame i as the game composes it (for sheets and checks).
Canvas ComposeLayers(int w, int h, const std::vector<GifLayer>& layers, size_t upTo);

// An endlessly looping animated GIF of full frames stored as differences:
// the first image whole, every further image only the rectangle that
// changed, at its offset, unchanged pixels transparent. At most 255 colours;
// every frame but the first must be opaque wherever the one before was.
std::string EncodeGifAnimated(const std::vector<Canvas>& frames, int delayCs);

// A baseline JPEG of the colours (alpha ignored), quality 1..100.
std::string EncodeJpeg(const Canvas& canvas, int quality = 90);

} // namespace demo
