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
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, raw.data(), 0, nullptr))
        throw std::runtime_error(std::string("EncodePng: ") + image.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, raw.data(), 0, nullptr))
        throw std::runtime_error(std::string("EncodePng: ") + image.message);
    out.resize(size);
    png_image_free(&image);
    return out;
}

namespace {

int GifWrite(GifFileType* gif, const GifByteType* data, int len) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
    return len;
}

struct GifCloser {
    void operator()(GifFileType* g) const {
        int err = 0;
        EGifCloseFile(g, &err);
    }
};

uint32_t Key(Rgba p) {
    return (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b;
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
            if (exact.emplace(Key(p), 0).second && exact.size() > 255) {
                fits = false;
                break;
            }
        }
    std::vector<GifColorType> colours;
    if (fits) {
        for (auto& [key, index] : exact) {
            index = static_cast<int>(colours.size());
            colours.push_back({static_cast<GifByteType>(key >> 16), static_cast<GifByteType>(key >> 8),
                               static_cast<GifByteType>(key)});
        }
    } else {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    colours.push_back({static_cast<GifByteType>(r * 51),
                                       static_cast<GifByteType>(g * 255 / 6),
                                       static_cast<GifByteType>(b * 51)});
    }
    const int transIndex = static_cast<int>(colours.size());
    colours.push_back({255, 0, 255});
    while (colours.size() < 256)
        colours.push_back({0, 0, 0});

    auto indexOf = [&](Rgba p) -> GifByteType {
        if (transparent && p.a < 128)
            return static_cast<GifByteType>(transIndex);
        if (fits)
            return static_cast<GifByteType>(exact.at(Key(p)));
        int r = (p.r * 5 + 127) / 255, g = (p.g * 6 + 127) / 255, b = (p.b * 5 + 127) / 255;
        return static_cast<GifByteType>((r * 7 + g) * 6 + b);
    };

    std::string out;
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, GifWrite, &err));
    if (!gif)
        throw std::runtime_error("EncodeGif: EGifOpen failed");
    std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(GifMakeMapObject(256, colours.data()),
                                                                     &GifFreeMapObject);
    EGifSetGifVersion(gif.get(), true);
    if (EGifPutScreenDesc(gif.get(), w, h, 8, transIndex, map.get()) != GIF_OK)
        throw std::runtime_error("EncodeGif: screen");
    if (frames.size() > 1) {
        unsigned char loop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        unsigned char sub[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(gif.get(), sizeof loop, loop) != GIF_OK ||
            EGifPutExtensionBlock(gif.get(), sizeof sub, sub) != GIF_OK ||
            EGifPutExtensionTrailer(gif.get()) != GIF_OK)
            throw std::runtime_error("EncodeGif: loop extension");
    }
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (const Canvas& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = frames.size() > 1 ? delayCs : 0;
        gcb.TransparentColor = transparent ? transIndex : NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        size_t len = EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) != GIF_OK)
            throw std::runtime_error("EncodeGif: control block");
        if (EGifPutImageDesc(gif.get(), 0, 0, w, h, false, nullptr) != GIF_OK)
            throw std::runtime_error("EncodeGif: image");
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                line[static_cast<size_t>(x)] = indexOf(f.Get(x, y));
            if (EGifPutLine(gif.get(), line.data(), w) != GIF_OK)
                throw std::runtime_error("EncodeGif: line");
        }
    }
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &err) != GIF_OK)
        throw std::runtime_error("EncodeGif: close");
    return out;
}

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Kept free of objects with destructors, so the jump back is well defined.
bool CompressJpeg(const uint8_t* rgb, int w, int h, int quality, unsigned char** buf, unsigned long* size) {
    jpeg_compress_struct cinfo;
    JpegError jerr;
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = JpegErrorExit;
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
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * w * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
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
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    bool ok =
        CompressJpeg(rgb.data(), canvas.Width(), canvas.Height(), std::clamp(quality, 1, 100), &buf, &size);
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(buf, &std::free);
    if (!ok)
        throw std::runtime_error("EncodeJpeg: compression failed");
    return std::string(reinterpret_cast<const char*>(buf), size);
}

} // namespace demo
