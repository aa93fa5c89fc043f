/*
 * Moves the pair of medics as one animated figure through a small state machine. Call starts the
 * run, and BeforeDraw goes on to the next state when the queued animation has finished, until the
 * figure is free for another Call.
 */
#include "gameplay/UAmbulance.h"

#include "gameplay/UFigures.h"

TAmbulance::TAmbulance(IGameScreen* Owner) : Owner(Owner) {
    LastKey()->Anchor = akBottomCentre;
    RunEffect = UMoveEffect::MakeMoveEffect(this, "characters/medicrun", "", 60, 3, 8, 5);
    CarryEffect = UMoveEffect::MakeMoveEffect(this, "characters/mediccarrying", "", 60, 3, 8, 5);
    for (auto* shadow : {&LeftShadow, &RightShadow}) {
        *shadow = std::make_unique<TAnimation>();
        (*shadow)->LastKey()->SetSprite("characters/shadow");
    }
}

TAmbulance::~TAmbulance() = default;

void TAmbulance::Call(IWorker* Worker) {
    // A call during a run is dropped, not queued; the worker has to call again.
    if (State != 0)
        return;
    Target = Worker;
    RunToTarget();
}

void TAmbulance::SetVanishTimer(double Seconds) {
    VanishPending = true;
    VanishTimer = Seconds;
}

void TAmbulance::RunToTarget() {
    const int y = UFigures::EntryLaneY(Owner);
    State = 1;
    auto k = AddKey(0);
    k->X = 0;
    k->Y = y;
    k->FrameSpeed = 10;
    // The goal is relative to the worker: one lying at 300, 200 is met at 317, 201.
    const TKey& at = Target->GetCurrent();
    RunEffect->WalkTo(true, at.X + 17, at.Y + 1);
}

void TAmbulance::PickUp() {
    State = 2;
    UFigures::PlayOnce(*this, "characters/medicpickingup");
    Target->ReturnFromHospital();
    CarryEffect->WalkTo(true, 850, Target->LastKey()->Y);
}

void TAmbulance::BeforeDraw() {
    if (UFigures::VanishTimerRunsOut(VanishPending, VanishTimer)) {
        Gone = true;
        UFigures::VanishInPuff(Owner, *this, {LeftShadow.get(), RightShadow.get()});
    }
    if (Gone)
        return;
    if (State == 1 && IsFinished()) {
        PickUp();
    } else if (State == 2 && IsFinished()) {
        State = 0;
        Target = nullptr;
    }
    if (UFigures::IsShown(*this)) {
        const TKey& c = GetCurrent();
        // The figure's x is the middle of the pair: at x 300 the shadows fall at 273 and 327.
        UFigures::CastShadow(*LeftShadow, c.X - 27, c.Y - 3);
        UFigures::CastShadow(*RightShadow, c.X + 27, c.Y - 3);
    }
}
