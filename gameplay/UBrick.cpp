#include "gameplay/UBrick.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "gameplay/UFigures.h"

#include <string>

namespace {

// The frames of the landing or the cracking picture, played once; the brick's
// life time starts with it.
void Settle(TBrick& Brick, const std::string& Sprite) {
    auto k = Brick.AddKey(0);
    k->SetSprite(Sprite + UUtils::IntToStr2(Brick.Kind));
    k->FrameSpeed = 10;
    Brick.PlayFrames(false);
    Brick.LifeTime = UUtils::RandomFloat(UUtils::Config->ReadAttribute("BrickMinLifeTime").AsFloat(),
                                         UUtils::Config->ReadAttribute("BrickMaxLifeTime").AsFloat());
}

} // namespace

TBrick::TBrick(IGameScreen* Owner, double X, double Y, bool Whole) : Owner(Owner), Whole(Whole) {
    State = 0;
    Kind = UUtils::Random(4) + 1;

    TKey* first = LastKey();
    first->SetSprite("bricks/brickroll0" + std::to_string(Kind));
    first->FrameSpeed = 25;
    first->X = X;
    first->Y = Y;
    first->Anchor = akBottomCentre;
    first->Frame = 0;

    // The roll, one key per frame of the roll picture: up first, then down
    // a parabola onto the brick's own ground line, drifting to one side and
    // spinning more and more slowly.
    const double dir = UUtils::Random(2) == 0 ? -1 : 1;
    const double vx = dir * UUtils::RandomFloat(2, 3);
    const double a = UUtils::RandomFloat(0.17, 0.27);
    const double v = UUtils::RandomFloat(3, 5);
    const double ground = 592 + UUtils::RandomFloat(-8, 8);
    double f = UUtils::Random(first->FrameCount);
    double df = 2.0;
    for (int s = 0;; ++s) {
        double h = -a * s * s + v * s + (ground - Y);
        const bool last = h < 0;
        if (last)
            h = 0;
        auto k = AddKey(LastKey()->FrameDuration());
        k->X = X + vx * s;
        k->Y = ground - h;
        k->Frame = f;
        f += df;
        df -= 0.1;
        if (df < 0.2)
            df = 0.2;
        if (last)
            break;
    }

    Shadow = std::make_unique<TAnimation>();
    if (Whole) {
        const TKey* landing = LastKey();
        auto k = Shadow->AddKey(landing->Time);
        k->X = landing->X;
        k->Y = landing->Y + 1;
        k->SetSprite("characters/shadowsmall");
        k->Anchor = akBottomCentre;
        k->Alpha = 127;
        k->Scale = 1;
    }
}

TBrick::~TBrick() {
    Shadow.reset();
}

void TBrick::BeforeDraw() {
    if (State == 0 && IsFinished()) {
        if (Whole) {
            State = 1;
            Settle(*this, "bricks/brickfall");
        } else {
            State = 2;
            Settle(*this, "bricks/brickcrack");
        }
    }
    if (State == 6 && IsFinished())
        State = 5;
    if (State == 2 && IsFinished())
        State = 5;
    if (State == 1 && IsFinished())
        State = 3;
    if (State == 3 && !GetPaused()) {
        UUtils::SubFrameTime(LifeTime);
        if (LifeTime < 0)
            Vanish(0);
    }
    if (State == 5)
        AddKey(0)->Hidden = true;

    // Drawn before the brick's own picture, so it lies under it; a gone brick
    // leaves no shadow behind.
    Shadow->SetPaused(GetPaused());
    if (UFigures::IsShown(*this))
        Shadow->Draw();
}

void TBrick::AssignToWorker() {
    if (State != 3)
        UUtils::RaiseError("AssignToWorker failed");
    State = 4;
}

void TBrick::Vanish(double Delay) {
    if (State == 5)
        return;
    State = 6;
    AddKey(0)->Frame = 0;
    AddKey(Delay)->Frame = 0;
    AddKey(0)->Frame = 0;
    auto k = AddKey(0.3);
    k->Frame = 0;
    k->Alpha = 0;
    Shadow->AddKey(Delay);
    Shadow->AddKey(0.3)->Alpha = 0;
}
