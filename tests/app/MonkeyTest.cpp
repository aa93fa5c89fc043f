// A monkey at the whole game: the program entry run from a first start, a
// new player named in the dialog, then many thousands of frames of random but
// plausible input over every screen the game reaches (clicks and double
// clicks on the widgets that show and anywhere, drags and swaps on the board,
// keys, names typed, long idle stretches, the window losing and getting the
// focus) and at last the exit question answered yes. Each seed of the table
// is one run; the same seed gives the same run.
//
// What must hold: the program never crashes, fails or hangs, and ends with
// status 0 whenever it is asked to quit; the next start over the same home
// reads back what it saved; and a long stretch of play leaves no more heap in
// use, and no more widgets or animation keys in the screens that live for the
// whole run, than a small bound over an earlier visit of the same screen.
// A failure names the seed and the last screens, whose pictures go to the
// build tree's "screens" folder.

#include "BoardEyes.h"
#include "PlayDriver.h"

#include "engine/UConfig.h"
#include "frame/UGConfirmExit.h"
#include "frame/UGOptions.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"
#include "gameplay/UGameScreen.h"
#include "menus/UGCongratulationsScreen.h"
#include "menus/UGCreditsScreen.h"
#include "menus/UGHelpScreen.h"
#include "menus/UGHighScoresScreen.h"
#include "menus/UGMainMenuScreen.h"
#include "menus/UGMapScreen.h"
#include "menus/UGNewPlayer.h"
#include "menus/UGPlayAs.h"
#include "menus/UScreenFactories.h"
#include "platform/KeyStore.h"

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

using namespace playtest;

namespace {

// Actions per seed: a click is four frames, an idle stretch a few hundred;
// four hundred actions are some seven thousand frames. The sanitizers' build
// draws every frame ten times slower.
constexpr int Actions = Sanitized ? 150 : 400;
// Frames of an idle stretch, on a slow machine's clock.
constexpr uint32_t IdleFrameMs = 500;
// How long a screen is shown before it counts as settled, milliseconds.
constexpr uint32_t SettleMs = 10000;
// Real seconds without a frame that count as a hang.
constexpr int HangSeconds = Sanitized ? 300 : 60;

// The tips there are, each shown once a run.
constexpr int TipCount = 16;

// Heap that a stretch of play may add between two visits of the main menu:
// the game's caches fill up to their limits on the way (sounds decoded, a
// level's pictures), a leak of a few bytes a frame adds more.
constexpr size_t HeapSlack = 4u << 20;

struct TSeed {
    uint32_t Seed;
    // The new player's name; the cheat name wins sub-levels by F5, so that
    // the game goes on over the levels to the end.
    const char* Name;
};
const TSeed Seeds[] = {
    {1, "quibzen"},
    {2, "momo"},
    {3, "quibzen"},
    {4, "ada"},
};

void PrintTo(const TSeed& S, std::ostream* Out) {
    *Out << "seed " << S.Seed << ", player " << S.Name;
}

// What a widget tree holds: a screen that lives for the whole run must not
// gain widgets or keys visit after visit.
// Tips are counted apart: each stays a hidden child of the screen it was
// shown on, once a run at the most.
struct TTreeSize {
    int Widgets = 0;
    size_t Keys = 0;
    size_t MostKeys = 0; // of one widget
    int Tips = 0;
};
void Measure(TGWidget& W, TTreeSize& Size) {
    if (dynamic_cast<TTip*>(&W)) {
        ++Size.Tips;
        return;
    }
    ++Size.Widgets;
    Size.Keys += W.GetKeys().size();
    Size.MostKeys = std::max(Size.MostKeys, W.GetKeys().size());
    for (int i = 0; i < W.ChildCount(); ++i)
        Measure(*W.GetChild(i), Size);
}

// A widget on the screen that takes the mouse, and where it shows.
struct TTarget {
    TGWidget* Widget;
    int Left, Top, Right, Bottom;
};

class TMonkey {
public:
    TMonkey(TPlayDriver& Play, uint32_t Seed, bool Cheat)
        : FPlay(Play), FRandom(Seed), FFidgetRandom(Seed + 1), FCheat(Cheat) {
        FTargets.reserve(512);
        for (auto& s : FPictures)
            s.Pixels.resize(static_cast<size_t>(UGWidget::ScreenWidth) * UGWidget::ScreenHeight);
    }

    // --- what the monkey saw ------------------------------------------------------------
    std::string ScreenName() const {
        TGWidget* c = FPlay.Current();
        if (!c)
            return "none";
        if (auto* m = dynamic_cast<TGMainMenuScreen*>(c)) {
            std::string n = "main menu";
            const std::pair<TGWidget*, const char*> dialogs[] = {
                {m->NewPlayer, "new player"}, {m->Rename, "rename"},   {m->PlayAs, "play as"},
                {m->Greetings, "greetings"},  {m->Options, "options"}, {m->ConfirmExit, "exit question"}};
            for (auto [d, name] : dialogs)
                if (d && d->Visible)
                    n += std::string(" + ") + name;
            return n;
        }
        if (auto* g = dynamic_cast<TGameScreen*>(c))
            return "game " + std::to_string(g->Level) + "." + std::to_string(g->SubLevel) + " state " +
                   std::to_string(g->State) + (g->GameOver ? " over" : "");
        if (dynamic_cast<TMapScreen*>(c))
            return "map";
        if (dynamic_cast<TGHelpScreen*>(c))
            return "help";
        if (dynamic_cast<TGCreditsScreen*>(c))
            return "credits";
        if (dynamic_cast<TGHighScoresScreen*>(c))
            return "high scores";
        if (dynamic_cast<TCongratulationsScreen*>(c))
            return "congratulations";
        return "other";
    }

    // Notes the screen when it changed: the log of the last screens and
    // their pictures, kept in buffers made once.
    void Look(bool Always = false) {
        const std::string name = ScreenName();
        if (name == FLastName && !Always)
            return;
        FLastName = name;
        ++FSeen[name.substr(0, name.find(" state"))];
        std::lock_guard<std::mutex> lock(FLogLock);
        FLog[FLogNext % FLog.size()] = "action " + std::to_string(FAction) + ": " + name;
        ++FLogNext;
        TPicture& p = FPictures[FPictureNext++ % FPictures.size()];
        const SoftDevice& d = TPlayDriver::Device();
        if (d.BackBufferWidth() != UGWidget::ScreenWidth || d.BackBufferHeight() != UGWidget::ScreenHeight)
            return;
        std::copy(d.BackBuffer(), d.BackBuffer() + p.Pixels.size(), p.Pixels.begin());
        p.Name = "monkey-" + std::to_string(FAction);
    }
    std::string Log() const {
        std::lock_guard<std::mutex> lock(FLogLock);
        std::ostringstream out;
        const size_t first = FLogNext > FLog.size() ? FLogNext - FLog.size() : 0;
        for (size_t i = first; i < FLogNext; ++i)
            out << "  " << FLog[i % FLog.size()] << "\n";
        return out.str();
    }
    void WritePictures(TScreenShots& Shots) {
        const size_t first = FPictureNext > FPictures.size() ? FPictureNext - FPictures.size() : 0;
        for (size_t i = first; i < FPictureNext; ++i) {
            const TPicture& p = FPictures[i % FPictures.size()];
            if (!p.Name.empty())
                Shots.Write(p.Name, p.Pixels.data(), UGWidget::ScreenWidth, UGWidget::ScreenHeight,
                            UGWidget::ScreenWidth);
        }
    }
    int ActionCount() const { return FAction; }
    // How often each screen came (a game by its level and sub-level).
    const std::map<std::string, int>& Seen() const { return FSeen; }

    // --- acting ---------------------------------------------------------------------------
    // One random action of a player.
    void Act() {
        ++FAction;
        Look();
        TGWidget* screen = FPlay.Current();
        if (!screen)
            return FPlay.Frame();
        auto* game = dynamic_cast<TGameScreen*>(screen);
        // A player asked a question by chance (the exit, a deletion) mostly
        // says no.
        if (Chance(80)) {
            Collect();
            for (const TTarget& t : FTargets)
                if (t.Widget->Name == "bt_no")
                    return ClickAt(Inside(t), false);
        }
        // A name is asked for: now and then the cheat's player types it whole.
        if (auto* m = dynamic_cast<TGMainMenuScreen*>(screen); m && FCheat && Chance(30)) {
            TGNewPlayer* naming = m->NewPlayer->Visible ? m->NewPlayer
                                  : m->Rename->Visible  ? m->Rename
                                                        : nullptr;
            if (naming) {
                while (!naming->Name.empty())
                    FPlay.Key(SDLK_BACKSPACE);
                FPlay.Type(TTolvaneForm::CheatCode);
                return FPlay.Key(SDLK_RETURN);
            }
        }
        // In the game the player mostly plays: swaps on the board, the
        // shutter clicked when it waits, the cheat's F5.
        if (game && game->State == gsPlaying) {
            const int roll = Pick(100);
            if (FCheat && roll < 25)
                return FPlay.Key(SDLK_F5);
            if (roll < 70)
                return Swap();
        }
        if (game && game->State == gsWaiting && game->Shutter == shClosed && Chance(40))
            return ClickAt(OnWidget(*game->ShutterWidget), false);
        const int roll = Pick(100);
        if (roll < 45)
            return ClickTarget(Pick(8) == 0);
        if (roll < 53)
            return ClickAnywhere(Pick(6) == 0);
        if (roll < 60)
            return DragSomewhere();
        if (roll < 80)
            return PressKey();
        if (roll < 88) {
            FPlay.MoveTo(Pick(UGWidget::ScreenWidth), Pick(UGWidget::ScreenHeight));
            return FPlay.Frames(Pick(20));
        }
        if (roll < 94)
            return FPlay.Frames(1 + Pick(60));
        if (roll < 98)
            return Idle();
        FocusAway();
    }

    // Keys, clicks and the focus while the program starts up. How many
    // there are depends on how long the loading thread takes in real time,
    // so they draw from a random stream of their own: the run after the
    // start stays the same.
    void Fidget() {
        std::swap(FRandom, FFidgetRandom);
        const int roll = Pick(100);
        if (roll < 30)
            PressKey();
        else if (roll < 45)
            ClickAnywhere(Chance(20));
        else if (roll < 50)
            FocusAway();
        else
            FPlay.Frames(1 + Pick(20));
        std::swap(FRandom, FFidgetRandom);
    }

    // Back to the main menu by the buttons a player would take, and the
    // exit question answered yes; false when the way was not found.
    bool Quit() {
        for (int step = 0; step < 400 && !FPlay.Form->Window().IsClosed(); ++step) {
            Look();
            TGWidget* screen = FPlay.Current();
            if (auto* m = dynamic_cast<TGMainMenuScreen*>(screen)) {
                if (m->ConfirmExit->Visible) {
                    FPlay.ClickOn(m->ConfirmExit, "bt_yes");
                    continue;
                }
                // A name is given where one is asked for (Escape when it is
                // refused: taken, or no profile free); Escape closes the
                // dialog on top, or asks the exit question.
                TGNewPlayer* naming = m->NewPlayer->Visible ? m->NewPlayer
                                      : m->Rename->Visible  ? m->Rename
                                                            : nullptr;
                if (naming) {
                    if (naming->Name.empty())
                        FPlay.Type("monkey");
                    FPlay.Key(SDLK_RETURN);
                }
                if (!naming || naming->Visible)
                    FPlay.Key(SDLK_ESCAPE);
                FPlay.Frames(10);
                continue;
            }
            Collect();
            TGWidget* way = nullptr;
            for (const char* name : {"bt_yes", "bt_ok", "bt_exit", "bt_menu", "bt_done"})
                for (const TTarget& t : FTargets)
                    if (!way && t.Widget->Name == name &&
                        !(dynamic_cast<TGButton*>(t.Widget) &&
                          static_cast<TGButton*>(t.Widget)->IsDisabled()))
                        way = t.Widget;
            if (way)
                FPlay.ClickOn(way);
            else if (step % 3 == 2)
                FPlay.Key(SDLK_ESCAPE);
            else
                FPlay.Click(400, 300);
            // Waits of changing length: a menu that rolls open in as long as
            // one wait would close again at every other click.
            FPlay.Wait(step % 10 == 9 ? 5.0 : 0.4 + 0.3 * (step % 4));
        }
        return FPlay.Form->Window().IsClosed();
    }

private:
    struct TPicture {
        std::string Name;
        std::vector<uint32_t> Pixels;
    };

    int Pick(int N) { return std::uniform_int_distribution<int>(0, std::max(N, 1) - 1)(FRandom); }
    bool Chance(int Percent) { return Pick(100) < Percent; }

    // The visible widgets of the current screen that take the mouse.
    void Collect() {
        FTargets.clear();
        if (TGWidget* screen = FPlay.Current())
            Collect(*screen);
    }
    void Collect(TGWidget& W) {
        for (int i = 0; i < W.ChildCount(); ++i) {
            TGWidget* c = W.GetChild(i);
            if (!c->Visible)
                continue;
            Collect(*c);
            auto* button = dynamic_cast<TGButton*>(c);
            if (!button && !c->OnClick && !c->OnDblClick)
                continue;
            const TKey& k = c->GetCurrent();
            double x = k.X;
            double y = k.Y;
            if (!button) {
                x -= k.AnchorX();
                y -= k.AnchorY();
                if (c->Parent) {
                    x += c->Parent->GetCurrent().X;
                    y += c->Parent->GetCurrent().Y;
                }
            }
            TTarget t{c, static_cast<int>(x) + 1, static_cast<int>(y) + 1, static_cast<int>(x) + k.Width,
                      static_cast<int>(y) + k.Height};
            t.Left = std::max(t.Left, 0);
            t.Top = std::max(t.Top, 0);
            t.Right = std::min(t.Right, UGWidget::ScreenWidth);
            t.Bottom = std::min(t.Bottom, UGWidget::ScreenHeight);
            if (t.Left < t.Right && t.Top < t.Bottom)
                FTargets.push_back(t);
        }
    }

    // A point on a widget that shows, now and then a little beside it.
    TPoint OnTarget() {
        Collect();
        if (FTargets.empty())
            return TPoint{Pick(UGWidget::ScreenWidth), Pick(UGWidget::ScreenHeight)};
        TPoint p = Inside(FTargets[static_cast<size_t>(Pick(static_cast<int>(FTargets.size())))]);
        if (Chance(10)) {
            p.X = std::clamp(p.X + Pick(21) - 10, 0, UGWidget::ScreenWidth - 1);
            p.Y = std::clamp(p.Y + Pick(21) - 10, 0, UGWidget::ScreenHeight - 1);
        }
        return p;
    }
    TPoint Inside(const TTarget& T) {
        return TPoint{T.Left + Pick(T.Right - T.Left), T.Top + Pick(T.Bottom - T.Top)};
    }
    // A point inside a widget's current frame.
    TPoint OnWidget(TGWidget& W) {
        const TKey& k = W.GetCurrent();
        return TPoint{
            std::clamp(static_cast<int>(k.X) + 1 + Pick(k.Width - 1), 0, UGWidget::ScreenWidth - 1),
            std::clamp(static_cast<int>(k.Y) + 1 + Pick(k.Height - 1), 0, UGWidget::ScreenHeight - 1)};
    }
    void ClickAt(TPoint P, bool Double) {
        if (Double)
            FPlay.DoubleClick(P.X, P.Y);
        else
            FPlay.Click(P.X, P.Y);
        FPlay.Frames(Pick(8));
    }
    void ClickTarget(bool Double) { ClickAt(OnTarget(), Double); }
    void ClickAnywhere(bool Double) {
        ClickAt(TPoint{Pick(UGWidget::ScreenWidth), Pick(UGWidget::ScreenHeight)}, Double);
    }
    void DragSomewhere() {
        const TPoint from =
            Chance(60) ? OnTarget() : TPoint{Pick(UGWidget::ScreenWidth), Pick(UGWidget::ScreenHeight)};
        const int x = std::clamp(from.X + Pick(401) - 200, 0, UGWidget::ScreenWidth - 1);
        const int y = std::clamp(from.Y + Pick(201) - 100, 0, UGWidget::ScreenHeight - 1);
        FPlay.Drag(from.X, from.Y, x, y);
    }
    // Two neighbouring cells of the board: clicked one after the other or
    // the one dragged onto the other.
    void Swap() {
        const int row = Pick(10);
        const int col = Pick(10);
        const bool across = Chance(50);
        const int row2 = across ? row : (row == 9 ? 8 : row + 1);
        const int col2 = across ? (col == 9 ? 8 : col + 1) : col;
        auto centre = [](int r, int c) {
            return TPoint{TBoardEyes::Left + TBoardEyes::Cell * c + TBoardEyes::Cell / 2,
                          TBoardEyes::Top + TBoardEyes::Cell * r + TBoardEyes::Cell / 2};
        };
        const TPoint a = centre(row, col);
        const TPoint b = centre(row2, col2);
        if (Chance(50)) {
            FPlay.Click(a.X, a.Y);
            FPlay.Click(b.X, b.Y);
        } else {
            FPlay.Drag(a.X, a.Y, b.X, b.Y);
        }
        FPlay.Frames(Pick(30));
    }
    void PressKey() {
        struct TKeyChoice {
            SDL_Keycode Sym;
            uint16_t Mod;
            int Weight;
        };
        static const TKeyChoice Keys[] = {
            {SDLK_ESCAPE, KMOD_NONE, 12}, {SDLK_SPACE, KMOD_NONE, 8},     {SDLK_PAUSE, KMOD_NONE, 5},
            {SDLK_F5, KMOD_NONE, 6},      {SDLK_F8, KMOD_NONE, 2},        {SDLK_RETURN, KMOD_NONE, 8},
            {SDLK_RETURN, KMOD_LALT, 2},  {SDLK_BACKSPACE, KMOD_NONE, 6}, {'a', KMOD_NONE, 30},
            {'0', KMOD_NONE, 4},          {SDLK_TAB, KMOD_NONE, 1},       {SDLK_LEFT, KMOD_NONE, 1},
        };
        int total = 0;
        for (const TKeyChoice& k : Keys)
            total += k.Weight;
        int at = Pick(total);
        for (const TKeyChoice& k : Keys) {
            if (at < k.Weight) {
                SDL_Keycode sym = k.Sym;
                if (sym == 'a')
                    sym = 'a' + Pick(26);
                else if (sym == '0')
                    sym = '0' + Pick(10);
                FPlay.Key(sym, k.Mod);
                return;
            }
            at -= k.Weight;
        }
    }
    // Nobody plays for a while: time bars run out, games are lost, tables
    // close by themselves.
    void Idle() { FPlay.Wait(5 + Pick(120), IdleFrameMs); }
    // The window loses the focus (now and then it is minimised) and gets it back.
    void FocusAway() {
        const bool minimise = Chance(30);
        FPlay.WindowEvent(minimise ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_FOCUS_LOST);
        if (Chance(50))
            ClickAnywhere(false);
        FPlay.Wait(0.1 * (1 + Pick(50)));
        if (minimise)
            FPlay.WindowEvent(SDL_WINDOWEVENT_RESTORED);
        FPlay.WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    }

    TPlayDriver& FPlay;
    std::mt19937 FRandom;
    std::mt19937 FFidgetRandom;
    bool FCheat;
    std::vector<TTarget> FTargets;
    int FAction = 0;
    std::string FLastName;
    std::map<std::string, int> FSeen;
    mutable std::mutex FLogLock;
    std::array<std::string, 16> FLog;
    size_t FLogNext = 0;
    std::array<TPicture, 4> FPictures;
    size_t FPictureNext = 0;
};

// Ends the process with the seed and the last screens when no frame has come
// for HangSeconds of real time.
class TWatchdog {
public:
    TWatchdog(const TPlayDriver& Play, const TMonkey& Monkey, uint32_t Seed)
        : FThread([this, &Play, &Monkey, Seed] {
              uint32_t last = Play.Now;
              auto since = std::chrono::steady_clock::now();
              std::unique_lock<std::mutex> lock(FLock);
              while (!FDone) {
                  FWake.wait_for(lock, std::chrono::milliseconds(500));
                  if (Play.Now != last) {
                      last = Play.Now;
                      since = std::chrono::steady_clock::now();
                  } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(HangSeconds)) {
                      std::fprintf(stderr, "monkey seed %u hangs; the last screens:\n%s", Seed,
                                   Monkey.Log().c_str());
                      std::abort();
                  }
              }
          }) {}
    ~TWatchdog() {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread;
};

// Standard error of the scope: what the program reported.
class TCapturedStderr {
public:
    TCapturedStderr() { ::testing::internal::CaptureStderr(); }
    ~TCapturedStderr() { Text(); }
    const std::string& Text() {
        if (!FTaken) {
            FTaken = true;
            FText = ::testing::internal::GetCapturedStderr();
        }
        return FText;
    }

private:
    bool FTaken = false;
    std::string FText;
};

struct MonkeyTest : ::testing::TestWithParam<TSeed> {
    TPlayHome place;
    TPlayDriver play;
    int starts = 0;

    // The trees of the screens that live for the whole run, seen once a
    // visit, by the kind of screen: the first visits set the bound of the
    // later ones.
    static constexpr int EarlyVisits = 3;
    struct TScreenRecord {
        int Visits = 0;
        TTreeSize Early; // the most of the first visits
        TTreeSize Later; // the most of the others
    };
    std::map<std::string, TScreenRecord> trees;
    static void Widen(TTreeSize& Most, const TTreeSize& Size) {
        Most.Widgets = std::max(Most.Widgets, Size.Widgets);
        Most.Keys = std::max(Most.Keys, Size.Keys);
        Most.MostKeys = std::max(Most.MostKeys, Size.MostKeys);
        Most.Tips = std::max(Most.Tips, Size.Tips);
    }
    void Record(const std::string& Kind, TGWidget& Screen, int Early = EarlyVisits) {
        TTreeSize size;
        Measure(Screen, size);
        TScreenRecord& r = trees[Kind];
        Widen(++r.Visits <= Early ? r.Early : r.Later, size);
    }
    int games = 0;
    // The heap at the main menu, once a visit when it has settled, with the
    // level of the game screen that stays for Continue (0: none): its
    // pictures stay loaded with it.
    struct THeapSample {
        int Action;
        int Start;
        int GameLevel;
        size_t Heap;
    };
    std::vector<THeapSample> heap;

    // "Data" as the last start left it in the key store.
    std::string regKey;
    std::string SavedData() const { return TKeyStore(regKey).ReadBinary("Data").value_or(""); }
    // What the player does while the program starts (nothing when unset).
    std::function<void()> Fidget;

    // One start of the program over the home; Body runs once the main menu
    // shows. Returns the exit status.
    int Start(const std::function<void()>& Body) {
        place.NewRuntimeFolder("run" + std::to_string(++starts));
        return play.RunProgram(UScreenFactories::MakeScreenFactories(), [&] {
            // Now and then the player fidgets while the splash and the
            // loading show.
            const auto loadingStarted = std::chrono::steady_clock::now();
            const uint32_t gameSeed = GetParam().Seed * 7919 + starts;
            while (Fidget && starts % 2 == 0 && play.Form->State < TTolvaneForm::stLoaded &&
                   !play.Form->Window().IsClosed() &&
                   std::chrono::steady_clock::now() - loadingStarted < std::chrono::seconds(60))
                Fidget();
            if (!Fidget || starts % 2 != 0) {
                play.StartToMenu(gameSeed);
            } else if (play.Form->State == TTolvaneForm::stLoaded) {
                play.Frames(5);
                play.ClickToStart(gameSeed);
            } else {
                // A click of the fidgeting started the game.
                UUtils::SetRandSeed(gameSeed);
                EXPECT_TRUE(play.RunUntil([&] { return play.Form->State == TTolvaneForm::stRunning; }, 2));
                play.Wait(0.5);
            }
            if (::testing::Test::HasFatalFailure())
                return;
            ASSERT_NE(play.CurrentAs<TGMainMenuScreen>(), nullptr);
            regKey = UUtils::Config->ReadAttribute("RegKey").AsString();
            Body();
        });
    }
};

} // namespace

TEST_P(MonkeyTest, RandomPlayNeverBreaksTheGame) {
    const TSeed seed = GetParam();
    std::printf("monkey seed %u, %d actions\n", seed.Seed, Actions);
    std::fflush(stdout);
    TMonkey monkey(play, seed.Seed, std::string(seed.Name) == TTolvaneForm::CheatCode);
    TWatchdog watchdog(play, monkey, seed.Seed);
    TCapturedStderr errors;
    Fidget = [&] { monkey.Fidget(); };

    // The monkey plays until the program is asked to quit, by the monkey
    // itself or at the end of its actions.
    auto playOn = [&] {
        TGWidget* lastScreen = nullptr;
        uint32_t arrived = 0;
        bool measured = false;
        std::unique_ptr<TGWidget::TGuard> lastGame;
        int lastSubLevel = 0;
        while (monkey.ActionCount() < Actions && !play.Form->Window().IsClosed() && !HasFailure()) {
            monkey.Act();
            if (play.Form->Window().IsClosed())
                break;
            TGWidget* screen = play.Current();
            auto* game = dynamic_cast<TGameScreen*>(screen);
            if (screen != lastScreen) {
                lastScreen = screen;
                arrived = play.Now;
                measured = false;
            }
            const bool newGame = game && (!lastGame || lastGame->Get() != game);
            if (newGame || (game && game->SubLevel != lastSubLevel)) {
                // A game screen lives for one game: its tree at each sub-level.
                if (newGame) {
                    ++games;
                    lastGame = std::make_unique<TGWidget::TGuard>(game);
                }
                lastSubLevel = game->SubLevel;
                Record("game " + std::to_string(games), *game, 1);
            }
            // The other screens once a visit, when what came with the visit
            // (a trophy's flight, a road drawn, a fade) is over.
            if (!screen || game || measured || play.Now - arrived < SettleMs)
                continue;
            measured = true;
            // Screens show more as the player gets on (the map a trophy and
            // a road a level): a visit compares with visits at the same level.
            const std::string name = monkey.ScreenName();
            TPlayer* p = play.Manager()->GetCurrentPlayer();
            Record(name.substr(0, name.find(" +")) + ", level " + std::to_string(p ? p->Level : 0), *screen);
            if (dynamic_cast<TGMainMenuScreen*>(screen)) {
                auto* kept = dynamic_cast<TGameScreen*>(play.Manager()->GetGameScreen());
                heap.push_back({monkey.ActionCount(), starts, kept ? kept->Level : 0, HeapInUse()});
            }
        }
        if (!play.Form->Window().IsClosed() && !HasFailure()) {
            EXPECT_TRUE(monkey.Quit()) << "the way to the exit question was not found";
        }
        if (HasFailure())
            monkey.Look(true);
    };

    int status = Start([&] {
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        ASSERT_TRUE(menu->NewPlayer->Visible) << "no profile yet: the name is asked for";
        play.Type(seed.Name);
        play.Key(SDLK_RETURN);
        ASSERT_TRUE(menu->Greetings->Visible);
        playOn();
    });
    EXPECT_EQ(status, 0) << "start " << starts;
    // Every start after the first reads back what the one before saved.
    while (!HasFailure()) {
        const std::string saved = SavedData();
        const bool last = monkey.ActionCount() >= Actions;
        status = Start([&] {
            EXPECT_EQ(play.Manager()->SaveDataBytes(), saved) << "start " << starts << " reads back \"Data\"";
            if (last) {
                EXPECT_TRUE(monkey.Quit());
            } else {
                playOn();
            }
        });
        EXPECT_EQ(status, 0) << "start " << starts;
        if (last)
            break;
    }
    EXPECT_EQ(errors.Text(), "") << "what the program reported";

    // The bounds: a screen gains no widgets and few keys over its first
    // visits; the heap at the main menu, with the same game kept, stays
    // within a small bound of the first time it was seen so.
    for (const auto& [kind, r] : trees) {
        EXPECT_LE(r.Later.Widgets, r.Early.Widgets + 4) << kind << " gains widgets";
        EXPECT_LE(r.Later.Keys, r.Early.Keys + std::max<size_t>(32, r.Early.Keys / 4))
            << kind << " gains keys";
        EXPECT_LE(r.Later.MostKeys, std::max<size_t>(2 * r.Early.MostKeys, 16)) << kind << " gains keys";
        EXPECT_LE(std::max(r.Early.Tips, r.Later.Tips), TipCount)
            << kind << " holds more tips than there are";
    }
    for (const THeapSample& h : heap) {
        const auto first = std::find_if(heap.begin(), heap.end(), [&](const THeapSample& e) {
            return e.Start == h.Start && e.GameLevel == h.GameLevel;
        });
        EXPECT_LE(h.Heap, first->Heap + HeapSlack)
            << "heap at the main menu, action " << h.Action << " against action " << first->Action;
    }

    // What the run went through.
    std::printf("monkey seed %u: %d starts, %d frames, %zu heap samples; screens:", seed.Seed, starts,
                play.FrameCount, heap.size());
    for (const auto& [name, n] : monkey.Seen())
        std::printf(" %s (%d)", name.c_str(), n);
    std::printf("\n");
    if (HasFailure()) {
        for (const THeapSample& h : heap)
            std::printf("  heap at action %5d, start %2d, game level %d: %zu\n", h.Action, h.Start,
                        h.GameLevel, h.Heap);
        for (const auto& [kind, r] : trees)
            std::printf(
                "  %s, %d visits: widgets %d -> %d, keys %zu -> %zu, most keys of one %zu -> %zu, tips "
                "%d -> %d\n",
                kind.c_str(), r.Visits, r.Early.Widgets, r.Later.Widgets, r.Early.Keys, r.Later.Keys,
                r.Early.MostKeys, r.Later.MostKeys, r.Early.Tips, r.Later.Tips);
    }
    if (HasFailure()) {
        std::printf("monkey seed %u failed after %d actions; the last screens:\n%s", seed.Seed,
                    monkey.ActionCount(), monkey.Log().c_str());
        TScreenShots shots{fs::path(TOLVANE_SCREENS_DIR) / ("monkey-" + std::to_string(seed.Seed))};
        monkey.WritePictures(shots);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyTest, ::testing::ValuesIn(Seeds),
                         [](const ::testing::TestParamInfo<TSeed>& Info) {
                             return "seed" + std::to_string(Info.param.Seed);
                         });
