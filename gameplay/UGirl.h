#pragma once
// The girl who now and then visits the site: she walks in from the right on
// the entry lane, charms, and walks back out. The crazy man comes with her.

#include "gameplay/UMoveEffect.h"
#include "gameplay/UVisitor.h"

#include <memory>

class TGirl : public TVisitor {
public:
    std::unique_ptr<TMoveEffect> WalkEffect;

    explicit TGirl(IGameScreen* Owner);
    ~TGirl() override;

    // Walks in from x 850 to 650, charms twice and walks back out; nothing
    // once she is gone.
    void Appear();
};
