// The whole game on the demo folder, with the screens the program entry
// makes. Each phase runs in a process of its own, forked before anything of
// the program has run, so that one phase's memory never counts in another's
// peak:
// - first start (bundles and decoded sounds built) and later starts: real
//   time from the program's entry (ProgramMain) to the first frame of the
//   main menu, splash off, the start button clicked as soon as it shows;
//   against the loading's 2 s minimum;
// - a scripted play on a fake clock at the fixed 10 ms frame time: the time
//   each frame takes (wall and thread CPU), by what the frame showed,
//   against the 10 ms timer; resident memory while playing against what the
//   texture pages and decoded sounds take; resident memory and heap in use
//   minute by minute over an hour of frames.
//
// Run it pinned to one core, e.g. taskset -c 3 build/bench/WholeGameBench;
// --hour-frames N plays N frames instead of an hour's 360000, --later-starts
// N makes N later starts (3). Not a Google Benchmark program: its figures
// are distributions and memory, read in processes of their own.

#include "bench/BenchHome.h"
#include "bench/WholeProgram.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/USoundEngine.h"
#include "engine/USpritePool.h"
#include "frame/UGOptions.h"
#include "frame/UGRegistry.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"
#include "gameplay/UField.h"
#include "gameplay/UGameScreen.h"
#include "menus/UGCongratulationsScreen.h"
#include "menus/UGHelpScreen.h"
#include "menus/UGHighScoresScreen.h"
#include "menus/UGMainMenuScreen.h"
#include "menus/UGMapScreen.h"
#include "menus/UGPlayAs.h"
#include "menus/UScreenFactories.h"

#include <SDL.h>
#include <malloc.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using WholeProgram::TScriptedProgram;

namespace {

constexpr double TimerMs = 10.0;
constexpr double LoadingMinimumS = 2.0;
constexpr int FramesPerMinute = 6000; // at 10 ms

// --- figures handed from a phase's process to the report ---------------------------

using TFigures = std::map<std::string, double>;

class TFigureSink {
public:
    explicit TFigureSink(int Fd) : Fd(Fd) {}
    void Put(const std::string& Name, double Value) { dprintf(Fd, "%s %.9g\n", Name.c_str(), Value); }

private:
    int Fd;
};

// Runs Phase in a child process and gives back what it put.
TFigures InChild(const char* Name, const std::function<void(TFigureSink&)>& Phase) {
    std::fprintf(stderr, "-- %s\n", Name);
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        int status = 0;
        try {
            TFigureSink sink(fds[1]);
            Phase(sink);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s failed: %s\n", Name, e.what());
            status = 1;
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    ::close(fds[1]);
    TFigures figures;
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: the phase's process failed\n", Name);
        std::exit(1);
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        size_t space = line.find(' ');
        figures[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
        at = end + 1;
    }
    return figures;
}

// --- memory ------------------------------------------------------------------------------

// A "Vm...:" line of /proc/self/status in KiB.
double StatusKb(const char* Field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t len = std::strlen(Field);
    while (std::getline(in, line))
        if (line.compare(0, len, Field) == 0 && line[len] == ':')
            return std::strtod(line.c_str() + len + 1, nullptr);
    return 0;
}
double ResidentMiB() {
    return StatusKb("VmRSS") / 1024;
}
double PeakResidentMiB() {
    return StatusKb("VmHWM") / 1024;
}
// The peak starts again from the present resident size.
void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
// What the program has allocated and not freed, mapped chunks included.
double HeapInUseMiB() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024 * 1024);
}

// What the sprite pool's texture pages take: pages x 512 x 512 x bytes per texel.
double TexturePageMiB(int* Pages = nullptr) {
    const int texel = UD3DDevice::D3DDevice->Use32BitTextures ? 4 : 2;
    int pages = 0;
    for (const TPackEntry& p : USpritePool::SpritePool->Packs)
        pages += p.Pack->PageCount();
    if (Pages)
        *Pages = pages;
    return static_cast<double>(pages) * TTexturePack::PageSize * TTexturePack::PageSize * texel / (1024 * 1024);
}

// What the decoded sounds that the mixer plays from take (each buffer once).
double DecodedSoundMiB() {
    std::set<const SoundBuffer*> seen;
    double bytes = 0;
    for (const TSoundEntry& s : USoundEngine::SoundEngine->Sounds)
        if (s.Sound->Segment && seen.insert(s.Sound->Segment.get()).second)
            bytes += static_cast<double>(s.Sound->Segment->Samples.size() * sizeof(float));
    return bytes / (1024 * 1024);
}

// --- frame times -------------------------------------------------------------------------

// Frame times in bins of 10 us up to 200 ms, the rest in the last bin; made
// before the play so that counting never allocates.
class THistogram {
public:
    static constexpr double BinMs = 0.01;
    static constexpr size_t Bins = 20000;
    THistogram() : Counts(Bins, 0) {}
    void Add(double Ms) {
        ++Counts[std::min(Bins - 1, static_cast<size_t>(Ms / BinMs))];
        ++N;
        Sum += Ms;
        Max = std::max(Max, Ms);
    }
    double Percentile(double P) const {
        const uint64_t rank = static_cast<uint64_t>(P * static_cast<double>(N - 1));
        uint64_t seen = 0;
        for (size_t i = 0; i < Bins; ++i) {
            seen += Counts[i];
            if (seen > rank)
                return (static_cast<double>(i) + 0.5) * BinMs;
        }
        return Max;
    }
    void Put(TFigureSink& Sink, const std::string& Name) const {
        if (N == 0)
            return;
        Sink.Put(Name + ".frames", static_cast<double>(N));
        Sink.Put(Name + ".mean", Sum / static_cast<double>(N));
        Sink.Put(Name + ".p50", Percentile(0.5));
        Sink.Put(Name + ".p99", Percentile(0.99));
        Sink.Put(Name + ".max", Max);
        uint64_t over = 0;
        for (size_t i = static_cast<size_t>(TimerMs / BinMs); i < Bins; ++i)
            over += Counts[i];
        Sink.Put(Name + ".over10", static_cast<double>(over));
    }

private:
    std::vector<uint64_t> Counts;
    uint64_t N = 0;
    double Sum = 0;
    double Max = 0;
};

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// What a frame showed, for its frame time.
// A frame that makes a new game screen current (it reads the level's bundle)
// counts apart.
enum TShown {
    shMenu,
    shMenuDialog,
    shHighScores,
    shHelp,
    shMap,
    shGameStart,
    shGame,
    shCongratulations,
    shOther,
    shCount
};
const char* const ShownNames[shCount] = {"menu", "menu_dialog", "highscores", "help", "map", "game_start", "game",
                                         "congratulations", "other"};
const char* const ShownLabels[shCount] = {
    "main menu", "main menu with a dialog", "high-score table", "help", "map", "into a game (level bundle)",
    "game", "congratulations", "other"};

// --- the phases ----------------------------------------------------------------------------

// Registry values that keep a start to what is measured: no splash, windowed.
void PrepareRegistry() {
    UUtils::LoadConfig();
    TGRegistry reg;
    reg.WriteInteger("SplashScreen", 0);
    reg.WriteInteger("FullScreen", 0);
}

void PutStart(TFigureSink& Sink, const WholeProgram::TStartTimes& t) {
    Sink.Put("created", t.Created);
    Sink.Put("loaded", t.Loaded);
    Sink.Put("menu", t.Menu);
    Sink.Put("peak_mib", PeakResidentMiB());
}

void FirstStart(TFigureSink& Sink, const fs::path& Home) {
    fs::remove_all(BenchHome::DataFolder(Home));
    fs::remove_all(Home / "config");
    PrepareRegistry();
    PutStart(Sink, WholeProgram::ProgramStartToMenu(UScreenFactories::MakeScreenFactories()));
}

void LaterStart(TFigureSink& Sink) {
    PrepareRegistry();
    PutStart(Sink, WholeProgram::ProgramStartToMenu(UScreenFactories::MakeScreenFactories()));
}

// The loading thread's work alone: reading the "base" bundle, as often as
// asked, into the pool of a running device.
void BundleRead(TFigureSink& Sink, int Times) {
    UUtils::LoadConfig();
    SDL_Init(SDL_INIT_VIDEO);
    UD3DDevice::CreateD3DDevice();
    UD3DDevice::D3DDevice->Initialize(800, 600, nullptr, nullptr);
    USpritePool::CreateSpritePool();
    std::vector<double> times;
    for (int i = 0; i < Times; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        USpritePool::SpritePool->LoadBundle("base", false);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    Sink.Put("min", times.front());
    Sink.Put("median", times[times.size() / 2]);
    Sink.Put("max", times.back());
    USpritePool::FreeSpritePool();
    UD3DDevice::FreeD3DDevice();
    SDL_Quit();
}

// The slowest game frames, with what the game was doing.
class TSlowest {
public:
    struct TFrame {
        double CpuMs = 0;
        double WallMs = 0;
        int Index = 0;
        int GameState = 0;
        int BoardState = 0;
        int Level = 0;
        int SubLevel = 0;
        int FrameInScreen = 0;
    };
    static constexpr size_t Kept = 8;
    void Add(const TFrame& F) {
        if (F.CpuMs <= Frames.back().CpuMs)
            return;
        Frames.back() = F;
        std::sort(Frames.begin(), Frames.end(), [](const TFrame& a, const TFrame& b) { return a.CpuMs > b.CpuMs; });
    }
    void Put(TFigureSink& Sink) const {
        for (size_t i = 0; i < Kept; ++i) {
            const std::string k = "slow" + std::to_string(i) + ".";
            Sink.Put(k + "cpu", Frames[i].CpuMs);
            Sink.Put(k + "wall", Frames[i].WallMs);
            Sink.Put(k + "index", Frames[i].Index);
            Sink.Put(k + "game", Frames[i].GameState);
            Sink.Put(k + "board", Frames[i].BoardState);
            Sink.Put(k + "level", Frames[i].Level);
            Sink.Put(k + "sublevel", Frames[i].SubLevel);
            Sink.Put(k + "since", Frames[i].FrameInScreen);
        }
    }

private:
    std::array<TFrame, Kept> Frames{};
};

// The scripted player. Rounds from the main menu: a minute on the menu (the
// mouse over each button in turn for the hints and hover sounds, the options
// and the player dialog opened and closed with Escape, the high-score table
// and the help opened and left with Escape); in every third round the mouse
// then rests until the idle high-score table has come and gone; then
// "bt_start" (once the adventure is done, "bt_play_any"), the map, whose
// "bt_play" is clicked after 6 s (trophy and road drawn), and a game: the
// shutter clicked open, and while the board waits for a move, a swap that
// makes a line (TField::FindMove) clicked cell by cell; a tip, which
// freezes the play, is clicked away. The player has the cheat name, so after
// SubLevelPlay of real play F5 wins the sub-level: the hour goes through
// every level's bundle, the map after each level and, from the final map's
// "bt_exit", the congratulations and the table with the rank, and then
// through the adventure's next pass. A lost game leads to the high-score
// table, left with Escape.
constexpr int SubLevelPlay = 30 * 100;

class TScriptedPlayer {
public:
    int Moves = 0;
    int Games = 0;
    int SubLevelsWon = 0;
    int MapShowings = 0;

    explicit TScriptedPlayer(TScriptedProgram& P) : P(P) {}

    int FrameInScreen() const { return Since; }

    // The input of the frame about to run.
    void Input() {
        TGWidget* current = P.Current();
        if (current != Last) {
            Last = current;
            Since = 0;
        }
        if (auto* menu = dynamic_cast<TGMainMenuScreen*>(current)) {
            if (Played) {
                // Back from a game: a new round.
                Played = false;
                ++Round;
                MenuFrames = 0;
            }
            Menu(*menu);
            ++MenuFrames;
        } else if (auto* game = dynamic_cast<TGameScreen*>(current)) {
            Played = true;
            Game(*game);
        } else if (auto* scores = dynamic_cast<TGHighScoresScreen*>(current)) {
            // The idle table closes by itself; after a finished adventure
            // the first Escape brings the parchment with the rank, the next
            // leaves.
            if (!scores->AutoClose && Since > 0 && Since % 300 == 0)
                P.Key(SDLK_ESCAPE);
        } else if (auto* congratulations = dynamic_cast<TCongratulationsScreen*>(current)) {
            if (Since == 1000)
                P.ClickOn(congratulations->FindChild("bt_menu"));
        } else if (dynamic_cast<TGHelpScreen*>(current)) {
            if (Since == 500)
                P.Key(SDLK_ESCAPE);
        } else if (auto* map = dynamic_cast<TMapScreen*>(current)) {
            // Once the trophy has landed and the road is drawn: the next
            // level, or after the last one the congratulations. In play-any
            // mode the next level of the seven in turn is chosen, and after
            // its game the map is left for the menu and a new round.
            if (Since == 0)
                ++MapShowings;
            if (map->PlayAny && Played) {
                if (Since == 300)
                    P.Key(SDLK_ESCAPE);
            } else if (map->PlayAny && Since == 300) {
                P.ClickOn(map->Pin(PlayAnyLevel % 7 + 1));
                ++PlayAnyLevel;
            } else if (Since == 600) {
                P.ClickOn(map->FindChild(map->Final ? "bt_exit" : "bt_play"));
            }
        }
        ++Since;
    }

private:
    void Menu(TGMainMenuScreen& M) {
        const bool bare = !M.DialogOpen();
        const size_t buttons = UGMainMenuScreen::ButtonNames.size();
        const int f = MenuFrames;
        if (bare && f % 100 == 0 && static_cast<size_t>(f / 100) < buttons)
            P.MoveOnto(M.FindChild(UGMainMenuScreen::ButtonNames[static_cast<size_t>(f / 100)]));
        else if (bare && f == 1000)
            P.ClickOn(M.FindChild("bt_options"));
        else if (f == 1500 && M.Options->Visible)
            P.Key(SDLK_ESCAPE);
        else if (bare && f == 2000)
            P.ClickOn(M.FindChild("bt_player"));
        else if (f == 2500 && M.PlayAs->Visible)
            P.Key(SDLK_ESCAPE);
        else if (bare && f == 3000)
            P.ClickOn(M.FindChild("bt_scores"));
        else if (bare && f == 4000)
            P.ClickOn(M.FindChild("bt_help"));
        else if (bare && f >= FramesPerMinute && (Round % 3 != 1 || f >= 3 * FramesPerMinute) &&
                 f % 100 == 0) {
            // "bt_start" does nothing once the adventure is done.
            TPlayer* player = P.Manager().GetCurrentPlayer();
            const bool done = player->Level > UUtils::Config->Get_MaxLevelCount();
            ++Games;
            P.ClickOn(M.FindChild(done ? "bt_play_any" : "bt_start"));
        }
    }

    void Game(TGameScreen& G) {
        if (G.State == gsWon && !WonCounted) {
            WonCounted = true;
            ++SubLevelsWon;
        }
        if (G.State != gsWon)
            WonCounted = false;
        if (G.State == gsPlaying && !G.Field->Paused)
            ++PlayFrames;
        else if (G.State != gsPlaying)
            PlayFrames = 0;
        if (PlayFrames == SubLevelPlay) {
            P.Key(SDLK_F5);
            return;
        }
        if (Since % 50 != 0 && Since != SecondClick)
            return;
        if (G.State == gsWaiting && G.Shutter == shClosed) {
            P.Click(400, 300);
            return;
        }
        // A tip freezes the play, also one that came just before the
        // sub-level was won: the board waits for it to be closed.
        if (!P.Manager().GetCurrentPlayer()->Tips->IsEmpty()) {
            P.Click(400, 300);
            return;
        }
        if (G.State != gsPlaying || G.Field->Paused)
            return;
        if (Since == SecondClick) {
            P.Click(Second.X, Second.Y);
            return;
        }
        int r1, c1, r2, c2;
        if (G.Field->State == 1 && G.Field->FindMove(r1, c1, r2, c2)) {
            const TPoint a = TField::CellToPixel(r1, c1), b = TField::CellToPixel(r2, c2);
            const int half = TField::CellSize / 2;
            P.Click(a.X + half, a.Y + half);
            Second = TPoint{b.X + half, b.Y + half};
            SecondClick = Since + 5;
            ++Moves;
        }
    }

    TScriptedProgram& P;
    TGWidget* Last = nullptr;
    // Frames since the current screen came.
    int Since = 0;
    // Rounds begun, and frames of the menu in this one.
    int Round = 1;
    int MenuFrames = 0;
    bool Played = false;
    bool WonCounted = false;
    int SecondClick = -1;
    // Play-any games chosen on the map.
    int PlayAnyLevel = 1;
    // Frames of real play in this sub-level.
    int PlayFrames = 0;
    TPoint Second;
};

void Play(TFigureSink& Sink, int HourFrames) {
    Sink.Put("rss_before_start_mib", ResidentMiB());
    PrepareRegistry();
    TScriptedProgram p(UScreenFactories::MakeScreenFactories());
    if (!p.StartToMenu())
        throw std::runtime_error("the main menu never came");
    Sink.Put("start_peak_mib", PeakResidentMiB());
    // A new player with the cheat name: the name dialog opens by itself on
    // the first start.
    for (int32_t k : {SDLK_q, SDLK_u, SDLK_i, SDLK_b, SDLK_z, SDLK_e, SDLK_n, SDLK_RETURN}) {
        p.Key(k);
        p.Frame();
    }
    p.Key(SDLK_RETURN); // the greetings
    p.Frame();
    auto* menu = dynamic_cast<TGMainMenuScreen*>(p.Current());
    if (!menu || menu->DialogOpen() || p.Manager().GetCurrentPlayer()->Name != TTolvaneForm::CheatCode)
        throw std::runtime_error("no bare main menu after the new player");

    TScriptedPlayer player(p);
    TSlowest slowest;
    // Resident memory and heap in use beyond pages and sounds at each map.
    std::array<double, 64> mapRss{}, mapRest{};
    int maps = 0;
    std::array<THistogram, shCount> wall;
    std::array<THistogram, shCount> cpu;
    const int minutes = (HourFrames + FramesPerMinute - 1) / FramesPerMinute;
    // Per minute: resident memory, heap in use, and what the texture pages and
    // decoded sounds take of it (which level's bundle is loaded changes it).
    std::vector<double> rss(static_cast<size_t>(minutes) + 1), heap(rss.size()), content(rss.size());
    double contentPeak = 0;
    int pages = 0;
    rss[0] = ResidentMiB();
    heap[0] = HeapInUseMiB();
    content[0] = TexturePageMiB() + DecodedSoundMiB();
    ResetPeakResident();
    using clock = std::chrono::steady_clock;
    for (int i = 0; i < HourFrames; ++i) {
        const int minute = i / FramesPerMinute, frame = i % FramesPerMinute;
        player.Input();
        TGWidget* current = p.Current();
        TShown shown = shOther;
        if (auto* m = dynamic_cast<TGMainMenuScreen*>(current))
            shown = m->DialogOpen() ? shMenuDialog : shMenu;
        else if (dynamic_cast<TGHighScoresScreen*>(current))
            shown = shHighScores;
        else if (dynamic_cast<TGHelpScreen*>(current))
            shown = shHelp;
        else if (dynamic_cast<TMapScreen*>(current))
            shown = shMap;
        else if (dynamic_cast<TGameScreen*>(current))
            shown = shGame;
        else if (dynamic_cast<TCongratulationsScreen*>(current))
            shown = shCongratulations;
        const auto w0 = clock::now();
        const double c0 = ThreadCpuMs();
        p.Frame();
        const double cpuMs = ThreadCpuMs() - c0;
        const double wallMs = std::chrono::duration<double, std::milli>(clock::now() - w0).count();
        if (p.Current() != current && dynamic_cast<TGameScreen*>(p.Current()))
            shown = shGameStart;
        cpu[shown].Add(cpuMs);
        wall[shown].Add(wallMs);
        if (auto* g = dynamic_cast<TGameScreen*>(current); g && g == p.Current())
            slowest.Add({cpuMs, wallMs, i, g->State, g->Field ? g->Field->State : -1, g->Level, g->SubLevel,
                         player.FrameInScreen()});
        if (p.Program().Stopped || p.Program().Window().IsClosed())
            throw std::runtime_error("the program ended during the play");
        if (player.MapShowings != maps) {
            // The map: between two levels, the same state each time but for
            // the level bundle loaded.
            maps = player.MapShowings;
            if (static_cast<size_t>(maps) <= mapRss.size()) {
                mapRss[static_cast<size_t>(maps) - 1] = ResidentMiB();
                mapRest[static_cast<size_t>(maps) - 1] = HeapInUseMiB() - TexturePageMiB() - DecodedSoundMiB();
            }
        }
        if (frame == FramesPerMinute - 1 || i == HourFrames - 1) {
            const size_t m = static_cast<size_t>(minute) + 1;
            rss[m] = ResidentMiB();
            heap[m] = HeapInUseMiB();
            content[m] = TexturePageMiB(&pages) + DecodedSoundMiB();
            contentPeak = std::max(contentPeak, content[m]);
            if ((minute + 1) % 10 == 0)
                std::fprintf(stderr, "   minute %d: rss %.1f MiB, heap %.4f MiB\n", minute + 1,
                             rss[static_cast<size_t>(minute) + 1], heap[static_cast<size_t>(minute) + 1]);
        }
    }
    for (int s = 0; s < shCount; ++s) {
        wall[static_cast<size_t>(s)].Put(Sink, std::string("wall.") + ShownNames[s]);
        cpu[static_cast<size_t>(s)].Put(Sink, std::string("cpu.") + ShownNames[s]);
    }
    Sink.Put("play_peak_mib", PeakResidentMiB());
    slowest.Put(Sink);
    for (int i = 0; i < std::min<int>(maps, static_cast<int>(mapRss.size())); ++i) {
        Sink.Put("map" + std::to_string(i) + ".rss", mapRss[static_cast<size_t>(i)]);
        Sink.Put("map" + std::to_string(i) + ".rest", mapRest[static_cast<size_t>(i)]);
    }
    for (size_t m = 10; m < rss.size(); m += 10) {
        Sink.Put("minute" + std::to_string(m) + ".rss", rss[m]);
        Sink.Put("minute" + std::to_string(m) + ".heap", heap[m]);
        Sink.Put("minute" + std::to_string(m) + ".rest", heap[m] - content[m]);
    }
    Sink.Put("games", player.Games);
    Sink.Put("moves", player.Moves);
    Sink.Put("sublevels_won", player.SubLevelsWon);
    Sink.Put("map_showings", player.MapShowings);
    // What the resident memory is made of at the end.
    const struct mallinfo2 m = mallinfo2();
    Sink.Put("rss_file_mib", StatusKb("RssFile") / 1024);
    Sink.Put("rss_anon_mib", StatusKb("RssAnon") / 1024);
    Sink.Put("heap_used_mib", static_cast<double>(m.uordblks + m.hblkhd) / (1024 * 1024));
    Sink.Put("heap_kept_free_mib", static_cast<double>(m.fordblks) / (1024 * 1024));
    Sink.Put("pages", pages);
    Sink.Put("pages_mib", TexturePageMiB());
    Sink.Put("sounds_mib", DecodedSoundMiB());
    Sink.Put("content_peak_mib", contentPeak);
    Sink.Put("minutes", minutes);
    // Past the first minute, the menu's pictures and sounds have all been used.
    Sink.Put("rss_start_mib", rss[0]);
    Sink.Put("rss_minute1_mib", rss[std::min<size_t>(1, rss.size() - 1)]);
    Sink.Put("rss_last_mib", rss.back());
    Sink.Put("rss_max_after1_mib", *std::max_element(rss.begin() + std::min<size_t>(1, rss.size() - 1), rss.end()));
    Sink.Put("rss_min_after1_mib", *std::min_element(rss.begin() + std::min<size_t>(1, rss.size() - 1), rss.end()));
    Sink.Put("heap_start_mib", heap[0]);
    Sink.Put("heap_minute1_mib", heap[std::min<size_t>(1, heap.size() - 1)]);
    Sink.Put("heap_last_mib", heap.back());
    Sink.Put("rest_start_mib", heap[0] - content[0]);
    Sink.Put("heap_max_after1_mib",
             *std::max_element(heap.begin() + std::min<size_t>(1, heap.size() - 1), heap.end()));
}

// --- the report --------------------------------------------------------------------------

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

void PrintStart(const char* Name, const TFigures& f) {
    std::printf("  %-22s %6.2f s  (window made %.2f s, loading %.2f s, click to menu %.2f s; peak RSS %.0f MiB)\n",
                Name, f.at("menu"), f.at("created"), f.at("loaded") - f.at("created"), f.at("menu") - f.at("loaded"),
                f.at("peak_mib"));
}

void PrintFrames(const TFigures& f, const char* Kind, const char* Shown, const char* Label) {
    const std::string k = std::string(Kind) + "." + Shown;
    if (!f.count(k + ".frames"))
        return;
    std::printf("  %-26s %8.0f frames  mean %6.3f  p50 %6.3f  p99 %6.3f  max %7.3f ms  over 10 ms: %.0f\n", Label,
                f.at(k + ".frames"), f.at(k + ".mean"), f.at(k + ".p50"), f.at(k + ".p99"), f.at(k + ".max"),
                f.at(k + ".over10"));
}

} // namespace

int main(int argc, char** argv) {
    int hourFrames = 60 * FramesPerMinute;
    int laterStarts = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hour-frames") == 0 && i + 1 < argc)
            hourFrames = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--later-starts") == 0 && i + 1 < argc)
            laterStarts = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--hour-frames N] [--later-starts N]\n", argv[0]);
            return 1;
        }
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    const std::string loadBefore = LoadAverage();
    const fs::path home = BenchHome::Enter();

    const TFigures first = InChild("first start", [&](TFigureSink& s) { FirstStart(s, home); });
    std::vector<TFigures> later;
    for (int i = 0; i < laterStarts; ++i)
        later.push_back(InChild("later start", [](TFigureSink& s) { LaterStart(s); }));
    const TFigures bundle = InChild("base bundle read", [&](TFigureSink& s) { BundleRead(s, laterStarts); });
    const TFigures play = InChild("scripted play", [&](TFigureSink& s) { Play(s, hourFrames); });
    BenchHome::Leave(home);

    std::printf("\nwhole game on the demo folder: %d core(s) allowed, load average %s before, %s after\n",
                CPU_COUNT(&cpus), loadBefore.c_str(), LoadAverage().c_str());
    std::printf("\nstart to the main menu (real time, no splash, click at once; the loading waits at least "
                "%.0f s, the fade is 0.5 s):\n",
                LoadingMinimumS);
    PrintStart("first start", first);
    std::vector<double> menus;
    for (size_t i = 0; i < later.size(); ++i) {
        PrintStart(("later start " + std::to_string(i + 1)).c_str(), later[i]);
        menus.push_back(later[i].at("menu"));
    }
    std::sort(menus.begin(), menus.end());
    std::printf("  later starts, median %.2f s = %.2f x the %.0f s loading minimum\n", menus[menus.size() / 2],
                menus[menus.size() / 2] / LoadingMinimumS, LoadingMinimumS);
    std::printf("  the loading's own work, reading the \"base\" bundle: median %.2f s (%.2f to %.2f s) of the %.0f s\n",
                bundle.at("median"), bundle.at("min"), bundle.at("max"), LoadingMinimumS);

    std::printf("\nframe time at the fixed 10 ms frame time, %d frames scripted (timer %.0f ms): %.0f games started, "
                "%.0f swaps, %.0f sub-levels won, %.0f map showings\n",
                hourFrames, TimerMs, play.at("games"), play.at("moves"), play.at("sublevels_won"),
                play.at("map_showings"));
    for (const char* kind : {"wall", "cpu"}) {
        std::printf(" %s:\n", std::strcmp(kind, "wall") == 0 ? "wall time" : "thread CPU time");
        for (int s = 0; s < shCount; ++s)
            PrintFrames(play, kind, ShownNames[s], ShownLabels[s]);
    }

    std::printf(" the slowest game frames (thread CPU; game state, board state, level.sub-level, frame of "
                "the screen):\n");
    for (size_t i = 0; i < TSlowest::Kept; ++i) {
        const std::string k = "slow" + std::to_string(i) + ".";
        if (play.at(k + "cpu") > 0)
            std::printf("  %6.2f ms (wall %6.2f)  frame %.0f: game %.0f, board %.0f, level %.0f.%.0f, frame %.0f\n",
                        play.at(k + "cpu"), play.at(k + "wall"), play.at(k + "index"), play.at(k + "game"),
                        play.at(k + "board"), play.at(k + "level"), play.at(k + "sublevel"), play.at(k + "since"));
    }

    const double content = play.at("content_peak_mib");
    std::printf("\nmemory while playing:\n");
    std::printf("  texture pages %.0f (%.1f MiB) + decoded sounds %.1f MiB = %.1f MiB\n", play.at("pages"),
                play.at("pages_mib"), play.at("sounds_mib"), content);
    std::printf("  peak RSS while playing %.1f MiB = %.2f x pages + sounds (aim: at most 1.3 x)\n",
                play.at("play_peak_mib"), play.at("play_peak_mib") / content);
    std::printf("  (RSS before the start %.1f MiB; peak RSS of the start %.1f MiB)\n",
                play.at("rss_before_start_mib"), play.at("start_peak_mib"));
    std::printf("  at the end: RSS of files (code) %.1f MiB, anonymous %.1f MiB; heap in use %.1f MiB, freed "
                "but kept by the allocator %.1f MiB\n",
                play.at("rss_file_mib"), play.at("rss_anon_mib"), play.at("heap_used_mib"),
                play.at("heap_kept_free_mib"));
    std::printf("\nmemory over %.0f minutes of play at the fixed frame time:\n", play.at("minutes"));
    std::printf("  RSS:  at the menu %.2f, after minute 1 %.2f, last %.2f MiB; after minute 1 between %.2f "
                "and %.2f MiB\n",
                play.at("rss_start_mib"), play.at("rss_minute1_mib"), play.at("rss_last_mib"),
                play.at("rss_min_after1_mib"), play.at("rss_max_after1_mib"));
    std::printf("  heap in use: at the menu %.3f, after minute 1 %.3f, last %.3f, most after minute 1 %.3f MiB\n",
                play.at("heap_start_mib"), play.at("heap_minute1_mib"), play.at("heap_last_mib"),
                play.at("heap_max_after1_mib"));
    std::printf("  every 10 minutes, RSS / heap in use / heap beyond pages and sounds (MiB):");
    for (int m = 10; play.count("minute" + std::to_string(m) + ".rss"); m += 10)
        std::printf("  %.2f / %.3f / %.3f", play.at("minute" + std::to_string(m) + ".rss"),
                    play.at("minute" + std::to_string(m) + ".heap"), play.at("minute" + std::to_string(m) + ".rest"));
    std::printf("\n  heap beyond pages and sounds at the first menu: %.3f MiB\n", play.at("rest_start_mib"));
    std::printf("  at each map, RSS / heap beyond pages and sounds (MiB):");
    for (int i = 0; play.count("map" + std::to_string(i) + ".rss"); ++i)
        std::printf("%s %.1f / %.3f", i % 8 == 0 ? "\n   " : "", play.at("map" + std::to_string(i) + ".rss"),
                    play.at("map" + std::to_string(i) + ".rest"));
    std::printf("\n");
    return 0;
}
