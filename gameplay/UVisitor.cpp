/*
 * Ends a visit on a timer and keeps the shadow in place: once SetVanishTimer has armed the
 * countdown, BeforeDraw watches it, marks the visitor gone and has it vanish in a puff.
 */
#include "gameplay/UVisitor.h"

#include "gameplay/UFigures.h"

TVisitor::TVisitor(IGameScreen* Owner) : Owner(Owner) {
    LastKey()->Anchor = akBottomCentre;
    Shadow = std::make_unique<TAnimation>();
    Shadow->LastKey()->SetSprite("characters/shadow");
}

TVisitor::~TVisitor() = default;

void TVisitor::SetVanishTimer(double Seconds) {
    VanishPending = true;
    VanishTimer = Seconds;
}

void TVisitor::BeforeDraw() {
    if (UFigures::VanishTimerRunsOut(VanishPending, VanishTimer)) {
        Gone = true;
        UFigures::VanishInPuff(Owner, *this, {Shadow.get()});
    }
    // Tested after the vanish step, so that a visitor no longer shown gets no new shadow.
    if (UFigures::IsShown(*this)) {
        const TKey& c = GetCurrent();
        UFigures::CastShadow(*Shadow, c.X + 2, c.Y - 2);
    }
}
