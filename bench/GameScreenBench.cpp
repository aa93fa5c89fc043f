// The game screen's busiest frames over the demo data, drawn through our
// software device by the real manager and game screen: a full board in a
// cascade set off by specials (fireballs, bursts of particles, falling
// marbles, bricks), every figure of the site at work (four workers, the box
// carrier with a box, the service man, the foreman, the hawker, the girl,
// the crazy man and the medics fetching an injured worker), bricks lying
// about, the time bar with its bubbles, the message scroll and the
// monument's cross-fade between two phases. Each frame is timed on its own
// (the thread's processor time); the report gives the mean and the slowest,
// and the pixels the device blended in them, counted at its draw calls.
//
// For comparison, in the same run, SDL2's own software renderer blends the
// same number of pixels as the busiest frame: alpha-blended copies of a
// 50 x 50 picture with soft edges over an opaque 800 x 600 background.
//
// Run it pinned to one core, e.g. taskset -c 3 build/bench/GameScreenBench.
// The aim: the busiest frame within a quarter of the 10 ms frame timer.

#include "bench/RatioReporter.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/USoundEngine.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UGRegistry.h"
#include "frame/UManager.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"
#include "gameplay/UBlockCarrying.h"
#include "gameplay/UConstruction.h"
#include "gameplay/UCrazyMan.h"
#include "gameplay/UField.h"
#include "gameplay/UGameScreen.h"
#include "gameplay/UGirl.h"
#include "gameplay/UMessageRoll.h"
#include "gameplay/UWorkers.h"
#include "platform/FileIO.h"
#include "platform/SoftDevice.h"
#include "tests/gameplay/BoardDoubles.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

namespace fs = std::filesystem;

// --- the pixels the device blends, counted at its draw calls ---------------------------------------
//
// The bench is linked with the linker's --wrap for the device's three draw
// calls (bench/CMakeLists.txt): every call from the engine comes here first.
// A quad covers the pixels whose centres lie in [left, right) x [top,
// bottom) of its corners, within the back buffer; a point a square of the
// point size around it.

namespace {

uint64_t PixelsBlended = 0;

uint64_t Covered(double X0, double Y0, double X1, double Y1) {
    const double x0 = std::clamp(std::ceil(X0), 0.0, 800.0), x1 = std::clamp(std::ceil(X1), 0.0, 800.0);
    const double y0 = std::clamp(std::ceil(Y0), 0.0, 600.0), y1 = std::clamp(std::ceil(Y1), 0.0, 600.0);
    return x1 > x0 && y1 > y0 ? static_cast<uint64_t>((x1 - x0) * (y1 - y0)) : 0;
}

template <class Vertex> uint64_t StripPixels(const Vertex* V, int Triangles) {
    if (!V || Triangles < 1)
        return 0;
    double x0 = V[0].X, x1 = V[0].X, y0 = V[0].Y, y1 = V[0].Y;
    for (int i = 1; i < Triangles + 2; ++i) {
        x0 = std::min<double>(x0, V[i].X);
        x1 = std::max<double>(x1, V[i].X);
        y0 = std::min<double>(y0, V[i].Y);
        y1 = std::max<double>(y1, V[i].Y);
    }
    return Covered(x0, y0, x1, y1);
}

} // namespace

extern "C" {
int32_t __real__ZN10SoftDevice17DrawTriangleStripEPK14TexturedVertexi(SoftDevice*, const TexturedVertex*,
                                                                      int);
int32_t __real__ZN10SoftDevice17DrawTriangleStripEPK11ColorVertexi(SoftDevice*, const ColorVertex*, int);
int32_t __real__ZN10SoftDevice13DrawPointListEPK11ColorVertexi(SoftDevice*, const ColorVertex*, int);

int32_t __wrap__ZN10SoftDevice17DrawTriangleStripEPK14TexturedVertexi(SoftDevice* D, const TexturedVertex* V,
                                                                      int N) {
    PixelsBlended += StripPixels(V, N);
    return __real__ZN10SoftDevice17DrawTriangleStripEPK14TexturedVertexi(D, V, N);
}
int32_t __wrap__ZN10SoftDevice17DrawTriangleStripEPK11ColorVertexi(SoftDevice* D, const ColorVertex* V,
                                                                   int N) {
    PixelsBlended += StripPixels(V, N);
    return __real__ZN10SoftDevice17DrawTriangleStripEPK11ColorVertexi(D, V, N);
}
int32_t __wrap__ZN10SoftDevice13DrawPointListEPK11ColorVertexi(SoftDevice* D, const ColorVertex* V, int N) {
    const double half = std::max(1.0f, std::bit_cast<float>(D->GetRenderState(RenderState::PointSize))) / 2;
    for (int i = 0; V && i < N; ++i)
        PixelsBlended += Covered(V[i].X - half, V[i].Y - half, V[i].X + half, V[i].Y + half);
    return __real__ZN10SoftDevice13DrawPointListEPK11ColorVertexi(D, V, N);
}
}

namespace {

constexpr double FrameSeconds = 0.01;

// --- the game ---------------------------------------------------------------------------------------

// A scratch home over the demo folder with the base pictures loaded and
// level 1's bundle built; the manager with a game screen for level 1,
// sub-level 3, played until the site is busy.
class Game {
public:
    Game() {
        char tmpl[] = "/tmp/tolvane-bench-XXXXXX";
        Home = ::mkdtemp(tmpl);
        ::setenv("XDG_DATA_HOME", (Home / "data").c_str(), 1);
        OldCwd = fs::current_path();
        fs::current_path(TOLVANE_DEMO_DIR);
        UUtils::SetConfigFromText(FileIO::ReadWholeFile("Config.xml"));
        // Losing is off: the bar running empty or the workers leaving end no sub-level.
        UUtils::Config->Node().attribute("CheatCode").set_value(UGameScreen::NoLoseCode);
        UD3DDevice::CreateD3DDevice();
        UD3DDevice::D3DDevice->Initialize(800, 600, nullptr, nullptr);
        UD3DDevice::D3DDevice->Use32BitTextures = true;
        USpritePool::CreateSpritePool();
        for (const char* folder : {"ui/rollmenu", "ui/confirm", "ui/options", "ui/tips", "ui/mapscreen",
                                   "fonts", "stuff", "scores", "elements", "bricks", "characters"})
            USpritePool::SpritePool->ProcessFolder(folder, "base", false);
        USpritePool::SpritePool->ProcessFolder("levels/01", "level01", false);
        USpritePool::SpritePool->SavePack("level01");
        boardtest::MakeSilentSoundEngine();
        TGRegistry::SetRootForTests((Home / "registry").string());
        UUtils::SetRandSeed(5);
        TScreenFactories f;
        f.GameScreen = [](int Level, int SubLevel, double Score, double LifeScore, int Lives, bool PlayAny,
                          IManager* M) {
            return std::make_unique<TGameScreen>(Level, SubLevel, Score, LifeScore, Lives, PlayAny, M);
        };
        Manager = std::make_unique<TManager>(std::move(f));
        TPlayer* p = Manager->GetCurrentPlayer();
        p->Level = 1;
        p->SubLevel = 3;
        p->Tips->SetDisabled(true);
        // Every worker enters at once and stays.
        IXMLWorkerTypeList* workers =
            UUtils::Config->Get_Level()->Get_Item(0)->Get_Pass()->Get_Item(0)->Get_Item(2)->Get_Worker();
        for (int i = 0; i < workers->Count(); ++i) {
            workers->Get_Item(i)->Set_Bricks(0);
            workers->Get_Item(i)->Set_LeavingTime(100000);
        }
        Manager->ContinueGame();
        Screen = static_cast<TGameScreen*>(Manager->GetGameScreen());
        Dev().BeginScene();
        Manager->MouseMove(400, 300);
        Manager->MouseDown(400, 300);
        Manager->MouseUp(400, 300);
        for (int i = 0; i < 200 && (Screen->State != gsPlaying || Screen->Shutter != shOpen); ++i)
            OneFrame();
        if (Screen->State != gsPlaying)
            std::fprintf(stderr, "The game did not start.\n");
        Frames(300);
        Screen->Hawker->Arrive();
        Screen->Girl->Appear();
        Screen->CrazyMan->Appear();
        for (int i = 0; i < 12; ++i)
            Screen->AddBrick(240 + 40 * i, 200 + 20 * (i % 3));
        Frames(150);
    }
    ~Game() {
        Manager.reset();
        Dev().EndScene();
        USoundEngine::SoundEngine.reset();
        USpritePool::FreeSpritePool();
        UD3DDevice::FreeD3DDevice();
        UUtils::FreeConfig();
        TGRegistry::SetRootForTests("");
        fs::current_path(OldCwd);
        fs::remove_all(Home);
    }

    static SoftDevice& Dev() { return *UD3DDevice::D3DDevice->Device; }

    // Sets off whatever has calmed down, so that every frame stays busy.
    void KeepBusy() {
        if (Screen->State != gsPlaying)
            return;
        TField& f = *Screen->Field;
        if (f.State == 1) {
            // Tiles back, then a special swapped at the board's middle.
            for (auto& row : f.Cells)
                for (TCell& c : row)
                    if (!c.Hole)
                        c.TileIndex = std::max(c.TileIndex, 1);
            const int level = 1 + (Specials++ % 2);
            f.Cells[4][4].Element = TElement::CreateSpecial(level, TPoint{4, 4});
            f.SelectCell(4, 4);
            for (TPoint n : {TPoint{5, 4}, TPoint{3, 4}, TPoint{4, 5}, TPoint{4, 3}})
                if (f.State == 4)
                    f.SelectSecond(n.Y, n.X);
        }
        if (Screen->BlockCarrying->GetState() == 0)
            Screen->BlockCarrying->Drop(1, 220 + 50 * (Specials % 10), 470);
        if (Screen->Construction->Previous == nullptr || Screen->Construction->Previous->IsFinished()) {
            Phase = Phase == 0.2 ? 0.7 : 0.2;
            Screen->Construction->SetProgress(3, Phase);
        }
        if (Screen->MessageRoll && Frame % 300 == 0)
            Screen->ShowMessageRoll(static_cast<uint8_t>(Frame / 300 % 3), false, false);
        bool injured = false;
        for (auto& w : Screen->Workers)
            injured = injured || w->GetState() == 10;
        if (!injured && Screen->Workers.size() > 1 && Screen->Workers[1]->GetState() == 3)
            static_cast<TWorker&>(*Screen->Workers[1]).State = 10;
        if (Screen->Hawker->IsAway())
            Screen->Hawker->Arrive();
        if (Screen->Girl->IsFinished()) {
            Screen->Girl->Appear();
            Screen->CrazyMan->Appear();
        }
        if (Screen->TimeBar->GetState() == 3)
            Screen->TimeBar->Fill();
    }

    // One frame of the game as the window draws it.
    void OneFrame() {
        ++Frame;
        UUtils::SetFrameTime(FrameSeconds);
        Manager->Render();
    }
    void Frames(int N) {
        for (int i = 0; i < N; ++i) {
            KeepBusy();
            OneFrame();
        }
    }

    std::unique_ptr<TManager> Manager;
    TGameScreen* Screen = nullptr;

private:
    fs::path Home;
    fs::path OldCwd;
    int Specials = 0;
    long Frame = 0;
    double Phase = 0.2;
};

Game& TheGame() {
    static Game game;
    return game;
}

// The processor time of this thread: on a machine shared with other work,
// what one core spends on the frame, without the time the thread waits.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Every timed frame: its processor time, the pixels blended and the live
// particles of the board's and the screen's bursts.
struct TFrameStat {
    double Seconds;
    uint64_t Pixels;
    size_t Particles;
};
std::vector<TFrameStat> FrameStats;

size_t LiveParticles(TGameScreen& G) {
    size_t n = 0;
    for (auto& row : G.Field->Cells)
        for (TCell& c : row)
            if (c.Explosion && !c.Explosion->Finished)
                n += c.Explosion->Particles.size();
    for (auto& e : G.Explosions)
        if (!e->Finished)
            n += e->Particles.size();
    return n;
}

// The frame that blended the most pixels.
const TFrameStat& Busiest() {
    return *std::max_element(FrameStats.begin(), FrameStats.end(),
                             [](const TFrameStat& a, const TFrameStat& b) { return a.Pixels < b.Pixels; });
}

void BM_GameScreenBusyFrame(benchmark::State& state) {
    Game& g = TheGame();
    FrameStats.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        g.KeepBusy();
        const uint64_t before = PixelsBlended;
        const double t0 = ThreadSeconds();
        g.OneFrame();
        const double s = ThreadSeconds() - t0;
        state.SetIterationTime(s);
        FrameStats.push_back(TFrameStat{s, PixelsBlended - before, LiveParticles(*g.Screen)});
    }
    uint64_t pixels = 0;
    for (const TFrameStat& f : FrameStats)
        pixels += f.Pixels;
    state.counters["pixels"] = static_cast<double>(pixels) / static_cast<double>(FrameStats.size());
    state.counters["busiest_px"] = static_cast<double>(Busiest().Pixels);
}
BENCHMARK(BM_GameScreenBusyFrame)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMillisecond);

// --- SDL's software renderer blending as many pixels ---------------------------------------------------

void BM_SdlSoftwareSamePixels(benchmark::State& state) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    if (!r) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    std::vector<uint32_t> back(800 * 600), disc(50 * 50);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            back[y * 800 + x] =
                0xFF000000u | ((x * 255 / 800) << 16) | ((y * 255 / 600) << 8) | ((x ^ y) & 255);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const double d = std::hypot(x + 0.5 - 25, y + 0.5 - 25) / 25;
            const auto a = static_cast<uint32_t>(std::nearbyint(255 * std::clamp((1 - d) * 3, 0.0, 1.0)));
            disc[y * 50 + x] = (a << 24) | 0x3080C0u;
        }
    SDL_Texture* background =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 800, 600);
    SDL_UpdateTexture(background, nullptr, back.data(), 800 * 4);
    SDL_Texture* picture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 50, 50);
    SDL_UpdateTexture(picture, nullptr, disc.data(), 50 * 4);
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
    const uint64_t busiest = Busiest().Pixels;
    const uint64_t copies = busiest > 480000 ? (busiest - 480000) / 2500 : 0;
    for (auto _ : state) {
        SDL_RenderCopy(r, background, nullptr, nullptr);
        for (uint64_t i = 0; i < copies; ++i) {
            SDL_Rect at{static_cast<int>(i * 37 % 750), static_cast<int>(i * 53 % 550), 50, 50};
            SDL_RenderCopy(r, picture, nullptr, &at);
        }
        SDL_RenderPresent(r);
        benchmark::DoNotOptimize(static_cast<uint32_t*>(target->pixels)[1234]);
    }
    state.counters["pixels"] = static_cast<double>(480000 + copies * 2500);
    SDL_DestroyTexture(picture);
    SDL_DestroyTexture(background);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_SdlSoftwareSamePixels)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (FrameStats.empty())
        return 0;
    std::vector<TFrameStat> byTime = FrameStats;
    std::sort(byTime.begin(), byTime.end(),
              [](const TFrameStat& a, const TFrameStat& b) { return a.Seconds < b.Seconds; });
    auto at = [&](double q) {
        return byTime[static_cast<size_t>(q * static_cast<double>(byTime.size() - 1))];
    };
    std::printf("\ngame frames (processor time): median %.3f ms, 90%% %.3f ms, 99%% %.3f ms, slowest %.3f ms "
                "(%llu pixels, %zu particles)\n",
                at(0.5).Seconds * 1000, at(0.9).Seconds * 1000, at(0.99).Seconds * 1000,
                byTime.back().Seconds * 1000, static_cast<unsigned long long>(byTime.back().Pixels),
                byTime.back().Particles);
    const TFrameStat& busiest = Busiest();
    std::printf("busiest frame: %llu pixels blended, %zu particles, %.3f ms (aim: at most 2.5 ms)\n",
                static_cast<unsigned long long>(busiest.Pixels), busiest.Particles, busiest.Seconds * 1000);
    const double sdl = reporter.Times["BM_SdlSoftwareSamePixels"];
    if (sdl > 0)
        std::printf("SDL's software renderer, as many pixels: %.3f ms; device / SDL: %.2f\n", sdl,
                    busiest.Seconds * 1000 / sdl);
    benchmark::Shutdown();
    return 0;
}
