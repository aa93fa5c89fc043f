/*
 * Stateless helpers that pose, time and remove figures through the animations passed in. A
 * countdown tells the caller when a figure's time is up; the puff then hides it and clears its
 * shadows.
 */
#include "gameplay/UFigures.h"

#include "engine/UAnimation.h"
#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "frame/UCore.h"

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

// A visible key without a picture also counts as not shown.
bool IsShown(TAnimation& Figure) {
    const TKey& c = Figure.GetCurrent();
    return !c.Hidden && c.GetSequence() != nullptr;
}

// Draws at once, so call it before drawing the figure that should cover the shadow.
void CastShadow(TAnimation& Shadow, double X, double Y) {
    auto k = Shadow.AddKey(0);
    k->Alpha = 128;
    k->X = X;
    k->Y = Y;
    k->Anchor = akCentre;
    Shadow.Draw();
}

void PlaceAt(TAnimation& Figure, double X, double Y, bool FacingRight, double FrameSpeed) {
    auto k = Figure.AddKey(0);
    k->X = X;
    k->Y = Y;
    k->FacingRight = FacingRight;
    k->FrameSpeed = FrameSpeed;
}

int EntryLaneY(IGameScreen* Owner) {
    return Owner->GetLevelNode()->ReadAttribute("WorkerInitialY").AsInteger();
}

// True once per arming, since the flag is cleared with it; a timer at exactly 0 still waits.
bool VanishTimerRunsOut(bool& VanishPending, double& VanishTimer) {
    if (!VanishPending)
        return false;
    UUtils::SubFrameTime(VanishTimer);
    if (!(VanishTimer < 0))
        return false;
    VanishPending = false;
    return true;
}

void VanishInPuff(IGameScreen* Owner, TAnimation& Figure, std::initializer_list<TAnimation*> Shadows) {
    // Must precede the hidden key, while the figure still has its visible pose.
    Owner->ExplodeAnimation(&Figure);
    Figure.ResetToCurrent();
    for (TAnimation* s : Shadows)
        s->ClearKeys();
    Figure.AddKey(0)->Hidden = true;
}

} // namespace UFigures
