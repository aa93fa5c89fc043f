/*
 * Runs the software device and the window placement helpers against a real SDL window under the
 * dummy video driver, so no screen is needed. The fixture owns the window, and each test creates
 * its own device on it. The device tests follow one cycle: present, lose the presenter through an
 * event or a refused window, see DeviceNotReset and DeviceLost, then recover by Reset. The last
 * test goes through SDL window flags and rectangles without a device.
 */
#include "platform/Presenter.h"
#include "platform/SoftDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// SDL with the dummy video driver (set by the test runner) and one window.
struct DummyVideo : ::testing::Test {
    // The driver hint has to come before SDL_InitSubSystem, which picks the driver.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("7 Tolvane", 100, 50, 800, 600, 0);
        ASSERT_TRUE(window) << SDL_GetError();
        // The settings are static and outlive a test, so they go back to their defaults here.
        SoftAdapter::SetSettings(SoftAdapter::Settings{});
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when window may still be null.
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* window = nullptr;
};

TEST_F(DummyVideo, DevicePresentsIntoTheWindowAndMapsRenderResetsToLoss) {
    auto adapter = SoftAdapter::Create();
    PresentParams pp{};
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = PixelFormat::X8R8G8B8;
    pp.Windowed = true;
    std::unique_ptr<SoftDevice> dev;
    ASSERT_EQ(adapter->CreateDevice(window, 0, pp, dev), SoftResult::Ok);
    ASSERT_TRUE(dev->HasPresenter());
    EXPECT_EQ(dev->Present(), SoftResult::Ok);
    EXPECT_EQ(dev->Present(), SoftResult::Ok);
    EXPECT_EQ(dev->PresentCount(), 2u);

    // The loss arrives through SDL's event queue; from then on Present fails until a Reset
    // succeeds.
    SDL_Event e{};
    e.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&e);
    EXPECT_EQ(dev->TestCooperativeLevel(), SoftResult::DeviceNotReset);
    EXPECT_EQ(dev->Present(), SoftResult::DeviceLost);
    ASSERT_EQ(dev->Reset(pp), SoftResult::Ok);
    EXPECT_EQ(dev->TestCooperativeLevel(), SoftResult::Ok);
    EXPECT_EQ(dev->Present(), SoftResult::Ok);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(DummyVideo, AWindowThatCannotBeShownIntoKeepsTheDeviceWaitingForAReset) {
    auto adapter = SoftAdapter::Create();
    PresentParams pp{};
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.Windowed = true;
    std::unique_ptr<SoftDevice> dev;
    ASSERT_EQ(adapter->CreateDevice(window, 0, pp, dev), SoftResult::Ok);

    // A second window whose renderer is taken already: no presenter can be made.
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 800, 600, 0);
    ASSERT_TRUE(other) << SDL_GetError();
    // SDL allows one renderer per window, so this one blocks any other on the same window.
    SDL_Renderer* squatter = SDL_CreateRenderer(other, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_TRUE(squatter) << SDL_GetError();
    PresentParams moved = pp;
    moved.DeviceWindow = other;
    EXPECT_EQ(dev->Reset(moved), SoftResult::NotAvailable);
    EXPECT_EQ(dev->TestCooperativeLevel(), SoftResult::DeviceNotReset);
    EXPECT_EQ(dev->Present(), SoftResult::DeviceLost);

    SDL_DestroyRenderer(squatter);
    EXPECT_EQ(dev->Reset(moved), SoftResult::Ok);
    EXPECT_EQ(dev->TestCooperativeLevel(), SoftResult::Ok);
    EXPECT_EQ(dev->Present(), SoftResult::Ok);
    // The device goes before the window it presents into.
    dev.reset();
    SDL_DestroyWindow(other);
}

TEST_F(DummyVideo, WindowPlacementRestoresRectAndLeavesFullScreen) {
    TRect before = WindowPlacement::GetRect(window);
    // The rectangle holds edges, not a size: 100 + 800 = 900 and 50 + 600 = 650.
    EXPECT_EQ(before, (TRect{100, 50, 900, 650}));
    uint32_t style = WindowPlacement::GetStyle(window);
    WindowPlacement::EnterFullScreen(window);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    WindowPlacement::Restore(window, before, style);
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes this bit, so the check rules out both full-screen
    // modes.
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(WindowPlacement::GetRect(window), before);
    // A null window is no window: nothing happens.
    WindowPlacement::EnterFullScreen(nullptr);
    EXPECT_EQ(WindowPlacement::GetRect(nullptr), TRect{});
}

} // namespace
