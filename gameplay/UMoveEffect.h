#pragma once
// Walking for every figure that walks: turns a walk to a point into key
// frames of a walking picture on one target animation. A walking picture is a
// strip of StartFrames + CycleFrames + EndFrames frames: the start frames play
// once on the spot, the cycle repeats while the figure moves, the end frames
// play once where it stops. Position and facing come from the target's last
// key.

#include <memory>
#include <string>

class TAnimation;

class TMoveEffect {
public:
    // Receives the keys; not owned.
    TAnimation* Target = nullptr;
    std::string WalkSprite;
    // Empty for an effect that is only ever sent the way its figure faces.
    std::string TurnSprite;
    bool WalkReversed = false;
    bool TurnReversed = false;
    // Pixels per second.
    double Speed = 0;
    int StartFrames = 0;
    int CycleFrames = 0;
    int EndFrames = 0;

    // The owner fills the other fields right after.
    explicit TMoveEffect(TAnimation* Target) : Target(Target) {}

    // Walks from the target's last key to (X, Y), turning first where needed,
    // and ends facing right when FaceRightAtEnd, else facing left.
    void WalkTo(bool FaceRightAtEnd, double X, double Y);
    // Walks DX >= 0 pixels the way the last key faces while moving DY
    // pixels down. Below 0.01 px nothing is added. Every cycle covers one
    // step (the distance of one cycle at Speed); the last one between half and
    // one and a half steps. A step of zero or less (no speed or no cycle
    // frames) makes one cycle over the whole distance.
    void Walk(double DX, double DY);
    // Plays the turn picture once, then faces the other way.
    void Turn();
};

namespace UMoveEffect {

// An effect on Target with its pictures, speed and strip layout.
std::unique_ptr<TMoveEffect> MakeMoveEffect(TAnimation* Target, const std::string& Walk,
                                            const std::string& Turn, double Speed, int Start, int Cycle,
                                            int End);

} // namespace UMoveEffect
