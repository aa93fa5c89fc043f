#pragma once
// Fixtures of the frame tests: the demo folder's configuration, the
// windowless device with a scene begun, and the global sprite pool holding
// the demo pictures of the tips and the options dialog and plain pictures of
// the sizes the widget tests use ("fix/w<width>x<height>"); the mouse
// capture is released and the frame delta restored at the end.

#include "tests/TestSupport.h"
#include "tests/engine/DrawFixtures.h"
#include "tests/engine/ImageWriters.h"

#include "engine/UConfig.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UGWidget.h"
#include "platform/FileIO.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Loads the demo folder's Config.xml as the configuration.
inline void UseDemoConfig() {
    static const std::string text = FileIO::ReadWholeFile(std::string(TOLVANE_DEMO_DIR) + "/Config.xml");
    UUtils::SetConfigFromText(text);
}

// No widget holds the capture before and after a test.
struct CaptureReset {
    CaptureReset() { UGWidget::CapturedWidget = nullptr; }
    ~CaptureReset() { UGWidget::CapturedWidget = nullptr; }
};

struct DemoScreen {
    CaptureReset Capture;
    bool ConfigLoaded = (UseDemoConfig(), true);
    WindowlessDevice Device{true};
    GlobalPool Pool;

    DemoScreen() {
        const std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(TOLVANE_DEMO_DIR);
        try {
            Pool->ProcessFolder("ui/tips", "base", false);
            Pool->ProcessFolder("ui/options", "base", false);
            TempDir scratch;
            std::filesystem::current_path(scratch.path);
            std::filesystem::create_directories("graphics/fix");
            for (auto [w, h] : std::vector<std::pair<int, int>>{
                     {40, 20}, {100, 100}, {200, 200}, {10, 10}, {20, 20}, {50, 20}})
                ImageWriters::WritePngRGBA(
                    "graphics/fix/w" + std::to_string(w) + "x" + std::to_string(h) + ".png", w, h,
                    std::vector<uint32_t>(static_cast<size_t>(w * h), 0xFF808080u));
            Pool->ProcessFolder("fix", "base", false);
            std::filesystem::current_path(old);
        } catch (...) {
            std::filesystem::current_path(old);
            throw;
        }
        UUtils::SetFrameTime(0);
    }
    ~DemoScreen() { UUtils::SetFrameTime(0); }
    DemoScreen(const DemoScreen&) = delete;
    DemoScreen& operator=(const DemoScreen&) = delete;
};

// A message through the tree as the manager sends it: after a mouse up the
// capture is cleared, whoever held it.
inline TWidgetMessage Send(TGWidget& Root, uint16_t Msg, int X, int Y) {
    TWidgetMessage m;
    TWidgetMessage::Make(m, Msg, std::nullopt, X, Y);
    Root.DispatchTree(m);
    if (Msg == wmMouseUp)
        TGWidget::SetCaptured(nullptr);
    return m;
}
