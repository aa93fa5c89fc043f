#pragma once
// A plain in-memory bitmap: rows of 32-bit pixels, top row first. In memory a
// pixel is the bytes blue, green, red and one unused byte, that is the value
// 0x00RRGGBB on our little-endian targets. Bitmaps made by the image loaders
// keep the unused byte 0; readers ignore it.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t clMagenta32 = 0x00FF00FF;
constexpr uint32_t RGBMask32 = 0x00FFFFFF;

constexpr uint32_t RGB32(uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}
constexpr uint8_t Red32(uint32_t p) {
    return static_cast<uint8_t>(p >> 16);
}
constexpr uint8_t Green32(uint32_t p) {
    return static_cast<uint8_t>(p >> 8);
}
constexpr uint8_t Blue32(uint32_t p) {
    return static_cast<uint8_t>(p);
}
// True for pure magenta (red 255, green 0, blue 255), the transparent colour.
constexpr bool IsMagenta32(uint32_t p) {
    return (p & RGBMask32) == clMagenta32;
}

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int width, int height, uint32_t fill = 0)
        : Width_(width < 0 ? 0 : width), Height_(height < 0 ? 0 : height),
          Pixels_(static_cast<size_t>(Width_) * static_cast<size_t>(Height_), fill) {}

    int Width() const { return Width_; }
    int Height() const { return Height_; }

    uint32_t* Row(int y) { return Pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(Width_); }
    const uint32_t* Row(int y) const {
        return Pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(Width_);
    }
    uint32_t& At(int x, int y) { return Row(y)[x]; }
    uint32_t At(int x, int y) const { return Row(y)[x]; }

    uint32_t* Data() { return Pixels_.data(); }
    const uint32_t* Data() const { return Pixels_.data(); }
    std::vector<uint32_t>& Pixels() { return Pixels_; }
    const std::vector<uint32_t>& Pixels() const { return Pixels_; }

    void Fill(uint32_t colour) { Pixels_.assign(Pixels_.size(), colour); }

private:
    int Width_ = 0;
    int Height_ = 0;
    std::vector<uint32_t> Pixels_;
};
