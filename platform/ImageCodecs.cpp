/*
 * Turns JPEG, PNG and GIF files into 32-bit bitmaps, after reading the whole file into memory.
 * JPEG and PNG take the same path: a reader object holds the library handle, one step reads the
 * header, the size is checked before the bitmap is allocated, and a last step decodes straight
 * into the bitmap's rows. A GIF is decoded completely when its GifPicture is constructed, and its
 * images are then drawn onto a canvas one at a time. Failures reported by the libraries end as an
 * EError whose text starts with the path.
 */
#include "platform/ImageCodecs.h"

#include "platform/Error.h"
#include "platform/FileIO.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// clang-format off
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
// clang-format on

// libpng and libjpeg report fatal errors by longjmp. Each library call that can
// fail runs inside a small function whose locals are all trivially
// destructible, so a jump out of the library never skips a destructor; the
// caller owns every buffer and handle and raises the failure after the jump.

namespace ImageCodecs {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& message) {
    throw EError(path + ": " + message);
}

// Image bytes held in memory, read front to back by the decoders.
struct MemorySource {
    // Borrowed, not owned: the string with the file's bytes must outlive the decoding.
    const unsigned char* Data = nullptr;
    size_t Size = 0;
    // Never passes Size, so Size - Pos cannot wrap below zero.
    size_t Pos = 0;
};

// --- PNG ----------------------------------------------------------------------

struct PngFailure {
    char Message[256] = {};
};

// Called by libpng on a fatal error and must not return to it. The text is copied into the
// reader's own buffer, cut to 255 characters if longer, so that it can still be read after the
// jump.
void PngOnError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->Message, sizeof failure->Message, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void PngOnWarning(png_structp, png_const_charp) {}

void PngOnRead(png_structp png, png_bytep out, size_t count) {
    auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
    // With 100 bytes in all and 96 read, a request for 8 fails because only 4 are left. png_error
    // jumps away, so the copy below never runs short.
    if (count > src->Size - src->Pos)
        png_error(png, "Read past the end of the file");
    std::memcpy(out, src->Data + src->Pos, count);
    src->Pos += count;
}

// Owns the libpng handles. The library keeps the address of Failure, and later that of Source,
// which is why the object can be neither copied nor assigned.
struct PngReader {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    PngFailure Failure;
    MemorySource Source;

    PngReader() {
        Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Failure, PngOnError, PngOnWarning);
        if (Png)
            Info = png_create_info_struct(Png);
    }
    // Either handle may be null when its creation failed, so a pointer is passed only for what
    // exists.
    ~PngReader() { png_destroy_read_struct(Png ? &Png : nullptr, Info ? &Info : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

struct PngHeader {
    uint32_t Width = 0;
    uint32_t Height = 0;
    size_t RowBytes = 0;
    bool Transparency = false;
};

// Reads the header and sets the transforms that give 8-bit blue, green, red,
// alpha for every pixel (alpha 255 when the file has none).
bool PngReadHeader(PngReader& r, PngHeader& header) {
    // Each step sets its own jump target, because a longjmp may only go to a function that is
    // still running. The second return, after an error, gives false and leaves the text in
    // Failure.
    if (setjmp(png_jmpbuf(r.Png)))
        return false;
    png_set_read_fn(r.Png, &r.Source, PngOnRead);
    png_read_info(r.Png, r.Info);
    const int colourType = png_get_color_type(r.Png, r.Info);
    const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    const bool hasTrns = png_get_valid(r.Png, r.Info, PNG_INFO_tRNS) != 0;
    // Transparency comes either from an alpha channel or from a tRNS chunk, as in palette
    // pictures. It is settled from the file's own format, before the transforms change it.
    header.Transparency = hasAlpha || hasTrns;
    png_set_expand(r.Png); // palette to RGB, small grey depths to 8 bits, tRNS to alpha
    png_set_strip_16(r.Png);
    png_set_gray_to_rgb(r.Png);
    png_set_bgr(r.Png);
    // Transparent pictures get their fourth byte from the alpha, so only opaque ones need one
    // added.
    if (!header.Transparency)
        png_set_filler(r.Png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.Png);
    // Applies the transforms to the header data; the row size read below is then that of the
    // output, 2560 bytes for a picture 640 pixels wide.
    png_read_update_info(r.Png, r.Info);
    header.Width = png_get_image_width(r.Png, r.Info);
    header.Height = png_get_image_height(r.Png, r.Info);
    header.RowBytes = png_get_rowbytes(r.Png, r.Info);
    return true;
}

bool PngReadRows(PngReader& r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.Png)))
        return false;
    png_read_image(r.Png, rows);
    png_read_end(r.Png, nullptr);
    return true;
}

// --- JPEG ---------------------------------------------------------------------

struct JpegFailure {
    // Must stay the first member: JpegOnError gets a pointer to the manager and casts it to the
    // whole JpegFailure.
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX] = {};
};

// Replaces libjpeg's default handler, which would end the program. The message is formatted before
// the jump, while the error's details are still in place.
void JpegOnError(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    info->err->format_message(info, failure->Message);
    std::longjmp(failure->Jump, 1);
}

// Warnings (corrupt but readable data) are not printed.
void JpegOnMessage(j_common_ptr, int) {}

struct JpegReader {
    jpeg_decompress_struct Info{};
    JpegFailure Failure{};
    bool Created = false;

    JpegReader() {
        // The error manager has to be in place before the decompressor is created, since creation
        // itself can report an error.
        Info.err = jpeg_std_error(&Failure.Manager);
        Failure.Manager.error_exit = JpegOnError;
        Failure.Manager.emit_message = JpegOnMessage;
    }
    ~JpegReader() {
        if (Created)
            jpeg_destroy_decompress(&Info);
    }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
};

// Creates the decompressor over the bytes and reads the header.
bool JpegReadHeader(JpegReader& r, const unsigned char* data, size_t size) {
    if (setjmp(r.Failure.Jump))
        return false;
    jpeg_create_decompress(&r.Info);
    // Set only once creation has succeeded, so the destructor does not destroy a decompressor that
    // was never made.
    r.Created = true;
    // The source refers to the bytes without copying them, so they must stay alive until the last
    // row is read.
    jpeg_mem_src(&r.Info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&r.Info, TRUE);
    return true;
}

// Starts decoding to blue, green, red and one filler byte per pixel.
bool JpegStart(JpegReader& r) {
    if (setjmp(r.Failure.Jump))
        return false;
    // Must come after the header is read, which sets a default colour space, and before
    // decompression starts, which fixes the output format.
    r.Info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&r.Info);
    return true;
}

// Decodes directly into the bitmap, which must already have the output's size and 4 bytes per
// pixel; DecodeJpeg checks the format and makes it so.
bool JpegReadRows(JpegReader& r, TBitmap32& bitmap) {
    if (setjmp(r.Failure.Jump))
        return false;
    // The library advances output_scanline itself as it delivers rows, so it serves as both loop
    // counter and row number.
    while (r.Info.output_scanline < r.Info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(bitmap.Row(static_cast<int>(r.Info.output_scanline)));
        jpeg_read_scanlines(&r.Info, &row, 1);
    }
    jpeg_finish_decompress(&r.Info);
    return true;
}

// --- GIF ----------------------------------------------------------------------

int GifOnRead(GifFileType* gif, GifByteType* out, int count) {
    auto* src = static_cast<MemorySource*>(gif->UserData);
    if (count <= 0)
        return 0;
    size_t n = std::min(static_cast<size_t>(count), src->Size - src->Pos);
    std::memcpy(out, src->Data + src->Pos, n);
    src->Pos += n;
    return static_cast<int>(n);
}

// giflib's text for its error code; some failures set no code, and then the
// step that failed says what was wrong.
std::string GifMessage(int code, const std::string& step) {
    const char* text = code != 0 ? GifErrorString(code) : nullptr;
    if (text)
        return std::string(text) + " (" + step + ")";
    if (code != 0)
        return "GIF error " + std::to_string(code) + " (" + step + ")";
    return "Damaged or incomplete GIF data (" + step + ")";
}

// Reads every record of the file into gif's saved images, as DGifSlurp does,
// but refuses an image larger than the game can use before giving it memory.
void GifReadAll(GifFileType* gif, const std::string& path) {
    // Reads gif->Error at the moment of failure and throws, so no call to it returns.
    auto fail = [&](const std::string& step) { Fail(path, GifMessage(gif->Error, step)); };
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    int64_t pixels = 0; // of all images so far
    do {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            fail("reading the next record");
        if (record == IMAGE_DESC_RECORD_TYPE) {
            // Named before the descriptor is read, which raises ImageCount: the first image is
            // "image 0" and is then found at ImageCount - 1.
            const std::string image = "image " + std::to_string(gif->ImageCount);
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                fail("reading the descriptor of " + image);
            SavedImage& saved = gif->SavedImages[gif->ImageCount - 1];
            const int w = saved.ImageDesc.Width, h = saved.ImageDesc.Height;
            if (w <= 0 || h <= 0)
                Fail(path, "The size of " + image + " is " + std::to_string(w) + " x " + std::to_string(h));
            CheckPictureSize(path, w, h);
            // A file of many small images could pass the check of each one, so the sum is limited
            // too, before the memory for this image is taken.
            pixels += int64_t{w} * h;
            if (pixels > MaxPicturePixels)
                Fail(path, "The images of the file hold more than " + std::to_string(MaxPicturePixels) +
                               " pixels in all, more than the game can use");
            saved.RasterBits =
                static_cast<GifByteType*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
            if (!saved.RasterBits)
                Fail(path, "Out of memory for " + image);
            // Interlaced rows come in four passes; they are stored in row order.
            constexpr int Offsets[] = {0, 4, 2, 1}, Steps[] = {8, 8, 4, 2};
            const int passes = saved.ImageDesc.Interlace ? 4 : 1;
            // An interlaced image 10 rows high arrives as rows 0, 8, then 4, then 2, 6, then 1, 3,
            // 5, 7, 9. Otherwise one pass takes the rows in order.
            for (int pass = 0; pass < passes; ++pass)
                for (int y = passes == 1 ? 0 : Offsets[pass]; y < h; y += passes == 1 ? 1 : Steps[pass])
                    if (DGifGetLine(gif, saved.RasterBits + static_cast<size_t>(y) * static_cast<size_t>(w), w) ==
                        GIF_ERROR)
                        fail("reading the pixels of " + image);
            // The extensions read since the last image belong to this one.
            saved.ExtensionBlocks = gif->ExtensionBlocks;
            saved.ExtensionBlockCount = gif->ExtensionBlockCount;
            // The blocks now belong to the image. Clearing the file's pointer lets the next image
            // start with none and keeps the blocks from having two owners.
            gif->ExtensionBlocks = nullptr;
            gif->ExtensionBlockCount = 0;
        } else if (record == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* data = nullptr;
            if (DGifGetExtension(gif, &function, &data) == GIF_ERROR)
                fail("reading an extension");
            // An extension is a chain of blocks ending in a null pointer. Byte 0 of a block is its
            // length and the data follows; only the first carries the function code, the others
            // are marked as continuations.
            for (bool first = true; data; first = false) {
                if (GifAddExtensionBlock(&gif->ExtensionBlockCount, &gif->ExtensionBlocks,
                                         first ? function : CONTINUE_EXT_FUNC_CODE, data[0],
                                         &data[1]) == GIF_ERROR)
                    Fail(path, "Out of memory for an extension");
                if (DGifGetExtensionNext(gif, &data) == GIF_ERROR)
                    fail("reading an extension");
            }
        }
    } while (record != TERMINATE_RECORD_TYPE);
    if (gif->ImageCount == 0)
        Fail(path, "The file holds no image");
}

} // namespace

// --- public entries -------------------------------------------------------------

void CheckPictureSize(const std::string& path, int64_t width, int64_t height, int64_t frames) {
    // The sides are tested first, so the product is worked out only for sides within the limit.
    // For an animation the limit covers the pixels of all frames together.
    if (width <= MaxPictureSide && height <= MaxPictureSide && width * height * frames <= MaxPicturePixels)
        return;
    const std::string size = std::to_string(width) + " x " + std::to_string(height) +
                             (frames == 1 ? "" : " in " + std::to_string(frames) + " frames");
    Fail(path, "The picture's size " + size + " is larger than the game can use (at most " +
                   std::to_string(MaxPictureSide) + " pixels wide and high and " +
                   std::to_string(MaxPicturePixels) + " pixels in all)");
}

TBitmap32 DecodeJpeg(const std::string& path) {
    const std::string bytes = FileIO::ReadWholeFile(path);
    JpegReader reader;
    if (!JpegReadHeader(reader, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
        Fail(path, reader.Failure.Message);
    // The header already gives the size, so an oversized picture is refused before decompression
    // starts and the bitmap is allocated.
    CheckPictureSize(path, reader.Info.image_width, reader.Info.image_height);
    if (!JpegStart(reader))
        Fail(path, reader.Failure.Message);
    if (reader.Info.output_components != 4 || reader.Info.output_width > std::numeric_limits<int>::max() ||
        reader.Info.output_height > std::numeric_limits<int>::max())
        Fail(path, "Unexpected JPEG output format");
    TBitmap32 bitmap(static_cast<int>(reader.Info.output_width), static_cast<int>(reader.Info.output_height));
    if (!JpegReadRows(reader, bitmap))
        Fail(path, reader.Failure.Message);
    // Clears the filler byte to keep the bitmap rule that it is 0: 0xFF336699 becomes 0x00336699.
    for (uint32_t& p : bitmap.Pixels())
        p &= RGBMask32;
    return bitmap;
}

PngPicture DecodePng(const std::string& path) {
    const std::string bytes = FileIO::ReadWholeFile(path);
    PngReader reader;
    if (!reader.Png || !reader.Info)
        Fail(path, "Cannot create the PNG decoder");
    reader.Source = MemorySource{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
    PngHeader header;
    if (!PngReadHeader(reader, header))
        Fail(path, reader.Failure.Message);
    CheckPictureSize(path, header.Width, header.Height);
    // The rows are written straight into the bitmap, so each must be exactly 4 bytes per pixel;
    // any other layout would not fit its rows.
    if (header.Width > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        header.Height > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        header.RowBytes != size_t{header.Width} * 4)
        Fail(path, "Unexpected PNG output format");

    PngPicture picture;
    picture.HasTransparency = header.Transparency;
    picture.Colour = TBitmap32(static_cast<int>(header.Width), static_cast<int>(header.Height));
    // Kept here and not in PngReadRows, where an error jump would skip the vector's destructor.
    std::vector<png_bytep> rows(header.Height);
    for (uint32_t y = 0; y < header.Height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(picture.Colour.Row(static_cast<int>(y)));
    if (!PngReadRows(reader, rows.data()))
        Fail(path, reader.Failure.Message);

    // The fourth byte of every pixel holds its alpha now; move it out.
    std::vector<uint32_t>& pixels = picture.Colour.Pixels();
    // A pixel 0x80FF0000 gives alpha 128 here and colour 0x00FF0000 below. Without transparency
    // the byte is just filler, and Alpha is not filled.
    if (picture.HasTransparency) {
        picture.Alpha.resize(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            picture.Alpha[i] = static_cast<uint8_t>(pixels[i] >> 24);
    }
    for (uint32_t& p : pixels)
        p &= RGBMask32;
    return picture;
}

void GifPicture::Closer::operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
}

// Once Gif_ holds the handle, a failure further down still closes the file through Closer and
// frees the images read so far.
GifPicture::GifPicture(const std::string& path) : Path_(path) {
    const std::string bytes = FileIO::ReadWholeFile(path);
    MemorySource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
    int error = 0;
    Gif_.reset(DGifOpen(&source, GifOnRead, &error));
    if (!Gif_)
        Fail(path, GifMessage(error, "reading the header"));
    CheckPictureSize(path, Gif_->SWidth, Gif_->SHeight);
    // Decodes every image (interlaced ones into row order); nothing is read
    // from the source afterwards.
    GifReadAll(Gif_.get(), path);
    // source is a local about to disappear, so giflib must not keep its address.
    Gif_->UserData = nullptr;
    for (int i = 0; i < Gif_->ImageCount; ++i) {
        const SavedImage& image = Gif_->SavedImages[i];
        // DrawImage uses the image's own map or else the shared one without checking again, so an
        // image with neither is refused here.
        if (!image.ImageDesc.ColorMap && !Gif_->SColorMap)
            Fail(path, "Image " + std::to_string(i) + " has no colour map");
        if (image.ImageDesc.Width > 0 && image.ImageDesc.Height > 0 && !image.RasterBits)
            Fail(path, "Image " + std::to_string(i) + " has no pixels");
    }
}

GifPicture::~GifPicture() = default;

int GifPicture::ScreenWidth() const {
    return Gif_->SWidth;
}
int GifPicture::ScreenHeight() const {
    return Gif_->SHeight;
}
int GifPicture::ImageCount() const {
    return Gif_->ImageCount;
}

// Paints image i at its own offset over what the canvas already holds. Transparent pixels leave
// the canvas as it was, and parts outside it are cut off; clearing between images is left to the
// caller.
void GifPicture::DrawImage(int i, TBitmap32& canvas) const {
    if (i < 0 || i >= Gif_->ImageCount)
        Fail(Path_, "No image " + std::to_string(i));
    const SavedImage& image = Gif_->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : Gif_->SColorMap;

    GraphicsControlBlock control{};
    // Set beforehand because the call below leaves it alone when the image has no graphics control
    // block. The value matches no index from 0 to 255, so every pixel is then drawn.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(Gif_.get(), i, &control);
    const int transparent = control.TransparentColor;

    uint32_t palette[256];
    // All 256 entries are filled, since a pixel's index can be any byte even when the map is
    // shorter; indices past its end draw as black.
    for (int c = 0; c < 256; ++c) {
        if (c < map->ColorCount) {
            const GifColorType& e = map->Colors[c];
            palette[c] = RGB32(e.Red, e.Green, e.Blue);
        } else {
            palette[c] = 0;
        }
    }

    for (int row = 0; row < desc.Height; ++row) {
        const int y = desc.Top + row;
        if (y < 0 || y >= canvas.Height())
            continue;
        const GifByteType* src =
            image.RasterBits + static_cast<size_t>(row) * static_cast<size_t>(desc.Width);
        uint32_t* dst = canvas.Row(y);
        for (int col = 0; col < desc.Width; ++col) {
            const int x = desc.Left + col;
            // On a canvas 100 wide, an image 20 wide with Left 90 draws columns 0 to 9 at x 90 to
            // 99 and skips the rest.
            if (x < 0 || x >= canvas.Width())
                continue;
            const int index = src[col];
            if (index == transparent)
                continue;
            dst[x] = palette[index];
        }
    }
}

} // namespace ImageCodecs
