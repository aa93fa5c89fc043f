#pragma once
// The menu screens over the demo folder: its configuration, the windowless
// device with a scene begun, the pictures the screens draw loaded into the
// global sprite pool, a scratch key store and a real manager whose screens
// come from the factories the test sets. The frame delta is the test's.
// Screens that return to a running game get a game screen that only records;
// screens that play sounds get an offline sound engine of silent sounds.

#include "tests/TestSupport.h"
#include "tests/engine/DrawFixtures.h"
#include "tests/frame/FrameFixtures.h"
#include "tests/frame/ManagerFixtures.h"
#include "tests/gameplay/BoardDoubles.h"

#include "engine/USoundEngine.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UGRegistry.h"
#include "frame/UManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct ScreensFixture : ::testing::Test {
    CaptureReset Capture;
    bool ConfigLoaded = (UseDemoConfig(), true);
    WindowlessDevice Device{true};
    GlobalPool Pool;
    TempDir Registry;
    TScreenFactories Factories;
    std::unique_ptr<TManager> Manager;

    // Loads the demo folder's picture folders into the pool.
    void LoadFolders(std::initializer_list<const char*> Folders) {
        for (const char* f : Folders)
            Pool->ProcessFolder(f, "base", false);
    }
    // The screens read fonts by their relative paths: the demo folder is the
    // working folder while a test runs.
    std::filesystem::path OldCwd = std::filesystem::current_path();
    void SetUp() override {
        std::filesystem::current_path(TOLVANE_DEMO_DIR);
        TGRegistry::SetRootForTests(Registry / "reg");
        UUtils::SetFrameTime(0);
    }
    void TearDown() override {
        Manager.reset();
        USoundEngine::SoundEngine.reset();
        TGRegistry::SetRootForTests("");
        UUtils::SetFrameTime(0);
        std::filesystem::current_path(OldCwd);
    }
    void MakeManager() { Manager = std::make_unique<TManager>(Factories); }
    // One frame of Seconds: the current screen drawn.
    void Frame(double Seconds) {
        UUtils::SetFrameTime(Seconds);
        Manager->Render();
    }
    void Key(int Code) { Manager->KeyDown(Code); }
    // A press and release at (X, Y).
    void Click(int X, int Y) {
        Manager->MouseDown(X, Y);
        Manager->MouseUp(X, Y);
    }

    // Game screens made by the manager record what happens to them here.
    mgrtest::TScreenLog GameLog;
    void WithGameScreen() {
        Factories.GameScreen = [this](int Level, int SubLevel, double Score, double LifeScore, int Lives,
                                      bool PlayAny, IManager* M) {
            return std::make_unique<mgrtest::TFakeGame>(&GameLog, Level, SubLevel, Score, LifeScore, Lives,
                                                        PlayAny, M);
        };
    }

    // Every sound of the configuration, silent, on a mixer nobody pulls: the
    // voices it holds tell how often each sound was started.
    static void SilentSounds() { boardtest::MakeSilentSoundEngine(); }
    static int Voices(const std::string& Id) {
        TSound* s = USoundEngine::SoundEngine->GetSound(Id);
        return USoundEngine::SoundEngine->Performance->VoiceCount(s->SegmentId);
    }

    // --- pixels ---------------------------------------------------------------------------
    using TShot = std::vector<uint32_t>;
    // The back buffer now.
    static TShot Shot() {
        const SoftDevice& d = DeviceFixture::Dev();
        return TShot(d.BackBuffer(), d.BackBuffer() + 800 * 600);
    }
    // Indexes (y * 800 + x) of the pixels where two shots differ.
    static std::set<int> Changed(const TShot& A, const TShot& B) {
        std::set<int> out;
        for (size_t i = 0; i < A.size(); ++i)
            if ((A[i] & 0xFFFFFF) != (B[i] & 0xFFFFFF))
                out.insert(static_cast<int>(i));
        return out;
    }
    // The pixels Draw changes on a black and on a white screen: where it
    // leaves a visible mark.
    static std::set<int> Footprint(const std::function<void()>& Draw) {
        std::set<int> out;
        for (uint32_t ground : {0x000000u, 0xFFFFFFu}) {
            DeviceFixture::ClearTo(ground);
            const TShot before = Shot();
            Draw();
            for (int i : Changed(before, Shot()))
                out.insert(i);
        }
        return out;
    }
    // The bounding box of a set of pixels: left, top, right, bottom (inclusive).
    static std::array<int, 4> Box(const std::set<int>& Pixels) {
        std::array<int, 4> b{800, 600, -1, -1};
        for (int i : Pixels) {
            b[0] = std::min(b[0], i % 800);
            b[1] = std::min(b[1], i / 800);
            b[2] = std::max(b[2], i % 800);
            b[3] = std::max(b[3], i / 800);
        }
        return b;
    }
};
