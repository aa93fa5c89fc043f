/*
 * Keeps the foreman busy with an endless chain of actions: the constructor queues the first, and
 * Draw queues another whenever the last has ended, by an even draw either a clip or 3 to 5 seconds
 * of standing.
 */
#include "gameplay/USupervisor.h"

#include "engine/UUtils.h"
#include "gameplay/UFigures.h"

TSupervisor::TSupervisor() {
    TKey* first = LastKey();
    first->X = 0;
    first->Y = 430;
    first->FrameSpeed = 10;
    NextAction();

    const TKey& at = GetCurrent();
    // The place is worked out once, here: a foreman at (0, 430) gets his shadow at (17, 481).
    const double x = at.X + 17;
    const double y = at.Y + 51;
    Shadow = std::make_unique<TAnimation>();
    auto k = Shadow->AddKey(0);
    k->SetSprite("characters/shadow");
    k->Alpha = 128;
    k->X = x;
    k->Y = y;
    Shadow->AddKey(0);
}

TSupervisor::~TSupervisor() {
    Shadow.reset();
}

void TSupervisor::NextAction() {
    if (UUtils::Random(2) != 0) {
        // The 10 must match the size of ForemanClips.
        const int clip = USupervisor::ForemanClips[static_cast<size_t>(UUtils::Random(10))];
        UFigures::PlayOnce(*this, "characters/prorab" + UUtils::IntToStr2(clip));
    } else {
        UFigures::StandStill(*this, "characters/prorab01", UUtils::RandomFloat(3, 5));
    }
}

void TSupervisor::Draw() {
    if (IsFinished())
        NextAction();
    if (UFigures::IsShown(*this))
        Shadow->Draw();
    TAnimation::Draw();
}
