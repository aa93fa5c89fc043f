#pragma once
// Scripting steps shared by the figures of the site: a picture played once,
// a pose held for a while, and whether a figure shows anything at the clock.

#include <string>

class TAnimation;

namespace UFigures {

// Appends a key with the picture Sprite (its art facing left when Reversed)
// and plays all its frames once from frame 0.
void PlayOnce(TAnimation& Figure, const std::string& Sprite, bool Reversed = false);
// Appends a key on frame 0 of Sprite and holds that pose for Seconds.
void StandStill(TAnimation& Figure, const std::string& Sprite, double Seconds);
// The figure draws a picture at its clock: its current key has a sprite and
// is not hidden. A figure that shows nothing casts no shadow either.
bool IsShown(TAnimation& Figure);

} // namespace UFigures
