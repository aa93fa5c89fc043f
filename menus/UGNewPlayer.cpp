/*
 * Builds up a name from key messages and draws it each frame with a caret that blinks by a clock
 * advanced in AfterDraw. Return and Escape fire the handlers stored on the two buttons, so a key
 * and a click run the same code, and the setters rely on the buttons that the constructor added.
 */
#include "menus/UGNewPlayer.h"

#include "engine/UFont.h"
#include "engine/UUtils.h"
#include "frame/UBlink.h"
#include "frame/UGDialog.h"
#include "menus/UGPlayAs.h"

#include <cmath>

namespace {

// The field the name is centred in, pixels.
constexpr int NameFieldWidth = 270;

} // namespace

TGNewPlayer::TGNewPlayer(IManager* AManager) : Font(std::make_unique<TFont>("font03")), Manager(AManager) {
    auto k = LastKey();
    k->SetSprite("ui/newplayer/newplayer");
    k->X = 200;
    k->Y = 150;
    AddChild(UGDialog::Button("bt_ok", "ui/options/btok", 264, 336));
    AddChild(UGDialog::Button("bt_cancel", "ui/options/btcancel", 397, 336));
    UBlink::AddBlinks(this, "new_player");
}

TGNewPlayer::~TGNewPlayer() = default;

void TGNewPlayer::SetOnOk(TWidgetEvent Handler) {
    FindChild("bt_ok")->OnClick = std::move(Handler);
}

void TGNewPlayer::SetOnCancel(TWidgetEvent Handler) {
    FindChild("bt_cancel")->OnClick = std::move(Handler);
}

std::string TGNewPlayer::ShownText() const {
    // Counts the clock in twentieths of a second: ticks 6 to 9 of each ten show the caret, so 0.30
    // s shows it and 0.50 s, tick 10, hides it.
    const bool caret = std::lrint(CaretTime * 20) % 10 >= 6;
    return caret ? Name + "_" : Name;
}

void TGNewPlayer::AfterDraw() {
    UUtils::AddFrameTime(CaretTime);
    int w = 0;
    int h = 0;
    // Measured without the caret, so that the name does not shift sideways as the caret blinks.
    Font->TextExtent(UGPlayAs::DrawableText(*Font, Name), w, h);
    const int x = static_cast<int>(std::lrint(Current.X)) + 50 + (NameFieldWidth - w) / 2;
    const int y = static_cast<int>(std::lrint(Current.Y)) + 108;
    Font->TextOut(UGPlayAs::DrawableText(*Font, ShownText()), x, y);
}

void TGNewPlayer::WMKeyDown(TWidgetMessage& Msg) {
    Consume(Msg);
    if (!Msg.Data)
        return;
    const int key = *Msg.Data;
    if (key == vkBack) {
        if (!Name.empty())
            Name.pop_back();
    } else if (key == vkReturn) {
        Fire(FindChild("bt_ok")->OnClick);
    } else if (key == vkEscape) {
        Fire(FindChild("bt_cancel")->OnClick);
    } else if (key == vkSpace || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        if (Name.size() < MaxNameLength)
            Name += key >= 'A' && key <= 'Z' ? static_cast<char>(key - 'A' + 'a') : static_cast<char>(key);
    }
}
