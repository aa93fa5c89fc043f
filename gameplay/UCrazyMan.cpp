/*
 * Plays one scripted scene: Appear appends the walk in, three stares with 2 s of standing between
 * them and the run off to the right as one chain of keys, so nothing has to steer the figure
 * afterwards.
 */
#include "gameplay/UCrazyMan.h"

#include "gameplay/UFigures.h"

TCrazyMan::TCrazyMan(IGameScreen* Owner) : TVisitor(Owner) {
    RunEffect =
        UMoveEffect::MakeMoveEffect(this, "characters/workerrunmad", "characters/workerturn", 70, 3, 10, 4);
    WalkEffect =
        UMoveEffect::MakeMoveEffect(this, "characters/workerwalk", "characters/workerturn", 30, 3, 10, 3);
}

TCrazyMan::~TCrazyMan() = default;

void TCrazyMan::Appear() {
    if (Gone)
        return;
    const int y = UFigures::EntryLaneY(Owner);
    UFigures::PlaceAt(*this, 0, y, true, 15);
    WalkEffect->WalkTo(true, 200, y);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            AddStill(2);
        UFigures::PlayOnce(*this, "characters/worker04");
    }
    RunEffect->WalkTo(true, 850, y);
}
