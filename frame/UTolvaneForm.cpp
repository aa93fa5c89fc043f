/*
 * Drives the game from process start to exit on window events. The constructor sets up sound,
 * window, device and picture pool in that order, and from then on paint and timer events go
 * through SafeTick to Tick and DrawFrame, where State decides what is drawn. Loading is handed to
 * a second thread after a finished frame, and LoadingDone takes over once that thread has ended
 * and creates the manager. Until then Manager is null, which the handlers test for. The sprite
 * pool, device and sound engine are globals, so whatever draws or plays through them has to be
 * released first.
 */
#include "frame/UTolvaneForm.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/USoundEngine.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UFader.h"
#include "frame/UGRegistry.h"
#include "frame/UGWidget.h"
#include "frame/UInitialLoading.h"
#include "frame/UManager.h"
#include "platform/Clock.h"
#include "platform/DebugFont.h"
#include "platform/FileIO.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr const char* WindowCaption = "7 Tolvane";

// The image folders of the "base" bundle, in packing order.
const char* const UiGroups[] = {"ui/congrats", "ui/rollmenu",   "ui/confirm", "ui/mapscreen", "ui/options",
                                "ui/mainmenu", "ui/newplayer",  "ui/playas",  "ui/credits",   "ui/help",
                                "ui/tips",     "ui/highscores", "fonts",      "stuff",        "scores",
                                "elements",    "bricks",        "characters"};

// The same name serves as bundle id and, through BundleFileName, as the file looked for, so
// NeedsPackBuild and BuildPacks have to build it here alike.
std::string LevelBundle(int Level) {
    return "level" + UUtils::IntToStr2(Level);
}

// Value written by Format (a printf format of one double) with a decimal comma.
std::string WithDecimalComma(const char* Format, double Value) {
    char text[64];
    std::snprintf(text, sizeof text, Format, Value);
    std::string s = text;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// Looks the sequence up in the global pool at each call, so the pool must exist and already hold
// the id.
TSprite* Frame0(const std::string& Id) {
    return USpritePool::SpritePool->GetSequence(Id)->GetSprite(0);
}

} // namespace

// --- first-start bundles ---------------------------------------------------------------

TInstallProgress::TInstallProgress()
    : FWindow(std::make_unique<TProgressWindow>(Caption, 339, 62, 16, 24, 305, 17)) {}

// Defined here because the header merely forward-declares TProgressWindow, and unique_ptr needs
// the complete type to delete it.
TInstallProgress::~TInstallProgress() = default;

// 12345 ms becomes 12.345 and is written as "12,345"; %.15g drops trailing zeros, so 3000 ms gives
// "3".
std::string TTolvaneForm::LoadingTimeLine(uint32_t Ms) {
    // Up to 15 significant digits, as a general number: "12,345", "0,5", "3".
    return "Total loading time: " + WithDecimalComma("%.15g", Ms * 0.001);
}

// One missing bundle is enough to have all eight built again. The test is for existence alone; the
// contents of a file are not looked at.
bool TTolvaneForm::NeedsPackBuild() {
    if (!FileIO::FileExists(USpritePool::BundleFileName("base")))
        return true;
    for (int level = 1; level <= 7; ++level)
        if (!FileIO::FileExists(USpritePool::BundleFileName(LevelBundle(level))))
            return true;
    return false;
}

// Works on a temporary sprite pool of its own, which is gone again before the constructor creates
// the one the game runs with. The stored "Data" value is deleted first.
void TTolvaneForm::BuildPacks() {
    {
        TGRegistry reg;
        reg.DeleteValue("Data");
    }
    auto* config = UUtils::Config;
    if (config->HasAttribute("AllocConsole") && config->ReadAttribute("AllocConsole").AsBoolean())
        UUtils::OpenConsole();
    UUtils::CopyFilesFromList("extract.lst");
    USpritePool::CreateSpritePool();
    // Frees the pool on every way out, also when a folder or a pack raises.
    struct PoolGuard {
        ~PoolGuard() { USpritePool::FreeSpritePool(); }
    } poolGuard;
    uint32_t t0 = Clock::TickCount();
    {
        TInstallProgress progress;
        TProgressWindow& bar = progress.Window();
        // One step for each of the 18 folders in UiGroups and each of the 7 levels; a folder added
        // to the list needs a higher maximum here.
        bar.SetMax(25);
        bar.SetPosition(0);
        bar.Show();
        // Called before the work on a folder, so the bar counts folders begun. The building blocks
        // this thread, and without ProcessMessages the window would not repaint meanwhile.
        auto step = [&bar] {
            bar.SetPosition(bar.GetPosition() + 1);
            bar.ProcessMessages();
        };
        TSpritePool* pool = USpritePool::SpritePool;
        for (const char* folder : UiGroups) {
            step();
            pool->ProcessFolder(folder, "base", true);
        }
        pool->ApplyMasks("base", true);
        pool->SavePack("base");
        for (int level = 1; level <= 7; ++level) {
            // The pool still holds the bundle saved just before; clearing it keeps those pictures
            // out of this level's pack.
            pool->Clear();
            std::string id = LevelBundle(level);
            step();
            pool->ProcessFolder("levels/" + UUtils::IntToStr2(level), id, true);
            pool->ApplyMasks(id, true);
            pool->SavePack(id);
        }
        // The unsigned subtraction stays right even if the tick counter wraps during the building.
        UUtils::ConsoleLog(LoadingTimeLine(Clock::TickCount() - t0));
    }
}

// --- creation and closing -----------------------------------------------------------------

TTolvaneForm::TTolvaneForm(TScreenFactories F) : Factories(std::move(F)) {
    WindowSystem::LeaveSignalsAlone();
    // The configuration comes early because BuildPacks, the splash timeout and the debug line read
    // it later.
    UUtils::LoadConfig();
    USoundEngine::CreateSoundEngine(0);
    USoundEngine::SoundEngine->LoadSounds();
    Fader = std::make_unique<TFader>();
    State = stCreated;

    FWindow = std::make_unique<TMainWindow>(WindowCaption, 800, 600);
    TMainWindow& w = *FWindow;
    // Activation alone does not bring the sound back while the window is minimised; OnRestore does
    // that.
    w.OnActivate = [this] {
        AppActive = true;
        if (!Minimized)
            Resume();
    };
    w.OnDeactivate = [this] {
        AppActive = false;
        if (!Minimized)
            Pause();
    };
    w.OnMinimize = [this] {
        Minimized = true;
        Pause();
    };
    w.OnRestore = [this] {
        Minimized = false;
        Resume();
    };
    w.OnPaint = [this] { SafeTick(); };
    // Termination is looked at after the tick, so a request made during a frame is acted on when
    // that frame is complete.
    w.OnTimer = [this] {
        SafeTick();
        if (Manager && Manager->IsTerminated())
            FWindow->Close();
    };
    w.OnKeyDown = [this](int Key, TShiftState Shift) { KeyDown(Key, Shift); };
    // An exception of an input handler is shown, and the program goes on.
    auto guarded = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            WindowMessages::ShowMessage(WindowCaption, e.what());
        }
    };
    // The position is kept even while input is off: the arrow is drawn there as soon as input is
    // enabled, and OnDblClick, which gets no coordinates, uses it too.
    w.OnMouseMove = [this, guarded](int X, int Y) {
        MouseX = X;
        MouseY = Y;
        if (Manager && InputEnabled)
            guarded([&] { Manager->MouseMove(X, Y); });
    };
    w.OnMouseDown = [this, guarded](int X, int Y) {
        if (Manager && InputEnabled)
            guarded([&] { Manager->MouseDown(X, Y); });
    };
    w.OnMouseUp = [this, guarded](int X, int Y) {
        if (Manager && InputEnabled)
            guarded([&] { Manager->MouseUp(X, Y); });
    };
    w.OnDblClick = [this, guarded] {
        if (Manager && InputEnabled)
            guarded([&] { Manager->DblClick(MouseX, MouseY); });
    };
    w.OnCloseQuery = [this] { return CloseQuery(); };
    // A failure while closing (the registry cannot be written) ends the
    // program with its message; what the close left is freed with the window.
    w.OnClose = [this] {
        try {
            Close();
        } catch (const std::exception& e) {
            Fail(e.what());
        }
    };

    UD3DDevice::CreateD3DDevice();
    TD3DDevice* device = UD3DDevice::D3DDevice;
    // The debug line's font holds no device objects: nothing to release or
    // rebuild around a reset.
    device->OnInit = [this](TD3DDevice*) { DebugFontReady = true; };
    device->Initialize(800, 600, w.Handle(), w.Handle());

    // Has to come before CreateSpritePool below, since the building creates and frees the same
    // global pool. The progress window may have taken the focus, so the main window asks for it
    // back.
    if (NeedsPackBuild()) {
        BuildPacks();
        w.TakeFocus();
    }
    {
        TGRegistry reg;
        if (reg.ReadInteger("FullScreen", 1) != 0)
            device->ToggleFullScreen();
        USpritePool::CreateSpritePool();
        // The small "loading" set is read here on the main thread because the splash, the loading
        // screen, the arrow and the click button are drawn from it before or without "base".
        USpritePool::SpritePool->ProcessFolder("loading", "loading", false);
        USpritePool::SpritePool->ApplyMasks("loading", true);
        SetInputEnabled(true);
        w.SetTimerInterval(20);
        w.SetTimerEnabled(true);
        if (reg.ReadInteger("SplashScreen", 1) != 0) {
            State = stSplash;
            SplashTimeLeft =
                UUtils::StrToFloatComma(UUtils::Config->ReadAttribute("SplashScreenTimeout").AsString());
        } else {
            StartInitialLoading();
        }
    }
    // The first frame measures from here, not from the program's start: the
    // bundle building of a first start would swallow the splash otherwise.
    UUtils::ResetFrameTimer();
}

TTolvaneForm::~TTolvaneForm() {
    // A failure can end the program during the loading: the thread ends first.
    CancelLoading = true;
    if (LoadingThread)
        LoadingThread->WaitFor();
    // Closed is set at the very end of Close, so a close that raised half-way also comes through
    // here; resetting what is already null does no harm.
    if (!Closed) {
        // The program ended without the window's normal close, or the close
        // failed half-way.
        Manager.reset();
        ClickButton.reset();
        Fader.reset();
        USpritePool::FreeSpritePool();
        UD3DDevice::FreeD3DDevice();
        USoundEngine::FreeSoundEngine();
    }
    // The thread object goes before the window because its callback posts through FWindow.
    LoadingThread.reset();
    FWindow.reset();
}

// The window may close in stRunning alone; during the splash, the loading, the click screen and
// the fade the request is refused.
bool TTolvaneForm::CloseQuery() {
    return State == stRunning;
}

// Handlers and timer are switched off first, so no event reaches the manager or draws a frame
// while they are being taken down.
void TTolvaneForm::Close() {
    FWindow->OnActivate = nullptr;
    FWindow->OnDeactivate = nullptr;
    FWindow->OnMinimize = nullptr;
    FWindow->OnRestore = nullptr;
    FWindow->SetTimerEnabled(false);
    // A value store that takes no more writes (full or read-only) must not
    // end the close half-way: the manager still saves "Data" and everything
    // is freed.
    try {
        TGRegistry reg;
        reg.WriteInteger("FullScreen", UD3DDevice::D3DDevice && UD3DDevice::D3DDevice->FullScreen ? 1 : 0);
    } catch (const std::exception& e) {
        SaveFailed(std::string("Cannot save the settings: ") + e.what());
    }
    // The volumes are put back while the manager still exists; otherwise it would end with the
    // zeros that Pause set.
    if (SoundMuted)
        Resume();
    DebugFontReady = false;
    Fader.reset();
    Manager.reset();
    ClickButton.reset();
    USpritePool::FreeSpritePool();
    UD3DDevice::FreeD3DDevice();
    USoundEngine::FreeSoundEngine();
    // Set last, so that an exception above leaves the remaining release to the destructor.
    Closed = true;
}

void TTolvaneForm::Run() {
    FWindow->Run();
}

void TTolvaneForm::SaveFailed(const std::string& Message) {
    WindowMessages::ShowMessage(WindowCaption, Message);
    FExitCode = 1;
}

void TTolvaneForm::Fail(const std::string& Message) {
    // Set before the message is shown: a message box can run a message loop of its own, and a
    // timer event arriving there must not start another frame.
    Stopped = true;
    WindowMessages::ShowMessage(WindowCaption, Message);
    FExitCode = 1;
    FWindow->Terminate();
}

// --- frames -----------------------------------------------------------------------------

void TTolvaneForm::SafeTick() {
    if (Stopped)
        return;
    try {
        Tick();
        if (StartThreadAfterFrame) {
            // The frame that started the loading has drawn everything before
            // the thread begins to upload textures.
            StartThreadAfterFrame = false;
            // The first function is the work done on the thread, the second hands calls to the
            // window's message loop, and the third finishes the loading. The third waits for the
            // thread, so it must not run on it.
            LoadingThread = std::make_unique<TInitialLoading>(
                [this] { InitialLoadingBody(); },
                [this](std::function<void()> f) { FWindow->Post(std::move(f)); },
                [this] { InitialLoadingDone(); });
        }
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

void TTolvaneForm::Tick() {
    // Drawing shares the pool with the loading thread, so frames take the global lock while that
    // thread may run. The value is fixed before DrawFrame: the frame that switches to stLoading
    // runs unlocked, as the thread starts after it.
    const bool locked = State == stLoading && !StartThreadAfterFrame;
    TD3DDevice* device = UD3DDevice::D3DDevice;
    // Resetting the timer keeps the time away out of the next frame. Without it, 30 seconds in the
    // background would use up the splash at once and count as loading time.
    if (!AppActive || Minimized) {
        device->Present();
        UUtils::ResetFrameTimer();
        return;
    }
    // A guard object, so the lock is also released when BeginScene returns false or the drawing
    // raises.
    struct LockGuard {
        bool On;
        explicit LockGuard(bool on) : On(on) {
            if (On)
                UUtils::EnterGlobalLock();
        }
        ~LockGuard() {
            if (On)
                UUtils::LeaveGlobalLock();
        }
    } lock(locked);
    if (!device->BeginScene())
        return;
    // The scene ends and is shown also when the drawing raised; a failure of
    // either then replaces the drawing's (never raised from a destructor,
    // which would end the program without a word).
    try {
        DrawFrame();
    } catch (...) {
        device->EndScene();
        device->Present();
        throw;
    }
    device->EndScene();
    device->Present();
}

void TTolvaneForm::DrawFrame() {
    TD3DDevice* device = UD3DDevice::D3DDevice;
    // Done once per frame and before the splash countdown and the loading bar, which both use the
    // frame time measured here.
    UUtils::UpdateFrameTimer();
    // Tested before anything is drawn, so the frame that finds the fade done already shows the
    // main menu, with the fader reset and no longer covering it.
    if (State == stClosingFade && Fader->IsDone()) {
        State = stRunning;
        Fader->Reset();
        Manager->ShowMainMenu();
    }
    // Relies on the order of the state values: everything from stSplash to stClosingFade counts as
    // start-up.
    if (State >= stSplash && State <= stClosingFade) {
        device->Clear();
        if (State == stSplash || State == stSplashFading) {
            UUtils::SubFrameTime(SplashTimeLeft);
            if (SplashTimeLeft < 0) {
                Fader->Reset();
                StartInitialLoading();
            } else {
                // With a timeout of 3 seconds the splash stands plain for 2, then fades for the
                // last one. The change of State makes the fade start once instead of at every
                // frame.
                if (SplashTimeLeft < 1.0 && State == stSplash) {
                    Fader->Start(false, std::nullopt, 1.0, fkPlain, 0.0);
                    State = stSplashFading;
                }
                TSprite* splash = Frame0("loading/splashscreen");
                splash->Draw((800 - splash->Width) / 2, (600 - splash->Height) / 2);
            }
        } else {
            Frame0("loading/loadingscreen")->Draw(0, 0);
            TSprite* logos = Frame0("loading/logos");
            logos->Draw(0, 600 - logos->Height);
            DrawLoadingBar();
            // From stLoaded on this puts the click button over the loading screen, which stays as
            // the background until the fade is over.
            if (Manager)
                Manager->Render();
        }
    }
    if (State == stRunning) {
        Manager->Render();
        if (ShowStats)
            DrawDebugLine();
    }
    // The fader covers the screen drawn so far; the arrow comes after it and so stays visible
    // during a fade.
    Fader->Draw();
    if (InputEnabled)
        Frame0("loading/arrow")->Draw(MouseX, MouseY);
}

std::string TTolvaneForm::DebugLine(const std::string& Version, double Fps) {
    return "v" + Version + " FPS: " + WithDecimalComma("%.2f", Fps);
}

void TTolvaneForm::DrawDebugLine() {
    if (!DebugFontReady)
        return;
    TD3DDevice* device = UD3DDevice::D3DDevice;
    std::string text = DebugLine(UUtils::Config->ReadAttribute("Version").AsString(), device->Fps);
    const std::array<uint32_t, 4> white{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // Each set pixel of the text is filled as a square of one pixel, so the line needs no texture.
    DebugFont::Draw(text, 0, 0, [&](int x, int y) { device->FillRect(TRect{x, y, x + 1, y + 1}, white); });
}

void TTolvaneForm::DrawLoadingBar() {
    UUtils::AddFrameTime(ElapsedTime);
    // No estimate left when no frame drew during the loading (the application
    // was inactive throughout): the bar is full, as after any loading.
    double r = EstimatedTime > 0 ? std::min(ElapsedTime / EstimatedTime, 1.0) : 1.0;
    // The bar is the left part of a picture 359 pixels wide: 4 seconds of an estimated 10 give 0.4
    // and, rounded, 144 pixels. A loading longer than estimated stays at 359.
    TRect part{0, 0, static_cast<int>(std::nearbyint(r * 359)), 46};
    Frame0("loading/loadingbar")->DrawRect(part, 255, 220, 460, 1, 0);
    if (State == stLoading) {
        // The caption pulses: |cos| is held at 0.5 or more, so alpha moves between 128 and 255,
        // with a peak about every 0.79 seconds.
        int alpha =
            static_cast<int>(std::nearbyint(std::max(std::fabs(std::cos(4 * ElapsedTime)), 0.5) * 255));
        Frame0("loading/loading")->DrawScaled(alpha, 0, 220, 460, 1);
    }
}

// --- the initial loading ----------------------------------------------------------------

void TTolvaneForm::StartInitialLoading() {
    int32_t ms = 10000;
    {
        TGRegistry reg;
        ms = reg.ReadInteger("EstimateLoadingTime", 10000);
    }
    EstimatedTime = ms * 0.001;
    // An estimate below one second is not used: a stored 400 ms gives 0.4 and is replaced by 10
    // seconds.
    if (EstimatedTime < 1.0)
        EstimatedTime = 10.0;
    ElapsedTime = 0;
    State = stLoading;
    // The thread is not started here, in the middle of a frame; SafeTick sees the flag once the
    // frame has been presented.
    StartThreadAfterFrame = true;
}

// Runs on the second thread and lasts at least 2 seconds: after a load of 1.2 seconds it sleeps
// for the rest in steps of 100 ms. CancelLoading cuts the sleeping short, not LoadBundle itself.
void TTolvaneForm::InitialLoadingBody() {
    uint32_t t0 = Clock::TickCount();
    USpritePool::SpritePool->LoadBundle("base", false);
    while (!CancelLoading && Clock::TickCount() - t0 < 2000)
        Clock::SleepMs(100);
}

// Called outside SafeTick, so it needs its own catch to end the program with a message.
void TTolvaneForm::InitialLoadingDone() {
    try {
        LoadingDone();
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

void TTolvaneForm::LoadingDone() {
    LoadingThread->WaitFor();
    // A failure of the thread comes first: making the manager without the
    // pictures would fail too and hide the real cause.
    if (!LoadingThread->ErrorMessage().empty()) {
        Fail(LoadingThread->ErrorMessage());
        return;
    }
    // From here on Tick no longer takes the global lock, which is right because WaitFor has seen
    // the thread end.
    State = stLoaded;
    Manager = std::make_unique<TManager>(Factories);
    Manager->SetInputCallback([this](bool Enabled) { SetInputEnabled(Enabled); });
    Manager->OnSaveFailed = [this](const std::string& Message) { SaveFailed(Message); };
    FWindow->SetTimerInterval(10);
    ClickButton = std::make_unique<TGButton>();
    {
        auto k = ClickButton->AddKey(0);
        k->X = 220;
        k->Y = 460;
    }
    ClickButton->OnClick = [this](TGWidget*) { ClickToStart(); };
    ClickButton->SetImageSet("loading/click");
    // The form goes on owning the button, which is why Close and the destructor free the manager
    // before it.
    Manager->SetScreen(ClickButton.get());
    // Makes the ratio in DrawLoadingBar 1, and as ElapsedTime goes on growing, the bar stays full
    // until the start.
    EstimatedTime = ElapsedTime;
    double ms = std::nearbyint(ElapsedTime * 1000);
    // Clamped before the cast, since converting a double outside the int32_t range is undefined.
    // 7.3456 seconds are stored as 7346 and become the next start's estimate.
    ms = std::clamp(ms, 0.0, static_cast<double>(std::numeric_limits<int32_t>::max()));
    TGRegistry reg;
    reg.WriteInteger("EstimateLoadingTime", static_cast<int32_t>(ms));
}

// Starts the half-second fade and nothing more; DrawFrame opens the main menu when the fader is
// done.
void TTolvaneForm::ClickToStart() {
    State = stClosingFade;
    Fader->Start(false, std::nullopt, 0.5, fkPlain, 0.0);
}

// --- input and muting -------------------------------------------------------------------

void TTolvaneForm::KeyDown(int Key, const TShiftState& Shift) {
    try {
        if (Shift.Alt && Key == 13 && State == stRunning)
            UD3DDevice::D3DDevice->ToggleFullScreen();
        if (State != stRunning)
            return;
        // 116 is F5 and 119 is F8 as virtual key codes. Both end here and are not passed to the
        // manager, F5 not even when the name does not match.
        if (Key == 116) {
            if (Manager->GetCurrentPlayer()->Name == CheatCode)
                Manager->CompleteSubLevel();
        } else if (Key == 119) {
            ShowStats = !ShowStats;
        } else {
            Manager->KeyDown(Key);
        }
    } catch (const std::exception& e) {
        WindowMessages::ShowMessage(WindowCaption, e.what());
    }
}

void TTolvaneForm::Pause() {
    // A second call must not save again: deactivating and then minimising calls Pause twice, and
    // the second time the volumes read are already 0.
    if (SoundMuted || !Manager)
        return;
    SavedMusicVolume = Manager->GetMusicVolume();
    SavedSoundVolume = Manager->GetSoundVolume();
    Manager->SetMusicVolume(0);
    Manager->SetSoundVolume(0);
    SoundMuted = true;
}

void TTolvaneForm::Resume() {
    if (!SoundMuted || !Manager)
        return;
    Manager->SetMusicVolume(SavedMusicVolume);
    Manager->SetSoundVolume(SavedSoundVolume);
    SoundMuted = false;
}

// --- the program entry ----------------------------------------------------------------------

std::unique_ptr<TTolvaneForm> StartProgram(TScreenFactories Factories, int& Status) {
    // Failure is assumed until the form exists, so each early return below reports 1, a second
    // instance included.
    Status = 1;
    UUtils::InitUtils();
    // Either file is enough. The test comes before the lock and the form, so a start in the wrong
    // folder creates neither.
    if (!FileIO::FileExists("Config.xml") && !FileIO::FileExists("Tolvane.cfg")) {
        std::fprintf(stderr,
                     "7 Tolvane runs in its working folder: the current folder holds neither \"Config.xml\" "
                     "nor \"Tolvane.cfg\".\n");
        return nullptr;
    }
    // A lock that cannot be taken at all (its folder cannot be made or
    // written) ends the program with the reason, as a second instance does.
    bool first = false;
    try {
        first = UUtils::IsFirstInstance("7Tolvane");
    } catch (const std::exception& e) {
        WindowMessages::ShowMessage(WindowCaption, e.what());
        return nullptr;
    }
    if (!first) {
        WindowMessages::ShowMessage(WindowCaption, "7 Tolvane already running");
        return nullptr;
    }
    try {
        auto form = std::make_unique<TTolvaneForm>(std::move(Factories));
        Status = 0;
        return form;
    } catch (const std::exception& e) {
        WindowMessages::ShowMessage(WindowCaption, e.what());
        return nullptr;
    }
}

int ProgramMain(TScreenFactories Factories, const std::function<void(TTolvaneForm&)>& RunLoop) {
    int status = 0;
    std::unique_ptr<TTolvaneForm> form = StartProgram(std::move(Factories), status);
    if (!form)
        return status;
    if (RunLoop)
        RunLoop(*form);
    else
        form->Run();
    // Read before the form is destroyed; a failed save or close during the loop has set it by
    // then.
    status = form->ExitCode();
    form.reset();
    // The form loaded the configuration and reads it while running, so it is freed after the form.
    UUtils::FreeConfig();
    return status;
}
