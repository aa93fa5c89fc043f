/*
 * Turns a walk into keys appended to the target, worked out from its last key, so that walks and
 * clips can be queued one behind another. WalkTo picks the direction, turns the figure if it faces
 * the other way, lets Walk cover the distance and turns again if the final facing has to differ.
 * Nothing moves during these calls: the target plays the keys later.
 */
#include "gameplay/UMoveEffect.h"

#include "engine/UAnimation.h"

#include <algorithm>

void TMoveEffect::WalkTo(bool FaceRightAtEnd, double X, double Y) {
    // An X equal to the target's takes the left branch: Walk gets 0 and adds nothing, so only
    // turns can remain.
    if (Target->LastKey()->X < X) {
        if (!Target->LastKey()->FacingRight)
            Turn();
        Walk(X - Target->LastKey()->X, Y - Target->LastKey()->Y);
        if (!FaceRightAtEnd)
            Turn();
    } else {
        if (Target->LastKey()->FacingRight)
            Turn();
        Walk(Target->LastKey()->X - X, Y - Target->LastKey()->Y);
        if (FaceRightAtEnd)
            Turn();
    }
}

void TMoveEffect::Walk(double DX, double DY) {
    if (DX < 0.01)
        return;
    auto k = Target->AddKey(0);
    k->SetSprite(WalkSprite);
    k->Reversed = WalkReversed;

    if (StartFrames > 0) {
        Target->AddKey(0)->Frame = 0;
        // The tiny cut ends this stretch just before the frame after the start frames would come
        // up.
        Target->AddKey(StartFrames * Target->LastKey()->FrameDuration() - 0.00001);
    }

    const double dir = Target->LastKey()->FacingRight ? 1 : -1;
    // The speed of the frames that play now, not of a key appended for later.
    double step = Speed * CycleFrames / Target->GetCurrent().FrameSpeed;
    // No speed or no cycle: the walk would never get anywhere.
    if (!(step > 0))
        step = DX;
    double covered = 0;
    bool last = false;
    while (!last) {
        // Speed 45, 10 cycle frames and frame speed 15 give a step of 30 px. A walk of 100 px then
        // has cycles of 30, 30 and 40: at 60 covered, 45 + 60 > 100 makes the last one take all
        // that is left.
        if (step * 1.5 + covered > DX) {
            step = DX - covered;
            last = true;
        }
        Target->AddKey(0)->Frame = StartFrames;
        // A strip without cycle frames still moves, at once.
        auto c = Target->AddKey(std::max(0.0, CycleFrames * Target->LastKey()->FrameDuration() - 0.00001));
        c->X += dir * step;
        // Each cycle takes its share of DY: 30 of 100 px with a DY of 20 adds 6.
        c->Y += step / DX * DY;
        covered += step;
    }

    if (EndFrames > 0) {
        Target->AddKey(0)->Frame = StartFrames + CycleFrames;
        Target->AddKey(EndFrames * Target->LastKey()->FrameDuration() - 0.00001);
    }
}

void TMoveEffect::Turn() {
    auto k = Target->AddKey(0);
    k->SetSprite(TurnSprite);
    k->Reversed = TurnReversed;
    Target->PlayFrames(false);
    const bool facing = Target->LastKey()->FacingRight;
    Target->AddKey(0)->FacingRight = !facing;
}

namespace UMoveEffect {

std::unique_ptr<TMoveEffect> MakeMoveEffect(TAnimation* Target, const std::string& Walk,
                                            const std::string& Turn, double Speed, int Start, int Cycle,
                                            int End) {
    auto e = std::make_unique<TMoveEffect>(Target);
    e->WalkSprite = Walk;
    e->TurnSprite = Turn;
    e->Speed = Speed;
    e->StartFrames = Start;
    e->CycleFrames = Cycle;
    e->EndFrames = End;
    return e;
}

} // namespace UMoveEffect
