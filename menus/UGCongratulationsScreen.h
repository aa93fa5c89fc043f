#pragma once
// The congratulations after a finished adventure: the "well done" picture,
// the construction years of the adventure just finished, the player's rank
// and an endless firework over everything. OK leads to the high-score table.

#include "frame/UCore.h"
#include "frame/UScreens.h"

#include <memory>

class TFont;
class TGFireWork;

class TCongratulationsScreen : public TCongratulationsScreenBase {
public:
    // Enabled at creation; its count-down and bursts carry over from one
    // visit to the next.
    TGFireWork* FireWork = nullptr;
    // The picture "ui/congrats/congrats01", keyed at each showing.
    TGWidget* RankWidget = nullptr;

    explicit TCongratulationsScreen(IManager* Manager);
    ~TCongratulationsScreen() override;

    void Show() override;
    void AfterDraw() override;
    void OkClick();

private:
    IManager* Manager;
    std::unique_ptr<TFont> Font;
};
