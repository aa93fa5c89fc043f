/*
 * Drives the service man through a state that BeforeDraw checks each frame. While free he queues a
 * random walk and gesture; GoTo and PushBlock take him over for a box. Finished idle actions and
 * pushes free him again, but a finished walk to a box does not.
 */
#include "gameplay/UMechanic.h"

#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "gameplay/UFigures.h"

namespace {

// His place at the conveyor's end and the line he walks on.
constexpr double HomeX = 245;
constexpr double LineY = 549;

} // namespace

TMechanic::TMechanic() {
    State = 0;
    TKey* first = LastKey();
    first->X = HomeX;
    first->Y = LineY;
    first->SetSprite("characters/servicewalk");
    first->Anchor = akBottomCentre;
    first->FrameSpeed = 15;

    WalkEffect = std::make_unique<TMoveEffect>(this);
    WalkEffect->WalkSprite = "characters/servicewalk";
    WalkEffect->TurnSprite = "characters/serviceturn";
    WalkEffect->Speed = 40;
    WalkEffect->StartFrames = 3;
    WalkEffect->CycleFrames = 10;
    WalkEffect->EndFrames = 3;
}

TMechanic::~TMechanic() {
    WalkEffect.reset();
}

void TMechanic::BeforeDraw() {
    // Tested before the release below, so a newly freed man gets his next action on the following
    // call.
    if (State == 0)
        NextIdleAction();
    if (IsFinished() && (State == 1 || State == 3))
        State = 0;
}

void TMechanic::NextIdleAction() {
    State = 1;
    if (UUtils::Random(4) == 0) {
        WalkEffect->WalkTo(false, HomeX, LineY);
        UFigures::PlayOnce(*this, "characters/servicepraying");
        return;
    }
    const double lastX = LastKey()->X;
    // Short moves are at most 50 px, so starting within 295 to 645 keeps them inside the 245 to
    // 695 of the free choice.
    const bool anywhere = lastX < 295 || lastX > 645 || UUtils::Random(5) == 0;
    const bool faceRight = UUtils::RandomBool();
    double x;
    if (anywhere) {
        x = UUtils::RandomFloat(245, 695);
    } else {
        const int n = UUtils::Random(3) - 1;
        x = lastX + n * UUtils::RandomFloat(20, 50);
    }
    WalkEffect->WalkTo(faceRight, x, LineY);
    UFigures::PlayOnce(*this, "characters/service" + UUtils::IntToStr2(UUtils::Random(4) + 1));
}

void TMechanic::GoTo(double X) {
    State = 2;
    const int width = USpritePool::SpritePool->GetSequence("characters/servicewalk")->Width;
    // His anchor is the bottom centre, so half his width plus 10 px keeps his picture clear of X.
    WalkEffect->WalkTo(false, X + width * 0.5 + 10, LineY);
}

void TMechanic::PushBlock() {
    State = 3;
    // Each stroke moves him 10 px left until he is at 290 or less: from 325, four strokes end at
    // 285.
    while (LastKey()->X > 290) {
        auto k = AddKey(0);
        k->SetSprite("characters/servicepush");
        k->Frame = 11;
        k->Reversed = true;
        auto stroke = AddKey(0.4);
        stroke->X -= 10;
        stroke->Frame = 16;
    }
    AddKey(0)->Frame = 17;
    AddKey(0.08)->Frame = 19;
}
