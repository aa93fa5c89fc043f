/*
 * Drives the whole program through the fixture: a test prepares registry values, config and
 * bundles, calls Create(), then steps frames on the test's own tick count `now` until the form
 * reaches the wanted state. The path runs from splash through splash fading, loading, loaded and
 * closing fade to running, and the manager appears with the loaded state. Results are read from
 * the form's fields, the stored registry values, captured stderr and the software device's pixels.
 * A separate thread does the loading, so drawing and waiting have to allow for it. A test that
 * starts the program more than once resets the form in between.
 */
#include "ProgramFixture.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/USprite.h"
#include "engine/UUtils.h"
#include "frame/UFader.h"
#include "frame/UPlayer.h"
#include "tests/frame/NullGameScreen.h"

#include <cmath>
#include <csignal>
#include <sys/stat.h>
#include <thread>

using namespace programtest;

namespace {

// Modification time of a file in nanoseconds.
int64_t MTime(const std::string& path) {
    struct stat st {};
    // A missing file gives -1, so two missing files would compare as unchanged; callers check that
    // the file exists before they rely on the time.
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    // The cast comes before the multiplication so that the product is 64 bits wide: 2 s and 5 ns
    // give 2000000005.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

const char* const BundleIds[] = {"base",    "level01", "level02", "level03",
                                 "level04", "level05", "level06", "level07"};

// The loading bar's place on the screen.
constexpr int BarX = 220, BarY = 460, BarWidth = 359, BarHeight = 46;

// Reads the bar's place row by row, 46 rows of 359 pixels. Pixel (x, y) lands at index (y - 460) *
// 359 + (x - 220), so two results can be compared as whole vectors. It needs a living device,
// which is gone once the window has closed.
std::vector<uint32_t> BarPixels() {
    const SoftDevice& d = *UD3DDevice::D3DDevice->Device;
    std::vector<uint32_t> px;
    for (int y = BarY; y < BarY + BarHeight; ++y)
        for (int x = BarX; x < BarX + BarWidth; ++x)
            px.push_back(d.Pixel(x, y));
    return px;
}

TSprite* Picture(const std::string& id) {
    return USpritePool::SpritePool->GetSequence(id)->GetSprite(0);
}

// The bar's place as the loading screen should show it, drawn anew: Filled
// pixels of the bar over the loading screen, then the pulsing "loading"
// picture at Alpha (none when negative), then the picture Over.
std::vector<uint32_t> ExpectedBar(int Filled, int Alpha, const char* Over = nullptr) {
    // The loading thread may still be at work when a test asks for the expected picture. The lock
    // is held until the function returns, so it covers both the drawing and the reading back.
    UUtils::GlobalLockGuard lock;
    TD3DDevice* d = UD3DDevice::D3DDevice;
    EXPECT_TRUE(d->BeginScene());
    d->Clear();
    Picture("loading/loadingscreen")->Draw(0, 0);
    // The rectangle picks the leftmost Filled columns of the bar picture; it is cut off there, not
    // squeezed to that width.
    Picture("loading/loadingbar")->DrawRect(TRect{0, 0, Filled, BarHeight}, 255, BarX, BarY, 1, bmNormal);
    if (Alpha >= 0)
        Picture("loading/loading")->DrawScaled(Alpha, bmNormal, BarX, BarY, 1);
    if (Over)
        Picture(Over)->Draw(BarX, BarY);
    d->EndScene();
    // The expected picture has now replaced what the program drew, so callers must take their own
    // BarPixels() before they call this.
    return BarPixels();
}

// A main menu whose drawing does Fail once it is set.
class TFailingMenu : public TMainMenuScreenBase {
public:
    // Points to a function owned by the test. The menu is created during the start, and the
    // pointer lets the test arm the failure later; the function has to outlive the menu.
    std::function<void()>* Fail;
    explicit TFailingMenu(std::function<void()>* fail) : Fail(fail) {}
    void Show() override {}
    void BeforeDraw() override {
        // An empty function means the menu draws without trouble, which the start needs in order
        // to reach the running state.
        if (*Fail)
            (*Fail)();
    }
};

// A main menu that notes the keys it is given.
class TKeyMenu : public TMainMenuScreenBase {
public:
    std::vector<int>* Keys;
    explicit TKeyMenu(std::vector<int>* keys) : Keys(keys) {}
    void Show() override {}
    // A message without data is noted as -1, so it shows up in the list instead of going
    // unnoticed.
    void WMKeyDown(TWidgetMessage& Msg) override { Keys->push_back(Msg.Data.value_or(-1)); }
};

// A game screen that only counts what the frame asks of it.
class TCountingGameScreen : public TNullGameScreen {
public:
    int Wins = 0;
    void WinSubLevel() override { ++Wins; }
};

} // namespace

// Starts the program twice on the same folder and compares the bundle files' modification times:
// the first start has to create the files, the second has to leave them untouched. The saved data
// goes the same way, dropped by the first start and kept by the second.
TEST_F(ProgramTest, AFirstStartBuildsEveryBundleAndALaterStartNone) {
    WriteRegistryInteger("SplashScreen", 1);
    {
        TGRegistry reg;
        reg.WriteBinary("Data", "old profiles");
    }
    Create();
    EXPECT_EQ(form->State, TTolvaneForm::stSplash);
    std::vector<int64_t> times;
    for (const char* id : BundleIds) {
        std::string file = USpritePool::BundleFileName(id);
        EXPECT_TRUE(FileIO::FileExists(file)) << file;
        times.push_back(MTime(file));
    }
    // Reading a value that does not exist leaves the string alone, so "none" surviving the read
    // shows that "Data" was removed.
    std::string data = "none";
    TGRegistry().ReadBinary("Data", data);
    EXPECT_EQ(data, "none") << "the first start starts the saved data afresh";
    EXPECT_TRUE(FileIO::FileExists("docs/about.txt")) << "the copy list ran";
    // The first form has to be gone before "Data" is written again, so that only the second start
    // can touch the new value.
    form.reset();

    TGRegistry().WriteBinary("Data", "kept");
    Create();
    for (size_t i = 0; i < std::size(BundleIds); ++i)
        EXPECT_EQ(MTime(USpritePool::BundleFileName(BundleIds[i])), times[i]) << BundleIds[i];
    TGRegistry().ReadBinary("Data", data);
    EXPECT_EQ(data, "kept");
}

// Milliseconds become seconds with up to three decimals, trailing zeros and a bare comma dropped:
// 500 gives "0,5" and 3000 gives "3". There is no thousands separator, and the largest 32-bit
// count must not turn negative.
TEST(ProgramText, TheBundleBuildingLogsItsTimeInSecondsWithADecimalComma) {
    const std::pair<uint32_t, const char*> table[] = {
        {0, "0"},          {500, "0,5"},          {3000, "3"},
        {12345, "12,345"}, {1234567, "1234,567"}, {0xFFFFFFFFu, "4294967,295"},
    };
    for (auto [ms, seconds] : table)
        EXPECT_EQ(TTolvaneForm::LoadingTimeLine(ms), std::string("Total loading time: ") + seconds);
}

TEST_F(ProgramTest, TheFirstStartsProgressWindow) {
    TInstallProgress progress;
    TProgressWindow& w = progress.Window();
    EXPECT_STREQ(SDL_GetWindowTitle(w.Handle()), "Erstmalige 7 Tolvane-Initialisierung");
    int width = 0, height = 0;
    SDL_GetWindowSize(w.Handle(), &width, &height);
    EXPECT_EQ(width, 339);
    EXPECT_EQ(height, 62);
    // The bar is 305 pixels long: one step of 25 fills 12 of them.
    w.SetMax(25);
    w.SetPosition(1);
    // 1 * 305 / 25 = 12.2, of which 12 whole pixels are filled.
    EXPECT_EQ(w.FilledWidth(), 12);
    w.SetPosition(25);
    EXPECT_EQ(w.FilledWidth(), 305);
}

// Follows one start through its states in order and checks at each change the time it took and
// what the form offers by then.
TEST_F(ProgramTest, StartUpRunsFromTheSplashThroughTheLoadingToTheMainMenu) {
    CopyBuiltBundles();
    Create();
    ASSERT_EQ(form->State, TTolvaneForm::stSplash);
    EXPECT_DOUBLE_EQ(form->SplashTimeLeft, 3.0); // "SplashScreenTimeout" of the demo
    // The splash fades over its last second, then the loading starts.
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stSplashFading; }));
    // Time runs in frames of 20 ms, so the first frame below one second finds at least 0.98 s
    // left.
    EXPECT_LT(form->SplashTimeLeft, 1.0);
    EXPECT_GE(form->SplashTimeLeft, 0.98);
    EXPECT_FALSE(form->GetFader()->IsDone());
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stLoading; }));
    EXPECT_EQ(form->EstimatedTime, 10.0); // no value stored yet
    // Clicks reach nobody while there is no manager.
    Click(300, 480);
    EXPECT_EQ(form->GetManager(), nullptr);

    const uint32_t loadStart = now;
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stLoaded; }));
    // The loading lasts at least 2 s on the tick count, however fast the bundle reads.
    EXPECT_GE(now - loadStart, 2000u);
    ASSERT_NE(form->GetManager(), nullptr);
    EXPECT_EQ(form->Window().GetTimerInterval(), 10u);
    // The bar stays full from now on, and the next start expects this loading's time.
    EXPECT_LE(form->EstimatedTime, form->ElapsedTime);
    // The registry holds whole milliseconds: an estimate of 2.02 s is stored as 2020. The -1 would
    // show that nothing was stored.
    EXPECT_EQ(TGRegistry().ReadInteger("EstimateLoadingTime", -1),
              static_cast<int>(std::nearbyint(form->EstimatedTime * 1000)));

    Click(300, 480);
    EXPECT_EQ(form->State, TTolvaneForm::stClosingFade);
    const uint32_t fadeStart = now;
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stRunning; }));
    // The fade lasts half a second and its end is noticed only by a frame, so it may be seen up to
    // one 20 ms frame late.
    EXPECT_GE(now - fadeStart, 500u);
    EXPECT_LE(now - fadeStart, 520u);
    EXPECT_TRUE(form->GetFader()->IsDone());
    EXPECT_NE(form->GetManager()->GetCurrentScreen(), nullptr);
}

TEST_F(ProgramTest, TheLoadingBarGrowsUnderThePulsingPictureAndTheButtonCoversItFull) {
    CopyBuiltBundles();
    WriteRegistryInteger("SplashScreen", 0);
    // 1000 ms makes the estimate 1 s, so the filled share of the bar equals the elapsed seconds. A
    // smaller value would be replaced by the default of 10 s.
    WriteRegistryInteger("EstimateLoadingTime", 1000);
    Create();
    ASSERT_EQ(form->State, TTolvaneForm::stLoading);
    // Frames of 20 ms: after 0.2 s the bar is 0.2 * 359 = 71.8 -> 72 pixels
    // long under alpha |cos 0.8| * 255 = 177.7 -> 178; after 0.4 s 144 pixels
    // under the least alpha, 0.5 * 255 = 127.5 -> 128.
    const struct { int frames, filled, alpha; } steps[] = {{10, 72, 178}, {10, 144, 128}};
    // The steps add up: the second runs ten more frames, which makes 20 frames or 0.4 s since the
    // loading began.
    for (auto step : steps) {
        for (int i = 0; i < step.frames; ++i)
            Frame();
        ASSERT_EQ(form->State, TTolvaneForm::stLoading);
        std::vector<uint32_t> shown = BarPixels();
        EXPECT_TRUE(shown == ExpectedBar(step.filled, step.alpha)) << step.filled;
    }
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stLoaded; }));
    // RunUntil stops as soon as the state has changed; one more frame makes sure that the picture
    // compared is that of the loaded state.
    Frame();
    std::vector<uint32_t> shown = BarPixels();
    EXPECT_TRUE(shown == ExpectedBar(BarWidth, -1, "loading/click01"));
}

// The estimate becomes 0 here and the next frame adds no time, so a plain elapsed / estimate would
// be 0 / 0. The bar has to come out full all the same.
TEST_F(ProgramTest, ALoadingThatNoFrameDrewLeavesAFullBar) {
    CopyBuiltBundles();
    WriteRegistryInteger("SplashScreen", 0);
    Create();
    // Minimised through the whole loading: no frame adds to the loading's
    // time, so the bar's estimate becomes 0.
    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stLoaded; }));
    EXPECT_EQ(form->EstimatedTime, 0.0);
    EXPECT_EQ(TGRegistry().ReadInteger("EstimateLoadingTime", -1), 0);
    // Restored and repainted within the same millisecond: a frame of no time.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(form->Window().Handle());
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    // SDL copies the event into its queue, so the same variable can be changed and pushed again.
    // Both events are handled in one ProcessEvents() call, with no tick of the clock between them.
    SDL_PushEvent(&e);
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&e);
    form->Window().ProcessEvents();
    // A frame that fails closes the window and frees the device, and BarPixels() would then read
    // through a null pointer; hence ASSERT.
    ASSERT_FALSE(form->Stopped);
    std::vector<uint32_t> shown = BarPixels();
    EXPECT_TRUE(shown == ExpectedBar(BarWidth, -1, "loading/click01"));
}

TEST_F(ProgramTest, TheLoadingWaitsItsTwoSecondsAcrossTheTickCountsWrap) {
    CopyBuiltBundles();
    WriteRegistryInteger("SplashScreen", 0);
    // 701 ms before the count returns to 0, so the loading's wait of 2000 ms has to cross the
    // wrap.
    now = 0xFFFFFFFFu - 700;
    Create();
    Frame(); // starts the thread
    const uint32_t start = now;
    // The clock stands still until the bundle is read, so that the whole
    // wait lies on the tick count and across its wrap.
    auto realStart = std::chrono::steady_clock::now();
    // Polls on the real clock, since the thread reads the bundle in real time while `now` stands
    // still. The limit of 60 s turns a loading that hangs into a failure instead of an endless
    // test.
    while (!USpritePool::SpritePool->FindSequence("fonts/font01")) {
        ASSERT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(60));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stLoaded; }));
    EXPECT_LT(now.load(), start) << "the tick count wrapped";
    // The unsigned difference stays right across the wrap: from 4294966595 to 1300 it is 2001.
    EXPECT_GE(now - start, 2000u);
}

// Checks both limits of the splash with the first frame's 20 ms taken off: nothing left goes
// straight to the loading, less than a second (0.5 - 0.02 = 0.48) starts the fade, and 1.48 s
// stays on the splash.
TEST_F(ProgramTest, AShortSplashFadesOrLoadsInTheFirstFrame) {
    CopyBuiltBundles();
    const struct {
        const char* timeout;
        uint8_t state; // after the first frame
        bool fading;
    } cases[] = {{"0", TTolvaneForm::stLoading, false},
                 {"-1,5", TTolvaneForm::stLoading, false},
                 {"0,5", TTolvaneForm::stSplashFading, true},
                 {"1,5", TTolvaneForm::stSplash, false}};
    const std::string config = FileIO::ReadWholeFile("Config.xml");
    for (const auto& c : cases) {
        // Each case edits a copy of the original text. Replacing within the file of the case
        // before would fail, as "3,0" is no longer in it.
        std::string text = config;
        const std::string demo = "SplashScreenTimeout=\"3,0\"";
        const size_t at = text.find(demo);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, demo.size(), std::string("SplashScreenTimeout=\"") + c.timeout + "\"");
        FileIO::WriteFileAtomic("Config.xml", text);
        Create();
        // Even a timeout of 0 or less starts on the splash; the state changes in a frame, not in
        // Create().
        ASSERT_EQ(form->State, TTolvaneForm::stSplash) << c.timeout;
        Frame();
        EXPECT_EQ(form->State, c.state) << c.timeout;
        EXPECT_EQ(form->GetFader()->IsDone(), !c.fading) << c.timeout;
        form.reset();
    }
}

// The stored milliseconds become seconds, 2500 giving 2.5. A missing value, one below 1000, a
// negative one and one of the wrong type all fall back to 10 s.
TEST_F(ProgramTest, EstimatedLoadingTimeComesFromTheLastLoading) {
    CopyBuiltBundles();
    struct Case {
        std::function<void(TGRegistry&)> store;
        double estimate;
    };
    const Case cases[] = {
        {[](TGRegistry&) {}, 10.0},
        {[](TGRegistry& r) { r.WriteInteger("EstimateLoadingTime", 2500); }, 2.5},
        {[](TGRegistry& r) { r.WriteInteger("EstimateLoadingTime", 999); }, 10.0},
        {[](TGRegistry& r) { r.WriteInteger("EstimateLoadingTime", -4000); }, 10.0},
        {[](TGRegistry& r) { r.WriteBinary("EstimateLoadingTime", "2500"); }, 10.0},
    };
    for (const Case& c : cases) {
        {
            TGRegistry reg;
            // The loading of the case before has stored its own time, which would otherwise stand
            // in for the missing value.
            reg.DeleteValue("EstimateLoadingTime");
            reg.WriteInteger("SplashScreen", 0);
            c.store(reg);
        }
        Create();
        EXPECT_EQ(form->State, TTolvaneForm::stLoading);
        EXPECT_EQ(form->EstimatedTime, c.estimate);
        ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stLoaded; }));
        form.reset();
    }
}

// Tries to close the program by SDL's quit event during the splash and by Close() once loaded, and
// both are refused. The same quit event closes it once it runs, and closing frees the device and
// writes the settings.
TEST_F(ProgramTest, ClosingIsRefusedBeforeTheGameRunsAndSavesOnClose) {
    CopyBuiltBundles();
    WriteRegistryInteger("FullScreen", 0);
    Create();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    form->Window().ProcessEvents();
    EXPECT_FALSE(form->Window().IsClosed());
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stLoaded; }));
    form->Window().Close();
    EXPECT_FALSE(form->Window().IsClosed());
    Click(300, 480);
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stRunning; }));
    form->GetManager()->SetMusicVolume(33);
    SDL_PushEvent(&quit);
    form->Window().ProcessEvents();
    EXPECT_TRUE(form->Window().IsClosed());
    EXPECT_EQ(UD3DDevice::D3DDevice, nullptr);
    EXPECT_EQ(TGRegistry().ReadInteger("FullScreen", -1), 0);
    std::string data;
    TGRegistry().ReadBinary("Data", data);
    ASSERT_GE(data.size(), 4u);
    // 0x64 is 100 and 0x21 is 33, the music volume set above; the effects volume comes first.
    EXPECT_EQ(data.substr(0, 4), std::string("\x02\x64\x02\x21", 4)) << "effects 100, music 33";
}

// An error while saving must not keep the window open: it is reported, the exit code becomes 1,
// and destroying the form afterwards still frees the device and the sprite pool.
TEST_F(ProgramTest, AClosingThatFailsEndsTheProgramWithItsMessage) {
    CopyBuiltBundles();
    StartToRunning();
    // The registry cannot be opened any more: its folder would lie below a file.
    FileIO::WriteFileAtomic((dir.path / "blocked").string(), "");
    TGRegistry::SetRootForTests((dir.path / "blocked/registry").string());
    ::testing::internal::CaptureStderr();
    form->Window().Close();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("TGRegistry.Create failed"), std::string::npos) << err;
    EXPECT_TRUE(form->Window().IsClosed());
    EXPECT_EQ(form->ExitCode(), 1);
    form.reset();
    EXPECT_EQ(UD3DDevice::D3DDevice, nullptr);
    EXPECT_EQ(USpritePool::SpritePool, nullptr);
}

TEST_F(ProgramTest, TheManagerIsAskedToQuitAndTheWindowCloses) {
    CopyBuiltBundles();
    StartToRunning();
    form->GetManager()->Terminate();
    // Terminate() only leaves a request, which the next frame acts on by closing the window.
    Frame();
    EXPECT_TRUE(form->Window().IsClosed());
    EXPECT_EQ(form->ExitCode(), 0);
}

// Losing the focus and being minimised both mute, but the volumes may be noted only at the first
// of them. A second noting would store 0 and 0, and neither restoring nor saving could bring back
// 60 and 40.
TEST_F(ProgramTest, MutingOnDeactivationAndMinimisingHappensOnceAndCloseSavesTheVolumesBefore) {
    CopyBuiltBundles();
    Create();
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); // no manager yet: nothing to mute
    EXPECT_FALSE(form->SoundMuted);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stLoaded; }));
    TManager* m = form->GetManager();
    m->SetMusicVolume(60);
    m->SetSoundVolume(40);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(form->SoundMuted);
    EXPECT_EQ(m->GetMusicVolume(), 0);
    EXPECT_EQ(m->GetSoundVolume(), 0);
    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); // still minimised: nothing comes back
    EXPECT_EQ(m->GetMusicVolume(), 0);
    WindowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_FALSE(form->SoundMuted);
    EXPECT_EQ(m->GetMusicVolume(), 60);
    EXPECT_EQ(m->GetSoundVolume(), 40);

    // Closed while minimised: "Data" keeps the volumes from before the muting.
    Click(300, 480);
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stRunning; }));
    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(form->SoundMuted);
    uint32_t before = now;
    Frame(); // an inactive frame only presents
    // The clock still moves on, so an inactive frame goes through its normal wait.
    EXPECT_GT(now, before);
    form->Window().Close();
    ASSERT_TRUE(form->Window().IsClosed());
    std::string data;
    TGRegistry().ReadBinary("Data", data);
    ASSERT_GE(data.size(), 4u);
    // 0x28 is 40 for the effects and 0x3C is 60 for the music, although the form is muted at this
    // moment.
    EXPECT_EQ(data.substr(0, 4), std::string("\x02\x28\x02\x3C", 4)) << "effects 40, music 60";
}

TEST_F(ProgramTest, F5WinsTheSubLevelOnlyForTheCheatNameAndF8TogglesTheDebugLine) {
    CopyBuiltBundles();
    TCountingGameScreen* game = nullptr;
    factories.GameScreen = [&](int, int, double, double, int, bool, IManager*) {
        auto g = std::make_unique<TCountingGameScreen>();
        // The test keeps a plain pointer while the ownership goes to the caller of the factory, so
        // `game` is valid only as long as that screen lives.
        game = g.get();
        return g;
    };
    StartToRunning();
    TManager* m = form->GetManager();
    m->PlayLevel(1);
    ASSERT_NE(game, nullptr);
    m->GetCurrentPlayer()->Name = "Quibzen";
    Key(SDLK_F5);
    EXPECT_EQ(game->Wins, 0);
    m->GetCurrentPlayer()->Name = TTolvaneForm::CheatCode;
    Key(SDLK_F5);
    EXPECT_EQ(game->Wins, 1);
    EXPECT_FALSE(form->ShowStats);
    Key(SDLK_F8);
    EXPECT_TRUE(form->ShowStats);
    Frame();
    // The line's "v" at (0, 0) in white over the screen (black after the fade
    // here): its top row lights the glyph's two outer columns only.
    const SoftDevice& d = *UD3DDevice::D3DDevice->Device;
    // The mask drops the top byte, so only the three colour channels are compared.
    EXPECT_EQ(d.Pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(d.Pixel(4, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(d.Pixel(2, 0) & 0xFFFFFF, 0u);
    Key(SDLK_F8);
    EXPECT_FALSE(form->ShowStats);
    // The frame rate has two decimals after a comma, and a rate of 0 still prints both.
    EXPECT_EQ(TTolvaneForm::DebugLine("1.0 demo", 59.945), "v1.0 demo FPS: 59,95");
    EXPECT_EQ(TTolvaneForm::DebugLine("2", 0), "v2 FPS: 0,00");
}

TEST_F(ProgramTest, KeysReachTheGameOnlyOnceItRunsAndAltEnterTogglesFullScreenThere) {
    CopyBuiltBundles();
    WriteRegistryInteger("FullScreen", 0);
    std::vector<int> keys;
    factories.MainMenu = [&](IManager*) { return std::make_unique<TKeyMenu>(&keys); };
    Create();
    TD3DDevice* device = UD3DDevice::D3DDevice;
    // Without a full screen format the toggle could not work at all, and the refusals below would
    // prove nothing about the state.
    ASSERT_NE(device->FullScreenFormat, PixelFormat::Unknown);
    Key(SDLK_RETURN, KMOD_LALT);
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stLoaded; }));
    Key(SDLK_RETURN, KMOD_LALT);
    Key(SDLK_a);
    EXPECT_FALSE(device->FullScreen);
    Click(300, 480);
    ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stRunning; }));
    EXPECT_TRUE(keys.empty());

    Key(SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(device->FullScreen);
    Key(SDLK_F8);
    Key(SDLK_F5);
    Key(SDLK_ESCAPE);
    form->GetManager()->EnableInput(false); // keys go on regardless
    Key(SDLK_a);
    // Enter is 13, Escape 27 and the letter A 65, whatever its case. Alt+Enter toggles the full
    // screen and still reaches the menu, while F8 and F5 do not.
    EXPECT_EQ(keys, (std::vector<int>{13, 27, 65}));
    Key(SDLK_RETURN, KMOD_RALT);
    EXPECT_FALSE(device->FullScreen);
}

TEST_F(ProgramTest, AFrameThatFailsEndsTheProgramOnceWithItsMessage) {
    CopyBuiltBundles();
    std::function<void()> fail;
    factories.MainMenu = [&](IManager*) { return std::make_unique<TFailingMenu>(&fail); };
    const struct {
        std::function<void()> fail;
        const char* message;
    } cases[] = {
        {[] { throw EError("The menu cannot be drawn"); }, "The menu cannot be drawn"},
        // The frame's own end of the scene fails then (and must not end the
        // program without a word).
        {[] { UD3DDevice::D3DDevice->EndScene(); }, "Assertion failure"},
    };
    for (const auto& c : cases) {
        // The order matters: the function is emptied before the start so that the menu can draw
        // until the game runs, and armed only afterwards.
        fail = nullptr;
        StartToRunning();
        fail = c.fail;
        ::testing::internal::CaptureStderr();
        // The first frame fails; the other four show that a stopped program neither draws nor
        // reports again, which the count of one line break below confirms.
        for (int i = 0; i < 5; ++i)
            Frame();
        std::string err = ::testing::internal::GetCapturedStderr();
        // rfind with position 0 matches only at the very start, so nothing may be printed before
        // the message.
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(form->Stopped);
        EXPECT_TRUE(form->Window().IsClosed());
        EXPECT_EQ(form->ExitCode(), 1);
        form.reset();
    }
}

TEST_F(ProgramTest, AFailedLoadingIsReportedWithItsOwnMessageBeforeAnyManager) {
    CopyBuiltBundles();
    // Spoils the files whose names begin with "base." but leaves them in place, so the failure
    // comes from reading the bundle in the loading and not from a missing file.
    for (auto& e : fs::directory_iterator(DataFolder()))
        if (e.path().filename().string().rfind("base.", 0) == 0)
            FileIO::WriteFileAtomic(e.path().string(), "not a bundle");
    WriteRegistryInteger("SplashScreen", 0);
    Create();
    ::testing::internal::CaptureStderr();
    // The result is not asserted here, because leaving the test at this point would skip the end
    // of the stderr capture; Stopped is checked below instead.
    RunUntil([&] { return form->Stopped; });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(form->Stopped);
    EXPECT_EQ(form->GetManager(), nullptr);
    EXPECT_EQ(form->ExitCode(), 1);
    EXPECT_NE(err.find("TSpritePool.LoadBundle"), std::string::npos) << err;
}

TEST_F(ProgramTest, ASecondInstanceIsRefused) {
    // The test takes the instance mark itself, so ProgramMain finds it taken and returns 1 before
    // it needs the empty factories.
    ASSERT_TRUE(UUtils::IsFirstInstance("7Tolvane"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ProgramMain(TScreenFactories{}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "7 Tolvane already running\n");
}

TEST_F(ProgramTest, OutsideAWorkingFolderTheProgramSaysSoAndEnds) {
    fs::current_path(dir.path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ProgramMain(TScreenFactories{}), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("working folder"), std::string::npos);
}

TEST_F(ProgramTest, SignalsKeepTheirDefaultActionFromTheStart) {
    CopyBuiltBundles();
    // As in a fresh process: nothing has told SDL yet to leave the signals alone.
    SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    Create();
    // SIGTERM and Ctrl+C end the program: as close requests they would be
    // refused until the game runs.
    for (int sig : {SIGTERM, SIGINT}) {
        // With a null new action, sigaction only reads the present handler and changes nothing.
        struct sigaction sa {};
        ::sigaction(sig, nullptr, &sa);
        EXPECT_EQ(sa.sa_handler, SIG_DFL) << sig;
    }
}
