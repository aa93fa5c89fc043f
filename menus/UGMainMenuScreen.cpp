/*
 * Builds the menu picture with its buttons, figures and hint, creates the dialogs as hidden
 * children and routes clicks and keys between them. A click either asks the manager for another
 * screen or shows a dialog whose handlers the constructor has bound. Creating a player runs from
 * the name dialog through the player list to the greetings, and OpenedByStart and ForcedAtStart
 * remember where that path began and so decide where it ends. UpdateMenu has to follow a change of
 * the current player, because it sets whether play-any can be pressed. IdleTime runs down on the
 * bare menu, and key and mouse messages restart it.
 */
#include "menus/UGMainMenuScreen.h"

#include "engine/UConfig.h"
#include "engine/UFont.h"
#include "engine/USoundEngine.h"
#include "engine/UUtils.h"
#include "frame/UCore.h"
#include "frame/UGConfirmExit.h"
#include "frame/UGDialog.h"
#include "frame/UGOptions.h"
#include "frame/UPlayer.h"
#include "menus/UGNewPlayer.h"
#include "menus/UGPlayAs.h"

#include <initializer_list>

namespace {

// Text drawn with the characters Font has, its left edge at X.
void DrawText(const TFont& Font, const std::string& Text, int X, int Y) {
    Font.TextOut(UGPlayAs::DrawableText(Font, Text), X, Y);
}

// The width Text takes when drawn as DrawText draws it.
int DrawnWidth(const TFont& Font, const std::string& Text) {
    // Measures the same filtered text that DrawText draws, so a name with characters the font
    // lacks is still centred correctly.
    int w = 0;
    int h = 0;
    Font.TextExtent(UGPlayAs::DrawableText(Font, Text), w, h);
    return w;
}

// Changes the letters A to Z only; other bytes, such as those of accented letters, pass through as
// they are.
std::string LowerCase(std::string Text) {
    for (char& c : Text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return Text;
}

} // namespace

namespace UGMainMenuScreen {

// The order is shared: BuildMenu pairs entry i with positions[i] and clicks[i], and ButtonHover
// turns the index into the hint's number. Moving a name means moving its partners as well.
const std::array<const char*, 7> ButtonNames = {"bt_start", "bt_play_any", "bt_player", "bt_options",
                                                "bt_help",  "bt_scores",   "bt_exit"};

// clang-format off
const std::array<TPoint, 18> FigurePositions = {{
    {215, 335}, {246, 316}, {248, 285}, {270, 339}, {292, 322}, {334, 344}, {346, 327}, {358, 346}, {357, 300},
    {386, 337}, {400, 461}, {421, 440}, {447, 482}, {462, 437}, {479, 417}, {487, 459}, {504, 464}, {530, 455}}};
// clang-format on

} // namespace UGMainMenuScreen

// --- TGWellcome -------------------------------------------------------------------------

TGWellcome::TGWellcome(IManager* AManager) : Font(std::make_unique<TFont>("font04")), Manager(AManager) {}

TGWellcome::~TGWellcome() = default;

std::string TGWellcome::GreetingText() {
    // Read again for each call, so a new or renamed player shows in the next frame without any
    // notification.
    const std::string name = Manager->GetCurrentPlayer()->Name;
    return (name.empty() ? std::string("gast") : LowerCase(name)) + "!";
}

void TGWellcome::AfterDraw() {
    const std::string text = GreetingText();
    // Centred on x = 690: a text 100 pixels wide starts at 640.
    DrawText(*Font, text, 690 - DrawnWidth(*Font, text) / 2, 33);
}

// --- TGreetings -------------------------------------------------------------------------

TGreetings::TGreetings(IManager* AManager) : Font(std::make_unique<TFont>("font03")), Manager(AManager) {
    auto k = LastKey();
    k->SetSprite("ui/credits/credits_2");
    k->Y = 147;
    AddChild(UGDialog::Picture("ui/credits/credits_1", 0, 0));
    AddChild(UGDialog::Picture("ui/credits/credits_3", 0, 514));
    AddChild(UGDialog::Picture("ui/congrats/welcome", 277, 49));
    AddChild(UGDialog::Picture("ui/congrats/welcometxt", 193, 136));
    // SetOnOk finds this button by its name, so the two strings have to stay equal.
    AddChild(UGDialog::Button("bt_ok", "ui/options/btok", 656, 542));
}

TGreetings::~TGreetings() = default;

void TGreetings::SetOnOk(TWidgetEvent Handler) {
    FindChild("bt_ok")->OnClick = std::move(Handler);
}

void TGreetings::AfterDraw() {
    const std::string name = Manager->GetCurrentPlayer()->Name;
    // Centred on the screen: with a width of 800, a name 200 pixels wide starts at 300.
    DrawText(*Font, name, (UGWidget::ScreenWidth - DrawnWidth(*Font, name)) / 2, 160);
}

// --- TGMainMenuScreen -------------------------------------------------------------------

TGMainMenuScreen::TGMainMenuScreen(IManager* AManager) : Manager(AManager) {
    // The buttons go in first; the hint and the dialogs added below then lie over them.
    BuildMenu();

    Wellcome = AddChild(std::make_unique<TGWellcome>(Manager));
    for (const TPoint& at : UGMainMenuScreen::FigurePositions) {
        // The picture and the playing direction are drawn once per figure, here, and stay the same
        // for the life of the menu.
        auto figure =
            UGDialog::Picture("characters/small" + UUtils::IntToStr2(UUtils::Random(6) + 1), at.X, at.Y);
        auto k = figure->LastKey();
        k->FrameSpeed = 10;
        k->AnimateAfterEnd = true;
        k->Reversed = UUtils::RandomBool();
        AddChild(std::move(figure));
    }
    {
        const IXMLTolvaneType* config = UUtils::Config;
        auto hint = UGDialog::Make<TGWidget>("hint", config->ReadAttribute("MenuItemDescX").AsFloat(),
                                             config->ReadAttribute("MenuItemDescY").AsFloat());
        // It lies over the buttons: a press on it belongs to what is below.
        hint->Enabled = false;
        Hint = AddChild(std::move(hint));
    }

    ConfirmExit = AddChild(std::make_unique<TGConfirmExit>(false));
    Options = AddChild(std::make_unique<TGOptions>(Manager, false));
    PlayAs = AddChild(std::make_unique<TGPlayAs>(Manager));
    NewPlayer = AddChild(std::make_unique<TGNewPlayer>(Manager));
    // A second dialog of the same class, so that creating and renaming keep their own name text
    // and their own handlers.
    Rename = AddChild(std::make_unique<TGNewPlayer>(Manager));
    ConfirmExit->SetOnYes([this](TGWidget* s) { ExitYes(s); });
    ConfirmExit->SetOnNo([this](TGWidget* s) { ExitNo(s); });
    Options->OnOk = [this](TGWidget* s) { OptionsClosed(s); };
    Options->OnCancel = [this](TGWidget* s) { OptionsClosed(s); };
    PlayAs->OnNewPlayer = [this](TGWidget* s) { OpenNewPlayer(s); };
    PlayAs->OnRename = [this](TGWidget* s) { RenameOpen(s); };
    PlayAs->OnOk = [this](TGWidget* s) { PlayAsClosed(s); };
    PlayAs->OnCancel = [this](TGWidget* s) { PlayAsClosed(s); };
    NewPlayer->SetOnOk([this](TGWidget* s) { NewPlayerOk(s); });
    NewPlayer->SetOnCancel([this](TGWidget* s) { NewPlayerCancel(s); });
    Rename->SetOnOk([this](TGWidget* s) { RenameOk(s); });
    Rename->SetOnCancel([this](TGWidget* s) { RenameCancel(s); });
    // Hidden before the check for a missing profile below; done after it, this loop would close
    // the new-player dialog that the check opens.
    for (TGWidget* dialog : std::initializer_list<TGWidget*>{ConfirmExit, Options, PlayAs, NewPlayer, Rename})
        dialog->SetVisible(false);

    ResetIdle();
    // Index 0 means that no profile is current. OpenNewPlayer uses both PlayAs and NewPlayer, so
    // this has to wait until they exist.
    if (Manager->GetPlayerIdx() == 0) {
        ForcedAtStart = true;
        OpenNewPlayer(nullptr);
    }

    // Added last, so it lies over the other dialogs. Greetings is null until here, so DialogOpen
    // must not be called earlier in the constructor.
    Greetings = AddChild(std::make_unique<TGreetings>(Manager));
    Greetings->SetVisible(false);
    Greetings->SetOnOk([this](TGWidget* s) { GreetingsOk(s); });
}

void TGMainMenuScreen::BuildMenu() {
    LastKey()->SetSprite("ui/MainMenu/MainMenu");

    auto logos = UGDialog::Picture("loading/logos", 0, 0);
    // Puts the picture's lower edge on the bottom of the screen; the height is known once the
    // picture is set.
    logos->LastKey()->Y = UGWidget::ScreenHeight - logos->LastKey()->Height;
    AddChild(std::move(logos));

    auto light = UGDialog::Picture("ui/mainmenu/lighbig", -10, -30);
    auto l = light->LastKey();
    l->FrameSpeed = 15;
    l->Scale = 1;
    l->BlendMode = 2;
    l->AnimateAfterEnd = true;
    AddChild(std::move(light));

    // Positions and clicks run parallel to ButtonNames, one entry per button in the same order.
    const TPoint positions[] = {{58, 36},   {599, 59},  {599, 112}, {599, 165},
                                {599, 218}, {598, 271}, {598, 324}};
    void (TGMainMenuScreen::*clicks[])(TGWidget*) = {
        &TGMainMenuScreen::StartClick,   &TGMainMenuScreen::PlayAnyClick, &TGMainMenuScreen::PlayerClick,
        &TGMainMenuScreen::OptionsClick, &TGMainMenuScreen::HelpClick,    &TGMainMenuScreen::ScoresClick,
        &TGMainMenuScreen::ExitClick};
    for (size_t i = 0; i < UGMainMenuScreen::ButtonNames.size(); ++i) {
        auto button =
            UGDialog::Make<TGButton>(UGMainMenuScreen::ButtonNames[i], positions[i].X, positions[i].Y);
        // The start button has its own animated images and a gong; the others take a numbered
        // image set, with index 1 using number 2.
        if (i == 0) {
            auto k = button->LastKey();
            k->FrameSpeed = 5;
            k->AnimateAfterEnd = true;
            button->SetNormalImage("ui/MainMenu/btn01def");
            button->SetHoverImage("ui/MainMenu/btn01on");
            button->SetPressedImage("ui/MainMenu/btn01press");
            button->PressSound = "fx/gong";
        } else {
            button->SetImageSet("ui/MainMenu/btn" + UUtils::IntToStr2(static_cast<int>(i) + 1));
        }
        button->HoverSound = "fx/menu item";
        button->OnMouseEnter = [this](TGWidget* s) { ButtonHover(s); };
        button->OnMouseLeave = [this](TGWidget* s) { HideHint(s); };
        // The member pointer is copied into the handler, because the clicks array is gone when
        // BuildMenu returns.
        button->OnClick = [this, h = clicks[i]](TGWidget* s) { (this->*h)(s); };
        AddChild(std::move(button));
    }
}

// The cast relies on BuildMenu, which creates the widget of this name as a TGButton.
TGButton* TGMainMenuScreen::PlayAnyButton() const {
    return static_cast<TGButton*>(FindChild("bt_play_any"));
}

void TGMainMenuScreen::Show() {
    if (USoundEngine::SoundEngine)
        USoundEngine::SoundEngine->GetSound("tracks/menu")->Fade(true, 0, 2.0);
    // The player's progress may have changed while another screen was current, so the play-any
    // button is set anew on each showing.
    UpdateMenu();
}

// Play-any needs a finished site: it is disabled at Level 1 with Pass 0, and enabled from Level 2
// or from Pass 1 on. PlayAnyClick tests the same condition, so change both together.
void TGMainMenuScreen::UpdateMenu() {
    const TPlayer* p = Manager->GetCurrentPlayer();
    PlayAnyButton()->SetDisabled(p->Level <= 1 && p->Pass <= 0);
}

// Starts a full waiting time again. It is called for keys, for mouse moves and after the table was
// shown.
void TGMainMenuScreen::ResetIdle() {
    IdleTime = UUtils::Config->ReadAttribute("ShowHighScoresTime").AsFloat();
    // A time of 0 or less would bring the table back the moment it closed.
    IdleCountdown = IdleTime > 0;
}

bool TGMainMenuScreen::DialogOpen() const {
    return ConfirmExit->Visible || Options->Visible || PlayAs->Visible || NewPlayer->Visible ||
           Rename->Visible || Greetings->Visible;
}

void TGMainMenuScreen::BeforeDraw() {
    // Held while a dialog is open: the table never takes over while a name
    // is typed or a question waits.
    if (!IdleCountdown || DialogOpen())
        return;
    UUtils::SubFrameTime(IdleTime);
    if (IdleTime < 0) {
        Manager->ShowHighScores(true, false);
        // Without this, IdleTime would still be below 0 and the table would be asked for again in
        // the next frame of the menu.
        ResetIdle();
    }
}

// --- buttons --------------------------------------------------------------------------

void TGMainMenuScreen::StartClick(TGWidget*) {
    if (Manager->GetPlayerIdx() == 0) {
        // Tells GreetingsOk to go on to the map, and NewPlayerCancel not to open the player list.
        OpenedByStart = true;
        OpenNewPlayer(nullptr);
    } else if (Manager->GetCurrentPlayer()->Level <= UUtils::Config->Get_MaxLevelCount()) {
        // The arguments ask for the normal map with no site just completed. A player whose Level
        // is above the configured maximum gets no map from this button.
        Manager->ShowMap(false, -1, false);
    }
}

void TGMainMenuScreen::PlayAnyClick(TGWidget*) {
    const TPlayer* p = Manager->GetCurrentPlayer();
    // Repeats the test of UpdateMenu, so the rule holds however the click arrives.
    if (p->Level < 2 && p->Pass < 1)
        return;
    if (Manager->GetPlayerIdx() != 0) {
        Manager->ShowMap(true, -1, false);
    } else {
        // After the greetings GreetingsOk opens the normal map, not the play-any one this button
        // usually leads to.
        OpenedByStart = true;
        OpenNewPlayer(nullptr);
    }
}

void TGMainMenuScreen::PlayerClick(TGWidget*) {
    PlayAs->SetVisible(true);
}

void TGMainMenuScreen::OptionsClick(TGWidget*) {
    Options->SetVisible(true);
    Options->Refresh();
}

void TGMainMenuScreen::OptionsClosed(TGWidget*) {
    Options->SetVisible(false);
}

void TGMainMenuScreen::HelpClick(TGWidget*) {
    Manager->ShowHelp(false);
}

void TGMainMenuScreen::ScoresClick(TGWidget*) {
    Manager->ShowHighScores(false, false);
}

void TGMainMenuScreen::ExitClick(TGWidget*) {
    ConfirmExit->SetVisible(true);
}

void TGMainMenuScreen::ExitYes(TGWidget*) {
    ConfirmExit->SetVisible(false);
    Manager->Terminate();
}

void TGMainMenuScreen::ExitNo(TGWidget*) {
    ConfirmExit->SetVisible(false);
}

// Finds the sender in ButtonNames and shows the picture with its number; a widget that isn't in
// the list leaves the hint as it is.
void TGMainMenuScreen::ButtonHover(TGWidget* Sender) {
    size_t n = 0;
    while (n < UGMainMenuScreen::ButtonNames.size() && Sender->Name != UGMainMenuScreen::ButtonNames[n])
        ++n;
    if (n == UGMainMenuScreen::ButtonNames.size())
        return;
    // Hint numbers start at 1. For "bt_play_any" the index 1 becomes 2, and the picture gets "b"
    // while the button is disabled and "a" otherwise.
    ++n;
    std::string image = "ui/mainmenu/hint" + UUtils::IntToStr2(static_cast<int>(n));
    if (n == 2)
        image += static_cast<TGButton*>(Sender)->IsDisabled() ? "b" : "a";
    Hint->SetVisible(true);
    Hint->SetImage(image);
}

void TGMainMenuScreen::HideHint(TGWidget*) {
    Hint->SetVisible(false);
}

// --- player dialogs -------------------------------------------------------------------

void TGMainMenuScreen::OpenNewPlayer(TGWidget*) {
    // The dialog object is reused, so a name typed earlier has to be removed.
    NewPlayer->Name.clear();
    PlayAs->SetVisible(false);
    NewPlayer->SetVisible(true);
}

void TGMainMenuScreen::NewPlayerOk(TGWidget*) {
    // When the name is not accepted the dialog stays open with its text, and the two origin flags
    // keep their values for the next try.
    if (!PlayAs->AddPlayer(NewPlayer->Name))
        return;
    NewPlayer->SetVisible(false);
    Greetings->SetVisible(true);
    UpdateMenu();
}

// Goes back to the player list only when the dialog was opened from there. Both flags are cleared,
// or a player created later from the list would be sent to the map.
void TGMainMenuScreen::NewPlayerCancel(TGWidget*) {
    if (!OpenedByStart && !ForcedAtStart)
        PlayAs->ShowAgain();
    NewPlayer->SetVisible(false);
    OpenedByStart = false;
    ForcedAtStart = false;
}

void TGMainMenuScreen::RenameOpen(TGWidget*) {
    TPlayer* p = nullptr;
    // Without a selected player there is nothing to rename and the list stays open.
    if (!PlayAs->GetSelected(p))
        return;
    // The dialog starts with the present name, so the user edits it instead of typing it anew.
    Rename->Name = p->Name;
    PlayAs->SetVisible(false);
    Rename->SetVisible(true);
}

void TGMainMenuScreen::RenameOk(TGWidget*) {
    // A refused name leaves the dialog open, as in NewPlayerOk.
    if (!PlayAs->RenamePlayer(Rename->Name))
        return;
    PlayAs->ShowAgain();
    Rename->SetVisible(false);
}

void TGMainMenuScreen::RenameCancel(TGWidget*) {
    PlayAs->ShowAgain();
    Rename->SetVisible(false);
}

// Serves both OK and Cancel of the list. Play-any is set again in either case, since players can
// be added while the list is in use.
void TGMainMenuScreen::PlayAsClosed(TGWidget*) {
    PlayAs->SetVisible(false);
    UpdateMenu();
}

// The end of the new-player path: a dialog forced at construction returns to the menu, one opened
// by a play button leads on to the map, and one opened from the list stays on the menu.
void TGMainMenuScreen::GreetingsOk(TGWidget*) {
    Greetings->SetVisible(false);
    if (ForcedAtStart) {
        ForcedAtStart = false;
    } else if (OpenedByStart) {
        OpenedByStart = false;
        Manager->ShowMap(false, -1, false);
    }
}

// --- input ----------------------------------------------------------------------------

void TGMainMenuScreen::WMKeyDown(TWidgetMessage& Msg) {
    // Comes before the check of Data, so a key message without a code also restarts the waiting
    // time.
    ResetIdle();
    if (!Msg.Data)
        return;
    const int key = *Msg.Data;
    if (key == vkReturn) {
        if (Greetings->Visible && !NewPlayer->Visible)
            GreetingsOk(this);
    } else if (key == vkEscape) {
        // Closes one dialog per press, with the greetings tested first. The calls go through the
        // same handlers as the dialogs' buttons, so the flags and the play-any button are kept
        // right. With nothing open, Escape brings up the exit question.
        if (Greetings->Visible)
            GreetingsOk(this);
        else if (PlayAs->Visible)
            PlayAsClosed(this);
        else if (NewPlayer->Visible)
            NewPlayerCancel(this);
        else if (Rename->Visible)
            RenameCancel(this);
        else if (Options->Visible)
            OptionsClosed(this);
        else if (ConfirmExit->Visible)
            ExitNo(this);
        else
            ExitClick(this);
    }
}

void TGMainMenuScreen::WMMouseMove(TWidgetMessage& Msg) {
    ResetIdle();
    // The message still goes to the base class; this override only adds the restart of the waiting
    // time.
    TMainMenuScreenBase::WMMouseMove(Msg);
}
