#pragma once
// The program's spine: the main window, the start-up states (splash, the
// loading screen while a second thread reads the "base" bundle, the click to
// start, the fade), the frame loop that draws the manager's current screen,
// input handed to the manager, muting while the application is inactive or
// minimised, and the orderly shutdown. Also the first start's building of the
// texture bundles with its progress window.

#include "frame/UScreens.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TMainWindow;
class TProgressWindow;
class TFader;
class TInitialLoading;
class TManager;
class TGButton;
struct TShiftState;

// The small window that counts the steps of the first start.
class TInstallProgress {
public:
    static constexpr const char* Caption = "Erstmalige 7 Tolvane-Initialisierung";
    TInstallProgress();
    ~TInstallProgress();
    TProgressWindow& Window() { return *FWindow; }

private:
    std::unique_ptr<TProgressWindow> FWindow;
};

class TTolvaneForm {
public:
    // Start-up states.
    enum : uint8_t { stCreated = 0, stSplash, stSplashFading, stLoading, stLoaded, stClosingFade, stRunning };

    // The window's creation: everything up to the splash or the loading.
    // Raises what a step raised (the caller shows it and ends the program).
    explicit TTolvaneForm(TScreenFactories Factories);
    ~TTolvaneForm();
    TTolvaneForm(const TTolvaneForm&) = delete;
    TTolvaneForm& operator=(const TTolvaneForm&) = delete;

    TMainWindow& Window() { return *FWindow; }
    // Runs the message loop until the window has closed or the program ended.
    void Run();
    // Non-zero once a failure ended the program.
    int ExitCode() const { return FExitCode; }

    uint8_t State = stCreated;
    bool Minimized = false;
    bool SoundMuted = false;
    int MouseX = 0;
    int MouseY = 0;
    bool InputEnabled = false;
    bool AppActive = false;
    double EstimatedTime = 0;
    double ElapsedTime = 0;
    bool Stopped = false;
    int SavedMusicVolume = 0;
    int SavedSoundVolume = 0;
    bool ShowStats = false;
    double SplashTimeLeft = 0;

    TManager* GetManager() const { return Manager.get(); }
    TFader* GetFader() const { return Fader.get(); }

    // One frame (through the failure guard).
    void SafeTick();
    void Tick();

    // First-start bundles.
    static bool NeedsPackBuild();
    static void BuildPacks();
    // The building's last log line for the milliseconds it took.
    static std::string LoadingTimeLine(uint32_t Ms);

    // The debug line's text for a frame rate ("v1,0 FPS: 59,94").
    static std::string DebugLine(const std::string& Version, double Fps);

    // The built-in name whose F5 wins the running sub-level.
    static constexpr const char* CheatCode = "quibzen";

private:
    // What a frame does between the scene's beginning and its end.
    void DrawFrame();
    void DrawLoadingBar();
    void StartInitialLoading();
    void InitialLoadingBody();
    void InitialLoadingDone();
    void LoadingDone();
    void ClickToStart();
    void Pause();
    void Resume();
    void SetInputEnabled(bool Value) { InputEnabled = Value; }
    void KeyDown(int Key, const TShiftState& Shift);
    bool CloseQuery();
    void Close();
    void DrawDebugLine();
    // Ends the program at once with Message (status 1).
    void Fail(const std::string& Message);
    // Shows what could not be saved; the program goes on to its end, with
    // status 1.
    void SaveFailed(const std::string& Message);

    TScreenFactories Factories;
    std::unique_ptr<TMainWindow> FWindow;
    std::unique_ptr<TFader> Fader;
    std::unique_ptr<TInitialLoading> LoadingThread;
    std::unique_ptr<TManager> Manager;
    std::unique_ptr<TGButton> ClickButton;
    bool StartThreadAfterFrame = false;
    // Ends the loading thread's wait when the program ends during the loading.
    std::atomic<bool> CancelLoading{false};
    bool DebugFontReady = false;
    bool Closed = false;
    int FExitCode = 0;
};

// The program's start up to its message loop: the working folder's check,
// the single-instance lock and the main window's creation. Null when the
// program must end, with the status in Status (the reason shown already).
std::unique_ptr<TTolvaneForm> StartProgram(TScreenFactories Factories, int& Status);

// The program entry: runs in the working folder (the current directory must
// hold the game's data). Returns the exit status. RunLoop runs the message
// loop of the form once it is made; empty, the window's own loop runs (a
// test gives one that drives the frames itself).
int ProgramMain(TScreenFactories Factories, const std::function<void(TTolvaneForm&)>& RunLoop = {});
