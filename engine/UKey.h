#pragma once
// One key frame of an animation: where a picture stands at one moment of the
// animation's clock, which frame of which sprite sequence it shows and how it
// is drawn. Between two keys the numeric state (position, opacity, frame,
// scale and source rectangle) is interpolated linearly.

#include <cstdint>
#include <memory>
#include <string>

class TSequence;

// Anchors: which point of the frame stands at (X, Y).
inline constexpr uint8_t akTopLeft = 0;
inline constexpr uint8_t akTopRight = 1;
inline constexpr uint8_t akBottomLeft = 2;
inline constexpr uint8_t akBottomRight = 3;
inline constexpr uint8_t akBottomCentre = 4;
inline constexpr uint8_t akCentre = 5;
inline constexpr uint8_t akPivot = 6;

class TKey {
public:
    // Source rectangle inside the frame, pixels; (0, 0, Width, Height) once a
    // sprite is bound. Interpolated.
    double SrcLeft = 0;
    double SrcTop = 0;
    double SrcRight = 0;
    double SrcBottom = 0;
    // Screen position of the anchor point (relative to the parent's position
    // when the animation has a parent). Interpolated.
    double X = 0;
    double Y = 0;
    // Opacity 0..255. Interpolated.
    double Alpha = 255;
    // The sprite's pictures face left.
    bool Reversed = false;
    // The direction the figure faces; the frame is drawn mirrored when
    // Reversed equals FacingRight.
    bool FacingRight = true;
    // Frame position within the sequence. Interpolated.
    double Frame = 0;
    // Time of the key on the owning animation's clock, seconds.
    double Time = 0;
    uint8_t Anchor = akTopLeft;
    // The anchor point of akPivot.
    double PivotX = 0;
    double PivotY = 0;
    // Frame size and frame count of the bound sequence (set by SetSprite).
    int Width = 0;
    int Height = 0;
    // Passed to the sprite drawing.
    uint8_t BlendMode = 0;
    // Frames per second.
    double FrameSpeed = 1;
    // Once the animation is finished, its last key's frame keeps advancing.
    bool AnimateAfterEnd = false;
    bool Hidden = false;
    int FrameCount = 0;
    // Id of a sound played once when the clock has passed the key; emptied
    // when played. Never copied.
    std::string Sound;
    // Drawing scale. Interpolated.
    double Scale = 1;

    TKey() = default;
    // Keys are copied only through Assign, which leaves the sound out.
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;

    // Binds the sequence of that id from the sprite pool: the frame size, the
    // frame count and the source rectangle follow it, Reversed is cleared,
    // Frame is kept. An empty name unbinds; the name the key already has does
    // nothing. An id the pool has not loaded fails with the pool's message
    // and leaves the key as it was.
    void SetSprite(const std::string& Name);
    const std::string& GetSpriteName() const { return SpriteName; }
    // The bound sequence, or null when no sprite is bound. The key never hands
    // out a sequence the pool has freed: when its sequence has left the pool it
    // looks the id up again (a level bundle that was reloaded) and gives null
    // while the id is not loaded.
    TSequence* GetSequence() const;

    // Trunc(Frame) mod FrameCount, the index of the frame to draw; 0 without frames.
    int CurrentFrameIndex() const;
    // The seconds one frame lasts.
    double FrameDuration() const { return 1 / FrameSpeed; }
    // The offset of the anchor point from the frame's top-left corner.
    double AnchorX() const;
    double AnchorY() const;
    void SetPivot(double X, double Y);

    // Copies this key onto Dest, everything but the sound: first the plain
    // fields, then the sprite, then the fields the binding resets.
    void AssignTo(TKey& Dest) const;
    // This key := a copy of Source.
    void Assign(const TKey& Source) { Source.AssignTo(*this); }

    // Dest := the state at time T between K1 and K2: the interpolated fields
    // linearly, everything else from K1.
    static void Interpolate(TKey& Dest, const TKey& K1, const TKey& K2, double T);

private:
    std::string SpriteName;
    // The bound sequence as last seen in the pool, and its id then; checked
    // against the pool before it is handed out.
    mutable TSequence* Sequence = nullptr;
    mutable std::string SequenceId;
    // The pool generation at which Sequence was last known to be alive.
    mutable uint64_t SequenceGeneration = 0;
};

// A key of an animation's list. The list holds its keys through these; a
// caller that keeps a key beyond the statement that got it holds one too, so
// the key stays valid after it has left the list and is freed once nobody
// holds it any more.
using PKey = std::shared_ptr<TKey>;
