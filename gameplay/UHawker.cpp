/*
 * Runs the hawker's visit as a loop of walking and calling. Arrive and WalkTo queue the keys of a
 * walk, Call those of a stop, and BeforeDraw picks the next one when the queued keys have run out.
 * Workers act on it through TryServe and CustomerDone, whose Pending count holds him at a stop.
 */
#include "gameplay/UHawker.h"

#include "engine/UUtils.h"
#include "gameplay/UFigures.h"

namespace {

// Where he comes in, his first stop, and the stops left of which he moves no more but leaves.
constexpr double EnterX = 850;
constexpr double FirstStopX = 600;
constexpr double LastStopX = 400;
constexpr double LeaveX = -50;

} // namespace

THawker::THawker(IGameScreen* Owner) : Owner(Owner) {
    LastKey()->Anchor = akBottomCentre;
    Shadow = std::make_unique<TAnimation>();
    Shadow->LastKey()->SetSprite("characters/shadow");
}

THawker::~THawker() = default;

bool THawker::TryServe() {
    if (Customers >= UHawker::MaxCustomers || State != 1)
        return false;
    ++Customers;
    ++Pending;
    return true;
}

void THawker::Arrive() {
    UFigures::PlaceAt(*this, EnterX, UFigures::EntryLaneY(Owner), false, 15);
    // Must follow PlaceAt, since WalkTo measures from the last key: from 850 to 600 takes ten
    // steps and ends near 583.
    WalkTo(FirstStopX);
    Pending = 0;
    Customers = 0;
}

void THawker::SetVanishTimer(double Seconds) {
    VanishPending = true;
    VanishTimer = Seconds;
}

void THawker::WalkTo(double X) {
    State = 0;
    while (LastKey()->X > X) {
        auto k = AddKey(0);
        k->SetSprite("characters/hawkerwalk");
        k->Frame = 0;
        AddKey(k->FrameCount * k->FrameDuration() - 0.00001)->X -= UHawker::StepLength;
    }
}

void THawker::Call() {
    State = 1;
    for (int i = 0; i < 3; ++i) {
        UFigures::PlayOnce(*this, "characters/hawkercallfeeder");
        if (UUtils::Random(2) == 0) {
            auto k = AddKey(0);
            k->SetSprite("characters/hawkerstand");
            k->Frame = 0;
            AddStill(k->FrameCount * k->FrameDuration() - 0.00001);
        } else {
            UFigures::PlayOnce(*this, "characters/hawkerstand");
        }
    }
}

void THawker::BeforeDraw() {
    if (UFigures::VanishTimerRunsOut(VanishPending, VanishTimer)) {
        State = 3;
        UFigures::VanishInPuff(Owner, *this, {Shadow.get()});
    }
    if (State == 2)
        return;

    if (State == 0 && IsFinished()) {
        if (LastKey()->X > LeaveX) {
            // Reset on reaching a stop and not when a call is repeated, so the limit covers the
            // whole stop.
            Customers = 0;
            Call();
        } else {
            State = 2;
            return;
        }
    } else if (State == 1 && IsFinished()) {
        // Accepted customers still waiting for food keep him here for another round of calls.
        if (Pending > 0) {
            Call();
        } else {
            double x = LastKey()->X - UUtils::RandomFloat(50, 100);
            // A next stop left of 400 becomes the exit; from 430, even the shortest move gives
            // 380, so he walks to -50 and is then away.
            if (x < LastStopX)
                x = LeaveX;
            WalkTo(x);
        }
    }

    if (UFigures::IsShown(*this)) {
        const TKey& c = GetCurrent();
        UFigures::CastShadow(*Shadow, c.X + 2, c.Y - 2);
    }
}
