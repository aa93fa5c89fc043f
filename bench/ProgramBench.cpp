// The program's start on the demo folder. First start: building all eight
// texture bundles against what the bare decoders take for the same picture
// files plus a level-1 deflate of the bundles' uncompressed bytes. Later
// starts: from the window's creation (bundles present, no splash) to the
// running state, through the loading (with its 2 s minimum) and the click.
// Run from anywhere; it works in a scratch home over the demo folder.

#include "bench/BenchHome.h"
#include "bench/RatioReporter.h"
#include "bench/RawDecoders.h"
#include "bench/WholeProgram.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/UUtils.h"
#include "frame/UGRegistry.h"
#include "frame/UTolvaneForm.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Pictures;      // every picture file the bundles hold
std::vector<std::string> BundleStreams; // each bundle's uncompressed bytes
fs::path DataFolder;

std::string Inflate(const std::string& in) {
    std::string out;
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[1 << 16];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    return out;
}

void BM_BuildPacks(benchmark::State& state) {
    for (auto _ : state)
        TTolvaneForm::BuildPacks();
}

void BM_BareDecodeAndDeflate(benchmark::State& state) {
    std::vector<unsigned char> out;
    for (auto _ : state) {
        for (const std::string& p : Pictures)
            RawDecoders::Decode(p);
        for (const std::string& s : BundleStreams) {
            uLongf size = compressBound(static_cast<uLong>(s.size()));
            out.resize(size);
            compress2(out.data(), &size, reinterpret_cast<const Bytef*>(s.data()),
                      static_cast<uLong>(s.size()), 1);
            benchmark::DoNotOptimize(out.data());
        }
    }
}

// From the window's creation to the running state; the loading's wait and
// the fade run in real time.
void BM_StartToRunning(benchmark::State& state) {
    // The program makes its own device.
    UD3DDevice::FreeD3DDevice();
    for (auto _ : state)
        WholeProgram::StartToMenu(TScreenFactories{});
}

BENCHMARK(BM_BuildPacks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareDecodeAndDeflate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartToRunning)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const fs::path home = BenchHome::Enter();
    const fs::path demo = TOLVANE_DEMO_DIR;

    // A first start builds the bundles; keep what the baseline needs.
    { TTolvaneForm form{TScreenFactories{}}; }
    DataFolder = BenchHome::DataFolder(home);
    for (auto& e : fs::directory_iterator(DataFolder))
        if (e.path().extension() == ".pak") {
            std::ifstream in(e.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            BundleStreams.push_back(Inflate(bytes));
        }
    for (auto& e : fs::recursive_directory_iterator(demo / "graphics")) {
        std::string rel = fs::relative(e.path(), demo / "graphics").string();
        std::string ext = e.path().extension().string();
        if (e.is_regular_file() && rel.rfind("loading/", 0) != 0 &&
            (ext == ".png" || ext == ".gif" || ext == ".jpg"))
            Pictures.push_back(e.path().string());
    }
    std::printf("%zu picture files, %zu bundles\n", Pictures.size(), BundleStreams.size());

    // BuildPacks needs the device and configuration of a running program.
    UUtils::LoadConfig();
    SDL_Init(SDL_INIT_VIDEO);
    UD3DDevice::CreateD3DDevice();
    UD3DDevice::D3DDevice->Initialize(800, 600, nullptr, nullptr);
    TGRegistry().WriteInteger("SplashScreen", 0);
    TGRegistry().WriteInteger("FullScreen", 0);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.Times;
    std::printf("\nbundle building / bare decoders + level-1 deflate: %.2f\n",
                t["BM_BuildPacks/iterations:3"] / t["BM_BareDecodeAndDeflate/iterations:3"]);
    std::printf("start to running (bundles present, no splash; 2 s loading minimum and 0.5 s fade included): "
                "%.0f ms\n",
                t["BM_StartToRunning/iterations:2/real_time"]);
    UD3DDevice::FreeD3DDevice();
    BenchHome::Leave(home);
    return 0;
}
