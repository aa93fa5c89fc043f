#pragma once
// The box carrier: a box handed over by the board falls onto the conveyor
// below it and counts as delivered; the service man pushes it off the
// conveyor's end, it tips over, and three workers turn it into a stone block
// that they drag off the left edge of the screen. One box at a time.

#include "frame/UCore.h"

#include <array>
#include <cstdint>
#include <memory>

namespace UBlockCarrying {

struct TCarrierPosition {
    int X;
    bool FaceRight;
};

// Where the three carrier workers stand at the fallen box, and their facing.
inline constexpr std::array<TCarrierPosition, 3> CarrierPositions = {
    {{141, true}, {170, true}, {238, false}}};
// The x where a box of kind 1 or 2 (index kind - 1) tips over the conveyor's end.
inline constexpr std::array<double, 2> TipEdges = {245.0, 241.0};

} // namespace UBlockCarrying

class TBlockCarrying : public IBlockCarrying {
public:
    // 0 idle, 1 falling, 2 on the conveyor, 3 tipping over, 4 workers coming,
    // 5 stone dragged away.
    uint8_t State = 0;
    // Boxes landed on the conveyor since the last ResetCount.
    int Count = 0;
    // Kind of the current box, 1 or 2.
    int Kind = 1;
    // Not owned.
    IGameScreen* Owner = nullptr;
    // The three carrier workers while they come to the box; empty otherwise.
    std::array<std::unique_ptr<IWorker>, 3> Workers;

    explicit TBlockCarrying(IGameScreen* Owner);
    ~TBlockCarrying() override;

    // Its own animation is paused only while a box is under way, and always
    // resumed; its workers follow in any case.
    void SetPaused(bool Value) override;

    void ResetCount() override { Count = 0; }
    int GetCount() override { return Count; }
    uint8_t GetState() override { return State; }
    // A box of Kind 1 or 2 whose picture's top-left corner is at (Left, Top)
    // falls onto the conveyor. Another kind fails (the carrier has no
    // pictures or tipping edge for it) and leaves the carrier idle.
    void Drop(int Kind, double Left, double Top) override;
    void Advance(TAnimationSorter* Sorter) override;

private:
    void TipOver();
    void CallWorkers();
    bool WorkersArrived() const;
    void DragStone();
};
