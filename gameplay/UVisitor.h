#pragma once
// What the girl and the crazy man share: a visit the game screen starts, a
// shadow, and the vanish timer that ends it in a puff.

#include "engine/UAnimation.h"

#include <memory>

class IGameScreen;

class TVisitor : public TAnimation {
public:
    // Vanished; does not come again.
    bool Gone = false;
    bool VanishPending = false;
    double VanishTimer = 0;
    // Not owned.
    IGameScreen* Owner = nullptr;
    std::unique_ptr<TAnimation> Shadow;

    // Invisible (no picture) until the visit starts.
    explicit TVisitor(IGameScreen* Owner);
    ~TVisitor() override;

    // The vanish step, then the shadow.
    void BeforeDraw() override;

    void SetVanishTimer(double Seconds);
    // The visit is over, or the visitor is gone.
    bool IsIdle() { return IsFinished() || Gone; }
};
