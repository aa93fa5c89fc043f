/*
 * Dims the screen before a modal dialog's own picture, and assembles the yes/no question from a
 * background sprite, named buttons and sparkles.
 */
#include "frame/UGDialog.h"

#include "engine/UD3DDevice.h"
#include "frame/UBlink.h"

void TGModalDialog::BeforeDraw() {
    UD3DDevice::D3DDevice->DimScreen();
}

TGQuestion::TGQuestion(const std::string& TextImage, const std::string& Place) {
    auto k = LastKey();
    k->SetSprite("ui/confirm/confirm");
    k->X = 250;
    k->Y = 150;

    Text = AddChild(UGDialog::Picture(TextImage, 348, 232));
    AddChild(UGDialog::Button("bt_yes", "ui/confirm/btyes", 324, 326));
    AddChild(UGDialog::Button("bt_no", "ui/confirm/btno", 457, 326));
    UBlink::AddBlinks(this, Place);
}

// Finds the button by the name the constructor gave it, so both must change together; a new
// handler replaces the earlier one.
void TGQuestion::SetOnYes(TWidgetEvent Handler) {
    FindChild("bt_yes")->OnClick = std::move(Handler);
}

void TGQuestion::SetOnNo(TWidgetEvent Handler) {
    FindChild("bt_no")->OnClick = std::move(Handler);
}
