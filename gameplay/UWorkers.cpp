/*
 * Drives one worker as a state machine paced by his own queue of keys. An order sets State and
 * appends keys; when they have played, BeforeDraw decides by State what follows: it chains the
 * next step itself, from brick to carrying or from hawker to eating, or makes him idle for a new
 * order. FetchBrick, Wander, Rest and GoEat assert the idle state 3. PendingAction holds either a
 * leave, which waits until he is idle, or a vanish, which breaks into whatever he is doing.
 */
#include "gameplay/UWorkers.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "gameplay/UFigures.h"

#include <cmath>

namespace UWorkers {

std::string ScoreSprite(int Points) {
    std::string digits = UUtils::IntToStr2(Points);
    if (Points < 100)
        digits = "0" + digits;
    return "scores/" + digits;
}

} // namespace UWorkers

namespace {

int LevelInt(IGameScreen* Owner, const char* Name) {
    return Owner->GetLevelNode()->ReadAttribute(Name).AsInteger();
}

double RootNumber(const char* Name) {
    return UUtils::Config->ReadAttribute(Name).AsFloat();
}

} // namespace

TWorker::TWorker(IGameScreen* Owner) : Owner(Owner) {
    State = 0;
    PendingAction = 0;
    InitialY = LevelInt(Owner, "WorkerInitialY");
    MinY = LevelInt(Owner, "WorkerMinY");
    MaxY = LevelInt(Owner, "WorkerMaxY");
    const double walk = UUtils::RandomFloat(28, 52);
    const double carry = UUtils::RandomFloat(21, 39);

    TKey* first = LastKey();
    first->X = 0;
    first->Y = InitialY;
    first->FrameSpeed = 15;
    first->Anchor = akBottomCentre;

    WalkEffect =
        UMoveEffect::MakeMoveEffect(this, "characters/workerwalk", "characters/workerturn", walk, 3, 10, 3);
    FoodEffect = UMoveEffect::MakeMoveEffect(this, "characters/workerwalkwithfood",
                                             "characters/workerturnwithfood", walk, 3, 10, 3);
    // This effect and the next get their walking pictures later, in StartCarry and LeaveWork. They
    // have no turn picture, so they must only be sent the way the worker already faces.
    CarryEffect = UMoveEffect::MakeMoveEffect(this, "", "", carry, 10, 6, 0);
    LeaveEffect = UMoveEffect::MakeMoveEffect(this, "", "", walk, 0, 0, 0);

    Shadow = std::make_unique<TAnimation>();
    Shadow->LastKey()->SetSprite("characters/shadow");
}

TWorker::~TWorker() {
    WalkEffect.reset();
    FoodEffect.reset();
    CarryEffect.reset();
    LeaveEffect.reset();
    Shadow.reset();
}

double TWorker::RandomLaneY() const {
    return UUtils::RandomFloat(MinY, MaxY);
}

void TWorker::ResetTireTime() {
    TireTime = UUtils::RandomFloat(RootNumber("MinTireTime"), RootNumber("MaxTireTime"));
}

void TWorker::Enter() {
    TOLVANE_ASSERT(State == 0);
    State = 1;
    // A key that only takes time: after these 3 to 4 seconds BeforeDraw makes him idle.
    AddKey(UUtils::RandomFloat(3, 4));
}

void TWorker::FetchBrick(IBrick* Brick) {
    TOLVANE_ASSERT(State == 3);
    Brick->AssignToWorker();
    this->Brick = Brick;
    State = 4;
    WalkToBrick();
}

void TWorker::WalkToBrick() {
    const int kind = Brick->GetKind();
    TOLVANE_ASSERT(kind >= 1 && kind <= 4);
    const TKey* at = Brick->LastKey();
    // He stops right of the brick, facing left, because CarryEffect takes him left from there
    // without a turn. A brick of kind 1 at X 300 sends him to 319.
    WalkEffect->WalkTo(false, at->X + UWorkers::PickUpOffsets[kind - 1], at->Y);
}

void TWorker::StartCarry() {
    Brick->PickUp();
    const int kind = Brick->GetKind();
    CarryEffect->WalkSprite = "characters/workercarry" + UUtils::IntToStr2(kind);
    const double x = GetCurrent().X;
    // Only kind 1 can make him collapse, and only right of X 150, which also keeps the bounds of
    // RandomFloat(150, x) in order.
    if (kind == 1 && x > 150 &&
        UUtils::Random() < UUtils::StrToFloatComma(UUtils::Config->Get_CollapseProb())) {
        CarryEffect->WalkTo(false, UUtils::RandomFloat(150, x), InitialY);
        UFigures::PlayOnce(*this, "characters/workertravmate", true);
        State = 10;
    } else {
        State = 7;
        CarryEffect->WalkTo(false, 0, InitialY);
    }
}

void TWorker::Wander() {
    TOLVANE_ASSERT(State == 3);
    State = 8;
    const double lastX = LastKey()->X;
    const bool faceRight = UUtils::RandomBool();
    double x;
    if (lastX < 100 || lastX > 700) {
        x = UUtils::RandomFloat(100, 600);
    } else {
        // n is -1, 0 or 1: from X 300 with a draw of 70 he goes to 230, stays, or goes to 370.
        // Where he stays, the walk adds at most turns.
        const int n = UUtils::Random(3) - 1;
        x = lastX + n * UUtils::RandomFloat(50, 100);
    }
    const double y = RandomLaneY();
    WalkEffect->WalkTo(faceRight, x, y);

    if (UUtils::Random(3) == 0)
        UFigures::StandStill(*this, "characters/workerwalk", UUtils::RandomFloat(1, 3));
    else
        UFigures::PlayOnce(*this, "characters/worker" + UUtils::IntToStr2(UUtils::Random(3) + 1));
}

void TWorker::Rest() {
    TOLVANE_ASSERT(State == 3);
    // Near the left edge he walks away instead of resting. That ends in the idle state, so he
    // rests only on a further order.
    if (LastKey()->X < 100) {
        State = 8;
        const bool faceRight = UUtils::RandomBool();
        WalkEffect->WalkTo(faceRight, UUtils::RandomFloat(100, 400), InitialY);
    } else {
        State = 9;
        UFigures::PlayOnce(*this, "characters/workerbasta" + UUtils::IntToStr2(UUtils::Random(2) + 1));
        UFigures::StandStill(*this, "characters/workerwalk", UUtils::RandomFloat(1, 2));
    }
}

void TWorker::GoEat() {
    TOLVANE_ASSERT(State == 3);
    IHawker* hawker = Owner->GetHawker();
    // A refusal leaves him in state 3 with no keys added, free for another order.
    if (!hawker->TryServe())
        return;
    State = 5;
    const TKey& at = hawker->GetCurrent();
    // The worker is anchored at his bottom centre, so half his width to the left puts his right
    // edge at the hawker's X: 40 px wide and a hawker at 500 give 480.
    const double x = at.X - LastKey()->Width * 0.5;
    const double y = at.Y;
    WalkEffect->WalkTo(true, x, y);
    UFigures::PlayOnce(*this, "characters/workertakefood");
}

void TWorker::EatAndReturn() {
    State = 6;
    const double hawkerX = Owner->GetHawker()->GetCurrent().X;
    double x;
    // Draws until the place is more than 100 px from the hawker. The refused band covers at most
    // 200 of the 500 px, so a place can always be found.
    do
        x = UUtils::RandomFloat(100, 600);
    while (!(std::abs(x - hawkerX) > 100));
    const bool faceRight = UUtils::RandomBool();
    FoodEffect->WalkTo(faceRight, x, LastKey()->Y);
    UFigures::PlayOnce(*this, "characters/workereat");
}

void TWorker::GoTo(bool FaceRightAtEnd, double X, double Y) {
    State = 13;
    WalkEffect->WalkTo(FaceRightAtEnd, X, Y);
}

void TWorker::ReturnFromHospital() {
    TOLVANE_ASSERT(State == 10);
    auto k = AddKey(0);
    k->X = 0;
    k->Y = InitialY;
    State = 3;
}

void TWorker::Celebrate() {
    int clip;
    // States 0 and 10 to 14 return with nothing changed, so a second call does not restart the
    // clip. A carrying worker gets a clip chosen by the kind of his brick.
    switch (State) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
        ResetToCurrent();
        clip = UUtils::Random(3) + 1;
        break;
    case 7: {
        ResetToCurrent();
        static constexpr std::array<int, 4> byKind = {4, 6, 6, 5};
        const int kind = Brick->GetKind();
        TOLVANE_ASSERT(kind >= 1 && kind <= 4);
        clip = byKind[kind - 1];
        break;
    }
    default:
        return;
    }

    auto k = AddKey(0);
    k->SetSprite("characters/workerhappy" + UUtils::IntToStr2(clip));
    k->Frame = 0;
    const int loop = UWorkers::CelebrateLoopFrames[clip - 1];
    const int count = k->FrameCount;
    if (count <= loop) {
        // Too short a clip for its loop: no frame is left to repeat, so it
        // plays once and the worker holds its last frame.
        PlayFrames(false);
    } else {
        // With loop 3 and 12 frames at 15 a second, frames 0 to 2 play once in 0.2 seconds, then
        // frames 3 to 11 repeat every 0.6 seconds.
        AddKey(loop * LastKey()->FrameDuration() - 0.00001);
        auto from = AddKey(0);
        from->Frame = loop;
        auto to = AddKey((count - loop) * LastKey()->FrameDuration());
        LoopRange(&*from, &*to);
    }
    State = 12;
}

void TWorker::ScheduleVanish(bool GivePoints, double Delay) {
    // There is one slot for pending actions, so this replaces a leave that is still waiting.
    PendingAction = 2;
    VanishTimer = Delay;
    this->GivePoints = GivePoints;
}

void TWorker::LeaveWork() {
    const double x = UUtils::RandomFloat(500, 600);
    // This walk ends facing right at 600 or less, which lets LeaveEffect go on to 850 without a
    // turn.
    WalkEffect->WalkTo(true, x, RandomLaneY());
    UFigures::PlayOnce(*this, "characters/workerbasta" + UUtils::IntToStr2(UUtils::Random(2) + 1));
    const int n = UUtils::Random(2) + 1;
    LeaveEffect->WalkSprite = "characters/workerout" + UUtils::IntToStr2(n);
    LeaveEffect->StartFrames = UWorkers::LeaveStartFrames[n - 1];
    LeaveEffect->CycleFrames = 7;
    LeaveEffect->EndFrames = 0;
    LeaveEffect->WalkTo(true, 850, RandomLaneY());
}

void TWorker::ShowPoints(int Points) {
    Owner->SetScore(Owner->GetScore() + Points);
    const TKey& c = GetCurrent();
    // The place is read before the new keys are added, so the number starts from where he stood.
    const double x = c.X;
    const double y = c.Y;
    auto k = AddKey(0);
    k->FacingRight = true;
    k->Anchor = akCentre;
    k->SetSprite(UWorkers::ScoreSprite(Points));
    k->X = x;
    k->Y = y - 30;
    k->Scale = 0.5;
    auto grown = AddKey(0.8);
    grown->Scale = 1;
    grown->Alpha = 50;
    grown->Y -= 10;
    AddKey(0.2)->Alpha = 0;
}

void TWorker::BeforeDraw() {
    if (PendingAction == 2) {
        UUtils::SubFrameTime(VanishTimer);
        if (VanishTimer < 0) {
            PendingAction = 0;
            State = 11;
            Owner->ExplodeAnimation(this);
            ResetToCurrent();
            Shadow->ClearKeys();
            if (GivePoints)
                ShowPoints(UUtils::Config->Get_PointsForWorker());
            else
                AddKey(0)->Hidden = true;
        }
    }

    // He does not tire while his animation is paused.
    if (!GetPaused())
        UUtils::SubFrameTime(TireTime);

    if (IsFinished()) {
        switch (State) {
        case 1:
        case 8:
        case 9:
            // Entering, walking and resting end with a fresh TireTime; eating and carrying below
            // do not, so after those the old countdown goes on.
            State = 3;
            ResetTireTime();
            break;
        case 4:
            StartCarry();
            break;
        case 5:
            Owner->GetHawker()->CustomerDone();
            EatAndReturn();
            break;
        case 6:
        case 7:
            State = 3;
            break;
        case 10:
            // State stays 10 here, so the call is repeated in each BeforeDraw that finds him
            // finished, until ReturnFromHospital makes him idle.
            Owner->GetAmbulance()->Call(this);
            break;
        case 13:
            State = 14;
            break;
        default:
            break;
        }
        // Tested after the switch, so a worker who has just become idle leaves in the same frame,
        // before another order can reach him. State 2 already counts as absent while he is still
        // walking out.
        if (State == 3 && PendingAction == 1) {
            LeaveWork();
            State = 2;
            PendingAction = 0;
        }
    }

    // The shadow follows the figure at the clock, under it; a figure that
    // shows nothing (not entered yet, or vanished) casts none.
    if (UFigures::IsShown(*this)) {
        const TKey& c = GetCurrent();
        UFigures::CastShadow(*Shadow, c.X + 2, c.Y - 2);
    }
}
