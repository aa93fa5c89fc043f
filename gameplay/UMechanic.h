#pragma once
// The service man of the conveyor: called by the box carrier, he walks up to
// a box and pushes it off the conveyor's end; otherwise he potters about
// below the board.

#include "frame/UCore.h"
#include "gameplay/UMoveEffect.h"

#include <cstdint>
#include <memory>

class TMechanic : public IMechanic {
public:
    // 0 free, 1 busy with an idle action, 2 called to a box, 3 pushing.
    uint8_t State = 0;
    std::unique_ptr<TMoveEffect> WalkEffect;

    TMechanic();
    ~TMechanic() override;

    void BeforeDraw() override;

    uint8_t GetState() override { return State; }
    // Walks to stand just right of the box at X, looking at it; he waits
    // there until PushBlock.
    void GoTo(double X) override;
    void PushBlock() override;

private:
    void NextIdleAction();
};
