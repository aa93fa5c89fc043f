/*
 * Encodes pixels held in memory into image files at a given path. WritePngRGBA packs its pixels
 * into a PngFixture and passes it to WritePng, which opens the file, works out the row pointers
 * and leaves the libpng calls to detail::WritePngRows; the GIF and JPEG writers each work in one
 * function. A file that cannot be created raises std::runtime_error, as does a failed PNG or GIF
 * write. The pixel vectors must match the sizes given with them.
 */
#pragma once
// Writers of small PNG, GIF and JPEG files for the image tests and benchmarks,
// straight over libpng, giflib and libjpeg.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// clang-format off
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
// clang-format on

namespace ImageWriters {

// Bytes must hold Height rows of equal length with no padding between them, in the exact layout
// PNG stores: samples under 8 bits packed, 16-bit samples high byte first.
struct PngFixture {
    int Width = 0;
    int Height = 0;
    int ColourType = PNG_COLOR_TYPE_RGB;
    int BitDepth = 8;
    bool Interlaced = false;
    std::vector<png_color> Palette;    // palette images
    std::vector<uint8_t> PaletteAlpha; // tRNS of palette images
    bool HasTransparentColour = false; // tRNS of grey and RGB images
    png_color_16 TransparentColour{};
    std::vector<uint8_t> Bytes; // the rows as stored in the file, top first
};

namespace detail {

// Kept apart from WritePng because libpng reports errors with longjmp, which must not jump over
// C++ objects with destructors; the row vector and the file therefore belong to the caller.
inline bool WritePngRows(FILE* f, const PngFixture& s, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in the calls below comes back here with a non-zero value, so this must stand
    // before the first of them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.Width), static_cast<png_uint_32>(s.Height), s.BitDepth,
                 s.ColourType, s.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.Palette.empty())
        png_set_PLTE(png, info, s.Palette.data(), static_cast<int>(s.Palette.size()));
    // The alpha list may be shorter than the palette; entries beyond it are opaque. With four
    // colours and an alpha list of {0}, colour 0 alone is transparent.
    if (!s.PaletteAlpha.empty())
        png_set_tRNS(png, info, s.PaletteAlpha.data(), static_cast<int>(s.PaletteAlpha.size()), nullptr);
    if (s.HasTransparentColour)
        png_set_tRNS(png, info, nullptr, 0, &s.TransparentColour);
    png_write_info(png, info);
    // Runs the seven Adam7 passes itself when interlacing is on, so rows stay whole and in
    // top-first order.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace detail

inline void WritePng(const std::string& path, const PngFixture& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path);
    // Derived from the data rather than from width and depth: a 10 x 3 image at 1 bit has 6 bytes,
    // so 2 a row. Height must be at least 1.
    const size_t rowBytes = s.Bytes.size() / static_cast<size_t>(s.Height);
    std::vector<png_bytep> rows(static_cast<size_t>(s.Height));
    for (int y = 0; y < s.Height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(s.Bytes.data() + static_cast<size_t>(y) * rowBytes);
    const bool ok = detail::WritePngRows(f, s, rows.data());
    std::fclose(f);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

// An 8-bit RGBA PNG from 0xAARRGGBB pixels.
inline void WritePngRGBA(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
    PngFixture s;
    s.Width = w;
    s.Height = h;
    s.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t p : argb) {
        s.Bytes.push_back(static_cast<uint8_t>(p >> 16));
        s.Bytes.push_back(static_cast<uint8_t>(p >> 8));
        s.Bytes.push_back(static_cast<uint8_t>(p));
        s.Bytes.push_back(static_cast<uint8_t>(p >> 24));
    }
    WritePng(path, s);
}

// Left and Top place the image on the GIF screen. Indices stay in plain row order even with
// Interlaced set, since WriteGif does the reordering.
struct GifFrame {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Interlaced = false;
    int Transparent = -1;         // transparent colour index, -1 for none
    std::vector<uint8_t> Indices; // Width x Height, top row first
};

// A GIF with a global colour map of RGB colours (0x00RRGGBB, padded to a power
// of two) and the given images.
inline void WriteGif(const std::string& path, int w, int h, const std::vector<uint32_t>& colours,
                     const std::vector<GifFrame>& frames) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        throw std::runtime_error("cannot create " + path);
    // giflib accepts only power-of-two colour maps: 5 colours give 8 entries, the last 3 black,
    // and an empty list still gives 2.
    int size = 2;
    while (size < static_cast<int>(colours.size()))
        size *= 2;
    std::vector<GifColorType> entries(static_cast<size_t>(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i)
        entries[i] =
            GifColorType{static_cast<GifByteType>(colours[i] >> 16),
                         static_cast<GifByteType>(colours[i] >> 8), static_cast<GifByteType>(colours[i])};
    ColorMapObject* map = GifMakeMapObject(size, entries.data());
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    for (const GifFrame& f : frames) {
        if (!ok)
            break;
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_BACKGROUND;
        gcb.TransparentColor = f.Transparent < 0 ? NO_TRANSPARENT_COLOR : f.Transparent;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_OK &&
             EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlaced, nullptr) == GIF_OK;
        std::vector<int> order;
        // giflib writes lines in the order it gets them, so the interlaced order is made here.
        // Height 10 gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        if (f.Interlaced) {
            const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < f.Height; y += steps[pass])
                    order.push_back(y);
        } else {
            for (int y = 0; y < f.Height; ++y)
                order.push_back(y);
        }
        for (int y : order) {
            if (!ok)
                break;
            ok = EGifPutLine(gif,
                             const_cast<GifPixelType*>(f.Indices.data() + static_cast<size_t>(y) * f.Width),
                             f.Width) == GIF_OK;
        }
    }
    // Called after a failed write too, because it also releases gif.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

// A JPEG at quality 100 without chroma subsampling from 0x00RRGGBB pixels.
// With grey set, a one-channel JPEG of the pixels' red bytes.
inline void WriteJpeg(const std::string& path, int w, int h, const std::vector<uint32_t>& rgb,
                      bool grey = false) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path);
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    // The error handler must be in place before jpeg_create_compress, which can already report
    // errors. The standard one ends the process on a fatal error instead of returning.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Picks its defaults from in_color_space and resets the sampling factors, so it stands after
    // the first and before the second are set.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.comp_info[0].h_samp_factor = 1; // no chroma subsampling: 4:4:4
    info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = rgb[static_cast<size_t>(y) * w + x];
            if (grey) {
                row[x] = static_cast<uint8_t>(p >> 16);
                continue;
            }
            row[x * 3 + 0] = static_cast<uint8_t>(p >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(p);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(f);
}

} // namespace ImageWriters
