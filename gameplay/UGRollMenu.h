#pragma once
// The in-game menu: a menu button at the top-left of the game screen that
// rolls a parchment down beneath it with four items (resume, options, help
// and exit). Options opens the shared options dialog, help the help screen,
// exit the exit confirmation. The game screen learns through four events what
// the player did, and opens and closes the menu itself when it pauses and
// resumes.
//
// Only the buttons and the dialogs take the mouse, never the parchment: its
// picture keeps its size while it is hidden or rolled up. The items show only
// while the parchment is fully down. A close asked for while the parchment is
// still unrolling takes effect as soon as it is down, so the menu never stays
// open after the game screen has closed it.

#include "frame/UGWidget.h"

#include <cstdint>

class IManager;
class TGConfirmExit;
class TGOptions;

// Roll states.
inline constexpr uint8_t rmClosed = 0;
inline constexpr uint8_t rmOpen = 1;
inline constexpr uint8_t rmOpening = 2;
inline constexpr uint8_t rmClosing = 3;

class TGRollMenu : public TGWidget {
public:
    uint8_t RollState = rmClosed;
    // Children of the menu.
    TGConfirmExit* ConfirmExit = nullptr;
    TGOptions* Options = nullptr;
    // Not owned.
    IManager* Manager = nullptr;
    // Fired with the menu: the resume item was clicked; the menu button
    // opened, or closed, the menu; the exit was confirmed.
    TWidgetEvent OnResume;
    TWidgetEvent OnOpen;
    TWidgetEvent OnClose;
    TWidgetEvent OnExit;
    // While false the clicks and keys of the menu do nothing (the game
    // screen can still open and close it).
    bool Active = true;
    // A close came while the parchment was unrolling.
    bool ClosePending = false;

    // PlayAny: the game is a replay (the exit question is short then).
    TGRollMenu(IManager* Manager, bool PlayAny);

    // Rolls the parchment down (only when closed; an open cancels a pending
    // close while it unrolls).
    void Open();
    // Rolls it up, hiding an open dialog (only when open; while unrolling
    // the close waits until the parchment is down).
    void Close();

    void BeforeDraw() override;

    void CreateButtons();
    void EnableItems(bool Value);

    void MenuClick(TGWidget* Sender);
    void ResumeClick(TGWidget* Sender);
    void OptionsClick(TGWidget* Sender);
    void HelpClick(TGWidget* Sender);
    void ExitClick(TGWidget* Sender);
    void ExitYes(TGWidget* Sender);
    void ExitNo(TGWidget* Sender);
    void OptionsClosed(TGWidget* Sender);

protected:
    // Escape: closes the options dialog, else shows the exit question and
    // opens a closed menu, else hides the question. Never consumed.
    void WMKeyDown(TWidgetMessage& Msg) override;
    void WMMouseDown(TWidgetMessage& Msg) override { (void)Msg; }
    void WMDblClick(TWidgetMessage& Msg) override { (void)Msg; }

private:
    // Three keys at frame 4 of the parchment, its visible height going from
    // FromBottom to ToBottom in 0.2 s, then resting 0.3 s.
    void Roll(double FromBottom, double ToBottom);
};
