#include "gameplay/UFigures.h"

#include "engine/UAnimation.h"

namespace UFigures {

void PlayOnce(TAnimation& Figure, const std::string& Sprite, bool Reversed) {
    auto k = Figure.AddKey(0);
    k->SetSprite(Sprite);
    k->Reversed = Reversed;
    Figure.PlayFrames(false);
}

void StandStill(TAnimation& Figure, const std::string& Sprite, double Seconds) {
    auto k = Figure.AddKey(0);
    k->SetSprite(Sprite);
    k->Frame = 0;
    Figure.AddStill(Seconds);
}

bool IsShown(TAnimation& Figure) {
    const TKey& c = Figure.GetCurrent();
    return !c.Hidden && c.GetSequence() != nullptr;
}

} // namespace UFigures
