/*
 * Takes one box at a time through a chain of states, with box, tipping box and stone being
 * successive keys of this same animation. Drop lays out the fall and sets State to 1; each Advance
 * then moves on once the animation, the mechanic or the three workers have finished, and hands the
 * box and its workers to the sorter. The tests in Advance stand one after another, so a call that
 * enters a state can already act in it.
 */
#include "gameplay/UBlockCarrying.h"

#include "engine/UAnimationSorter.h"
#include "engine/USoundEngine.h"
#include "engine/UUtils.h"
#include "gameplay/UWorkers.h"

#include <string>

namespace {

// The conveyor line the box falls onto, and the ground line below its end.
constexpr double ConveyorY = 548;
constexpr double GroundY = 580;

std::string BoxSprite(int Kind, const char* Suffix) {
    return "elements/box" + UUtils::IntToStr2(Kind) + Suffix;
}

} // namespace

TBlockCarrying::TBlockCarrying(IGameScreen* Owner) : Owner(Owner) {
    State = 0;
}

TBlockCarrying::~TBlockCarrying() {
    for (auto& w : Workers)
        w.reset();
}

void TBlockCarrying::SetPaused(bool Value) {
    // An idle carrier is not drawn, so a pause would have nothing to hold;
    // but a resume always gets through, or a carrier paused while busy and
    // resumed after it went idle would stay paused for the next box.
    if (State != 0 || !Value)
        TAnimation::SetPaused(Value);
    for (auto& w : Workers)
        if (w)
            w->SetPaused(Value);
}

// Callers hand a box over only while State is 0, as TField::CollectBox does; the keys are
// appended, so a second box would queue behind the running one.
void TBlockCarrying::Drop(int Kind, double Left, double Top) {
    if (Kind < 1 || Kind > static_cast<int>(UBlockCarrying::TipEdges.size()))
        UUtils::RaiseError("TBlockCarrying.Drop failed: box kind " + std::to_string(Kind) + " is not 1 or 2");
    this->Kind = Kind;
    State = 1;
    auto k = AddKey(0);
    k->SetSprite(BoxSprite(Kind, "dropped"));
    // Turns the top-left corner into the bottom-centre anchor. The sprite has to be set first,
    // since Width and Height come from it.
    k->X = Left + k->Width * 0.5;
    k->Y = Top + k->Height;
    k->Anchor = akBottomCentre;
    // Falls at 400 pixels per second, measured from the picture's top: Top 448 gives 100 / 400 =
    // 0.25 s.
    auto landed = AddKey((ConveyorY - Top) / 400);
    landed->Y = ConveyorY;
    landed->Sound = "fx/cube fall on conveyer";
}

void TBlockCarrying::Advance(TAnimationSorter* Sorter) {
    if (State == 0)
        return;
    if (State == 1 && IsFinished()) {
        Count += 1;
        State = 2;
    }
    if (State == 2) {
        IMechanic* mechanic = Owner->GetMechanic();
        // The mechanic may be busy with something else; then the box stays in state 2 and asks
        // again on the next call.
        if (mechanic->GetState() == 0) {
            mechanic->GoTo(LastKey()->X);
        } else if (mechanic->GetState() == 2 && mechanic->IsFinished()) {
            mechanic->PushBlock();
            TipOver();
            State = 3;
        }
    }
    if (State == 3 && IsFinished()) {
        State = 4;
        CallWorkers();
    }
    if (State == 4 && WorkersArrived()) {
        State = 5;
        for (auto& w : Workers)
            w.reset();
        DragStone();
    }
    if (State == 5 && IsFinished())
        State = 0;

    Sorter->Add(this);
    for (auto& w : Workers)
        if (w)
            Sorter->Add(w.get());
}

void TBlockCarrying::TipOver() {
    const double edge = UBlockCarrying::TipEdges[static_cast<size_t>(Kind - 1)];
    const double x = LastKey()->X;
    // A box short of the edge is pushed there first: kind 1 at x 295 has 50 pixels to go and takes
    // 2 s. One at or past the edge tips at once.
    if (x > edge) {
        auto k = AddKey(0);
        k->SetSprite(BoxSprite(Kind, "dropped"));
        k->Frame = 0;
        // As fast as the service man pushes.
        AddKey((x - edge) / 25)->X = edge;
    }
    auto k = AddKey(0);
    k->SetSprite(BoxSprite(Kind, "rotate"));
    k->Frame = 0;
    const int frames = k->FrameCount;
    auto half = AddKey(0.125);
    half->X -= 10;
    half->Frame = frames / 2;
    auto down = AddKey(0.3);
    down->X -= 30;
    down->Y = GroundY;
    down->Frame = frames - 1;
    down->Sound = "fx/cube fall";
}

void TBlockCarrying::CallWorkers() {
    for (size_t i = 0; i < Workers.size(); ++i) {
        auto w = std::make_unique<TWorker>(Owner);
        w->Enter();
        const UBlockCarrying::TCarrierPosition& p = UBlockCarrying::CarrierPositions[i];
        w->GoTo(p.FaceRight, p.X, GroundY);
        Workers[i] = std::move(w);
    }
}

bool TBlockCarrying::WorkersArrived() const {
    for (const auto& w : Workers)
        if (!w || !w->IsFinished())
            return false;
    return true;
}

void TBlockCarrying::DragStone() {
    auto k = AddKey(0);
    k->SetSprite("characters/stone" + UUtils::IntToStr2(Kind));
    k->Frame = 0;
    k->FrameSpeed = 10;
    k->Anchor = akBottomLeft;
    k->X = 125;
    k->Y = GroundY;
    // Twelve frames at 10 per second, cut by a hair so that the key ends before frame 12 begins.
    AddKey(12 * LastKey()->FrameDuration() - 0.00001);

    const double y0 = Owner->GetLevelNode()->ReadAttribute("WorkerInitialY").AsFloat();
    // Each pull restarts at frame 13 and moves 10 pixels left, so 21 pulls take the stone from x
    // 125 to -85. The height shifts by a twentieth of the way to y0 each time.
    for (int i = 0; i < 21; ++i) {
        AddKey(0)->Frame = 13;
        auto pull = AddKey(5 * LastKey()->FrameDuration() - 0.00001);
        pull->X -= 10;
        pull->Y += (y0 - GroundY) * 0.05;
    }
    USoundEngine::SoundEngine->GetSound("fx/dragging the block")->PlayDelayed(0);
}
