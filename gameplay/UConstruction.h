#pragma once
// The level's monument beside the board. Its picture "tolvane" in the level
// folder holds one frame per construction phase; the seven sub-levels own
// their phases in turn, and the share of cleared tiles moves the monument
// through the phases of the running sub-level. A change of phase cross-fades
// from the old frame to the new one. Small animated workers stand on the
// monument, as the level's "SmallWorker" entries place them per phase.

#include "engine/UAnimation.h"

#include <array>
#include <memory>
#include <vector>

class IGameScreen;

// One phase of the monument: its frame of the picture and its small workers,
// who stand relative to the monument's top-left corner.
class TConstructionPhase : public TAnimation {
public:
    // Not owned.
    IGameScreen* Owner = nullptr;
    // 0..24: the frame of the "tolvane" picture shown.
    int PhaseIndex = 0;
    // Drawn after the monument picture, with the phase's paused state.
    std::vector<std::unique_ptr<TAnimation>> SmallWorkers;

    TConstructionPhase(IGameScreen* Owner, int PhaseIndex);
    ~TConstructionPhase() override;

    void AfterDraw() override;
    // Fades the phase and its workers out over 2 s, its frame held.
    void FadeOut();
    // Fades the phase and its workers in over 1 s, on its own frame.
    void FadeIn();
    void FreeSmallWorkers();

private:
    // The phase and its workers from one opacity to another over Seconds,
    // the phase held on Frame.
    void Fade(double FromAlpha, double ToAlpha, double Seconds, double Frame);
};

class TConstruction {
public:
    // Not owned.
    IGameScreen* Owner = nullptr;
    // The phase shown.
    std::unique_ptr<TConstructionPhase> Current;
    // The phase fading out behind it.
    std::unique_ptr<TConstructionPhase> Previous;

    explicit TConstruction(IGameScreen* Owner) : Owner(Owner) {}

    // Shows the phase of that progress: SubLevel 1..7, Fraction the share of
    // the sub-level done; the sub-level's last phase only at 1.0. A phase
    // already shown is left alone; a new one cross-fades from the old one,
    // and the very first one is shown at once.
    void SetProgress(int SubLevel, double Fraction);
    // Previous (if any), then Current (if any).
    void Draw();
    void SetPaused(bool Value);
};

namespace UConstruction {

// The phases each sub-level owns (25 in all); item 0 is sub-level 1.
inline constexpr std::array<int, 7> PhasesPerSubLevel = {5, 4, 4, 3, 3, 3, 3};

// The phase (0..24) that shows that progress of sub-level SubLevel (1..7).
int PhaseOf(int SubLevel, double Fraction);

} // namespace UConstruction
