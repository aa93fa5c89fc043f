#pragma once
// A player at the real program: the program entry (ProgramMain) run in a
// fresh home over a copy of the demo folder, on SDL's dummy video and audio
// drivers, with a fake tick count that the driver moves on one frame at a
// time. Input goes in as SDL events through the window layer, so its own
// mapping of keys, mouse buttons and double clicks is what the game sees.
// Screens are written as PNG files into a folder of the build tree.

#include "tests/TestSupport.h"
#include "tests/engine/ImageWriters.h"

#include "engine/UD3DDevice.h"
#include "engine/UUtils.h"
#include "frame/UManager.h"
#include "frame/UTolvaneForm.h"
#include "platform/Clock.h"
#include "platform/SoftDevice.h"
#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace playtest {

namespace fs = std::filesystem;

// PNG files of screens, numbered in the order they were taken.
class TScreenShots {
public:
    explicit TScreenShots(fs::path Folder) : FFolder(std::move(Folder)) {
        fs::create_directories(FFolder);
        for (auto& e : fs::directory_iterator(FFolder))
            if (e.path().extension() == ".png")
                fs::remove(e.path());
    }
    // Writes 0xAARRGGBB pixels (alpha ignored) as an RGB PNG named
    // "<number>-<Name>.png"; returns its path.
    fs::path Write(const std::string& Name, const uint32_t* Pixels, int Width, int Height, int Pitch) {
        ImageWriters::PngFixture png;
        png.Width = Width;
        png.Height = Height;
        png.ColourType = PNG_COLOR_TYPE_RGB;
        png.Bytes.reserve(static_cast<size_t>(Width) * Height * 3);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const uint32_t p = Pixels[static_cast<size_t>(y) * Pitch + x];
                png.Bytes.push_back(static_cast<uint8_t>(p >> 16));
                png.Bytes.push_back(static_cast<uint8_t>(p >> 8));
                png.Bytes.push_back(static_cast<uint8_t>(p));
            }
        char number[16];
        std::snprintf(number, sizeof number, "%02d-", ++FCount);
        fs::path path = FFolder / (number + Name + ".png");
        ImageWriters::WritePng(path.string(), png);
        return path;
    }
    int Count() const { return FCount; }

private:
    fs::path FFolder;
    int FCount = 0;
};

// What the first start's progress window showed when it was last looked at.
struct TProgressSeen {
    int Looks = 0;
    // Pixels of the bar's middle row in the bar's fill colour.
    int FilledPixels = 0;
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;
};

// A fresh home for the program: HOME and the XDG folders in a scratch
// folder, SDL's dummy video and audio drivers, and a copy of the demo folder
// as the working folder, all for the scope.
struct TPlayHome {
    TempDir Dir;
    fs::path Home = Dir.path / "home";
    fs::path Work = Dir.path / "work";
    ScopedEnv HomeEnv{"HOME", Home.c_str()};
    ScopedEnv DataEnv{"XDG_DATA_HOME", (Home / ".local/share").c_str()};
    ScopedEnv ConfigEnv{"XDG_CONFIG_HOME", (Home / ".config").c_str()};
    ScopedEnv CacheEnv{"XDG_CACHE_HOME", (Home / ".cache").c_str()};
    ScopedEnv Video{"SDL_VIDEODRIVER", "dummy"};
    ScopedEnv Audio{"SDL_AUDIODRIVER", "dummy"};
    fs::path OldCwd = fs::current_path();

    TPlayHome() {
        fs::create_directories(Home);
        fs::copy(TOLVANE_DEMO_DIR, Work, fs::copy_options::recursive);
        fs::current_path(Work);
    }
    ~TPlayHome() { fs::current_path(OldCwd); }
    TPlayHome(const TPlayHome&) = delete;
    TPlayHome& operator=(const TPlayHome&) = delete;

    // Each start gets a runtime folder of its own: this process keeps the
    // instance lock of an earlier start, which the kernel would drop when
    // the program ended.
    void NewRuntimeFolder(const std::string& Name) {
        const fs::path run = Dir.path / Name;
        fs::create_directory(run);
        fs::permissions(run, fs::perms::owner_all);
        FRuntimeEnv.reset();
        FRuntimeEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", run.c_str());
    }
    fs::path DataFolder() const { return Home / ".local/share/7Tolvane"; }

private:
    std::unique_ptr<ScopedEnv> FRuntimeEnv;
};

class TPlayDriver {
public:
    TTolvaneForm* Form = nullptr;
    std::atomic<uint32_t> Now{100000};

    TPlayDriver() {
        Clock::SetTickSource([this] {
            if (FWatchProgress && std::this_thread::get_id() == FMainThread)
                LookAtProgressWindow();
            return Now.load();
        });
    }
    ~TPlayDriver() { Clock::SetTickSource({}); }
    TPlayDriver(const TPlayDriver&) = delete;
    TPlayDriver& operator=(const TPlayDriver&) = delete;

    // Runs the program entry with Script as its message loop; returns the
    // program's exit status. While the form is made, every look at the tick
    // count also looks at the progress window of a first start.
    int RunProgram(TScreenFactories Factories, const std::function<void()>& Script) {
        Progress = TProgressSeen{};
        FWatchProgress = true;
        const int status = ProgramMain(std::move(Factories), [&](TTolvaneForm& F) {
            FWatchProgress = false;
            Form = &F;
            Script();
        });
        FWatchProgress = false;
        Form = nullptr;
        return status;
    }

    TManager* Manager() const { return Form->GetManager(); }
    TGWidget* Current() const { return Manager() ? Manager()->GetCurrentScreen() : nullptr; }
    template <class T> T* CurrentAs() const { return dynamic_cast<T*>(Current()); }

    // --- time -----------------------------------------------------------------------------
    // The step of a frame when none is given; 0: the timer's interval.
    uint32_t StepMs = 0;
    // The frames driven so far.
    int FrameCount = 0;

    // One timer tick Ms (default: StepMs) after the last: the waiting
    // events, then the frame.
    void Frame(uint32_t Ms = 0) {
        ++FrameCount;
        if (!Ms)
            Ms = StepMs;
        Now += std::max(Ms, Form->Window().GetTimerInterval());
        Form->Window().ProcessEvents();
    }
    void Frames(int N, uint32_t Ms = 0) {
        for (int i = 0; i < N && !Form->Window().IsClosed(); ++i)
            Frame(Ms);
    }
    // Frames for Seconds of the tick count.
    void Wait(double Seconds, uint32_t Ms = 0) {
        const uint32_t until = Now + static_cast<uint32_t>(std::lrint(Seconds * 1000));
        while (static_cast<int32_t>(until - Now) > 0 && !Form->Window().IsClosed())
            Frame(Ms);
    }
    // Fake seconds a wait for the loading thread may take.
    static constexpr double LoadingFakeSeconds = 24 * 3600;
    // Frames until Done holds (true), the window closes, MaxSeconds of the
    // tick count pass or a minute of real time does (false). The real-time
    // bound is for the loading thread, which sleeps for real.
    bool RunUntil(const std::function<bool()>& Done, double MaxSeconds = 60, uint32_t Ms = 0) {
        const auto start = std::chrono::steady_clock::now();
        const uint32_t until = Now + static_cast<uint32_t>(std::lrint(MaxSeconds * 1000));
        while (!Done()) {
            if (Form->Window().IsClosed() || static_cast<int32_t>(until - Now) <= 0 ||
                std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
                return false;
            Frame(Ms);
        }
        return true;
    }

    // --- the start ------------------------------------------------------------------------
    // From the splash to the main menu: the loading, the click, the fade.
    // From the click on every frame comes from the fake clock, and the game's
    // random numbers start from Seed: the same input gives the same game.
    // Shots, when given, takes the splash, the loading and the click to start.
    void StartToMenu(uint32_t Seed, TScreenShots* Shots = nullptr) {
        ASSERT_EQ(Form->State, TTolvaneForm::stSplash);
        Wait(1.0);
        if (Shots) {
            Shot(*Shots, "splash");
            EXPECT_GT(Colours(300, 200, 500, 400), 10) << "the splash picture shows";
        }
        ASSERT_TRUE(RunUntil([&] { return Form->State == TTolvaneForm::stLoading; }));
        Wait(1.0);
        if (Shots)
            Shot(*Shots, "loading");
        // The loading thread reads the bundle in real time while the fake
        // clock runs ahead a frame at a time: on a busy machine that can take
        // many fake minutes, so only the real-time bound counts here.
        ASSERT_TRUE(RunUntil([&] { return Form->State == TTolvaneForm::stLoaded; }, LoadingFakeSeconds));
        Frames(5);
        if (Shots)
            Shot(*Shots, "click-to-start");
        ClickToStart(Seed);
    }
    // The loading is over: the click, the fade, the main menu.
    void ClickToStart(uint32_t Seed) {
        UUtils::SetRandSeed(Seed);
        Click(220 + 359 / 2, 460 + 46 / 2);
        ASSERT_EQ(Form->State, TTolvaneForm::stClosingFade);
        ASSERT_TRUE(RunUntil([&] { return Form->State == TTolvaneForm::stRunning; }, 2));
        Wait(0.5);
    }

    // --- input ----------------------------------------------------------------------------
    // Mouse positions are given in the game's 800 x 600 pixels; the events
    // carry the window's own pixels, which SDL maps back (the full-screen
    // window is the size of the desktop).
    void MoveTo(int X, int Y) {
        const TPoint w = ToWindow(X, Y);
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.x = w.X;
        e.motion.y = w.Y;
        SDL_PushEvent(&e);
        Frame();
        EXPECT_EQ(Form->MouseX, X) << "window x " << w.X;
        EXPECT_EQ(Form->MouseY, Y) << "window y " << w.Y;
    }
    void Button(uint32_t Type, int X, int Y, uint8_t Clicks) {
        const TPoint w = ToWindow(X, Y);
        SDL_Event e{};
        e.type = Type;
        e.button.windowID = WindowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = Type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = Clicks;
        e.button.x = w.X;
        e.button.y = w.Y;
        SDL_PushEvent(&e);
        Frame();
    }
    void Press(int X, int Y, uint8_t Clicks = 1) { Button(SDL_MOUSEBUTTONDOWN, X, Y, Clicks); }
    void Release(int X, int Y, uint8_t Clicks = 1) { Button(SDL_MOUSEBUTTONUP, X, Y, Clicks); }
    void Click(int X, int Y) {
        MoveTo(X, Y);
        Press(X, Y);
        Release(X, Y);
    }
    // Two clicks as SDL reports a double click: the second press counts 2.
    void DoubleClick(int X, int Y) {
        MoveTo(X, Y);
        Press(X, Y, 1);
        Release(X, Y, 1);
        Press(X, Y, 2);
        Release(X, Y, 2);
    }
    // A press, a move with the button held, a release.
    void Drag(int X0, int Y0, int X1, int Y1) {
        MoveTo(X0, Y0);
        Press(X0, Y0);
        MoveTo((X0 + X1) / 2, (Y0 + Y1) / 2);
        MoveTo(X1, Y1);
        Release(X1, Y1);
    }
    // A key pressed and let go: the layout's symbol Sym.
    void Key(SDL_Keycode Sym, uint16_t Mod = KMOD_NONE) {
        for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = WindowId();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = Sym;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(Sym);
            e.key.keysym.mod = Mod;
            SDL_PushEvent(&e);
        }
        Frame();
    }
    // A window event (focus, minimise, restore) for the main window.
    void WindowEvent(uint8_t Event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = WindowId();
        e.window.event = Event;
        SDL_PushEvent(&e);
        Frame();
    }
    // Letters and digits typed one key each.
    void Type(const std::string& Text) {
        for (char c : Text)
            Key(static_cast<SDL_Keycode>(c));
    }

    // The middle of a widget's current frame.
    static TPoint Centre(TGWidget& W) {
        const TKey& k = W.GetCurrent();
        return TPoint{static_cast<int>(std::lrint(k.X)) + k.Width / 2,
                      static_cast<int>(std::lrint(k.Y)) + k.Height / 2};
    }
    void ClickOn(TGWidget* W) {
        ASSERT_NE(W, nullptr);
        const TPoint p = Centre(*W);
        Click(p.X, p.Y);
    }
    void ClickOn(TGWidget* Owner, const std::string& Child) {
        ASSERT_NE(Owner, nullptr);
        ClickOn(Owner->FindChild(Child));
    }

    // --- what the player sees -----------------------------------------------------------------
    // The main window's picture: the back buffer that the last frame presented.
    static const SoftDevice& Device() { return *UD3DDevice::D3DDevice->Device; }
    static uint32_t Pixel(int X, int Y) { return Device().Pixel(X, Y) & 0x00FFFFFF; }
    // The number of different colours in a rectangle of the picture.
    static int Colours(int Left, int Top, int Right, int Bottom) {
        std::vector<uint32_t> seen;
        for (int y = Top; y < Bottom; ++y)
            for (int x = Left; x < Right; ++x) {
                const uint32_t p = Pixel(x, y);
                if (std::find(seen.begin(), seen.end(), p) == seen.end())
                    seen.push_back(p);
            }
        return static_cast<int>(seen.size());
    }
    fs::path Shot(TScreenShots& Shots, const std::string& Name) {
        const SoftDevice& d = Device();
        return Shots.Write(Name, d.BackBuffer(), d.BackBufferWidth(), d.BackBufferHeight(),
                           d.BackBufferWidth());
    }

    TProgressSeen Progress;

private:
    uint32_t WindowId() const { return SDL_GetWindowID(Form->Window().Handle()); }

    // A window pixel that SDL's renderer maps to the game's pixel (X, Y).
    TPoint ToWindow(int X, int Y) const {
        SDL_Renderer* r = SDL_GetRenderer(Form->Window().Handle());
        int lw = 0;
        int lh = 0;
        if (r)
            SDL_RenderGetLogicalSize(r, &lw, &lh);
        if (!r || lw == 0)
            return TPoint{X, Y};
        int wx = 0;
        int wy = 0;
        SDL_RenderLogicalToWindow(r, static_cast<float>(X), static_cast<float>(Y), &wx, &wy);
        auto pick = [&](int around, int want, bool horizontal) {
            for (int c = around - 1; c <= around + 2; ++c) {
                float lx = 0;
                float ly = 0;
                SDL_RenderWindowToLogical(r, horizontal ? c : 0, horizontal ? 0 : c, &lx, &ly);
                if (static_cast<int>(horizontal ? lx : ly) == want)
                    return c;
            }
            return around;
        };
        return TPoint{pick(wx, X, true), pick(wy, Y, false)};
    }

    // The progress window, if one is shown, as its surface holds it now.
    void LookAtProgressWindow() {
        for (uint32_t id = 1; id < 64; ++id) {
            SDL_Window* w = SDL_GetWindowFromID(id);
            if (!w || std::string(SDL_GetWindowTitle(w)) != TInstallProgress::Caption ||
                !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN))
                continue;
            SDL_Surface* s = SDL_GetWindowSurface(w);
            if (!s)
                continue;
            SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
            if (!argb)
                continue;
            ++Progress.Looks;
            Progress.Width = argb->w;
            Progress.Height = argb->h;
            Progress.Pixels.assign(static_cast<size_t>(argb->w) * argb->h, 0);
            for (int y = 0; y < argb->h; ++y)
                std::memcpy(&Progress.Pixels[static_cast<size_t>(y) * argb->w],
                            static_cast<const uint8_t*>(argb->pixels) +
                                static_cast<ptrdiff_t>(y) * argb->pitch,
                            static_cast<size_t>(argb->w) * 4);
            SDL_FreeSurface(argb);
            Progress.FilledPixels = 0;
            const int middle = Progress.Height / 2;
            for (int x = 0; x < Progress.Width; ++x)
                if ((Progress.Pixels[static_cast<size_t>(middle) * Progress.Width + x] & 0xFFFFFF) ==
                    ProgressFill)
                    ++Progress.FilledPixels;
        }
    }

public:
    // The fill colour of the progress window's bar.
    static constexpr uint32_t ProgressFill = 0x06B025;

private:
    bool FWatchProgress = false;
    std::thread::id FMainThread = std::this_thread::get_id();
};

} // namespace playtest
