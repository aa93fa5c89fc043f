/*
 * Runs real TMainWindow and TProgressWindow objects on SDL's dummy video driver and checks which
 * callbacks run and in what order. The fixture replaces the clock with a counter and has each
 * input, timer and activation callback add one string to a shared log. A test pushes SDL events or
 * advances the counter, calls ProcessEvents to let the window handle them, and compares the log.
 * The key code and progress bar checks need no fixture.
 */
#include "platform/Window.h"

#include "platform/Clock.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct WindowTest : ::testing::Test {
    // Fake time in milliseconds. It stands still unless a test adds to it, so the timer checks do
    // not depend on the speed of the machine.
    uint32_t now = 1000;
    std::unique_ptr<TMainWindow> window;
    std::vector<std::string> log;
    // What the callbacks logged during SetUp, kept apart so that each test starts with an empty
    // log.
    std::vector<std::string> firstLog;

    void SetUp() override {
        // SDL reads this hint when its video part starts, so it has to be set before the window is
        // made.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        Clock::SetTickSource([this] { return now; });
        window = std::make_unique<TMainWindow>("7 Tolvane", 800, 600);
        window->OnTimer = [this] { log.push_back("timer"); };
        window->OnActivate = [this] { log.push_back("activate"); };
        window->OnMouseDown = [this](int x, int y) { log.push_back("down " + Pos(x, y)); };
        window->OnMouseUp = [this](int x, int y) { log.push_back("up " + Pos(x, y)); };
        window->OnDblClick = [this] { log.push_back("dblclick"); };
        window->OnMouseMove = [this](int x, int y) { log.push_back("move " + Pos(x, y)); };
        window->OnKeyDown = [this](int key, TShiftState s) {
            log.push_back("key " + std::to_string(key) + (s.Alt ? " alt" : ""));
        };
        // Anything SDL queued while the window was made; the dummy driver
        // sends no focus event, so the window activates the application.
        window->ProcessEvents();
        firstLog = log;
        log.clear();
    }
    void TearDown() override {
        window.reset();
        // The installed lambda points at this fixture, so it is replaced before the fixture is
        // destroyed.
        Clock::SetTickSource({});
    }
    static std::string Pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    void Push(SDL_Event e) {
        // SDL_Event is a union, and windowID has the same place in button and key events, so this
        // line addresses both kinds.
        e.button.windowID = SDL_GetWindowID(window->Handle());
        SDL_PushEvent(&e);
    }
    void Button(uint32_t type, int x, int y, int clicks, uint8_t button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        e.button.clicks = static_cast<uint8_t>(clicks);
        Push(e);
    }
};

} // namespace

TEST(WindowKeys, VirtualKeyCodes) {
    // Letters expect the code of the capital: SDLK_a is 97 but gives 65. Keypad digits have codes
    // of their own, both Enter keys share 13, and an unknown key gives 0.
    const std::pair<int32_t, int> table[] = {
        {SDLK_a, 65},        {SDLK_z, 90},      {SDLK_0, 48},        {SDLK_9, 57},      {SDLK_KP_0, 96},
        {SDLK_KP_9, 105},    {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32},
        {SDLK_BACKSPACE, 8}, {SDLK_DELETE, 46}, {SDLK_LEFT, 37},     {SDLK_DOWN, 40},   {SDLK_F1, 112},
        {SDLK_F5, 116},      {SDLK_F8, 119},    {SDLK_F12, 123},     {SDLK_MINUS, 189}, {SDLK_UNKNOWN, 0},
    };
    for (auto [sdl, vk] : table)
        EXPECT_EQ(WindowKeys::VirtualKeyOf(sdl), vk) << SDL_GetKeyName(sdl);
}

TEST_F(WindowTest, OnlyADriverWithoutFocusEventsGetsTheFirstActivationSupplied) {
    EXPECT_EQ(firstLog, std::vector<std::string>{"activate"});
    window->ProcessEvents();
    EXPECT_TRUE(log.empty()) << "supplied once";
    const std::pair<const char*, bool> drivers[] = {
        {"dummy", true},    {"offscreen", true}, {"x11", false},
        {"wayland", false}, {"KMSDRM", false},   {nullptr, false},
    };
    for (auto [driver, supplied] : drivers)
        EXPECT_EQ(WindowSystem::LacksFocusEvents(driver), supplied) << (driver ? driver : "none");
}

TEST_F(WindowTest, TimerTicksCoalesceAndFollowTheInterval) {
    window->SetTimerInterval(20);
    window->SetTimerEnabled(true);
    window->ProcessEvents();
    EXPECT_TRUE(log.empty());
    // 19 of the 20 ms have passed, one short of a tick; the next millisecond completes the
    // interval.
    now += 19;
    window->ProcessEvents();
    EXPECT_TRUE(log.empty());
    now += 1;
    window->ProcessEvents();
    // A second call at the same time must not tick again.
    window->ProcessEvents();
    EXPECT_EQ(log.size(), 1u);
    // A tick 500 ms late comes once, not 25 times.
    now += 500;
    // The next tick counts from the late one at 1520. Had it been due at 1040, the second call
    // here would tick again.
    window->ProcessEvents();
    window->ProcessEvents();
    EXPECT_EQ(log.size(), 2u);
    window->SetTimerInterval(10);
    // The last tick came at 1520, so with the new interval the next is due at 1530.
    now += 10;
    window->ProcessEvents();
    EXPECT_EQ(log.size(), 3u);
    window->SetTimerEnabled(false);
    now += 100;
    window->ProcessEvents();
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(WindowTest, DoubleClickComesBeforeTheSecondPressAndKeysCarryModifiers) {
    Button(SDL_MOUSEBUTTONDOWN, 10, 20, 1);
    Button(SDL_MOUSEBUTTONUP, 10, 20, 1);
    // SDL counts clicks itself; the 2 marks this press as the second of a double click.
    Button(SDL_MOUSEBUTTONDOWN, 11, 21, 2);
    Button(SDL_MOUSEBUTTONUP, 11, 21, 2);
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_RETURN;
    k.key.keysym.mod = KMOD_LALT;
    Push(k);
    k.key.keysym.mod = 0;
    k.key.repeat = 1; // a held key repeats as key downs
    Push(k);
    window->ProcessEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"down 10,20", "up 10,20", "dblclick", "down 11,21", "up 11,21",
                                             "key 13 alt", "key 13"}));
}

TEST_F(WindowTest, OnlyTheLeftButtonDoubleClicksAndOtherWindowsInputIsNotThisWindows) {
    Button(SDL_MOUSEBUTTONDOWN, 10, 20, 1, SDL_BUTTON_RIGHT);
    Button(SDL_MOUSEBUTTONUP, 10, 20, 1, SDL_BUTTON_RIGHT);
    // This press also has a click count of 2, yet it must log a plain down with no dblclick before
    // it.
    Button(SDL_MOUSEBUTTONDOWN, 10, 20, 2, SDL_BUTTON_RIGHT);
    Button(SDL_MOUSEBUTTONUP, 10, 20, 2, SDL_BUTTON_RIGHT);
    window->ProcessEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"down 10,20", "up 10,20", "down 10,20", "up 10,20"}));

    // What the progress window left queued: a click and a key on it.
    log.clear();
    const uint32_t other = SDL_GetWindowID(window->Handle()) + 1;
    // These events are pushed directly because Push would overwrite the window id with this
    // window's own.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.windowID = other;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    // Clears the union, so that no button data is left to be read as motion fields.
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = other;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_RETURN;
    e.key.windowID = other;
    SDL_PushEvent(&e);
    window->ProcessEvents();
    EXPECT_TRUE(log.empty());
}

TEST_F(WindowTest, CloseRequestsCanBeRefused) {
    bool allow = false;
    int closed = 0;
    window->OnCloseQuery = [&] { return allow; };
    window->OnClose = [&] { ++closed; };
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    // A refused request keeps the loop going: ProcessEvents returns true and OnClose has not run.
    EXPECT_TRUE(window->ProcessEvents());
    EXPECT_EQ(closed, 0);
    allow = true;
    window->Close();
    EXPECT_FALSE(window->ProcessEvents());
    EXPECT_EQ(closed, 1);
    // Closing a window that is already closed must not run OnClose a second time.
    window->Close();
    EXPECT_EQ(closed, 1);
}

TEST_F(WindowTest, WorkPostedFromAnotherThreadRunsOnTheLoop) {
    std::thread::id ran;
    std::thread t([&] { window->Post([&] { ran = std::this_thread::get_id(); }); });
    // Joining first makes sure the work is queued before the loop looks for it. If it never ran,
    // ran would keep the id of no thread and the comparison would fail.
    t.join();
    window->ProcessEvents();
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(ProgressWindow, FillsItsBarAndRefusesToClose) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    TProgressWindow w("Progress", 339, 62, 16, 24, 305, 17);
    w.SetMax(25);
    w.Show();
    // The bar is 305 wide for 25 steps: position 1 is 12.2 and gives 12, 12 is 146.4 and gives
    // 146, and 30 is held at the full width.
    const std::pair<int, int> table[] = {{0, 0}, {1, 12}, {12, 146}, {25, 305}, {30, 305}};
    for (auto [pos, width] : table) {
        w.SetPosition(pos);
        EXPECT_EQ(w.FilledWidth(), width) << pos;
    }
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(w.Handle());
    SDL_PushEvent(&e);
    w.ProcessMessages();
    // Peeking for window events finds none, so ProcessMessages took the close request off the
    // queue; the next check shows that the window stayed open.
    EXPECT_EQ(SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT), 0);
    EXPECT_TRUE(SDL_GetWindowFlags(w.Handle()) & SDL_WINDOW_SHOWN);
}
