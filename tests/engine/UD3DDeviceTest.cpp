/*
 * Runs the global Direct3D device against a software adapter whose settings decide which formats
 * are accepted and which result codes come back. The fixture resets the adapter, the configuration
 * text and the clock around each test, since all of these are shared by the whole process. Tests
 * set the adapter and configuration first, then create and initialize the device, because
 * initialization reads both. They then check the order of events, the present parameters, reset
 * counts and back buffer pixels. The last test adds a real SDL window on the dummy video driver.
 */
#include "engine/UD3DDevice.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "platform/Clock.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using UD3DDevice::D3DDevice;

struct D3DDeviceTest : ::testing::Test {
    // Force16Bit starts as "0", so 32-bit textures stay possible unless a test says otherwise. The
    // clock reads the fixture's tick, which lets a test set the time by assignment.
    void SetUp() override {
        SoftAdapter::SetSettings(SoftAdapter::Settings{});
        SetForce16Bit("0");
        Clock::SetTickSource([this] { return tick; });
    }
    // The device goes first, while its handlers can still log into this fixture; tests that freed
    // it themselves simply come through here again. The tick source captures this, so it has to be
    // cleared before the fixture object dies.
    void TearDown() override {
        UD3DDevice::FreeD3DDevice();
        SoftAdapter::SetSettings(SoftAdapter::Settings{});
        UUtils::FreeConfig();
        Clock::SetTickSource({});
    }
    static void SetForce16Bit(std::optional<std::string> value) {
        // A missing value leaves the attribute out, while an empty string writes Force16Bit="".
        // The two are separate cases in the texture depth test.
        UUtils::SetConfigFromText(value ? "<Tolvane Force16Bit=\"" + *value + "\"/>" : "<Tolvane/>");
    }
    // Creates the global device with events that log, and initializes it windowless.
    TD3DDevice& Make(WindowHandle window = nullptr) {
        UD3DDevice::CreateD3DDevice();
        TD3DDevice& d = *D3DDevice;
        d.OnInit = [this](TD3DDevice* s) { Log("init", s); };
        d.OnBeforeReset = [this](TD3DDevice* s) { Log("before", s); };
        d.OnAfterReset = [this](TD3DDevice* s) { Log("after", s); };
        d.OnDestroy = [this](TD3DDevice* s) { Log("destroy", s); };
        // The handlers are attached before this call because Initialize itself raises the init,
        // before and after events.
        d.Initialize(800, 600, window, window);
        return d;
    }
    void Log(const char* what, TD3DDevice* sender) {
        // Comparing with the global also demands that D3DDevice is still set while the destroy
        // event runs.
        EXPECT_EQ(sender, D3DDevice);
        events.push_back(what);
    }
    uint32_t Pixel(int x, int y) const { return D3DDevice->Device->Pixel(x, y); }

    uint32_t tick = 0;
    std::vector<std::string> events;
};

TEST_F(D3DDeviceTest, InitializeStartsWindowedResetAndWithPixelProjection) {
    TD3DDevice& d = Make();
    // Initialize ends with a reset of its own, so the reset pair follows "init" and ResetCount is
    // already 1 below.
    EXPECT_EQ((events), (std::vector<std::string>{"init", "before", "after"}));
    EXPECT_EQ(d.Width, 800);
    EXPECT_EQ(d.Height, 600);
    EXPECT_FALSE(d.FullScreen);
    EXPECT_EQ(d.FullScreenFormat, PixelFormat::X8R8G8B8);
    EXPECT_TRUE(d.Use32BitTextures);

    const PresentParams& p = d.PresentParams;
    EXPECT_EQ(p.BackBufferWidth, 800);
    EXPECT_EQ(p.BackBufferHeight, 600);
    EXPECT_EQ(p.BackBufferFormat, d.DisplayMode.Format);
    EXPECT_EQ(p.BackBufferCount, 1);
    EXPECT_EQ(p.Swap, SwapEffect::Copy);
    EXPECT_EQ(p.DeviceWindow, nullptr);
    EXPECT_TRUE(p.Windowed);
    EXPECT_EQ(p.FullScreenPresentationInterval, PresentIntervalDefault);
    EXPECT_EQ(d.Device->ResetCount(), 1u);

    const Matrix4& m = d.Device->GetTransform(TransformKind::Projection);
    // The matrix maps pixels to clip space, with the translation in the last row. For x, 0 gives
    // -1 and 800 gives 800 * 2 / 800 - 1 = 1; for y, 0 gives 1 and 600 gives -1, so y grows
    // downwards.
    EXPECT_FLOAT_EQ(m.M[0][0], 2.0f / 800);
    EXPECT_FLOAT_EQ(m.M[1][1], -2.0f / 600);
    EXPECT_EQ(m.M[2][2], 1.0f);
    EXPECT_EQ(m.M[3][0], -1.0f);
    EXPECT_EQ(m.M[3][1], 1.0f);
    EXPECT_EQ(m.M[3][3], 1.0f);
    EXPECT_EQ(m.M[0][1], 0.0f);
    EXPECT_EQ(d.Device->GetViewport().Width, 800);

    // The destroy event still finds the device it may release things on.
    bool deviceAlive = false;
    // This replaces the handler from Make and captures a local by reference, so the device must be
    // freed inside this test and not left to TearDown.
    d.OnDestroy = [&](TD3DDevice* s) {
        Log("destroy", s);
        deviceAlive = s->Device != nullptr;
    };
    UD3DDevice::FreeD3DDevice();
    EXPECT_EQ(events.back(), "destroy");
    EXPECT_TRUE(deviceAlive);
    EXPECT_EQ(D3DDevice, nullptr);
}

TEST_F(D3DDeviceTest, TextureDepthFromFullScreenFormatAndForce16Bit) {
    using F = PixelFormat;
    // 32-bit textures need both a 32-bit full-screen format and a Force16Bit that parses to zero.
    // "00" passes as zero, whereas R5G6B5 alone gives 16-bit even with "0".
    struct Case {
        std::vector<F> accepted;
        std::optional<std::string> force16;
        F format;
        bool use32;
    } cases[] = {
        {{F::X8R8G8B8, F::R5G6B5}, "0", F::X8R8G8B8, true},
        {{F::X8R8G8B8, F::R5G6B5}, "1", F::X8R8G8B8, false},
        {{F::X8R8G8B8, F::R5G6B5}, std::nullopt, F::X8R8G8B8, false}, // absent: 16-bit
        {{F::X8R8G8B8, F::R5G6B5}, "yes", F::X8R8G8B8, false},        // no number: 16-bit, no failure
        {{F::X8R8G8B8, F::R5G6B5}, "", F::X8R8G8B8, false},
        {{F::X8R8G8B8, F::R5G6B5}, "00", F::X8R8G8B8, true},
        {{F::R5G6B5}, "0", F::R5G6B5, false},
        {{}, "0", F::Unknown, false},
    };
    // Each round installs its settings and configuration before Make, since Initialize picks the
    // format and depth from them. The device is freed at the end so that the next round starts
    // without one; d dangles from there on.
    for (const auto& c : cases) {
        SoftAdapter::Settings s;
        s.FullScreenFormats = c.accepted;
        SoftAdapter::SetSettings(s);
        SetForce16Bit(c.force16);
        TD3DDevice& d = Make();
        EXPECT_EQ(d.FullScreenFormat, c.format) << c.force16.value_or("(absent)");
        EXPECT_EQ(d.Use32BitTextures, c.use32) << c.force16.value_or("(absent)");
        UD3DDevice::FreeD3DDevice();
    }
}

TEST_F(D3DDeviceTest, InitializeNeedsTheConfiguration) {
    // Creation works without a configuration; the failure comes from Initialize.
    UUtils::FreeConfig();
    UD3DDevice::CreateD3DDevice();
    try {
        D3DDevice->Initialize(800, 600, nullptr, nullptr);
        ADD_FAILURE();
    } catch (const EError& e) {
        EXPECT_NE(std::string(e.what()).find("no configuration loaded"), std::string::npos) << e.what();
    }
}

TEST_F(D3DDeviceTest, InitializeFailuresRaiseTheirMessages) {
    // A result of 0 means success, so each row makes one stage fail: the adapter, the windowed
    // type check or the device creation. The same code can read differently by stage: NotAvailable
    // carries the "CheckDeviceType: " prefix in the check but no prefix from creation, where
    // InvalidCall and unknown codes do have one.
    struct Case {
        int32_t windowedCheck, create;
        bool available;
        const char* message;
    } cases[] = {
        {0, 0, false, "Sorry, your PC configuration does not meet minimum system requirements [1]"},
        {SoftResult::InvalidCall, 0, true, "CheckDeviceType: Invalid call"},
        {SoftResult::NotAvailable, 0, true,
         "CheckDeviceType: Direct3D device does not support the queried technique"},
        {-7, 0, true, "CheckDeviceType: Unrecognized error: -7"},
        {0, SoftResult::InvalidCall, true, "CreateDevice: Invalid call"},
        {0, SoftResult::NotAvailable, true, "Direct3D device does not support the queried technique"},
        {0, SoftResult::OutOfVideoMemory, true,
         "Direct3D does not have enough display memory to perform the operation"},
        {0, -12345, true, "CreateDevice: Unrecognized error: -12345"},
    };
    for (const auto& c : cases) {
        SoftAdapter::Settings s;
        s.Available = c.available;
        s.WindowedCheckResult = c.windowedCheck;
        s.CreateDeviceResult = c.create;
        SoftAdapter::SetSettings(s);
        UD3DDevice::CreateD3DDevice();
        try {
            D3DDevice->Initialize(800, 600, nullptr, nullptr);
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const EError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The created object outlives a failed Initialize, so it is freed before the next case
        // creates another.
        UD3DDevice::FreeD3DDevice();
    }
}

TEST_F(D3DDeviceTest, FullScreenTogglesOnlyWhenPossibleAndDifferent) {
    TD3DDevice& d = Make();
    // Drops the three events of Make, so that what follows counts just the toggles.
    events.clear();
    d.SetFullScreen(false); // already windowed
    EXPECT_TRUE(events.empty());

    d.SetFullScreen(true);
    EXPECT_TRUE(d.FullScreen);
    EXPECT_EQ((events), (std::vector<std::string>{"before", "after"}));
    const PresentParams& p = d.PresentParams;
    EXPECT_FALSE(p.Windowed);
    EXPECT_EQ(p.Swap, SwapEffect::Flip);
    EXPECT_EQ(p.FullScreenPresentationInterval, PresentIntervalImmediate);
    EXPECT_EQ(p.BackBufferFormat, d.DisplayMode.Format);
    EXPECT_EQ(d.Device->GetPresentParams().Windowed, false);
    d.SetFullScreen(true);
    // Still the two events of the first switch: asking for the current mode causes no reset.
    EXPECT_EQ(events.size(), 2u);

    d.ToggleFullScreen();
    EXPECT_FALSE(d.FullScreen);
    EXPECT_TRUE(d.PresentParams.Windowed);
    EXPECT_EQ(d.PresentParams.Swap, SwapEffect::Copy);
    EXPECT_EQ(events.size(), 4u);
    // The new adapter settings need a new device. From here d is dangling and e takes over; the
    // "destroy" logged now is cleared below with the events of the second Make.
    UD3DDevice::FreeD3DDevice();

    // No full-screen format: the toggle does nothing at all.
    SoftAdapter::Settings s;
    s.FullScreenFormats = {};
    SoftAdapter::SetSettings(s);
    TD3DDevice& e = Make();
    events.clear();
    e.ToggleFullScreen();
    EXPECT_FALSE(e.FullScreen);
    EXPECT_TRUE(events.empty());
    // The one reset is that of Initialize.
    EXPECT_EQ(e.Device->ResetCount(), 1u);
}

TEST_F(D3DDeviceTest, ResetRefusedAsInvalidCallRaisesDeviceLost) {
    TD3DDevice& d = Make();
    // Arms a single refusal, which the reset inside the toggle runs into.
    d.Device->FailNextReset(SoftResult::InvalidCall);
    try {
        d.ToggleFullScreen();
        ADD_FAILURE();
    } catch (const EError& e) {
        EXPECT_EQ(std::string(e.what()), "Device Lost");
    }
    // Other refusals pass; the next BeginScene finds the state.
    d.Device->FailNextReset(SoftResult::DeviceLost);
    EXPECT_NO_THROW(d.ResetDevice());
}

TEST_F(D3DDeviceTest, LostDeviceSkipsFramesThenResetsOnce) {
    TD3DDevice& d = Make();
    ASSERT_TRUE(d.BeginScene());
    d.EndScene();
    d.Present();
    events.clear();

    d.Device->SimulateDeviceLost();
    // While the device is lost, BeginScene returns false without trying a reset, so neither reset
    // event shows up however often it is called.
    EXPECT_FALSE(d.BeginScene());
    EXPECT_FALSE(d.BeginScene());
    EXPECT_TRUE(events.empty());
    uint32_t frames = d.FpsFrames;

    d.Device->SimulateDeviceResettable();
    EXPECT_FALSE(d.BeginScene()); // resets, still no frame
    EXPECT_EQ((events), (std::vector<std::string>{"before", "after"}));
    // One reset from Initialize and one from the recovery.
    EXPECT_EQ(d.Device->ResetCount(), 2u);
    EXPECT_EQ(d.FpsFrames, frames); // skipped frames are not counted

    ASSERT_TRUE(d.BeginScene());
    EXPECT_TRUE(d.Device->InScene());
    d.EndScene();
    // Presents on the device directly to see its result code, which d.Present() does not hand back
    // here.
    EXPECT_EQ(d.Device->Present(), SoftResult::Ok);
}

TEST_F(D3DDeviceTest, FrameRateUpdatesAfterMoreThanASecond) {
    TD3DDevice& d = Make();
    // The tick is set before BeginScene because that is where the frame is counted and the rate
    // updated. ASSERT_TRUE leaves just the lambda on failure, not the test.
    auto frame = [&](uint32_t now) {
        tick = now;
        ASSERT_TRUE(d.BeginScene());
        d.EndScene();
    };
    frame(5000); // first frame: the last tick is 0, so the rate is updated at once, to 0
    EXPECT_EQ(d.Fps, 0.0);
    EXPECT_EQ(d.FpsLastTick, 5000u);
    EXPECT_EQ(d.FpsFrames, 1u);
    frame(5500);
    frame(6000); // exactly 1000 ms: no update
    EXPECT_EQ(d.Fps, 0.0);
    EXPECT_EQ(d.FpsFrames, 3u);
    frame(6001);
    // At 6001 the difference is 1001 ms, above the limit of 1000. The three frames counted since
    // 5000 give 3 / 1001 * 1000, about 2.997; the counter then restarts with the current frame,
    // hence 1 below.
    EXPECT_DOUBLE_EQ(d.Fps, 3.0 / 1001 * 1000);
    EXPECT_EQ(d.FpsLastTick, 6001u);
    EXPECT_EQ(d.FpsFrames, 1u);
    // The tick count wraps around: the difference is taken unsigned.
    d.FpsLastTick = 0xFFFFFF00u;
    // 0x100 - 0xFFFFFF00 is 0x200 in 32-bit unsigned arithmetic, so the frame is merely added to
    // the count.
    frame(0x100);
    EXPECT_EQ(d.FpsFrames, 2u); // 512 ms: no update
}

TEST_F(D3DDeviceTest, SceneCallsAreAssertedWithTheDeviceResult) {
    TD3DDevice& d = Make();
    ASSERT_TRUE(d.BeginScene());
    try {
        d.BeginScene(); // already in a scene
        ADD_FAILURE();
    } catch (const EError& e) {
        std::string m = e.what();
        // Only the start of the message is compared, as the source line in it moves with edits to
        // the device code.
        EXPECT_EQ(m.rfind("Assertion failure (UD3DDevice, line ", 0), 0u) << m;
        EXPECT_NE(m.find("D3DLastError: " + std::to_string(SoftResult::InvalidCall) + ")"), std::string::npos)
            << m;
    }
    d.EndScene();
    // The scene was closed just above, so a second EndScene is refused and raises as well.
    EXPECT_THROW(d.EndScene(), EError);
}

TEST_F(D3DDeviceTest, DimScreenTwiceDarkensTwice) {
    TD3DDevice& d = Make();
    ASSERT_TRUE(d.BeginScene());
    std::fill_n(d.Device->BackBuffer(), 800 * 600, 0xC8C8C8u);
    d.DimScreen();
    EXPECT_EQ(Pixel(0, 0), 0x575757u); // 200 * (255 - 0x90) / 255 = 87
    EXPECT_EQ(Pixel(799, 599), 0x575757u);
    d.DimScreen();
    // The second pass works on the rounded result of the first: 87 * (255 - 0x90) / 255 = 37.9,
    // which rounds to 38, or 0x26.
    EXPECT_EQ(Pixel(400, 300), 0x262626u); // 87 -> 38
    // FillRect's states stay set.
    EXPECT_EQ(d.Device->GetRenderState(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(d.Device->GetTextureStageState(StageState::AlphaArg1),
              static_cast<uint32_t>(TextureArg::Diffuse));
    d.EndScene();
}

TEST_F(D3DDeviceTest, FillRectInterpolatesCornerColours) {
    TD3DDevice& d = Make();
    ASSERT_TRUE(d.BeginScene());
    d.Clear();
    // Horizontal: opaque black on the left edge to opaque red on the right, 256 wide.
    d.FillRect(TRect{100, 10, 356, 20}, {0xFF000000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF000000u});
    // Vertical: alpha 0 at the top to 255 at the bottom, white over black.
    d.FillRect(TRect{10, 100, 20, 356}, {0x00FFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
    for (int i = 0; i < 256; ++i) {
        // Colours are sampled at pixel centres, (i + 0.5) / 256 of the way across. Pixel 0 gives
        // 0.498 and rounds to 0, pixel 255 gives 254.502 and rounds to 255.
        uint32_t red = static_cast<uint32_t>(std::lrint(255.0 * (2 * i + 1) / 512));
        ASSERT_EQ(Pixel(100 + i, 15), red << 16) << i;
        ASSERT_EQ(Pixel(100 + i, 10), red << 16) << i;
        uint32_t grey = static_cast<uint32_t>(std::lrint(255.0 * (2 * i + 1) / 512));
        ASSERT_EQ(Pixel(15, 100 + i), grey * 0x010101u) << i;
    }
    // The right and bottom edges are exclusive: columns 100 to 355 and rows 10 to 19 are filled,
    // and their neighbours keep the cleared black.
    EXPECT_EQ(Pixel(99, 15), 0u);
    EXPECT_EQ(Pixel(356, 15), 0u);
    EXPECT_EQ(Pixel(100, 9), 0u);
    EXPECT_EQ(Pixel(100, 20), 0u);
    d.EndScene();
}

// With a window of the dummy video driver: full screen and back.
TEST_F(D3DDeviceTest, LeavingFullScreenRestoresTheWindowOfInitialization) {
    // The hint has to be set before the video subsystem starts, as the driver is chosen then.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("7 Tolvane", 120, 80, 800, 600, 0);
    ASSERT_TRUE(w);
    {
        TD3DDevice& d = Make(w);
        EXPECT_EQ(d.Wnd, w);
        // The rectangle holds edges, not a size: 120 + 800 = 920 and 80 + 600 = 680.
        EXPECT_EQ(d.WindowRect, (TRect{120, 80, 920, 680}));
        ASSERT_TRUE(d.Device->HasPresenter());
        // The move separates the two possible positions: leaving full screen goes back to 120, 80
        // saved by Initialize, not to 300, 200.
        SDL_SetWindowPosition(w, 300, 200); // moved after initialization
        d.ToggleFullScreen();
        EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP);
        EXPECT_EQ(d.PresentParams.DeviceWindow, w);
        ASSERT_TRUE(d.BeginScene());
        d.Clear();
        d.EndScene();
        d.Present();
        d.ToggleFullScreen();
        // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test rules
        // out both kinds of full screen.
        EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN);
        int x = 0, y = 0;
        SDL_GetWindowPosition(w, &x, &y);
        EXPECT_EQ(x, 120);
        EXPECT_EQ(y, 80);
        EXPECT_EQ(d.Device->PresentCount(), 1u);
        // The device goes before the window it presents to is destroyed.
        UD3DDevice::FreeD3DDevice();
    }
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
