#pragma once
// The main menu, the hub of the game: seven buttons lead to play, play-any,
// the player dialog, the options, help, the high scores and the exit
// question; a picture describes the button under the mouse; small figures
// idle on the picture; a line greets the current player; and a welcome
// dialog greets a player just created. The menu owns the dialogs it opens.
// When nothing happens on the bare menu for the configured time, the
// high-score table is shown (it closes itself again); the count-down stands
// still while a dialog is open and while another screen is current.

#include "frame/UGDialog.h"
#include "frame/UScreens.h"

#include <array>
#include <memory>
#include <string>

class IManager;
class TFont;
class TGButton;
class TGConfirmExit;
class TGOptions;
class TGPlayAs;
class TGNewPlayer;

// The greeting line at the top right: the current player's name.
class TGWellcome : public TGWidget {
public:
    // "font04", owned.
    std::unique_ptr<TFont> Font;
    // Not owned.
    IManager* Manager = nullptr;

    explicit TGWellcome(IManager* Manager);
    ~TGWellcome() override;

    // The player's name in lower case, or "gast" without a name, and "!".
    std::string GreetingText();

    void AfterDraw() override;
};

// The welcome dialog after a new player was created; modal for the mouse.
class TGreetings : public TGModalDialog {
public:
    // "font03", owned.
    std::unique_ptr<TFont> Font;
    // Not owned.
    IManager* Manager = nullptr;

    explicit TGreetings(IManager* Manager);
    ~TGreetings() override;

    void SetOnOk(TWidgetEvent Handler);

    void AfterDraw() override;
};

namespace UGMainMenuScreen {

// The buttons' names; a button's place in the list (1..7) numbers its hint.
extern const std::array<const char*, 7> ButtonNames;
// Top-left corners of the small figures.
extern const std::array<TPoint, 18> FigurePositions;

} // namespace UGMainMenuScreen

class TGMainMenuScreen : public TMainMenuScreenBase {
public:
    // The dialogs are hidden children.
    TGConfirmExit* ConfirmExit = nullptr;
    TGPlayAs* PlayAs = nullptr;
    TGNewPlayer* NewPlayer = nullptr;
    TGNewPlayer* Rename = nullptr;
    TGOptions* Options = nullptr;
    // Not owned.
    IManager* Manager = nullptr;
    // The new-player dialog was opened by "bt_start" or "bt_play_any"
    // because no profile was current: the map opens after the greetings.
    bool OpenedByStart = false;
    // The new-player dialog was opened at construction because no profile
    // was current.
    bool ForcedAtStart = false;
    // Seconds left before the high-score table is shown.
    double IdleTime = 0;
    TGreetings* Greetings = nullptr;
    // The button description picture and the greeting line.
    TGWidget* Hint = nullptr;
    TGWellcome* Wellcome = nullptr;

    explicit TGMainMenuScreen(IManager* Manager);

    void Show() override;

    // Runs the idle count-down.
    void BeforeDraw() override;
    void AfterDraw() override {}

    // Some dialog of the menu is open.
    bool DialogOpen() const;

    void StartClick(TGWidget* Sender);
    void PlayAnyClick(TGWidget* Sender);
    void PlayerClick(TGWidget* Sender);
    void OptionsClick(TGWidget* Sender);
    void HelpClick(TGWidget* Sender);
    void ScoresClick(TGWidget* Sender);
    void ExitClick(TGWidget* Sender);
    void ButtonHover(TGWidget* Sender);
    void HideHint(TGWidget* Sender);
    void ExitYes(TGWidget* Sender);
    void ExitNo(TGWidget* Sender);
    void OptionsClosed(TGWidget* Sender);
    void OpenNewPlayer(TGWidget* Sender);
    void RenameOpen(TGWidget* Sender);
    void PlayAsClosed(TGWidget* Sender);
    void NewPlayerOk(TGWidget* Sender);
    void NewPlayerCancel(TGWidget* Sender);
    void RenameOk(TGWidget* Sender);
    void RenameCancel(TGWidget* Sender);
    void GreetingsOk(TGWidget* Sender);

protected:
    void WMKeyDown(TWidgetMessage& Msg) override;
    void WMMouseMove(TWidgetMessage& Msg) override;

private:
    void BuildMenu();
    void UpdateMenu();
    void ResetIdle();
    TGButton* PlayAnyButton() const;

    // The configured idle time is above 0; otherwise the table never comes.
    bool IdleCountdown = false;
};
