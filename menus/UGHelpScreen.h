#pragma once
// The help screen: five looping demonstrations of the game drawn over one
// background picture, scripted once as key frames when the screen is made.
// They advance only while the screen is shown and carry on where they
// stopped at the next visit. Done or Escape goes back to where the screen
// was opened from: the running game or the main menu.

#include "frame/UCore.h"
#include "frame/UScreens.h"

#include <array>

class TGHelpScreen : public THelpScreenBase {
public:
    using TActorPair = std::array<TGWidget*, 2>;

    // The paths (DX, DY) of the rolling bricks from a cell's top-left corner.
    static constexpr std::array<std::array<std::array<int, 2>, 4>, 4> BrickRollOffsets{{
        {{{10, 10}, {0, 0}, {-10, 20}, {-15, 50}}},
        {{{30, 10}, {40, 0}, {50, 20}, {55, 50}}},
        {{{25, 25}, {30, 0}, {35, 30}, {40, 50}}},
        {{{25, 25}, {20, 0}, {15, 30}, {10, 50}}},
    }};
    // Where workers 1 to 3 of the carrying demonstration walk, and how fast.
    static constexpr std::array<int, 3> WorkerTargets{262, 292, 362};
    static constexpr std::array<int, 3> WorkerSpeeds{30, 40, 50};

    bool FromGame = false;

    // The actors of the demonstrations, children of the screen.
    // Match: the panel, the marbles of cells [column][row] and the two bricks
    // of each cell of row 0, [column][brick].
    TGWidget* MatchPanel = nullptr;
    std::array<TActorPair, 3> MatchCells{};
    std::array<TActorPair, 3> MatchBricks{};
    // Carrying.
    TGWidget* Box = nullptr;
    TGWidget* Stone = nullptr;
    std::array<TGWidget*, 3> Workers{};
    TGWidget* ServiceMan = nullptr;
    TGWidget* Shutter = nullptr;
    // The worker alone.
    TGWidget* RestingWorker = nullptr;
    // Bonus: the panel, the marbles of cells 0 to 4, and for bonus 1 and 2
    // its light and its picture.
    TGWidget* BonusPanel = nullptr;
    std::array<TGWidget*, 5> BonusCells{};
    TActorPair BonusLights{};
    TActorPair Bonuses{};
    // The glowing bonus: its light, then its picture.
    TActorPair BonusIcon{};

    explicit TGHelpScreen(IManager* Manager);

    void SetFromGame(bool FromGame) override;
    void DoneClick();

    void AddMatchDemo();
    void AddCarryDemo();
    void AddWorkerDemo();
    void AddBonusDemo();
    void AddBonusIcons();

protected:
    void WMKeyDown(TWidgetMessage& Msg) override;

private:
    TGWidget* NewActor();

    IManager* Manager;
};
