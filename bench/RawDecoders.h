/*
 * Decodes one PNG, GIF or JPEG file with plain library calls and drops the pixels, so that a
 * timing loop sees only file reading and library work. Decode picks the reader by the path's
 * ending, and the reader opens the file, decodes it whole, passes the result to DoNotOptimize and
 * releases what it opened. Nothing is kept between calls.
 */
#pragma once
// What libpng, giflib and libjpeg-turbo alone take to decode a file: the
// baseline the loaders are measured against.

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace RawDecoders {

// Returns false when libpng reports an error through its jump. The vectors belong to the caller,
// so they outlive the jump and are freed normally.
inline bool RawPngRows(png_structp png, png_infop info, FILE* f, std::vector<unsigned char>* pixels,
                       std::vector<png_bytep>* rows) {
    // Must come before the first libpng read, since RawPng installs no error handler and the
    // default one jumps back here.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    // Applies the conversions requested above to info; the row size read next would otherwise
    // describe the file's own format.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const uint32_t h = png_get_image_height(png, info);
    // Sized here only once per file layout; no destructor runs across a jump.
    pixels->resize(rowBytes * h);
    rows->resize(h);
    // Filled only after pixels has its final size, as a later resize could move the rows.
    for (uint32_t y = 0; y < h; ++y)
        (*rows)[y] = pixels->data() + y * rowBytes;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

inline void RawPng(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    const bool ok = RawPngRows(png, info, f, &pixels, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    if (!ok)
        std::abort();
    benchmark::DoNotOptimize(pixels.data());
}

inline void RawGif(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK)
        std::abort();
    // Must precede the close, which frees SavedImages.
    benchmark::DoNotOptimize(gif->SavedImages);
    DGifCloseFile(gif, &error);
}

inline void RawJpeg(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output size is known only after jpeg_start_decompress. The cast comes first so that the
    // product is computed in size_t.
    std::vector<unsigned char> pixels(static_cast<size_t>(info.output_width) * info.output_components *
                                      info.output_height);
    // jpeg_read_scanlines advances output_scanline, which ends the loop. At width 100 with 3
    // components, scanline 2 starts at byte 600.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() +
                       static_cast<size_t>(info.output_scanline) * info.output_width * info.output_components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    benchmark::DoNotOptimize(pixels.data());
}

// Decodes one picture file by its extension (png, gif, else JPEG).
inline void Decode(const std::string& path) {
    // Needs a path of at least three characters. A name ending in ".jpeg" gives "peg" and so
    // reaches RawJpeg.
    const std::string ext = path.substr(path.size() - 3);
    if (ext == "png" || ext == "PNG")
        RawPng(path);
    else if (ext == "gif" || ext == "GIF")
        RawGif(path);
    else
        RawJpeg(path);
}

} // namespace RawDecoders
