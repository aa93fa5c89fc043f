#pragma once
// Decoders of the three image formats of the data folders, over libpng,
// giflib and libjpeg-turbo. Every library handle lives in an RAII wrapper, so
// nothing leaks when a file turns out to be damaged. A file that cannot be
// read raises EError with the library's message after the file's path.

#include "platform/Bitmap32.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GifFileType;

namespace ImageCodecs {

// The largest picture the game loads, far above every picture it uses (the
// widest demo strip is 6400 pixels, the largest 4160 x 520), so that a small
// file whose header claims a huge size never makes a decoder ask for
// gigabytes. Every decoder checks the size before it allocates pixels.
constexpr int MaxPictureSide = 32768;
constexpr int64_t MaxPicturePixels = int64_t{1} << 24;

// Fails with a message naming path unless width and height are at most
// MaxPictureSide and all frames together hold at most MaxPicturePixels.
void CheckPictureSize(const std::string& path, int64_t width, int64_t height, int64_t frames = 1);

// A JPEG file as a bitmap of the image's size (grey images come out grey).
TBitmap32 DecodeJpeg(const std::string& path);

// A decoded PNG file: its colours, and when it has an alpha channel or a
// transparent colour (tRNS), the alpha of every pixel.
struct PngPicture {
    TBitmap32 Colour;
    bool HasTransparency = false;
    // Width x Height bytes, top row first; empty when HasTransparency is false.
    std::vector<uint8_t> Alpha;

    // The alpha bytes of row y, or nullptr when the picture has no alpha.
    const uint8_t* AlphaRow(int y) const {
        if (Alpha.empty())
            return nullptr;
        return Alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(Colour.Width());
    }
};

// Decodes any PNG colour type and depth (16-bit channels keep their upper
// byte). A transparent colour becomes alpha 0 on the pixels that have it, and
// a palette's tRNS alphas become the alpha of their pixels.
PngPicture DecodePng(const std::string& path);

// A GIF file decoded whole: the logical screen and its images, each drawn on
// request at its own offset.
class GifPicture {
public:
    explicit GifPicture(const std::string& path);
    ~GifPicture();
    GifPicture(const GifPicture&) = delete;
    GifPicture& operator=(const GifPicture&) = delete;

    int ScreenWidth() const;
    int ScreenHeight() const;
    int ImageCount() const;

    // Draws image i at its offset in the logical screen onto canvas (clipped to
    // the canvas), leaving out the pixels of its transparent colour index so
    // that what lies below shows through. Interlaced images come out in row
    // order. An index outside the colour map draws black.
    void DrawImage(int i, TBitmap32& canvas) const;

private:
    struct Closer {
        void operator()(GifFileType* gif) const;
    };
    std::unique_ptr<GifFileType, Closer> Gif_;
    std::string Path_;
};

} // namespace ImageCodecs
