/*
 * Runs SDL2 windows and turns SDL events into calls on the main window's handlers. Run repeats
 * ProcessEvents, which drains the SDL queue through HandleEvent, runs posted work and fires the
 * timer when due; between passes it sleeps until an event or the next tick. FClosed stops all of
 * this: once it is set, no further event, posted call or tick is started. The queue of posted work
 * is the only state kept under a lock. The progress window paints itself and removes just its own
 * window events from the shared SDL queue.
 */
#include "platform/Window.h"

#include "platform/Clock.h"
#include "platform/Error.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace WindowKeys {

int VirtualKeyOf(int32_t k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9)
        return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return 112 + (k - SDLK_F1);
    // SDL numbers keypad 1 to 9 in a row with 0 after 9, so 0 has its own case below. Keypad 5
    // gives 97 + 4 = 101.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return 97 + (k - SDLK_KP_1);
    switch (k) {
    case SDLK_KP_0:
        return 96;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_SPACE:
        return 32;
    case SDLK_PAGEUP:
        return 33;
    case SDLK_PAGEDOWN:
        return 34;
    case SDLK_END:
        return 35;
    case SDLK_HOME:
        return 36;
    case SDLK_LEFT:
        return 37;
    case SDLK_UP:
        return 38;
    case SDLK_RIGHT:
        return 39;
    case SDLK_DOWN:
        return 40;
    case SDLK_INSERT:
        return 45;
    case SDLK_DELETE:
        return 46;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 17;
    case SDLK_LALT:
    case SDLK_RALT:
        return 18;
    case SDLK_PAUSE:
        return 19;
    case SDLK_CAPSLOCK:
        return 20;
    case SDLK_KP_MULTIPLY:
        return 106;
    case SDLK_KP_PLUS:
        return 107;
    case SDLK_KP_MINUS:
        return 109;
    case SDLK_KP_PERIOD:
        return 110;
    case SDLK_KP_DIVIDE:
        return 111;
    case SDLK_SEMICOLON:
        return 186;
    case SDLK_EQUALS:
        return 187;
    case SDLK_COMMA:
        return 188;
    case SDLK_MINUS:
        return 189;
    case SDLK_PERIOD:
        return 190;
    case SDLK_SLASH:
        return 191;
    case SDLK_BACKQUOTE:
        return 192;
    case SDLK_LEFTBRACKET:
        return 219;
    case SDLK_BACKSLASH:
        return 220;
    case SDLK_RIGHTBRACKET:
        return 221;
    case SDLK_QUOTE:
        return 222;
    default:
        return 0;
    }
}

} // namespace WindowKeys

namespace WindowSystem {

void LeaveSignalsAlone() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// The null test matters because SDL_GetCurrentVideoDriver returns null when video isn't started.
bool LacksFocusEvents(const char* VideoDriver) {
    return VideoDriver &&
           (SDL_strcasecmp(VideoDriver, "dummy") == 0 || SDL_strcasecmp(VideoDriver, "offscreen") == 0);
}

} // namespace WindowSystem

namespace {

// SDL counts these starts, so each success here needs one SDL_QuitSubSystem, and destroying one
// window leaves video running for another. The signal hint goes first, as SDL reads it when it
// installs its handlers.
void InitVideo() {
    WindowSystem::LeaveSignalsAlone();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw EError(std::string("Cannot start the video system: ") + SDL_GetError());
}

template <class F, class... A> void Fire(const F& f, A... a) {
    if (f)
        f(a...);
}

} // namespace

TMainWindow::TMainWindow(const std::string& Caption, int Width, int Height) {
    InitVideo();
    FWindow = SDL_CreateWindow(Caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width, Height,
                               SDL_WINDOW_SHOWN);
    if (!FWindow) {
        // The message is copied before further SDL calls can replace it. The destructor doesn't
        // run when a constructor throws, so the start made by InitVideo is undone here.
        std::string err = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw EError("Cannot create the window: " + err);
    }
    FWindowId = SDL_GetWindowID(FWindow);
    FSupplyActivation = WindowSystem::LacksFocusEvents(SDL_GetCurrentVideoDriver());
    SDL_ShowCursor(SDL_DISABLE);
    // Gives (uint32_t)-1 when SDL has no event number left, which Post checks.
    FWakeEvent = SDL_RegisterEvents(1);
    FLastTick = Clock::TickCount();
}

TMainWindow::~TMainWindow() {
    SDL_ShowCursor(SDL_ENABLE);
    SDL_DestroyWindow(FWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void TMainWindow::TakeFocus() {
    SDL_RaiseWindow(FWindow);
    SDL_SetWindowInputFocus(FWindow);
}

void TMainWindow::SetTimerInterval(uint32_t Ms) {
    FInterval = Ms;
}

void TMainWindow::SetTimerEnabled(bool Enabled) {
    // Only a change from off to on restarts the interval, so time spent disabled doesn't count and
    // repeated enabling doesn't delay a tick.
    if (Enabled && !FTimerEnabled)
        FLastTick = Clock::TickCount();
    FTimerEnabled = Enabled;
}

void TMainWindow::Post(std::function<void()> Proc) {
    {
        std::lock_guard<std::mutex> lock(FPostLock);
        FPosted.push_back(std::move(Proc));
    }
    // The event merely cuts short the wait in Run. Without it the work still runs, at the latest
    // on the pass after that wait ends.
    if (FWakeEvent != static_cast<uint32_t>(-1)) {
        SDL_Event e{};
        e.type = FWakeEvent;
        SDL_PushEvent(&e);
    }
}

// Takes one call at a time and runs it outside the lock, so proc may itself call Post without
// deadlock. Work added that way runs in this same loop, and what is still queued when the window
// closes isn't run.
void TMainWindow::RunPosted() {
    for (;;) {
        std::function<void()> proc;
        {
            std::lock_guard<std::mutex> lock(FPostLock);
            if (FPosted.empty())
                return;
            proc = std::move(FPosted.front());
            FPosted.pop_front();
        }
        proc();
        if (FClosed)
            return;
    }
}

void TMainWindow::FireTimerIfDue() {
    if (!FTimerEnabled || FClosed)
        return;
    uint32_t now = Clock::TickCount();
    // Unsigned subtraction stays right when the count wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
    if (now - FLastTick < FInterval)
        return;
    // One tick however late it is; the next is due an interval from now.
    FLastTick = now;
    Fire(OnTimer);
}

void TMainWindow::Close() {
    if (FClosed)
        return;
    if (OnCloseQuery && !OnCloseQuery())
        return;
    // Set before OnClose, so a Close call from inside that handler returns at once and OnClose
    // can't run twice.
    FClosed = true;
    Fire(OnClose);
}

// OnClose doesn't run on this path, nor on a later Close, which returns early.
void TMainWindow::Terminate() {
    FClosed = true;
}

bool TMainWindow::OwnEvent(uint32_t WindowId) const {
    // 0: no window has the focus (and events that tests push).
    return WindowId == 0 || WindowId == FWindowId;
}

void TMainWindow::HandleEvent(const SDL_Event& e) {
    if (FClosed)
        return;
    switch (e.type) {
    case SDL_QUIT:
        Close();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != FWindowId)
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            Fire(OnPaint);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Keeps ProcessEvents from supplying a second activation.
            FActivated = true;
            Fire(OnActivate);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Fire(OnDeactivate);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!FMinimized) {
                FMinimized = true;
                Fire(OnMinimize);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
            // SDL also reports a restore after a maximized state, so OnRestore fires only if
            // OnMinimize went before.
            if (FMinimized) {
                FMinimized = false;
                Fire(OnRestore);
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Close();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN: {
        if (!OwnEvent(e.key.windowID))
            break;
        // Auto-repeat isn't filtered, so a held key calls OnKeyDown again and again.
        int vk = WindowKeys::VirtualKeyOf(e.key.keysym.sym);
        if (vk != 0) {
            TShiftState shift;
            shift.Shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            shift.Ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
            shift.Alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            Fire(OnKeyDown, vk, shift);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (OwnEvent(e.motion.windowID))
            Fire(OnMouseMove, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (!OwnEvent(e.button.windowID))
            break;
        // The second press of a double click with the left button: the
        // notification comes first. The other buttons only press twice.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.clicks >= 2 && e.button.clicks % 2 == 0)
            Fire(OnDblClick);
        Fire(OnMouseDown, e.button.x, e.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (OwnEvent(e.button.windowID))
            Fire(OnMouseUp, e.button.x, e.button.y);
        break;
    default:
        // FWakeEvent is known only at run time and so can't be a case label.
        if (e.type == FWakeEvent)
            RunPosted();
        break;
    }
}

bool TMainWindow::ProcessEvents() {
    // Drivers without focus events (the dummy and offscreen ones) never
    // activate the application; a shown window counts as active there.
    if (FSupplyActivation && !FActivated && !FClosed) {
        FActivated = true;
        Fire(OnActivate);
    }
    SDL_Event e;
    while (!FClosed && SDL_PollEvent(&e))
        HandleEvent(e);
    if (!FClosed)
        RunPosted();
    FireTimerIfDue();
    return !FClosed;
}

void TMainWindow::Run() {
    while (ProcessEvents()) {
        int wait = 10;
        if (FTimerEnabled) {
            uint32_t since = Clock::TickCount() - FLastTick;
            // With an interval of 40 and 15 gone, wait is 25. A tick already due gives 0, and the
            // loop goes round without sleeping.
            wait = since >= FInterval ? 0 : static_cast<int>(FInterval - since);
        }
        SDL_Event e;
        // The wait takes the event off the queue, so it must be handled here or it would be lost.
        if (wait > 0 && SDL_WaitEventTimeout(&e, wait))
            HandleEvent(e);
    }
}

namespace WindowMessages {

void ShowMessage(const std::string& Caption, const std::string& Text) {
    std::fprintf(stderr, "%s\n", Text.c_str());
    std::fflush(stderr);
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // A variable set to an empty string counts as no display.
    if ((x && *x) || (w && *w))
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Caption.c_str(), Text.c_str(), nullptr);
}

} // namespace WindowMessages

TProgressWindow::TProgressWindow(const std::string& Caption, int Width, int Height, int BarX, int BarY,
                                 int BarWidth, int BarHeight)
    : FBarX(BarX), FBarY(BarY), FBarWidth(BarWidth), FBarHeight(BarHeight) {
    InitVideo();
    FWindow = SDL_CreateWindow(Caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width, Height,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_UTILITY);
    if (!FWindow) {
        std::string err = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw EError("Cannot create the progress window: " + err);
    }
}

TProgressWindow::~TProgressWindow() {
    SDL_DestroyWindow(FWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void TProgressWindow::Show() {
    SDL_ShowWindow(FWindow);
    Paint();
}

// Neither setter repaints or checks its range; FilledWidth limits the values at the next Paint.
void TProgressWindow::SetMax(int Max) {
    FMax = Max;
}

void TProgressWindow::SetPosition(int Position) {
    FPosition = Position;
}

int TProgressWindow::FilledWidth() const {
    if (FMax <= 0 || FPosition <= 0)
        return 0;
    int p = FPosition > FMax ? FMax : FPosition;
    // 64 bits keep the product from overflowing. A width of 200 at position 25 of 100 gives 50.
    return static_cast<int>(static_cast<int64_t>(FBarWidth) * p / FMax);
}

void TProgressWindow::Paint() {
    // Fetched anew for each paint, because SDL makes the old surface invalid when the window
    // changes size.
    SDL_Surface* s = SDL_GetWindowSurface(FWindow);
    if (!s)
        return;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 240, 240, 240));
    SDL_Rect frame{FBarX, FBarY, FBarWidth, FBarHeight};
    SDL_FillRect(s, &frame, SDL_MapRGB(s->format, 128, 128, 128));
    SDL_Rect inner{FBarX + 1, FBarY + 1, FBarWidth - 2, FBarHeight - 2};
    SDL_FillRect(s, &inner, SDL_MapRGB(s->format, 255, 255, 255));
    // FilledWidth counts the frame's two pixels: 50 leaves a 48-pixel bar, 200 in a 200-pixel
    // frame fills the inner 198, and 1 or 2 draws nothing.
    int filled = FilledWidth() - 2;
    if (filled > 0) {
        SDL_Rect bar{FBarX + 1, FBarY + 1, filled, FBarHeight - 2};
        SDL_FillRect(s, &bar, SDL_MapRGB(s->format, 6, 176, 37));
    }
    SDL_UpdateWindowSurface(FWindow);
}

void TProgressWindow::ProcessMessages() {
    SDL_PumpEvents();
    // This window's own events are handled here: it repaints and refuses to
    // close. Everything else stays queued for the main window.
    uint32_t id = SDL_GetWindowID(FWindow);
    // Returning 0 drops an event and 1 keeps it. The filter runs before SDL_FilterEvents returns,
    // so pointing at the local id is enough. Key and mouse events of this window also stay queued,
    // and OwnEvent rejects them later.
    SDL_FilterEvents(
        [](void* self, SDL_Event* e) -> int {
            auto id = *static_cast<uint32_t*>(self);
            return e->type == SDL_WINDOWEVENT && e->window.windowID == id ? 0 : 1;
        },
        &id);
    Paint();
}
