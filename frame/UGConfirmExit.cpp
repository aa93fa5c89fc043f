#include "frame/UGConfirmExit.h"

#include "engine/UD3DDevice.h"
#include "frame/UBlink.h"
#include "frame/UGDialog.h"

#include <memory>

namespace {

// The part of the text picture that holds the short question.
constexpr int ShortTextWidth = 175;
constexpr int ShortTextHeight = 35;

} // namespace

TGConfirmExit::TGConfirmExit(bool FullText) {
    auto k = LastKey();
    k->SetSprite("ui/confirm/confirm");
    k->X = 250;
    k->Y = 150;

    auto text = std::make_unique<TGWidget>();
    auto t = text->LastKey();
    t->SetSprite("ui/confirm/exit");
    t->X = 348;
    t->Y = 232;
    if (!FullText) {
        t->SrcRight = ShortTextWidth;
        t->SrcBottom = ShortTextHeight;
    }
    AddChild(std::move(text));

    AddChild(UGDialog::Button("bt_yes", "ui/confirm/btyes", 324, 326));
    AddChild(UGDialog::Button("bt_no", "ui/confirm/btno", 457, 326));
    UBlink::AddBlinks(this, "confirm_exit");
}

void TGConfirmExit::SetOnYes(TWidgetEvent Handler) {
    FindChild("bt_yes")->OnClick = std::move(Handler);
}

void TGConfirmExit::SetOnNo(TWidgetEvent Handler) {
    FindChild("bt_no")->OnClick = std::move(Handler);
}

void TGConfirmExit::BeforeDraw() {
    UD3DDevice::D3DDevice->DimScreen();
}
