#pragma once
// Drives the whole program in a benchmark's scratch home (bench/BenchHome.h),
// in two ways:
// - StartToMenu: in real time through the window's own message loop, as the
//   program runs, clicking the start button as soon as it is there; gives
//   the times of the start-up's steps.
// - TScriptedProgram: with a fake tick count that advances one timer
//   interval per frame, so every frame measures the fixed frame time, and
//   scripted mouse and key events.

#include "tests/SdlEvents.h"

#include "engine/UAnimation.h"
#include "frame/UManager.h"
#include "frame/UTolvaneForm.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

namespace WholeProgram {

using SdlEvents::PushClick;
using SdlEvents::PushMouse;

// Where the start button of the loading screen takes a click.
inline constexpr int StartButtonX = 300;
inline constexpr int StartButtonY = 480;

// Seconds from the start of the window's creation.
struct TStartTimes {
    double Created = 0; // the window made (configuration, sounds, device, bundles, loading pictures)
    double Loaded = 0;  // the start button shown: the loading is done
    double Menu = 0;    // the first frame of the main menu presented
};

// From the window's creation to the first frame of the main menu, in real
// time through the window's message loop. Expects "SplashScreen" 0.
inline TStartTimes StartToMenu(TScreenFactories Factories) {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto since = [t0] { return std::chrono::duration<double>(clock::now() - t0).count(); };
    TStartTimes times;
    TTolvaneForm form{std::move(Factories)};
    times.Created = since();
    TMainWindow& w = form.Window();
    auto tick = w.OnTimer;
    bool clicked = false;
    w.OnTimer = [&] {
        tick();
        if (form.State == TTolvaneForm::stLoaded && !clicked) {
            clicked = true;
            times.Loaded = since();
            PushClick(StartButtonX, StartButtonY);
        } else if (form.State == TTolvaneForm::stRunning) {
            // The frame that made the state running drew the main menu.
            times.Menu = since();
            w.Terminate();
        }
    };
    form.Run();
    return times;
}

// The whole program on a fake clock: each Frame advances the tick count by
// the timer's interval and handles what waits, which runs exactly one frame.
class TScriptedProgram {
public:
    explicit TScriptedProgram(TScreenFactories Factories) {
        Clock::SetTickSource([this] { return Now.load(); });
        Form = std::make_unique<TTolvaneForm>(std::move(Factories));
    }
    ~TScriptedProgram() {
        Form.reset();
        Clock::SetTickSource({});
    }
    TScriptedProgram(const TScriptedProgram&) = delete;
    TScriptedProgram& operator=(const TScriptedProgram&) = delete;

    TTolvaneForm& Program() { return *Form; }
    TManager& Manager() { return *Form->GetManager(); }
    TGWidget* Current() { return Form->GetManager()->GetCurrentScreen(); }

    void Frame() {
        Now += Form->Window().GetTimerInterval();
        Form->Window().ProcessEvents();
    }
    // Frames until Done holds (true) or the frames run out (false).
    bool RunUntil(const std::function<bool()>& Done, int MaxFrames = 100000) {
        for (int i = 0; i < MaxFrames && !Form->Window().IsClosed() && !Form->Stopped; ++i) {
            if (Done())
                return true;
            Frame();
        }
        return Done();
    }
    // Through the loading and the click to the main menu (the loading
    // thread reads the bundle in real time meanwhile).
    bool StartToMenu() {
        if (!RunUntil([&] { return Form->State == TTolvaneForm::stLoaded; }))
            return false;
        PushClick(StartButtonX, StartButtonY);
        return RunUntil([&] { return Form->State == TTolvaneForm::stRunning; });
    }

    // Events reach the program in the next frame.
    void Key(int32_t Sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = Sym;
        SDL_PushEvent(&e);
    }
    void MoveTo(int X, int Y) { PushMouse(SDL_MOUSEMOTION, X, Y); }
    void Click(int X, int Y) { PushClick(X, Y); }
    // A click in the middle of a widget's current frame.
    void ClickOn(TGWidget* W) {
        TKey& k = W->GetCurrent();
        PushClick(static_cast<int>(std::lrint(k.X)) + k.Width / 2,
                  static_cast<int>(std::lrint(k.Y)) + k.Height / 2);
    }
    void MoveOnto(TGWidget* W) {
        TKey& k = W->GetCurrent();
        MoveTo(static_cast<int>(std::lrint(k.X)) + k.Width / 2,
               static_cast<int>(std::lrint(k.Y)) + k.Height / 2);
    }

private:
    std::atomic<uint32_t> Now{100000};
    std::unique_ptr<TTolvaneForm> Form;
};

} // namespace WholeProgram
