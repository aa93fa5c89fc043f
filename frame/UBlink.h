#pragma once
// Sparkles: tiny additive flashes that light up now and then at fixed points.
// The configuration's "Blink" list names the points of each place (a dialog,
// the game screen, the map, the menus); "BlinkMinTime" and "BlinkMaxTime"
// bound the pause between two flashes, in seconds.
//
// A sparkle is decoration only: it never takes the mouse, so one standing over
// a button leaves the button's press to the button.

#include "frame/UGWidget.h"

#include <string>

class TBlink : public TGWidget {
public:
    // The centre of the flash, screen pixels.
    double X = 0;
    double Y = 0;

    // The first flash comes after a random pause.
    TBlink(double X, double Y);

    // Once the last flash has played: a new random pause, then a flash of a
    // randomly chosen picture played once.
    void BeforeDraw() override;

    // The bounds of the next pause, seconds: the configured range in order,
    // limited to 0 and above.
    static void PauseRange(double& Low, double& High);

protected:
    void WMMouseDown(TWidgetMessage& Msg) override { (void)Msg; }
    void WMDblClick(TWidgetMessage& Msg) override { (void)Msg; }
};

namespace UBlink {

// Adds a sparkle to Widget for every "Blink" element whose "Place" is exactly
// Place, in list order.
void AddBlinks(TGWidget* Widget, const std::string& Place);

} // namespace UBlink
