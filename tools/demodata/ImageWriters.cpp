/*
 * Turns canvases into the bytes of PNG, GIF and JPEG files, held in a std::string and built in
 * memory without touching the disk. The three GIF encoders differ in how they choose the palette
 * and cut the pictures into rectangles; they then share PadColours for the transparent entry and
 * WriteGifFile for the stream itself. Bad input and library failures surface as exceptions, so a
 * returned string is a finished file. Alpha 128 is the dividing line in the GIF code: below it a
 * pixel can become transparent, from it upwards the pixel counts as opaque.
 */
#include "tools/demodata/ImageWriters.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace demo {

std::string EncodePng(const Canvas& canvas, bool withAlpha) {
    if (canvas.Empty())
        throw std::invalid_argument("EncodePng: empty canvas");
    const int channels = withAlpha ? 4 : 3;
    // Widening the width first makes the whole product a size_t, so a large canvas does not
    // overflow int.
    std::vector<uint8_t> raw(static_cast<size_t>(canvas.Width()) * canvas.Height() * channels);
    size_t k = 0;
    for (const Rgba& p : canvas.Pixels()) {
        raw[k++] = p.r, raw[k++] = p.g, raw[k++] = p.b;
        if (withAlpha)
            raw[k++] = p.a;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.Width());
    image.height = static_cast<png_uint_32>(canvas.Height());
    image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only stores the needed byte count in size. The row stride of 0
    // stands for tightly packed rows, which is how raw was filled.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, raw.data(), 0, nullptr))
        throw std::runtime_error(std::string("EncodePng: ") + image.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, raw.data(), 0, nullptr))
        throw std::runtime_error(std::string("EncodePng: ") + image.message);
    // The second call sets size to the bytes really written, so the string is cut to that length.
    out.resize(size);
    png_image_free(&image);
    return out;
}

namespace {

// Output callback for giflib: UserData is the string given to EGifOpen. Returning len reports the
// whole block as written; a smaller number would count as a write error.
int GifWrite(GifFileType* gif, const GifByteType* data, int len) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
    return len;
}

// Closes the handle when an exception unwinds WriteGifFile. The error code is dropped because a
// failure is already being reported; the normal path releases the pointer and closes it itself.
struct GifCloser {
    void operator()(GifFileType* g) const {
        int err = 0;
        EGifCloseFile(g, &err);
    }
};

// Packs the colour as 0xRRGGBB without alpha, so (255, 128, 0) gives 0xFF8000 and pixels that
// differ only in alpha share a palette entry.
uint32_t Key(Rgba p) {
    return (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b;
}

// One image of a GIF: palette indexes of a w x h rectangle at (x, y).
struct GifImage {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<GifPixelType> pixels; // row by row
};

// The colour table: up to 255 colours, the transparent entry (magenta) right
// after them, black up to 256 entries.
int PadColours(std::vector<GifColorType>& colours) {
    // The old size is the index of the entry about to be added. Callers pass at most 255 colours,
    // so it still fits in a byte.
    const int trans = static_cast<int>(colours.size());
    colours.push_back({255, 0, 255});
    // giflib accepts only colour maps whose size is a power of two, hence the filling up to 256.
    while (colours.size() < 256)
        colours.push_back({0, 0, 0});
    return trans;
}

// Writes a GIF of a w x h screen: its global colours, the background index,
// images drawn over one another (no disposal), each with the delay and the
// transparent index (NO_TRANSPARENT_COLOR for none); loop adds the
// endless-loop extension.
std::string WriteGifFile(const char* who, int w, int h, const std::vector<GifColorType>& colours,
                         int background, const std::vector<GifImage>& images, int delayCs, int trans,
                         bool loop) {
    auto fail = [who](const char* what) { return std::runtime_error(std::string(who) + ": " + what); };
    // Declared before gif so that it outlives it: closing the handle during unwinding may still
    // append bytes to this string.
    std::string out;
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, GifWrite, &err));
    if (!gif)
        throw fail("EGifOpen failed");
    std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(
        GifMakeMapObject(static_cast<int>(colours.size()), colours.data()), &GifFreeMapObject);
    // Selects GIF89a, which the extension blocks below need. It has to come before the screen
    // descriptor, because that call writes the file header.
    EGifSetGifVersion(gif.get(), true);
    if (EGifPutScreenDesc(gif.get(), w, h, 8, background, map.get()) != GIF_OK)
        throw fail("screen");
    // The loop extension belongs to the whole file, so it goes ahead of the first image; a repeat
    // count of zero means endless.
    if (loop) {
        unsigned char app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        unsigned char sub[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(gif.get(), sizeof app, app) != GIF_OK ||
            EGifPutExtensionBlock(gif.get(), sizeof sub, sub) != GIF_OK ||
            EGifPutExtensionTrailer(gif.get()) != GIF_OK)
            throw fail("loop extension");
    }
    for (const GifImage& im : images) {
        // A control block applies to the one image that follows it, so it is written again for
        // each image. DISPOSE_DO_NOT leaves the picture standing, which lets later images cover
        // just a part of it.
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = delayCs;
        gcb.TransparentColor = trans;
        GifByteType ext[4];
        size_t len = EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) != GIF_OK)
            throw fail("control block");
        if (EGifPutImageDesc(gif.get(), im.x, im.y, im.w, im.h, false, nullptr) != GIF_OK)
            throw fail("image");
        std::vector<GifPixelType> line(static_cast<size_t>(im.w));
        for (int y = 0; y < im.h; ++y) {
            // EGifPutLine takes a non-const pointer while the images are const, so each row goes
            // through a scratch line.
            std::copy_n(im.pixels.begin() + static_cast<ptrdiff_t>(y) * im.w, im.w, line.begin());
            if (EGifPutLine(gif.get(), line.data(), im.w) != GIF_OK)
                throw fail("line");
        }
    }
    // Closing writes the GIF trailer and frees the handle. Ownership is given up first so that
    // GifCloser does not close it again, and the explicit call lets a failure be reported. The
    // string is complete only after this.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &err) != GIF_OK)
        throw fail("close");
    return out;
}

} // namespace

std::string EncodeGif(const std::vector<Canvas>& frames, bool transparent, int delayCs) {
    if (frames.empty() || frames[0].Empty())
        throw std::invalid_argument("EncodeGif: no frames");
    const int w = frames[0].Width(), h = frames[0].Height();
    for (const Canvas& f : frames)
        if (f.Width() != w || f.Height() != h)
            throw std::invalid_argument("EncodeGif: frames differ in size");

    // palette: exact when the colours fit, else a 6 x 7 x 6 cube
    std::map<uint32_t, int> exact;
    bool fits = true;
    for (const Canvas& f : frames)
        for (const Rgba& p : f.Pixels()) {
            if (transparent && p.a < 128)
                continue;
            // The index 0 is a placeholder until the colours are numbered below. The limit is 255
            // and not 256 because PadColours needs one slot for the transparent entry.
            if (exact.emplace(Key(p), 0).second && exact.size() > 255) {
                fits = false;
                break;
            }
        }
    std::vector<GifColorType> colours;
    if (fits) {
        // The map iterates in ascending key order, so the numbering depends on the set of colours
        // and not on where they occur.
        for (auto& [key, index] : exact) {
            index = static_cast<int>(colours.size());
            colours.push_back({static_cast<GifByteType>(key >> 16), static_cast<GifByteType>(key >> 8),
                               static_cast<GifByteType>(key)});
        }
    } else {
        // 6 * 7 * 6 = 252 colours, which leaves index 252 for the transparent entry. Blue varies
        // fastest, then green; indexOf relies on this order.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    colours.push_back({static_cast<GifByteType>(r * 51),
                                       static_cast<GifByteType>(g * 255 / 6),
                                       static_cast<GifByteType>(b * 51)});
    }
    const int transIndex = PadColours(colours);

    auto indexOf = [&](Rgba p) -> GifByteType {
        if (transparent && p.a < 128)
            return static_cast<GifByteType>(transIndex);
        if (fits)
            return static_cast<GifByteType>(exact.at(Key(p)));
        // Rounds each channel to its nearest level. For (100, 200, 30) the levels are 2, 5 and 1,
        // so the index is (2 * 7 + 5) * 6 + 1 = 115, the entry (102, 212, 51).
        int r = (p.r * 5 + 127) / 255, g = (p.g * 6 + 127) / 255, b = (p.b * 5 + 127) / 255;
        return static_cast<GifByteType>((r * 7 + g) * 6 + b);
    };
    std::vector<GifImage> images;
    for (const Canvas& f : frames) {
        GifImage im{0, 0, w, h, {}};
        im.pixels.reserve(static_cast<size_t>(w) * h);
        for (const Rgba& p : f.Pixels())
            im.pixels.push_back(indexOf(p));
        images.push_back(std::move(im));
    }
    // A single frame is written as a still picture, with no delay and no loop extension.
    const bool animated = frames.size() > 1;
    return WriteGifFile("EncodeGif", w, h, colours, transIndex, images, animated ? delayCs : 0,
                        transparent ? transIndex : NO_TRANSPARENT_COLOR, animated);
}

// The layer upTo is included, so 0 draws the first one; a value past the end draws them all.
// Visible pixels are made fully opaque, as a GIF knows no partial alpha. The colours are the
// canvas's own, before any reduction by EncodeGifLayers.
Canvas ComposeLayers(int w, int h, const std::vector<GifLayer>& layers, size_t upTo) {
    Canvas c(w, h);
    for (size_t i = 0; i <= upTo && i < layers.size(); ++i) {
        const GifLayer& l = layers[i];
        for (int y = 0; y < l.image.Height(); ++y)
            for (int x = 0; x < l.image.Width(); ++x)
                if (Rgba p = l.image.Get(x, y); p.a >= 128)
                    c.Set(l.x + x, l.y + y, WithAlpha(p, 255));
    }
    return c;
}

std::string EncodeGifLayers(int w, int h, const std::vector<GifLayer>& layers, int delayCs) {
    if (w <= 0 || h <= 0 || layers.empty())
        throw std::invalid_argument("EncodeGifLayers: empty");
    // Clears the low bits of each channel and adds half a step, to land mid-range: with shift 3,
    // 103 becomes 96 + 4 = 100. Shift 0 leaves the colour unchanged.
    auto keyOf = [](Rgba p, int shift) {
        auto q = [shift](uint8_t v) -> uint32_t {
            uint32_t m = (v >> shift) << shift;
            return shift > 0 ? std::min<uint32_t>(255, m + (1u << (shift - 1))) : m;
        };
        return (q(p.r) << 16) | (q(p.g) << 8) | q(p.b);
    };
    int shift = 0;
    std::map<uint32_t, int> palette;
    // Starts over with one bit less per channel until the colours fit. It ends at shift 6 at the
    // latest, where four levels per channel allow no more than 64 colours.
    for (;; ++shift) {
        palette.clear();
        bool fits = true;
        for (const GifLayer& l : layers) {
            for (const Rgba& p : l.image.Pixels()) {
                if (p.a < 128)
                    continue;
                palette.emplace(keyOf(p, shift), 0);
                if (palette.size() > 255) {
                    fits = false;
                    break;
                }
            }
            if (!fits)
                break;
        }
        if (fits)
            break;
    }
    std::vector<GifColorType> colours;
    for (auto& [key, index] : palette) {
        index = static_cast<int>(colours.size());
        colours.push_back({static_cast<GifByteType>(key >> 16), static_cast<GifByteType>(key >> 8),
                           static_cast<GifByteType>(key)});
    }
    const int trans = PadColours(colours);
    std::vector<GifImage> images;
    for (const GifLayer& l : layers) {
        const int iw = l.image.Width(), ih = l.image.Height();
        if (l.x < 0 || l.y < 0 || l.x + iw > w || l.y + ih > h || iw <= 0 || ih <= 0)
            throw std::invalid_argument("EncodeGifLayers: layer outside the screen");
        GifImage im{l.x, l.y, iw, ih, {}};
        im.pixels.reserve(static_cast<size_t>(iw) * ih);
        // The lookup must use the shift the search ended with; every opaque pixel then has its key
        // in the palette.
        for (const Rgba& p : l.image.Pixels())
            im.pixels.push_back(static_cast<GifPixelType>(p.a < 128 ? trans : palette.at(keyOf(p, shift))));
        images.push_back(std::move(im));
    }
    return WriteGifFile("EncodeGifLayers", w, h, colours, trans, images, delayCs, trans, false);
}

std::string EncodeGifAnimated(const std::vector<Canvas>& frames, int delayCs) {
    if (frames.empty() || frames[0].Empty())
        throw std::invalid_argument("EncodeGifAnimated: no frames");
    const int w = frames[0].Width(), h = frames[0].Height();
    // the palette: every opaque colour, in order of first appearance
    std::map<uint32_t, int> index;
    std::vector<GifColorType> colours;
    for (const Canvas& f : frames) {
        if (f.Width() != w || f.Height() != h)
            throw std::invalid_argument("EncodeGifAnimated: frames differ in size");
        for (const Rgba& p : f.Pixels())
            if (p.a >= 128 && index.emplace(Key(p), static_cast<int>(colours.size())).second)
                colours.push_back({p.r, p.g, p.b});
    }
    if (colours.size() > 255)
        throw std::invalid_argument("EncodeGifAnimated: more than 255 colours");
    const int trans = PadColours(colours);
    // Works on palette indexes, so two pixels below alpha 128 count as equal whatever colour they
    // carry.
    auto idx = [&](Rgba p) { return p.a >= 128 ? index.at(Key(p)) : trans; };

    std::vector<GifImage> images;
    for (size_t k = 0; k < frames.size(); ++k) {
        int x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
        if (k > 0) { // the rectangle of the pixels that changed
            // An inside-out box that the first changed pixel snaps into place. If x1 is still -1
            // afterwards, nothing changed. Changes at x 3 to 5 in row 2 give an image of 3 x 1 at
            // (3, 2).
            x0 = w, y0 = h, x1 = -1, y1 = -1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int a = idx(frames[k - 1].Get(x, y)), b = idx(frames[k].Get(x, y));
                    if (a == b)
                        continue;
                    // Images are drawn over one another without disposal, so a later one can cover
                    // a pixel but never clear it.
                    if (b == trans)
                        throw std::invalid_argument("EncodeGifAnimated: a pixel turns transparent");
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            if (x1 < 0)
                x0 = y0 = x1 = y1 = 0; // nothing changed: one transparent pixel
        }
        GifImage im{x0, y0, x1 - x0 + 1, y1 - y0 + 1, {}};
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                int b = idx(frames[k].Get(x, y));
                // An unchanged pixel inside the rectangle is written as transparent and lets the
                // earlier picture show through. This also yields the single transparent pixel of a
                // frame without changes, which keeps its place and delay in the animation.
                bool same = k > 0 && idx(frames[k - 1].Get(x, y)) == b;
                im.pixels.push_back(static_cast<GifPixelType>(same ? trans : b));
            }
        images.push_back(std::move(im));
    }
    return WriteGifFile("EncodeGifAnimated", w, h, colours, trans, images, delayCs, trans, true);
}

namespace {

// mgr must stay the first member: libjpeg hands back a pointer to it, which JpegErrorExit casts to
// the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default version ends the process. The jump
// goes back to the setjmp in CompressJpeg instead.
void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Kept free of objects with destructors, so the jump back is well defined.
bool CompressJpeg(const uint8_t* rgb, int w, int h, int quality, unsigned char** buf, unsigned long* size) {
    jpeg_compress_struct cinfo;
    JpegError jerr;
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = JpegErrorExit;
    // Zero on the direct call; the jump from JpegErrorExit arrives here with 1 and takes the
    // failure branch.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buf, size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before. They also set a quality, so
    // jpeg_set_quality has to come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which moves the loop on. Rows are w * 3
    // bytes apart with no padding.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * w * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes out what is still buffered and stores the final address and length in *buf and *size,
    // so the caller may read them only after this.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::string EncodeJpeg(const Canvas& canvas, int quality) {
    if (canvas.Empty())
        throw std::invalid_argument("EncodeJpeg: empty canvas");
    std::vector<uint8_t> rgb;
    rgb.reserve(canvas.Pixels().size() * 3);
    for (const Rgba& p : canvas.Pixels())
        rgb.insert(rgb.end(), {p.r, p.g, p.b});
    // Starting from null and zero makes jpeg_mem_dest allocate the buffer itself and leaves the
    // caller to free it.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    bool ok =
        CompressJpeg(rgb.data(), canvas.Width(), canvas.Height(), std::clamp(quality, 1, 100), &buf, &size);
    // Takes ownership before the string is built, so the buffer is released even if that copy
    // throws. It comes from malloc, hence free and not delete.
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(buf, &std::free);
    if (!ok)
        throw std::runtime_error("EncodeJpeg: compression failed");
    return std::string(reinterpret_cast<const char*>(buf), size);
}

} // namespace demo
