#pragma once
// The whole program frame in a scratch home: a working folder that copies
// the demo folder's configuration and links its pictures and sounds, fresh
// XDG folders, a fake tick count that advances one timer interval a frame,
// SDL's dummy video and audio drivers, and no display (a failure's message
// box would wait for a click). Bundles built once per test
// program are copied in where a test does not look at the building itself.

#include "tests/SdlEvents.h"
#include "tests/TestSupport.h"

#include "engine/UConfig.h"
#include "engine/USpritePool.h"
#include "frame/UGRegistry.h"
#include "frame/UManager.h"
#include "frame/UTolvaneForm.h"
#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace programtest {

namespace fs = std::filesystem;

// A working folder over the demo data.
inline void MakeWorkFolder(const fs::path& work) {
    const fs::path demo = TOLVANE_DEMO_DIR;
    fs::create_directories(work / "docs");
    fs::copy_file(demo / "Config.xml", work / "Config.xml");
    fs::copy_file(demo / "extract.lst", work / "extract.lst");
    for (auto& e : fs::directory_iterator(demo / "docs"))
        if (e.path().filename() != "about.txt")
            fs::copy_file(e.path(), work / "docs" / e.path().filename());
    fs::create_directory_symlink(demo / "graphics", work / "graphics");
    fs::create_directory_symlink(demo / "audio", work / "audio");
}

struct ProgramTest : ::testing::Test {
    TempDir dir;
    ScopedEnv home{"HOME", dir.path.c_str()};
    ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path / "data").c_str()};
    ScopedEnv configHome{"XDG_CONFIG_HOME", (dir.path / "config").c_str()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path.c_str()};
    ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
    ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    ScopedEnv x11{"DISPLAY", nullptr};
    ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
    fs::path oldCwd = fs::current_path();
    // Read by the loading thread too.
    std::atomic<uint32_t> now{100000};
    TScreenFactories factories;
    std::unique_ptr<TTolvaneForm> form;

    void SetUp() override {
        MakeWorkFolder(dir.path / "work");
        fs::current_path(dir.path / "work");
        Clock::SetTickSource([this] { return now.load(); });
        // The registry key comes from the configuration: values a test
        // stores before the first form must land where the form reads them.
        UUtils::LoadConfig();
    }
    void TearDown() override {
        form.reset();
        Clock::SetTickSource({});
        fs::current_path(oldCwd);
        TGRegistry::SetRootForTests("");
    }

    std::string DataFolder() const { return (dir.path / "data/7Tolvane/").string(); }

    // Bundles of this test program's first build, copied into the data folder.
    void CopyBuiltBundles() {
        // One build of the bundles serves every test program of this build
        // tree: the first to come builds them under a lock, the others copy.
        // The demo folder's generation empties the cache.
        const fs::path cache = TOLVANE_TEST_BUNDLE_DIR;
        fs::create_directories(cache.parent_path());
        struct FileLock {
            int fd;
            explicit FileLock(const std::string& path)
                : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
                if (fd >= 0)
                    ::flock(fd, LOCK_EX);
            }
            ~FileLock() {
                if (fd >= 0)
                    ::close(fd);
            }
        } lock(cache.string() + ".lock");
        if (!fs::exists(cache / "complete")) {
            fs::remove_all(cache);
            fs::create_directories(cache);
            auto made = std::make_unique<TTolvaneForm>(factories);
            made.reset();
            for (auto& e : fs::directory_iterator(DataFolder()))
                if (e.path().extension() == ".pak")
                    fs::copy_file(e.path(), cache / e.path().filename());
            fs::remove_all(dir.path / "data");
            fs::remove_all(dir.path / "config");
            FileIO::WriteFileAtomic((cache / "complete").string(), "");
        }
        fs::create_directories(DataFolder());
        for (auto& e : fs::directory_iterator(cache))
            if (e.path().extension() == ".pak")
                fs::copy_file(e.path(), DataFolder() + e.path().filename().string());
    }

    void WriteRegistryInteger(const std::string& name, int value) {
        TGRegistry reg;
        reg.WriteInteger(name, value);
    }

    void Create() { form = std::make_unique<TTolvaneForm>(factories); }

    // One timer interval later, the window's events and its timer tick.
    void Frame() {
        now += form->Window().GetTimerInterval();
        form->Window().ProcessEvents();
    }
    // Frames until Done holds (true) or the frame budget runs out (false).
    // The loading thread runs in real time, so the budget also has a
    // real-time bound.
    bool RunUntil(const std::function<bool()>& Done, int MaxFrames = 100000) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < MaxFrames && !form->Window().IsClosed(); ++i) {
            if (Done())
                return true;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120))
                return false;
            Frame();
        }
        return Done();
    }
    void Push(uint32_t type, int x, int y) { SdlEvents::PushMouse(type, x, y); }
    void Click(int x, int y) {
        SdlEvents::PushClick(x, y);
        form->Window().ProcessEvents();
    }
    // A key-down of the layout's symbol sym; repeat marks one of a held key.
    void Key(int32_t sym, uint16_t mod = 0, uint8_t repeat = 0,
             SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.keysym.scancode = scancode;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
        form->Window().ProcessEvents();
    }
    void WindowEvent(uint8_t event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        e.window.windowID = SDL_GetWindowID(form->Window().Handle());
        SDL_PushEvent(&e);
        form->Window().ProcessEvents();
    }
    // From a new form to the running state, through the click button.
    void StartToRunning() {
        Create();
        ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stLoaded; }));
        Click(300, 480);
        ASSERT_TRUE(RunUntil([&] { return form->State == TTolvaneForm::stRunning; }));
    }
};

} // namespace programtest
