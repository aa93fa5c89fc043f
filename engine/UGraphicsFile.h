#pragma once
// Image files of the data folders turned into frames: pairs of a colour bitmap
// and an optional grey mask bitmap, ready to be cut into texture tiles.
//
// A file holds a horizontal strip of frames whose number stands in its name
// (walk.8.png holds 8 frames side by side); an animated GIF gives one frame
// per image instead. Pure magenta stands for transparent pixels in every
// format; a PNG with an alpha channel or a transparent colour also gets mask
// bitmaps that carry its alpha. For 16-bit texture pages the frames can be
// dithered down to 5 bits per channel.

#include "platform/Bitmap32.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TGraphicsFrame {
    // The colour frame.
    std::unique_ptr<TBitmap32> Image;
    // Grey levels (red = green = blue = the alpha of the colour pixel at the
    // same place: 0 transparent, 255 opaque), or null.
    std::unique_ptr<TBitmap32> Mask;
};

// The frames of one file. Made complete by a loader's constructor; nothing
// changes it afterwards except Dither. All frames have the same size.
class TGraphicsFile {
public:
    virtual ~TGraphicsFile();
    TGraphicsFile(const TGraphicsFile&) = delete;
    TGraphicsFile& operator=(const TGraphicsFile&) = delete;

    // The frames left to right (for an animated GIF: in image order).
    std::vector<TGraphicsFrame> Frames;

    int GetFrameCount() const { return static_cast<int>(Frames.size()); }
    // Frame i's bitmaps; the file keeps them. The mask may be null.
    TBitmap32* GetImage(int i) const;
    TBitmap32* GetMask(int i) const;

    // Dithers every frame's image and, where present, its mask.
    void Dither();

protected:
    TGraphicsFile() = default;
    // Splits bitmap into the number of frames the file name gives and stores
    // the pieces as the frames' images (asImage) or masks. Frames already
    // there keep their other member.
    void SetFrames(const TBitmap32& bitmap, const std::string& fileName, bool asImage);
};

class TJPGFile : public TGraphicsFile {
public:
    explicit TJPGFile(const std::string& fileName);
};

class TGIFFile : public TGraphicsFile {
public:
    explicit TGIFFile(const std::string& fileName);
};

class TPNGFIle : public TGraphicsFile {
public:
    explicit TPNGFIle(const std::string& fileName);
};

namespace UGraphicsFile {

// The frame count written between the first and the second dot of the path
// below "graphics/" (UUtils::PathBelowFolder), or 1 when there is none
// (graphics/characters/worker.8.png gives 8, logo.png 1). Dots in the folders
// above the base folder play no part; a dot in a folder below it does. The
// number is returned as written, 0 and negative values included; loading
// such a file fails.
int GetFrameCountFromName(const std::string& fileName);

// Cuts bitmap into n frames of (width div n) x height, left to right; columns
// to the right of n x (width div n) are dropped. n must be at least 1.
std::vector<std::unique_ptr<TBitmap32>> SplitFrames(const TBitmap32& bitmap, int n);

// The 2 x 2 ordered dither to 5 bits per channel: value v at phase 0..3.
uint8_t DitherValue(uint8_t v, int phase);
// Dithers every pixel that is not exactly magenta; magenta stays as it is so
// that the colour key of 16-bit uploads still finds it.
void DitherBitmap(TBitmap32& bitmap);

// Whether loaded files are dithered: never with 32-bit texture pages,
// otherwise when the configured "Dithering" is on.
bool DitherWanted(bool use32BitTextures, bool ditheringOn);

// Chooses the loader by the last three characters of the file name (lower
// case): "jpg", "gif" or "png"; any other raises
// Unsupported file format: "<ext>". Dithers the new file when dither is set.
std::unique_ptr<TGraphicsFile> LoadGraphicsFile(const std::string& fileName, bool dither);

// The configuration's root attribute "Dithering", a switch read by name: off
// only when it is 0 (absent or no number counts as on, as for "Force16Bit").
// The configuration must be loaded.
bool ConfiguredDithering();

// LoadGraphicsFile with the dithering the run asks for: with 16-bit texture
// pages (the global device's Use32BitTextures false) unless the configured
// "Dithering" is 0. The configuration is read only for 16-bit pages.
std::unique_ptr<TGraphicsFile> LoadGraphicsFile(const std::string& fileName);

} // namespace UGraphicsFile
