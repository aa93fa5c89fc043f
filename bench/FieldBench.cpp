// The board's turn-cycle work on a full 10 x 10 board, per call: the
// combination search as the swap test and the move search use it (check
// only), the move search, the full search on a board without lines and on
// one with lines to kill, the first fill, and one collapse and refill after
// about fifteen cells of lines died. The demo folder's configuration and pictures are used.

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "tests/gameplay/BoardDoubles.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using boardtest::Board;
using boardtest::Map;
using boardtest::SubLevelSpec;

// The demo configuration, a windowless device and the pictures a board uses.
struct World {
    World() {
        std::ifstream in(std::string(TOLVANE_DEMO_DIR) + "/Config.xml", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        UUtils::SetConfigFromText(text.str());
        UD3DDevice::CreateD3DDevice();
        UD3DDevice::D3DDevice->Initialize(800, 600, nullptr, nullptr);
        UD3DDevice::D3DDevice->Use32BitTextures = true;
        USpritePool::CreateSpritePool();
        const auto old = std::filesystem::current_path();
        std::filesystem::current_path(TOLVANE_DEMO_DIR);
        for (const char* folder : {"elements", "stuff", "scores"})
            USpritePool::SpritePool->ProcessFolder(folder, "base", false);
        std::filesystem::current_path(old);
        boardtest::MakeSilentSoundEngine();
        UUtils::SetFrameTime(0.02);
        UUtils::SetRandSeed(3);
    }
    ~World() {
        USoundEngine::SoundEngine.reset();
        USpritePool::FreeSpritePool();
        UD3DDevice::FreeD3DDevice();
        UUtils::FreeConfig();
    }
};

World& TheWorld() {
    static World world;
    return world;
}

// A board of five colours filled without lines.
std::unique_ptr<Board> FullBoard() {
    auto b = std::make_unique<Board>(SubLevelSpec(Map({}), "P0=\"01234\""));
    b->F().SpawnNewElements(true);
    return b;
}

void BM_FindCombinationsCheckOnly(benchmark::State& state) {
    TheWorld();
    auto b = FullBoard();
    for (auto _ : state)
        benchmark::DoNotOptimize(b->F().FindCombinations(false, true));
}
BENCHMARK(BM_FindCombinationsCheckOnly);

void BM_FindCombinationsNoLine(benchmark::State& state) {
    TheWorld();
    auto b = FullBoard();
    for (auto _ : state)
        benchmark::DoNotOptimize(b->F().FindCombinations(true, false));
}
BENCHMARK(BM_FindCombinationsNoLine);

// Three lines (of 3, 4 and an L of 5) killed, scored and given specials; the
// marbles only die, so every call finds and kills the same groups again.
void BM_FindCombinationsWithLines(benchmark::State& state) {
    TheWorld();
    Board b{SubLevelSpec(Map({"1231231231", "2312312312", "1114231231", "2312312312", "3333123123",
                              "1231231231", "5231231231", "5312312312", "5551231231", "2312312312"}))};
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.F().FindCombinations(true, false));
        state.PauseTiming();
        b.F().ScoreFloats.clear();
        b.Screen.Bricks.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FindCombinationsWithLines);

// The move search a board at rest makes every frame: on a full board without
// lines (the usual case) and on one where a line stands (searched whole for
// every tried move).
void BM_FindMove(benchmark::State& state) {
    TheWorld();
    auto b = FullBoard();
    if (state.range(0) == 1)
        for (int c = 0; c < 3; ++c)
            b->At(9, c)->Value = b->At(9, 0)->Value;
    int r1, c1, r2, c2;
    for (auto _ : state)
        benchmark::DoNotOptimize(b->F().FindMove(r1, c1, r2, c2));
}
BENCHMARK(BM_FindMove)->Arg(0)->Arg(1);

void BM_FirstFill(benchmark::State& state) {
    TheWorld();
    std::unique_ptr<Board> b;
    for (auto _ : state) {
        state.PauseTiming();
        b.reset();
        b = std::make_unique<Board>(SubLevelSpec(Map({}), "P0=\"01234\""));
        state.ResumeTiming();
        b->F().SpawnNewElements(true);
    }
}
BENCHMARK(BM_FirstFill);

// One turn's collapse and refill: fifteen cells in three lines die, the dead
// are freed, the rest fall and the board refills. The board is renewed now
// and then so that the elements' key lists stay as short as in play.
void BM_CollapseAndRefill(benchmark::State& state) {
    TheWorld();
    auto b = FullBoard();
    int turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (++turns % 50 == 0) {
            b.reset();
            b = FullBoard();
        }
        TField& f = b->F();
        const int row = UUtils::Random(8), col = UUtils::Random(6);
        for (int i = 0; i < 5; ++i) {
            f.KillCell(row, col + i, false, false, false);
            f.KillCell(9 - row, col + i, false, false, false);
            f.KillCell(i, 9 - col, false, false, false);
        }
        b->Screen.Bricks.clear();
        state.ResumeTiming();
        f.FreeDying();
        f.Collapse();
        f.SpawnNewElements(false);
    }
}
BENCHMARK(BM_CollapseAndRefill);

} // namespace

BENCHMARK_MAIN();
