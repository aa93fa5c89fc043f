/*
 * Drives a parchment menu as a small state machine: a click or a key asks for Open or Close, Roll
 * queues the keys of the animation, and BeforeDraw moves RollState on once those keys have run
 * out. The owner's events fire at the click, not at the end of the roll. The two dialogs are
 * hidden children, and their answers come back through the callbacks set in the constructor.
 * Active gates the click and key handlers, while Open and Close ignore it.
 */
#include "gameplay/UGRollMenu.h"

#include "frame/UCore.h"
#include "frame/UGConfirmExit.h"
#include "frame/UGDialog.h"
#include "frame/UGOptions.h"

#include <memory>
#include <string>

namespace {

constexpr int EscapeKey = 27;
// The parchment shows its frame 4 throughout.
constexpr double ParchmentFrame = 4.999;
// A roll lasts 0.2 + 0.3 = 0.5 s, and IsFinished holds RollState back for the rest as well.
constexpr double RollSeconds = 0.2;
constexpr double RestSeconds = 0.3;

// The buttons that come and go with the parchment. Each name must also stand in the table of
// CreateButtons, as EnableItems uses the result of FindChild directly. The menu button is left
// out, so it stays visible.
const char* const Items[] = {"bt_resume", "bt_options", "bt_help", "bt_exit"};

} // namespace

TGRollMenu::TGRollMenu(IManager* M, bool PlayAny) : Manager(M) {
    Active = true;
    RollState = rmClosed;
    CreateButtons();
    ConfirmExit = AddChild(std::make_unique<TGConfirmExit>(!PlayAny));
    Options = AddChild(std::make_unique<TGOptions>(Manager, true));
    ConfirmExit->SetOnYes([this](TGWidget* s) { ExitYes(s); });
    ConfirmExit->SetOnNo([this](TGWidget* s) { ExitNo(s); });
    Options->OnOk = [this](TGWidget* s) { OptionsClosed(s); };
    Options->OnCancel = [this](TGWidget* s) { OptionsClosed(s); };
    ConfirmExit->SetVisible(false);
    Options->SetVisible(false);
}

void TGRollMenu::CreateButtons() {
    auto k = LastKey();
    k->SetSprite("ui/rollmenu/menuani");
    k->FrameSpeed = 10;
    k->X = 33;
    k->Y = 47;
    k->Anchor = akTopLeft;
    k->Hidden = true;

    struct TButtonRow {
        const char* Name;
        const char* Image;
        double Y;
        void (TGRollMenu::*Click)(TGWidget*);
    };
    static const TButtonRow Buttons[] = {
        {"bt_menu", "ui/rollmenu/btmenu00", 21, &TGRollMenu::MenuClick},
        {"bt_resume", "ui/rollmenu/btmenu01", 57, &TGRollMenu::ResumeClick},
        {"bt_options", "ui/rollmenu/btmenu02", 81, &TGRollMenu::OptionsClick},
        {"bt_help", "ui/rollmenu/btmenu03", 105, &TGRollMenu::HelpClick},
        {"bt_exit", "ui/rollmenu/btmenu04", 129, &TGRollMenu::ExitClick},
    };
    for (const TButtonRow& row : Buttons) {
        auto button = UGDialog::Make<TGButton>(row.Name, 33, row.Y);
        // A strip of four frames, one per button state.
        button->LastKey()->SetSprite(row.Image);
        const auto click = row.Click;
        button->OnClick = [this, click](TGWidget* s) { (this->*click)(s); };
        AddChild(std::move(button));
    }
    EnableItems(false);
}

void TGRollMenu::EnableItems(bool Value) {
    for (const char* item : Items)
        FindChild(item)->SetVisible(Value);
}

// Unrolls by cropping: the source rectangle keeps its full width and its bottom edge moves, from 0
// to Height when opening and back when closing.
void TGRollMenu::Roll(double FromBottom, double ToBottom) {
    const PKey from = AddKey(0);
    from->Hidden = false;
    from->Frame = ParchmentFrame;
    from->SrcLeft = 0;
    from->SrcTop = 0;
    from->SrcRight = from->Width;
    from->SrcBottom = FromBottom;
    const PKey to = AddKey(RollSeconds);
    to->Frame = ParchmentFrame;
    to->SrcBottom = ToBottom;
    AddKey(RestSeconds)->Frame = ParchmentFrame;
}

void TGRollMenu::Open() {
    if (RollState == rmOpening)
        ClosePending = false;
    if (RollState != rmClosed)
        return;
    RollState = rmOpening;
    Roll(0, LastKey()->Height);
}

void TGRollMenu::Close() {
    // While unrolling, the request is just noted and the next test returns; BeforeDraw calls again
    // once the menu is open.
    if (RollState == rmOpening)
        ClosePending = true;
    if (RollState != rmOpen)
        return;
    ClosePending = false;
    // Also when the menu no longer takes clicks.
    if (Options->Visible)
        Options->SetVisible(false);
    if (ConfirmExit->Visible)
        ConfirmExit->SetVisible(false);
    EnableItems(false);
    RollState = rmClosing;
    Roll(LastKey()->Height, 0);
}

void TGRollMenu::BeforeDraw() {
    if (RollState == rmOpening && IsFinished()) {
        // RollState has to be rmOpen before Close is called, since Close returns in any other
        // state. With a close pending the items are not shown at all.
        RollState = rmOpen;
        if (ClosePending)
            Close();
        else
            EnableItems(true);
    } else if (RollState == rmClosing && IsFinished()) {
        RollState = rmClosed;
        AddKey(0)->Hidden = true;
    }
}

void TGRollMenu::MenuClick(TGWidget* Sender) {
    (void)Sender;
    if (!Active)
        return;
    if (RollState == rmClosed) {
        // The state changes before the event fires, because the game screen's handler may call
        // Open or Close again, and these must then find the roll under way and do nothing.
        Open();
        Fire(OnOpen);
    } else if (RollState == rmOpen) {
        Close();
        Fire(OnClose);
    }
}

void TGRollMenu::ResumeClick(TGWidget* Sender) {
    (void)Sender;
    if (!Active)
        return;
    Close();
    Fire(OnResume);
}

void TGRollMenu::OptionsClick(TGWidget* Sender) {
    (void)Sender;
    if (!Active)
        return;
    Options->SetVisible(true);
    Options->Refresh();
}

void TGRollMenu::HelpClick(TGWidget* Sender) {
    (void)Sender;
    if (!Active)
        return;
    Manager->ShowHelp(true);
}

void TGRollMenu::ExitClick(TGWidget* Sender) {
    (void)Sender;
    if (!Active)
        return;
    ConfirmExit->SetVisible(true);
}

void TGRollMenu::ExitYes(TGWidget* Sender) {
    if (!Active)
        return;
    ExitNo(Sender);
    Close();
    Fire(OnExit);
}

void TGRollMenu::ExitNo(TGWidget* Sender) {
    (void)Sender;
    if (!Active)
        return;
    ConfirmExit->SetVisible(false);
}

void TGRollMenu::OptionsClosed(TGWidget* Sender) {
    (void)Sender;
    if (!Active)
        return;
    Options->SetVisible(false);
}

void TGRollMenu::WMKeyDown(TWidgetMessage& Msg) {
    if (!Active || Msg.Data != EscapeKey)
        return;
    if (Options->Visible) {
        OptionsClosed(this);
    } else if (!ConfirmExit->Visible) {
        // The question is shown first, then a closed menu is opened behind it. While the parchment
        // is rolling, just the question appears.
        ExitClick(this);
        if (RollState == rmClosed)
            MenuClick(this);
    } else {
        ExitNo(this);
    }
}
