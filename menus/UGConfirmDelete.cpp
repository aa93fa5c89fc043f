/*
 * Builds a yes/no question from a background picture, a text picture and two buttons, and darkens
 * the screen in BeforeDraw. The owner supplies the button actions through SetOnYes and SetOnNo.
 */
#include "menus/UGConfirmDelete.h"

#include "engine/UD3DDevice.h"
#include "frame/UBlink.h"
#include "frame/UGDialog.h"

TGConfirmDelete::TGConfirmDelete() {
    auto k = LastKey();
    k->SetSprite("ui/confirm/confirm");
    k->X = 250;
    k->Y = 150;

    auto text = UGDialog::Make<TGWidget>("", 348, 232);
    text->LastKey()->SetSprite("ui/confirm/delplayer");
    AddChild(std::move(text));
    AddChild(UGDialog::Button("bt_yes", "ui/confirm/btyes", 324, 326));
    AddChild(UGDialog::Button("bt_no", "ui/confirm/btno", 457, 326));
    UBlink::AddBlinks(this, "confirm_delete");
}

void TGConfirmDelete::SetOnYes(TWidgetEvent Handler) {
    // The name must match the one given to the button in the constructor; a second call replaces
    // the handler.
    FindChild("bt_yes")->OnClick = std::move(Handler);
}

void TGConfirmDelete::SetOnNo(TWidgetEvent Handler) {
    FindChild("bt_no")->OnClick = std::move(Handler);
}

void TGConfirmDelete::BeforeDraw() {
    UD3DDevice::D3DDevice->DimScreen();
}
