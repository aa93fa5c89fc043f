#pragma once
// The credits: a logo and the credit lines scroll upwards through a window
// between two frame pictures, endlessly, until the player leaves with the
// menu button or Escape (back to the game when opened from one, else to the
// main menu).

#include "frame/UCore.h"
#include "frame/UScreens.h"

#include <memory>
#include <string>
#include <vector>

class TFont;

class TGCreditsScreen : public TCreditsScreenBase {
public:
    bool FromGame = false;
    // Screen Y of the top of the logo.
    double ScrollY = 0;

    explicit TGCreditsScreen(IManager* Manager);
    ~TGCreditsScreen() override;

    void Show(bool FromGame) override;
    void AfterDraw() override;
    void MenuClick();

    // The built-in lines, blank ones a single space.
    static const std::vector<std::string>& CreditLines();

protected:
    void WMKeyDown(TWidgetMessage& Msg) override;

private:
    IManager* Manager;
    std::unique_ptr<TAnimation> TopFrame;
    std::unique_ptr<TAnimation> BottomFrame;
    std::unique_ptr<TFont> Font;
};
