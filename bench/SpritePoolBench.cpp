// Reading a texture bundle of several megabytes into the sprite pool against a
// bare zlib inflate of the same file, and writing it against a bare zlib
// level-1 deflate of the same uncompressed bytes. The closing lines give both
// ratios.

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "platform/FileIO.h"
#include "tests/engine/ImageWriters.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using USpritePool::SpritePool;

namespace {

std::string BundleBytes; // the bundle file as written
// Sizes the output buffer of BM_BareInflate and is the input of BM_BareDeflate, so main must fill
// it before the benchmarks run.
std::string PlainBytes;  // its uncompressed value stream

// Advances the caller's seed and returns its top byte, 0 to 255. The same start seed gives the
// same pictures in every run.
uint32_t Noise(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
}

// Painted pictures: smooth shading with a little noise, some with soft alpha.
void MakeFolder() {
    // The path is relative, so main must have entered the scratch folder first.
    fs::create_directories("graphics/base");
    uint32_t seed = 7;
    for (int f = 0; f < 12; ++f) {
        // Sizes grow from 300 x 200 to 476 x 420, so the pool has to place pictures of different
        // shapes.
        const int w = 300 + 16 * f, h = 200 + 20 * f;
        std::vector<uint32_t> argb;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t n = Noise(seed) & 7;
                // Division binds tighter than ^, so the noise flips only the three lowest bits of
                // a finished ramp value. The ramps stay below 255, so the result still fits in
                // eight bits; blue is a checkerboard of 16-pixel squares at 0 or 64 plus noise, at
                // most 71.
                const uint32_t r = 255u * x / w ^ n, g = 255u * y / h ^ n,
                               b = (64u * ((x / 16 + y / 16) & 1)) + n;
                const int dx = x - w / 2, dy = y - h / 2;
                // Even pictures are opaque. Odd ones are opaque only inside a centred disc of
                // radius h / 2: picture 1, 316 x 220, has its centre at (158, 110) and a radius of
                // 110.
                const uint32_t a = (f & 1) == 0 ? 255u : dx * dx + dy * dy < (h / 2) * (h / 2) ? 255u : 0u;
                argb.push_back(a << 24 | r << 16 | g << 8 | b);
            }
        ImageWriters::WritePngRGBA("graphics/base/pic" + std::to_string(f) + ".png", w, h, argb);
    }
}

// Relies on main having created the pool and saved the "base" bundle.
void BM_LoadBundle(benchmark::State& state) {
    for (auto _ : state)
        SpritePool->LoadBundle("base", false);
}

void BM_BareInflate(benchmark::State& state) {
    const std::string file = USpritePool::BundleFileName("base");
    std::vector<unsigned char> out(PlainBytes.size());
    for (auto _ : state) {
        // Read anew in each iteration, so the baseline includes the file reading as well as the
        // inflating.
        const std::string in = FileIO::ReadWholeFile(file);
        // Holds the buffer's capacity going in and the bytes written coming out, so it has to be
        // set again each time.
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(in.data()),
                       static_cast<uLong>(in.size())) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_SavePack(benchmark::State& state) {
    for (auto _ : state)
        SpritePool->SavePack("base");
}

void BM_BareDeflate(benchmark::State& state) {
    // compressBound is the worst case for this input, so compress2 cannot run out of room.
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(PlainBytes.size())));
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(PlainBytes.data()),
                      static_cast<uLong>(PlainBytes.size()), 1) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(out.data());
    }
}

// These four set no option that would be added to the run name; main looks the results up by the
// exact function names.
BENCHMARK(BM_LoadBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDeflate)->Unit(benchmark::kMillisecond);

// The uncompressed size is not known beforehand, so this guesses eight times the input plus 1024
// bytes and doubles the buffer whenever zlib reports it too small. An input of 1000 bytes starts
// with 9024, then tries 18048. Any other error aborts.
std::string Inflate(const std::string& in) {
    std::string out(in.size() * 8 + 1024, '\0');
    for (;;) {
        uLongf size = static_cast<uLongf>(out.size());
        const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                  reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()));
        if (rc == Z_OK) {
            // Cuts the buffer to the bytes really written, since the size of PlainBytes is used as
            // the stream's length.
            out.resize(size);
            return out;
        }
        if (rc != Z_BUF_ERROR)
            std::abort();
        out.resize(out.size() * 2);
    }
}


} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    char tmpl[] = "/tmp/tolvane-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const fs::path oldCwd = fs::current_path();
    // MakeFolder writes to a relative path, so the working directory has to change before it runs.
    fs::current_path(dir);
    ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    UUtils::SetConfigFromText("<Tolvane Force16Bit=\"0\" Dithering=\"0\"/>");
    UD3DDevice::CreateD3DDevice();
    UD3DDevice::D3DDevice->Initialize(800, 600, nullptr, nullptr);
    // Set before ProcessFolder builds the pages, so that they are made with the 32-bit texels the
    // printed line names.
    UD3DDevice::D3DDevice->Use32BitTextures = true;
    USpritePool::CreateSpritePool();

    MakeFolder();
    // The order matters: the pool is filled from the pictures, SavePack writes the bundle from it,
    // and only then can the file be read back and inflated for the baselines.
    SpritePool->ProcessFolder("base", "base", true);
    SpritePool->SavePack("base");
    BundleBytes = FileIO::ReadWholeFile(USpritePool::BundleFileName("base"));
    PlainBytes = Inflate(BundleBytes);
    size_t pages = 0;
    for (const TPackEntry& e : SpritePool->Packs)
        pages += static_cast<size_t>(e.Pack->PageCount());
    std::printf("bundle: %zu sequences on %zu pages of 32-bit texels, %zu bytes, %zu bytes uncompressed\n",
                SpritePool->Sequences.size(), pages, BundleBytes.size(), PlainBytes.size());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* ours, const char* bare, const char* what) {
        // A benchmark left out by a filter has no entry, and its ratio is skipped. With 30 ms
        // against 20 ms the line shows 1.50.
        const auto a = reporter.Times.find(ours), b = reporter.Times.find(bare);
        if (a != reporter.Times.end() && b != reporter.Times.end() && b->second > 0)
            std::printf("ratio: %s takes %.2f x the bare zlib figure\n", what, a->second / b->second);
    };
    ratio("BM_LoadBundle", "BM_BareInflate", "LoadBundle");
    ratio("BM_SavePack", "BM_BareDeflate", "SavePack");
    benchmark::Shutdown();

    // Taken down in the reverse order of creation: pool, device, configuration.
    USpritePool::FreeSpritePool();
    UD3DDevice::FreeD3DDevice();
    UUtils::FreeConfig();
    // Leaves the scratch folder before it is deleted.
    fs::current_path(oldCwd);
    fs::remove_all(dir);
    return 0;
}
