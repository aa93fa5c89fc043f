#pragma once
// The menu screens over the demo folder: its configuration, the windowless
// device with a scene begun, the pictures the screens draw loaded into the
// global sprite pool, a scratch key store and a real manager whose screens
// come from the factories the test sets. The frame delta is the test's.

#include "tests/TestSupport.h"
#include "tests/engine/DrawFixtures.h"
#include "tests/frame/FrameFixtures.h"

#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UGRegistry.h"
#include "frame/UManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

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
};
