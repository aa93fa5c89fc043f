#pragma once
// The name dialog of the main menu, for a new profile or a rename: takes a
// name of up to 12 characters from the keyboard (letters in lower case,
// digits and spaces) and shows it centred with a blinking caret. A hidden
// child of the menu, modal for the mouse and the keyboard: while shown it
// takes every key. Enter acts as OK and Escape as Cancel. The dialog never
// checks the name; the owner's OK handler does, and leaves it open with its
// text when the name is refused.

#include "frame/UGDialog.h"

#include <memory>
#include <string>

class IManager;
class TFont;

class TGNewPlayer : public TGModalDialog {
public:
    static constexpr size_t MaxNameLength = 12;

    // "font03", owned.
    std::unique_ptr<TFont> Font;
    // The text typed so far; read and written by the owner.
    std::string Name;
    // The caret's clock, seconds since construction; runs while drawn.
    double CaretTime = 0;
    // Not owned.
    IManager* Manager = nullptr;

    explicit TGNewPlayer(IManager* Manager);
    ~TGNewPlayer() override;

    void SetOnOk(TWidgetEvent Handler);
    void SetOnCancel(TWidgetEvent Handler);

    // The name and, during 0.2 s of every 0.5 s of the caret's clock, the
    // caret.
    std::string ShownText() const;

    void AfterDraw() override;

protected:
    void WMKeyDown(TWidgetMessage& Msg) override;
};
