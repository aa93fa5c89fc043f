#pragma once
// The tests of the game screen's display parts (time bar, message scroll,
// roll menu): the board tests' demo folder, device and silent sound engine,
// with the pictures of the tips and the menu's dialogs loaded too; a game
// screen stand-in running level 1's first sub-level of the demo; a manager
// stand-in with one player whose tips go to that screen; frames of 1/64 s,
// so that the times of the tests are whole numbers of frames.

#include "tests/gameplay/BoardFixture.h"

#include "engine/UConfig.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UGWidget.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace hudtest {

inline constexpr double Frame = 1.0 / 64;

// The manager stand-in, recording the help screens asked for, with a music
// volume of the test's choice.
class HudManager : public boardtest::TestManager {
public:
    std::vector<bool> HelpShown;
    int MusicVolume = 100;
    void ShowHelp(bool FromGame) override { HelpShown.push_back(FromGame); }
    int GetMusicVolume() override { return MusicVolume; }
};

class HudTest : public boardtest::BoardTest {
public:
    static void SetUpTestSuite() {
        BoardTest::SetUpTestSuite();
        const auto old = std::filesystem::current_path();
        std::filesystem::current_path(TOLVANE_DEMO_DIR);
        for (const char* folder : {"ui/tips", "ui/rollmenu", "ui/confirm", "ui/options"})
            USpritePool::SpritePool->ProcessFolder(folder, "base", false);
        std::filesystem::current_path(old);
    }

protected:
    void SetUp() override {
        BoardTest::SetUp();
        UUtils::SetFrameTime(Frame);
        UGWidget::CapturedWidget = nullptr;
        Screen.SubLevelNode = DemoSubLevel();
        Manager.Player = &Player;
        Player.Tips->SetParent(&Screen);
    }
    void TearDown() override { UGWidget::CapturedWidget = nullptr; }

    // Level 1, pass 0, sub-level 1 of the demo configuration.
    static IXMLSubLevelType* DemoSubLevel() {
        return UUtils::Config->Get_Level()->Get_Item(0)->Get_Pass()->Get_Item(0)->Get_SubLevel(0);
    }
    void SetTimeLimit(const char* Value) {
        Screen.SubLevelNode->Node().attribute("TimeLimit").set_value(Value);
    }

    // A message through the screen's tree as the manager sends it: after a
    // mouse up the capture is cleared, whoever held it.
    TWidgetMessage Send(uint16_t Msg, int X, int Y, std::optional<int32_t> Data = std::nullopt) {
        TWidgetMessage m;
        TWidgetMessage::Make(m, Msg, Data, X, Y);
        Screen.DispatchTree(m);
        if (Msg == wmMouseUp)
            TGWidget::SetCaptured(nullptr);
        return m;
    }
    void Click(int X, int Y) {
        Send(wmMouseDown, X, Y);
        Send(wmMouseUp, X, Y);
    }
    TWidgetMessage Key(int Code) { return Send(wmKeyDown, 0, 0, Code); }

    TPlayer Player;
    boardtest::TestGameScreen Screen;
    HudManager Manager;
};

} // namespace hudtest
