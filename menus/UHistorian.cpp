/*
 * Chains randomly drawn clips: Update replaces a finished one through PlayRandom before drawing,
 * so the new clip already shows in that same frame.
 */
#include "menus/UHistorian.h"

#include "engine/UUtils.h"

THistorian::THistorian() {
    TKey* k = LastKey();
    k->X = 220;
    k->Y = 485;
    k->FrameSpeed = 10;
    PlayRandom();
}

void THistorian::PlayRandom() {
    const int clip = UHistorian::ClipTable[static_cast<size_t>(UUtils::Random(10))];
    PKey k = AddKey(0);
    k->SetSprite("characters/master" + UUtils::IntToStr2(clip));
    k->Reversed = true;
    PlayFrames(false);
}

void THistorian::Update() {
    if (IsFinished())
        PlayRandom();
    Draw();
}
