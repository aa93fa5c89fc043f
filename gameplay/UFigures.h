#pragma once
// Scripting steps shared by the figures of the site: a picture played once,
// a pose held for a while, whether a figure shows anything at the clock, its
// shadow, and the puff in which a visitor vanishes at the end of a sub-level.

#include <initializer_list>
#include <string>

class TAnimation;
class IGameScreen;

namespace UFigures {

// Appends a key with the picture Sprite (its art facing left when Reversed)
// and plays all its frames once from frame 0.
void PlayOnce(TAnimation& Figure, const std::string& Sprite, bool Reversed = false);
// Appends a key on frame 0 of Sprite and holds that pose for Seconds.
void StandStill(TAnimation& Figure, const std::string& Sprite, double Seconds);
// The figure draws a picture at its clock: its current key has a sprite and
// is not hidden. A figure that shows nothing casts no shadow either.
bool IsShown(TAnimation& Figure);
// A key of Shadow at its clock, half transparent and centred at (X, Y), and
// the shadow drawn.
void CastShadow(TAnimation& Shadow, double X, double Y);

// Appends a key that puts the figure at (X, Y) at once, facing right or
// left, its frames running at FrameSpeed.
void PlaceAt(TAnimation& Figure, double X, double Y, bool FacingRight, double FrameSpeed);
// The level's entry lane, "WorkerInitialY" of the owner's level element.
int EntryLaneY(IGameScreen* Owner);

// Counts a pending vanish timer down by the frame time, paused or not. True
// in the frame in which it runs out below 0; it is then no longer pending.
bool VanishTimerRunsOut(bool& VanishPending, double& VanishTimer);
// The figure vanishes in a puff: the game screen's particle burst of it, the
// figure standing still and hidden from then on, its shadows without picture.
void VanishInPuff(IGameScreen* Owner, TAnimation& Figure, std::initializer_list<TAnimation*> Shadows);

} // namespace UFigures
