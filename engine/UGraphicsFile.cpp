/*
 * Loads JPEG, GIF and PNG pictures and cuts them into frames, each an image with an optional mask.
 * LoadGraphicsFile picks the loader by the end of the file name; the loader decodes the picture
 * and, except for animated GIFs, lets SetFrames split it into as many equal pieces as the name
 * says. Dithering comes last, on the finished frames. The one-argument LoadGraphicsFile decides on
 * it from the device's texture depth and the configuration, so both must be ready before it is
 * called.
 */
#include "engine/UGraphicsFile.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/UUtils.h"
#include "platform/ImageCodecs.h"

#include <array>
#include <charconv>

namespace {

// T[v][phase] of the ordered dither: bits 1 and 2 of v decide whether v's
// upper five bits round up, against the threshold of the phase.
constexpr std::array<std::array<uint8_t, 4>, 256> MakeDitherTable() {
    // The share of phases that round up matches the remainder. For v = 100, base is 96 and a is 2,
    // which beats thresholds 1 and 0 only: phases 0 to 3 give 96, 104, 104, 96, averaging 100.
    constexpr int thresholds[4] = {3, 1, 0, 2};
    std::array<std::array<uint8_t, 4>, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const int a = (v >> 1) & 3;
        const int base = v & 0xF8;
        // A base of 248 never rounds up, since 256 would wrap to 0 in a byte and turn the
        // brightest values black.
        for (int k = 0; k < 4; ++k)
            table[v][k] = static_cast<uint8_t>(base < 248 && a > thresholds[k] ? base + 8 : base);
    }
    return table;
}

constexpr auto DitherTable = MakeDitherTable();

} // namespace

// --- TGraphicsFile ----------------------------------------------------------------

TGraphicsFile::~TGraphicsFile() = default;

TBitmap32* TGraphicsFile::GetImage(int i) const {
    TOLVANE_ASSERT(i >= 0 && i < GetFrameCount());
    // The frame keeps ownership; the pointer is good only while this object lives and the frame is
    // not replaced.
    return Frames[static_cast<size_t>(i)].Image.get();
}

TBitmap32* TGraphicsFile::GetMask(int i) const {
    TOLVANE_ASSERT(i >= 0 && i < GetFrameCount());
    // Null for a frame without a mask, which is the case for all JPEG and GIF files.
    return Frames[static_cast<size_t>(i)].Mask.get();
}

void TGraphicsFile::Dither() {
    for (TGraphicsFrame& frame : Frames) {
        if (frame.Image)
            UGraphicsFile::DitherBitmap(*frame.Image);
        if (frame.Mask)
            UGraphicsFile::DitherBitmap(*frame.Mask);
    }
}

void TGraphicsFile::SetFrames(const TBitmap32& bitmap, const std::string& fileName, bool asImage) {
    const int n = UGraphicsFile::GetFrameCountFromName(fileName);
    // A name such as "x.0.png" yields 0 and is refused here, before SplitFrames would divide by
    // it.
    if (n < 1)
        UUtils::RaiseError("Invalid frame count " + std::to_string(n) + " in the file name \"" + fileName +
                           "\"");
    std::vector<std::unique_ptr<TBitmap32>> pieces = UGraphicsFile::SplitFrames(bitmap, n);
    // A second call for the masks uses the same name and so the same count; the resize then keeps
    // the images already stored.
    Frames.resize(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (asImage)
            Frames[i].Image = std::move(pieces[i]);
        else
            Frames[i].Mask = std::move(pieces[i]);
    }
}

// --- loaders ------------------------------------------------------------------------

TJPGFile::TJPGFile(const std::string& fileName) {
    const TBitmap32 bitmap = ImageCodecs::DecodeJpeg(fileName);
    SetFrames(bitmap, fileName, true);
}

TGIFFile::TGIFFile(const std::string& fileName) {
    const ImageCodecs::GifPicture gif(fileName);
    const int w = gif.ScreenWidth();
    const int h = gif.ScreenHeight();
    const int n = gif.ImageCount();
    if (n < 1)
        UUtils::RaiseError("No image in the GIF file \"" + fileName + "\"");
    if (n == 1) {
        // Pixels the image does not cover stay magenta. A single image may still be a strip, so it
        // is split by name like the other formats.
        TBitmap32 bitmap(w, h, clMagenta32);
        gif.DrawImage(0, bitmap);
        SetFrames(bitmap, fileName, true);
        return;
    }
    // An animation: frame i shows images 0 to i drawn over each other on
    // magenta, whatever disposal the file asks for, and the count in the name
    // is ignored. Each frame therefore starts as a copy of the one before.
    // Many tiny images on a large screen would make as many large frames.
    ImageCodecs::CheckPictureSize(fileName, w, h, n);
    Frames.resize(static_cast<size_t>(n));
    TBitmap32 canvas(w, h, clMagenta32);
    for (int i = 0; i < n; ++i) {
        gif.DrawImage(i, canvas);
        Frames[static_cast<size_t>(i)].Image = std::make_unique<TBitmap32>(canvas);
    }
}

TPNGFIle::TPNGFIle(const std::string& fileName) {
    ImageCodecs::PngPicture png = ImageCodecs::DecodePng(fileName);
    TBitmap32& bitmap = png.Colour;
    // The images must be cut first: SplitFrames copies the pixels, and the loop below then
    // overwrites this bitmap with the mask.
    SetFrames(bitmap, fileName, true);
    if (!png.HasTransparency)
        return;
    // The mask frames: every pixel grey at its alpha. A transparent colour
    // (tRNS) gives its real alpha here too, 0 on the pixels of that colour.
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* alpha = png.AlphaRow(y);
        if (!alpha)
            break;
        uint32_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x)
            row[x] = RGB32(alpha[x], alpha[x], alpha[x]);
    }
    SetFrames(bitmap, fileName, false);
}

// --- module functions -------------------------------------------------------------------

namespace UGraphicsFile {

int GetFrameCountFromName(const std::string& fileName) {
    const std::string path = UUtils::PathBelowFolder(fileName, "graphics");
    // The number is sought between the first two dots of the path, folder names included:
    // "hero.8.png" gives 8, while "hero.png" and "hero.v2.png" give 1.
    const size_t p1 = path.find('.');
    if (p1 == std::string::npos)
        return 1;
    const size_t p2 = path.find('.', p1 + 1);
    if (p2 == std::string::npos)
        return 1;
    const char* first = path.data() + p1 + 1;
    const char* last = path.data() + p2;
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return 1;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Text that is not wholly a number, or too large for an int, counts as no number. Zero and
    // negative values are returned as they are, and SetFrames rejects them.
    if (error != std::errc() || end != last)
        return 1;
    return value;
}

std::vector<std::unique_ptr<TBitmap32>> SplitFrames(const TBitmap32& bitmap, int n) {
    TOLVANE_ASSERT(n >= 1);
    // The division rounds down and leftover columns on the right are dropped: a width of 100 cut
    // in 3 gives frames of 33 and loses one column.
    const int fw = bitmap.Width() / n;
    const int h = bitmap.Height();
    std::vector<std::unique_ptr<TBitmap32>> frames;
    frames.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto frame = std::make_unique<TBitmap32>(fw, h);
        for (int y = 0; y < h; ++y) {
            const uint32_t* src = bitmap.Row(y) + static_cast<size_t>(i) * static_cast<size_t>(fw);
            std::copy(src, src + fw, frame->Row(y));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

uint8_t DitherValue(uint8_t v, int phase) {
    return DitherTable[v][static_cast<size_t>(phase & 3)];
}

void DitherBitmap(TBitmap32& bitmap) {
    // The pixel phase runs on from row to row; only its row bit flips at the
    // start of each row.
    int phase = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        // With an even width, rows alternate between phases 3, 2, 3, 2 and 1, 0, 1, 0, so every 2
        // x 2 block uses all four thresholds. With an odd width the column bit carries over and
        // shifts the next row.
        phase ^= 2;
        uint32_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            phase ^= 1;
            const uint32_t p = row[x];
            // Rounding would turn magenta's 255 into 248, and the pixel would no longer be
            // recognised as magenta. The phase has already advanced, so skipped pixels do not
            // disturb the pattern.
            if (IsMagenta32(p))
                continue;
            const auto& t = DitherTable;
            // All three channels share the pixel's phase, and the bits outside RGBMask32 are kept.
            row[x] = (p & ~RGBMask32) | (uint32_t{t[Red32(p)][phase]} << 16) |
                     (uint32_t{t[Green32(p)][phase]} << 8) | uint32_t{t[Blue32(p)][phase]};
        }
    }
}

bool DitherWanted(bool use32BitTextures, bool ditheringOn) {
    // 16-bit textures hold five bits per channel, the precision the table rounds to; at 32 bits
    // dithering would only lose detail.
    return !use32BitTextures && ditheringOn;
}

bool ConfiguredDithering() {
    TOLVANE_ASSERT_MSG(UUtils::Config != nullptr, "ConfiguredDithering: no configuration loaded");
    return UConfig::SwitchIsOn(*UUtils::Config, "Dithering");
}

std::unique_ptr<TGraphicsFile> LoadGraphicsFile(const std::string& fileName, bool dither) {
    // Only the last three characters count, without a dot: "a.JPG" gives "jpg", but "a.jpeg" gives
    // "peg" and is refused.
    const std::string ext =
        UUtils::LowerAscii(fileName.size() <= 3 ? fileName : fileName.substr(fileName.size() - 3));
    std::unique_ptr<TGraphicsFile> file;
    if (ext == "jpg")
        file = std::make_unique<TJPGFile>(fileName);
    else if (ext == "gif")
        file = std::make_unique<TGIFFile>(fileName);
    else if (ext == "png")
        file = std::make_unique<TPNGFIle>(fileName);
    else
        UUtils::RaiseError("Unsupported file format: \"" + ext + "\"");
    if (dither)
        file->Dither();
    return file;
}

std::unique_ptr<TGraphicsFile> LoadGraphicsFile(const std::string& fileName) {
    TOLVANE_ASSERT(UD3DDevice::D3DDevice != nullptr);
    std::unique_ptr<TGraphicsFile> file = LoadGraphicsFile(fileName, false);
    // Initialize sets this flag late; a file loaded before then is treated as bound for 16-bit
    // textures.
    const bool use32 = UD3DDevice::D3DDevice->Use32BitTextures;
    // The arguments of DitherWanted are evaluated before the call, so testing use32 first is what
    // avoids reading the configuration for 32-bit textures.
    if (!use32 && DitherWanted(use32, ConfiguredDithering()))
        file->Dither();
    return file;
}

} // namespace UGraphicsFile
