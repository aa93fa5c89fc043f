#pragma once
// Reading the picture files of the generated demo working folder as the game
// sees them: the id from the file name, and the frames, their size and their
// pixels through the game's own image loader (UGraphicsFile). Only what the
// loader hides is read from the file itself: the PNG colour type and tRNS
// chunk, the file's own width (columns a strip drops), the GIF's images and
// their offsets.

#include "engine/UGraphicsFile.h"
#include "platform/Error.h"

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

namespace demotest {

struct Pixel {
    uint8_t r, g, b, a;
};

// One picture file of a folder.
struct Picture {
    std::string file;       // file name in its folder
    std::string ext;        // lower case: "png", "gif" or "jpg"
    int width = 0;          // of the frames side by side, as loaded (frames x frame width)
    int height = 0;         // of a frame
    int frames = 1;         // as loaded: from the name, or one per image of an animated GIF
    bool alpha = false;     // the loader gave masks (a PNG with transparency)
    int fileWidth = 0;      // of the file itself (GIF: logical screen)
    int pngColourType = -1; // 2 RGB, 3 palette, 6 RGBA, ...
    bool trns = false;      // PNG with a tRNS chunk
    int gifImages = 0;      // images in a GIF
    bool gifOffset = false; // some image of the GIF is smaller than its screen or offset
    // The loaded frames side by side: red, green, blue and the mask's grey
    // (255 without a mask), width x height.
    std::vector<uint8_t> rgba;
    std::string error; // empty when it loaded

    int FrameWidth() const { return width / std::max(1, frames); }
    int FrameHeight() const { return height; }
    const uint8_t* Bytes(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    Pixel At(int x, int y) const {
        const uint8_t* p = Bytes(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixel x, y of frame f.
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

namespace detail {

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The header facts of a PNG: width, colour type, and whether it has a tRNS chunk.
inline void ReadPngHeader(const std::filesystem::path& path, Picture& pic) {
    std::string bytes = ReadAll(path);
    static const unsigned char sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (bytes.size() < 33 || std::memcmp(bytes.data(), sig, 8) != 0) {
        pic.error = "not a PNG";
        return;
    }
    auto u32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    pic.fileWidth = static_cast<int>(u32(16));
    pic.pngColourType = static_cast<unsigned char>(bytes[25]);
    for (size_t at = 8; at + 8 <= bytes.size();) {
        if (bytes.compare(at + 4, 4, "tRNS") == 0)
            pic.trns = true;
        at += 12 + static_cast<size_t>(u32(at));
    }
}

struct JpegErr {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

inline void JpegExit(j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1);
}

// The width in a JPEG header, or 0. Kept free of objects with destructors, so
// the jump back is well defined.
inline int JpegWidth(const unsigned char* data, unsigned long size) {
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    const int w = static_cast<int>(cinfo.image_width);
    jpeg_destroy_decompress(&cinfo);
    return w;
}

inline void ReadJpegHeader(const std::filesystem::path& path, Picture& pic) {
    std::string bytes = ReadAll(path);
    pic.fileWidth = JpegWidth(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (pic.fileWidth <= 0)
        pic.error = "JPEG header";
}

inline void ReadGifImages(const std::filesystem::path& path, Picture& pic) {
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
    pic.fileWidth = gif->SWidth;
    pic.gifImages = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
        if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight)
            pic.error = "GIF image outside its screen";
        if (d.Left != 0 || d.Top != 0 || d.Width != gif->SWidth || d.Height != gif->SHeight)
            pic.gifOffset = true;
    }
}

// The frames through the game's loader (undithered), laid side by side.
inline void LoadFrames(const std::filesystem::path& path, Picture& pic) {
    std::unique_ptr<TGraphicsFile> file;
    try {
        file = UGraphicsFile::LoadGraphicsFile(path.string(), false);
    } catch (const std::exception& e) {
        pic.error = e.what();
        return;
    }
    pic.frames = file->GetFrameCount();
    if (pic.frames < 1) {
        pic.error = "no frames";
        return;
    }
    const int fw = file->GetImage(0)->Width();
    pic.height = file->GetImage(0)->Height();
    pic.width = fw * pic.frames;
    pic.rgba.resize(static_cast<size_t>(pic.width) * pic.height * 4);
    for (int f = 0; f < pic.frames; ++f) {
        const TBitmap32& img = *file->GetImage(f);
        const TBitmap32* mask = file->GetMask(f);
        pic.alpha = pic.alpha || mask;
        if (img.Width() != fw || img.Height() != pic.height ||
            (mask && (mask->Width() != fw || mask->Height() != pic.height))) {
            pic.error = "frames of different sizes";
            return;
        }
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < fw; ++x) {
                const uint32_t c = img.At(x, y);
                uint8_t* out = &pic.rgba[(static_cast<size_t>(y) * pic.width + f * fw + x) * 4];
                out[0] = Red32(c);
                out[1] = Green32(c);
                out[2] = Blue32(c);
                out[3] = mask ? Red32(mask->At(x, y)) : 255;
            }
    }
}

} // namespace detail

// Reads one picture file (error set when it is no picture the game loads).
inline Picture LoadPicture(const std::filesystem::path& path) {
    Picture pic;
    pic.file = path.filename().string();
    pic.ext = Lower(pic.file.substr(pic.file.rfind('.') + 1));
    if (!std::filesystem::is_regular_file(path))
        pic.error = "not a plain file";
    else if (pic.ext == "png")
        detail::ReadPngHeader(path, pic);
    else if (pic.ext == "jpg")
        detail::ReadJpegHeader(path, pic);
    else if (pic.ext == "gif")
        detail::ReadGifImages(path, pic);
    else
        pic.error = "not a picture the game loads";
    if (pic.error.empty())
        detail::LoadFrames(path, pic);
    return pic;
}

// A strip whose file width is not frames x frame width (an animated GIF
// gives one frame per image and is no strip).
inline bool DropsColumns(const Picture& p) {
    return p.gifImages <= 1 && p.fileWidth != p.width;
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
