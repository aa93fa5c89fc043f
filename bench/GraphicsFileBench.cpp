// Decoding a folder of PNG, GIF and JPEG files into frames, and decoding them
// and packing the frames onto texture pages as sequences (32-bit pages, and
// 16-bit pages with dithering and two-pass masks), against what libpng, giflib
// and libjpeg-turbo alone take to decode the same files. The closing lines
// give the ratios.

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/UGraphicsFile.h"
#include "engine/USprite.h"
#include "engine/UTexturePack.h"
#include "tests/engine/ImageWriters.h"

#include "bench/RatioReporter.h"
#include "bench/RawDecoders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace ImageWriters;

namespace {

// Paths of the generated pictures, filled by MakeFolder before the benchmarks run. All three
// benchmarks walk this same list once per iteration, which is what makes their times comparable as
// ratios.
std::vector<std::string> Files;

// Steps a linear congruential generator and returns its top 8 bits, 0 to 255. The multiplication
// wraps modulo 2^32, which is well defined for unsigned values. The caller's seed is advanced in
// place: from 1 it becomes 1015568748, and 60 is returned.
uint32_t Noise(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
}

// Smooth shading with a little noise, like painted pictures.
uint32_t Shade(int x, int y, int w, int h, uint32_t& seed) {
    // Noise of 0 to 7, added to red and green and taken from blue.
    const int n = static_cast<int>(Noise(seed) & 7);
    // Clamping matters at the bright edge: with x = 511 and w = 512 the ramp gives 254, and noise
    // of 7 would make 261, which a plain cast would wrap to 5.
    const auto c = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return RGB32(c(255 * x / w + n), c(255 * y / h + n), c(128 + 64 * ((x / 16 + y / 16) & 1) - n));
}

void MakeFolder(const fs::path& dir) {
    // One fixed seed runs through all the noisy pictures, so each run produces the same pixels.
    // Reordering the blocks that call Shade changes their contents.
    uint32_t seed = 1;
    // Records the path and returns a copy of it, so a later push_back that moves the vector's
    // storage cannot invalidate what a writer was given.
    auto add = [&](const std::string& name) {
        Files.push_back((dir / name).string());
        return Files.back();
    };
    // RGBA strips of 8 frames with round soft-edged figures.
    for (int f = 0; f < 8; ++f) {
        const int w = 512, h = 64;
        std::vector<uint32_t> argb;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The figure restarts every 64 pixels, giving eight across the 512 pixel strip. At
                // a cell's centre d2 is 0 and alpha 255; at dx = 26, dy = 0 it is 676, in the 128
                // ring between 576 and 900; a corner has 2048 and is clear.
                const int dx = x % 64 - 32, dy = y - 32, d2 = dx * dx + dy * dy;
                const uint32_t a = d2 < 24 * 24 ? 255u : d2 < 30 * 30 ? 128u : 0u;
                // Clear pixels are stored as plain 0 and draw no noise, so the seed advances only
                // for visible ones.
                argb.push_back((a << 24) | (a ? Shade(x, y, w, h, seed) : 0));
            }
        WritePngRGBA(add("walk" + std::to_string(f) + ".8.png"), w, h, argb);
    }
    // Opaque backgrounds.
    for (int f = 0; f < 4; ++f) {
        PngFixture s;
        s.Width = s.Height = 256;
        s.ColourType = PNG_COLOR_TYPE_RGB;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const uint32_t p = Shade(x, y, 256, 256, seed);
                s.Bytes.insert(s.Bytes.end(), {Red32(p), Green32(p), Blue32(p)});
            }
        WritePng(add("back" + std::to_string(f) + ".png"), s);
    }
    // Palette pictures with transparent entries.
    for (int f = 0; f < 2; ++f) {
        PngFixture s;
        s.Width = s.Height = 128;
        s.ColourType = PNG_COLOR_TYPE_PALETTE;
        for (int i = 0; i < 16; ++i)
            s.Palette.push_back({static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 16), 80});
        // Only the first three of the 16 palette entries get an alpha here; PNG treats entries
        // beyond the end of its alpha table as opaque.
        s.PaletteAlpha = {0, 64, 128};
        // Blocks of 8 x 8 pixels: x / 8 and y / 8 stay within 0 to 15, so their XOR is always a
        // valid index into the 16 colours.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                s.Bytes.push_back(static_cast<uint8_t>(((x / 8) ^ (y / 8)) & 15));
        WritePng(add("icons" + std::to_string(f) + ".png"), s);
    }
    // GIF animations: a full first image, then smaller moving ones.
    std::vector<uint32_t> colours;
    // Green wraps in the cast to a byte: entry 100 gets 300 - 256 = 44.
    for (int i = 0; i < 256; ++i)
        colours.push_back(
            RGB32(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)));
    for (int f = 0; f < 4; ++f) {
        std::vector<GifFrame> frames;
        GifFrame first{0, 0, 96, 96, false, -1, {}};
        for (int i = 0; i < 96 * 96; ++i)
            first.Indices.push_back(static_cast<uint8_t>((i / 96 + i % 96) & 255));
        frames.push_back(first);
        // Each later image shifts 4 pixels right and down. The last one starts at 28 and ends at
        // 76, still inside the 96 x 96 canvas.
        for (int k = 1; k < 8; ++k) {
            GifFrame g{k * 4, k * 4, 48, 48, false, 0, {}};
            for (int i = 0; i < 48 * 48; ++i)
                g.Indices.push_back(static_cast<uint8_t>((i % 48) < 8 ? 0 : (i * k) & 255));
            frames.push_back(g);
        }
        WriteGif(add("spin" + std::to_string(f) + ".gif"), 96, 96, colours, frames);
    }
    // Single-image GIF strips.
    for (int f = 0; f < 2; ++f) {
        GifFrame g{0, 0, 256, 64, f == 1, 0, {}};
        for (int i = 0; i < 256 * 64; ++i)
            g.Indices.push_back(static_cast<uint8_t>(((i % 256) / 4 + (i / 256)) & 255));
        WriteGif(add("flag" + std::to_string(f) + ".4.gif"), 256, 64, colours, {g});
    }
    // Photographic JPEGs.
    for (int f = 0; f < 4; ++f) {
        const int w = 512, h = 384;
        std::vector<uint32_t> rgb;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rgb.push_back(Shade(x, y, w, h, seed));
        WriteJpeg(add("photo" + std::to_string(f) + ".2.jpg"), w, h, rgb);
    }
}

void BM_LibrariesAlone(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& path : Files) {
            RawDecoders::Decode(path);
        }
    }
}

void BM_LoadIntoFrames(benchmark::State& state) {
    const bool dither = state.range(0) != 0;
    for (auto _ : state) {
        for (const std::string& path : Files) {
            auto file = UGraphicsFile::LoadGraphicsFile(path, dither);
            benchmark::DoNotOptimize(file->GetImage(0));
        }
    }
}

// What building a bundle does per file: load it, then cut its frames into
// tiles on the pages of one pack.
void BM_LoadAndPack(benchmark::State& state) {
    const bool use32 = state.range(0) == 32;
    // The setting lives on the shared device, so each run sets it anew before making its pack. The
    // device must already exist, which main sees to.
    UD3DDevice::D3DDevice->Use32BitTextures = use32;
    int pages = 0;
    for (auto _ : state) {
        // A fresh pack per iteration keeps pages from piling up. It is declared before the
        // sequences built on it, so it outlives them.
        TTexturePack pack(true);
        std::vector<std::unique_ptr<TSequence>> sequences;
        for (const std::string& path : Files) {
            // Dithering is asked for only with 16-bit pages.
            auto file = UGraphicsFile::LoadGraphicsFile(path, !use32);
            sequences.push_back(std::make_unique<TSequence>(*file, nullptr, pack));
        }
        // Read while the sequences still exist; the counter reports the value from the last
        // iteration.
        pages = pack.PageCount();
        sequences.clear();
    }
    state.counters["pages"] = pages;
}

BENCHMARK(BM_LibrariesAlone)->Unit(benchmark::kMillisecond);
// The argument names become part of the names main looks up, such as "BM_LoadIntoFrames/dither:1".
// Renaming one here without changing main makes its ratio line silently disappear.
BENCHMARK(BM_LoadIntoFrames)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndPack)->Arg(32)->Arg(16)->ArgName("depth")->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Checked before the scratch folder is made, so a mistyped option leaves nothing behind on
    // disk.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/tolvane-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    MakeFolder(dir);
    size_t bytes = 0;
    for (const std::string& f : Files)
        bytes += fs::file_size(f);
    std::printf(
        "folder: %zu files, %zu bytes (8 RGBA strips, 4 RGB, 2 palette PNG; 4 animated and 2 strip GIF; "
        "4 JPEG)\n",
        Files.size(), bytes);

    // A windowless device for the pages.
    SoftAdapter::Settings settings;
    settings.Mode = DisplayMode{800, 600, 60, PixelFormat::X8R8G8B8};
    SoftAdapter::SetSettings(settings);
    // A configuration already set is kept.
    if (!UUtils::Config)
        UUtils::SetConfigFromText("<Tolvane Force16Bit=\"0\"/>");
    UD3DDevice::CreateD3DDevice();
    UD3DDevice::D3DDevice->Initialize(800, 600, nullptr, nullptr);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looked up with find because a benchmark filter may leave some out; a ratio is printed only
    // when both of its sides were run.
    const auto raw = reporter.Times.find("BM_LibrariesAlone");
    const auto plain = reporter.Times.find("BM_LoadIntoFrames/dither:0");
    const auto dithered = reporter.Times.find("BM_LoadIntoFrames/dither:1");
    if (raw != reporter.Times.end() && raw->second > 0) {
        if (plain != reporter.Times.end())
            std::printf("ratio: decoding into frames takes %.2f x the libraries alone\n",
                        plain->second / raw->second);
        if (dithered != reporter.Times.end())
            std::printf("ratio: with dithering %.2f x the libraries alone\n", dithered->second / raw->second);
    }
    for (const char* depth : {"32", "16"}) {
        const auto packed = reporter.Times.find(std::string("BM_LoadAndPack/depth:") + depth);
        if (raw != reporter.Times.end() && raw->second > 0 && packed != reporter.Times.end())
            std::printf("ratio: decoding and packing onto %s-bit pages takes %.2f x the libraries alone\n",
                        depth, packed->second / raw->second);
    }
    UD3DDevice::FreeD3DDevice();
    benchmark::Shutdown();
    // The folder can go only now, since every iteration reads the files from disk again.
    fs::remove_all(dir);
    return 0;
}
