#pragma once
// Reading the picture files of the generated demo working folder as the game
// sees them: the id and frame count from the file name, the size, the kind of
// PNG, the GIF's images and offsets, and the pixels of PNG and JPEG files.
// Files are decoded with libpng, giflib and libjpeg directly.

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

// after <cstdio>: jpeglib.h needs FILE
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace demotest {

struct Pixel {
    uint8_t r, g, b, a;
};

// One picture file of a folder.
struct Picture {
    std::string file; // file name in its folder
    std::string ext;  // lower case: "png", "gif" or "jpg"
    int width = 0;    // of the whole file (GIF: logical screen)
    int height = 0;
    int frames = 1;            // from the name, or the GIF's image count when it has several
    bool alpha = false;        // PNG with an alpha channel
    int pngColourType = -1;    // 2 RGB, 3 palette, 6 RGBA, ...
    bool trns = false;         // PNG with a tRNS chunk
    int gifImages = 0;         // images in a GIF
    bool gifOffset = false;    // some image of the GIF is smaller than its screen or offset
    std::vector<uint8_t> rgba; // decoded pixels (PNG and JPEG), the whole strip
    std::string error;         // empty when it decoded

    int FrameWidth() const { return gifImages > 1 ? width : width / std::max(1, frames); }
    int FrameHeight() const { return height; }
    const uint8_t* Bytes(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    Pixel At(int x, int y) const {
        const uint8_t* p = Bytes(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixel x, y of frame f (strips only).
    Pixel At(int f, int x, int y) const { return At(f * FrameWidth() + x, y); }
};

inline std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Two digits at least: 1 gives "01", 12 gives "12".
inline std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// The integer between the first and second dot of a file name, otherwise 1.
inline int FrameCountOfName(const std::string& name) {
    size_t p1 = name.find('.');
    if (p1 == std::string::npos)
        return 1;
    size_t p2 = name.find('.', p1 + 1);
    if (p2 == std::string::npos)
        return 1;
    std::string mid = name.substr(p1 + 1, p2 - p1 - 1);
    if (mid.empty() || !std::all_of(mid.begin(), mid.end(), [](char c) { return std::isdigit(c) != 0; }))
        return 1;
    return std::stoi(mid);
}

namespace detail {

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void LoadPng(const std::filesystem::path& path, Picture& pic) {
    std::string bytes = ReadAll(path);
    static const unsigned char sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (bytes.size() < 33 || std::memcmp(bytes.data(), sig, 8) != 0) {
        pic.error = "not a PNG";
        return;
    }
    pic.pngColourType = static_cast<unsigned char>(bytes[25]);
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t len = (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
                       (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                       (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                       static_cast<unsigned char>(bytes[at + 3]);
        if (bytes.compare(at + 4, 4, "tRNS") == 0)
            pic.trns = true;
        at += 12 + static_cast<size_t>(len);
    }
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
        pic.error = img.message;
        return;
    }
    pic.alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    img.format = PNG_FORMAT_RGBA;
    pic.width = static_cast<int>(img.width);
    pic.height = static_cast<int>(img.height);
    pic.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, pic.rgba.data(), 0, nullptr)) {
        pic.error = img.message;
        png_image_free(&img);
    }
}

struct JpegErr {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

inline void JpegExit(j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1);
}

// Kept free of objects with destructors, so the jump back is well defined.
inline bool DecodeJpeg(const unsigned char* data, unsigned long size, int* w, int* h, uint8_t* out,
                       size_t cap) {
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    *w = static_cast<int>(cinfo.output_width);
    *h = static_cast<int>(cinfo.output_height);
    if (out && static_cast<size_t>(*w) * *h * 4 <= cap) {
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out + static_cast<size_t>(cinfo.output_scanline) * *w * 4;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

inline void LoadJpeg(const std::filesystem::path& path, Picture& pic) {
    std::string bytes = ReadAll(path);
    auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    int w = 0, h = 0;
    if (!DecodeJpeg(data, bytes.size(), &w, &h, nullptr, 0) || w <= 0 || h <= 0) {
        pic.error = "JPEG header";
        return;
    }
    pic.rgba.resize(static_cast<size_t>(w) * h * 4);
    if (!DecodeJpeg(data, bytes.size(), &w, &h, pic.rgba.data(), pic.rgba.size()))
        pic.error = "JPEG data";
    pic.width = w;
    pic.height = h;
}

inline void LoadGif(const std::filesystem::path& path, Picture& pic) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) {
        pic.error = "DGifOpenFileName";
        return;
    }
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> guard(gif, [](GifFileType* g) {
        int e = 0;
        DGifCloseFile(g, &e);
    });
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        pic.error = "DGifSlurp";
        return;
    }
    pic.width = gif->SWidth;
    pic.height = gif->SHeight;
    pic.gifImages = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
        if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight)
            pic.error = "GIF image outside its screen";
        if (d.Left != 0 || d.Top != 0 || d.Width != gif->SWidth || d.Height != gif->SHeight)
            pic.gifOffset = true;
    }
    if (gif->ImageCount > 1)
        pic.frames = gif->ImageCount;
}

} // namespace detail

// Reads one picture file (error set when it is no picture the game loads).
inline Picture LoadPicture(const std::filesystem::path& path) {
    Picture pic;
    pic.file = path.filename().string();
    pic.ext = Lower(pic.file.substr(pic.file.rfind('.') + 1));
    pic.frames = FrameCountOfName(pic.file);
    if (!std::filesystem::is_regular_file(path))
        pic.error = "not a plain file";
    else if (pic.ext == "png")
        detail::LoadPng(path, pic);
    else if (pic.ext == "jpg")
        detail::LoadJpeg(path, pic);
    else if (pic.ext == "gif")
        detail::LoadGif(path, pic);
    else
        pic.error = "not a picture the game loads";
    return pic;
}

// The path of a folder below graphics/ of the demo working folder.
inline std::filesystem::path GraphicsDir(const std::string& folder) {
    return std::filesystem::path(TOLVANE_DEMO_DIR) / "graphics" / folder;
}

// The files of a folder in name order (no sub-folders are scanned).
inline std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The id of a file of a folder: folder/name up to the first dot, lower case.
inline std::string IdOf(const std::string& folder, const std::string& file) {
    return Lower(folder + "/" + file.substr(0, file.find('.')));
}

} // namespace demotest
