#pragma once
// The worker who runs mad: as the girl comes he walks in from the left on
// the entry lane, stares, and runs off after her across the right edge.

#include "gameplay/UMoveEffect.h"
#include "gameplay/UVisitor.h"

#include <memory>

class TCrazyMan : public TVisitor {
public:
    std::unique_ptr<TMoveEffect> RunEffect;
    std::unique_ptr<TMoveEffect> WalkEffect;

    explicit TCrazyMan(IGameScreen* Owner);
    ~TCrazyMan() override;

    // Walks in from x 0 to 200, stares three times and runs off to x 850;
    // nothing once he is gone.
    void Appear();
};
