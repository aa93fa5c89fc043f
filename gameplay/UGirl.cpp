/*
 * Queues the girl's whole visit as keys in one call: entrance, two charms with a still between
 * them, and the walk back out to where she came in.
 */
#include "gameplay/UGirl.h"

#include "gameplay/UFigures.h"

TGirl::TGirl(IGameScreen* Owner) : TVisitor(Owner) {
    WalkEffect =
        UMoveEffect::MakeMoveEffect(this, "characters/girlwalk", "characters/girlturn", 20, 0, 16, 0);
}

TGirl::~TGirl() = default;

void TGirl::Appear() {
    if (Gone)
        return;
    const int y = UFigures::EntryLaneY(Owner);
    UFigures::PlaceAt(*this, 850, y, false, 15);
    WalkEffect->WalkTo(false, 650, y);
    UFigures::PlayOnce(*this, "characters/girlcharm");
    AddStill(1);
    UFigures::PlayOnce(*this, "characters/girlcharm");
    WalkEffect->WalkTo(true, 850, y);
}
