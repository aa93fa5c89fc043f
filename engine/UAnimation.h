#pragma once
// Everything that moves on the screen: a time-ordered list of key frames and
// a clock. Once a frame its owner calls Draw, which runs the subclass's logic,
// plays the sounds of passed keys, interpolates the state at the clock, draws
// the current frame, advances the clock and drops keys that no longer matter.
//
// Keys are shared: the list holds each of its keys, and so does the loop range
// for its start and end. A key that leaves the list (passed by the clock, or
// replaced by ClearKeys) is freed unless someone still holds its PKey, so an
// animation that gets a key every frame keeps its memory bounded. Raw key
// pointers (LastKey, GetLoopStart, GetLoopEnd) are valid while the key is in
// the list; hold the PKey from AddKey or GetKeys to keep a key longer.

#include "engine/UKey.h"

#include <deque>
#include <functional>
#include <memory>

class TAnimation {
public:
    using TKeyList = std::deque<PKey>;
    using TAnimationEvent = std::function<void(TAnimation*)>;

    // The animation's clock, seconds.
    double Time = 0;
    // Its current position (X minus its anchor offset) is added when drawing;
    // not owned. Owners set it directly.
    TAnimation* Parent = nullptr;
    // Called once when the animation is found finished, then cleared. The
    // handler may assign a new handler or destroy the animation.
    TAnimationEvent OnFinished;

    // One default key at time 0, clock 0.
    TAnimation();
    virtual ~TAnimation();
    TAnimation(const TAnimation&) = delete;
    TAnimation& operator=(const TAnimation&) = delete;

    // Per-frame logic of a subclass and what lies beneath its sprite.
    virtual void BeforeDraw() {}
    // What lies above its sprite.
    virtual void AfterDraw() {}
    virtual bool GetPaused() const { return Paused; }
    virtual void SetPaused(bool Value) { Paused = Value; }

    // A new last key Dt seconds (at least 0, else "AddKey failed") after the
    // previous last key, or after the clock when that key lies in the past
    // (it is then moved to the clock too). It starts as a copy of the previous
    // last key without its sound, its frame advanced by Dt x FrameSpeed.
    PKey AddKey(double Dt);
    // Like AddKey, but the picture holds still: the new key keeps the frame
    // of the previous last key.
    PKey AddStill(double Dt);
    // Plays the frames of the last key's sequence once from frame 0, or
    // endlessly when Loop is true.
    void PlayFrames(bool Loop);
    // Sets the loop range (two keys of the list, the end at or after the
    // start, neither before the clock) or clears it (both null). Anything else
    // fails with "LoopRange failed". The animation holds both keys while the
    // range is set.
    void LoopRange(TKey* FromKey, TKey* ToKey);
    // Replaces all keys by one default key at the clock; no loop range.
    void ClearKeys();
    // Replaces all keys by a still copy of the current state.
    void ResetToCurrent();
    // For owners that give keys to an animation that is not being drawn (a
    // hidden widget): its clock stands, so Draw never drops what those keys
    // replace. Once finished, keeps only the last key and the keys whose
    // sound has yet to play; raw pointers to the others become invalid.
    void DropFinishedKeys();

    TKey* LastKey() const { return Keys.back().get(); }
    // Recomputes the current state for the clock and returns it (may fire
    // OnFinished).
    TKey& GetCurrent();
    // No loop range and the last key at or before the clock.
    bool IsFinished() const;
    // The per-frame entry.
    void Draw();

    const TKeyList& GetKeys() const { return Keys; }
    TKey* GetLoopStart() const { return LoopStart.get(); }
    TKey* GetLoopEnd() const { return LoopEnd.get(); }

protected:
    // Computes Current for the clock. Returns false when OnFinished destroyed
    // the animation.
    bool Rander();
    // Drops the passed keys from the front of the list, keeping the key that
    // begins the current segment, the loop start and keys whose sound has
    // not played yet.
    void PurgeKeys();

    // Never empty.
    TKeyList Keys;
    bool Paused = false;
    PKey LoopStart;
    PKey LoopEnd;
    // The state at the clock.
    TKey Current;

private:
    // False once the animation is destroyed; shared with running Draw calls.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

namespace UAnimation {

// True when a fresh random integer below 2 is 0.
bool RandomBool();

} // namespace UAnimation
