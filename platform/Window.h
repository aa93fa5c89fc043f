#pragma once
// The program's windows over SDL2: the main window with its timer, input in
// the form the game expects (Windows virtual-key codes, client pixels, a
// double click before the second press), the four application notifications
// and close requests that the owner may refuse; a plain message box; and the
// small progress window of the first start.
//
// Everything runs on the main thread; other threads hand work to it with
// Post. The timer reads the replaceable tick count (platform/Clock), so tests
// drive it with a fake clock and ProcessEvents instead of Run.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct SDL_Window;
union SDL_Event;

// Modifier keys held during a key press.
struct TShiftState {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

namespace WindowSystem {
// Ctrl+C and SIGTERM end the program as signals do, instead of becoming close
// requests that the start-up states refuse. SDL installs its handlers when
// its first part starts (the sound engine's audio comes before the window),
// so this is called before anything starts SDL.
void LeaveSignalsAlone();
// True for the video drivers that never send focus events (dummy and
// offscreen): the main window supplies the first activation itself there, so
// that frames run. Other drivers activate the application when the window
// really has the focus, and not before.
bool LacksFocusEvents(const char* VideoDriver);
} // namespace WindowSystem

namespace WindowKeys {
// The Windows virtual-key code of an SDL key (layout-aware symbol); keypad
// digits stay apart from the top-row digits; 0 for a key without one.
int VirtualKeyOf(int32_t sdlKeycode);
} // namespace WindowKeys

class TMainWindow {
public:
    std::function<void()> OnPaint;
    std::function<void()> OnTimer;
    std::function<void(int Key, TShiftState Shift)> OnKeyDown;
    std::function<void(int X, int Y)> OnMouseDown;
    std::function<void(int X, int Y)> OnMouseUp;
    std::function<void(int X, int Y)> OnMouseMove;
    std::function<void()> OnDblClick;
    // Asked on every close request; closing goes on only when it gives true
    // (unset: allowed).
    std::function<bool()> OnCloseQuery;
    // Runs once when the window closes, before the loop ends.
    std::function<void()> OnClose;
    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;
    std::function<void()> OnMinimize;
    std::function<void()> OnRestore;

    // A window with a client area of Width x Height pixels, not resizable,
    // centred on the desktop, the system cursor hidden over it. Fails with
    // EError when SDL cannot make it.
    TMainWindow(const std::string& Caption, int Width, int Height);
    ~TMainWindow();
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    SDL_Window* Handle() const { return FWindow; }
    // Raises the window and asks for the input focus (after another window
    // of the program, such as the progress window, had it).
    void TakeFocus();

    // The timer: ticks at most once per interval; a late tick is not made up
    // by a burst of ticks (ticks coalesce as window timer messages do).
    void SetTimerInterval(uint32_t Ms);
    uint32_t GetTimerInterval() const { return FInterval; }
    void SetTimerEnabled(bool Enabled);

    // Runs the message loop until the window has closed.
    void Run();
    // Handles every event waiting now, then the timer tick when one is due.
    // Returns false once the window has closed.
    bool ProcessEvents();
    // A close request, as the close box gives one: closes unless refused.
    void Close();
    // Ends the loop at once, without asking (the program ends).
    void Terminate();
    bool IsClosed() const { return FClosed; }

    // Runs Proc on the main thread in the loop; callable from any thread.
    void Post(std::function<void()> Proc);

    // Handles one SDL event as the loop would (tests feed events this way
    // or through SDL_PushEvent).
    void HandleEvent(const SDL_Event& Event);

private:
    void RunPosted();
    void FireTimerIfDue();
    // Input of another window of the program (the progress window's, left
    // queued while it was shown) is not this window's.
    bool OwnEvent(uint32_t WindowId) const;

    SDL_Window* FWindow = nullptr;
    uint32_t FWindowId = 0;
    uint32_t FInterval = 0;
    bool FTimerEnabled = false;
    uint32_t FLastTick = 0;
    bool FClosed = false;
    bool FActivated = false;
    bool FSupplyActivation = false;
    bool FMinimized = false;
    std::mutex FPostLock;
    std::deque<std::function<void()>> FPosted;
    uint32_t FWakeEvent = 0;
};

namespace WindowMessages {
// Writes Text to standard error, then shows it in a message box when a
// display is there (DISPLAY or WAYLAND_DISPLAY set), so a headless run never
// blocks.
void ShowMessage(const std::string& Caption, const std::string& Text);
} // namespace WindowMessages

// A small window with one progress bar, drawn by our own code; it refuses
// every close request.
class TProgressWindow {
public:
    TProgressWindow(const std::string& Caption, int Width, int Height, int BarX, int BarY, int BarWidth,
                    int BarHeight);
    ~TProgressWindow();
    TProgressWindow(const TProgressWindow&) = delete;
    TProgressWindow& operator=(const TProgressWindow&) = delete;

    void Show();
    void SetMax(int Max);
    void SetPosition(int Position);
    int GetPosition() const { return FPosition; }
    int GetMax() const { return FMax; }
    // The bar's filled width in pixels for the position.
    int FilledWidth() const;
    // Handles the waiting events of this window (repaints it; close requests
    // are refused) and leaves the others queued.
    void ProcessMessages();
    SDL_Window* Handle() const { return FWindow; }

private:
    void Paint();

    SDL_Window* FWindow = nullptr;
    int FBarX, FBarY, FBarWidth, FBarHeight;
    int FMax = 100;
    int FPosition = 0;
};
