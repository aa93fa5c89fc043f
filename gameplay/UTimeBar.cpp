/*
 * Runs the bar as a state machine split over two calls. Update moves FillLevel at a rate that
 * depends on the state and adds points during an awarded drain; Draw notices that the level has
 * passed 1 or 0, changes the state and only then clamps the level. A running bar therefore needs
 * both. Fill starts the cycle from empty, and Drain can cut in while the bar fills or runs. The
 * bubbles share FillLevel, the surface at which they end.
 */
#include "gameplay/UTimeBar.h"

#include "engine/UConfig.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The bar's picture: the part of the level's "timeline" below the empty top
// is drawn, so the bar empties from the top.
constexpr int BarLeft = 744;
constexpr int BarTop = 118;
constexpr int BarWidth = 48;
constexpr int BarHeight = 397;
// The bubbles rise from BarTop + BubbleRange to BarTop around BubbleX.
constexpr double BubbleX = 765;
constexpr double BubbleRange = 390;

// The tip shown once the running bar has fallen below TipLevel.
constexpr int TimeTip = 5;
constexpr double TipLevel = 0.9;
constexpr double TipArrowX = 767;
constexpr double TipArrowY = 118;

const std::string BubbleIds[3] = {"stuff/bubble01", "stuff/bubble02", "stuff/bubble03"};

int ToPixel(double V) {
    return static_cast<int>(std::nearbyint(V));
}

void DrawFrame0(const std::string& Id, double X, double Y) {
    USpritePool::SpritePool->GetSequence(Id)->GetSprite(0)->Draw(X, Y);
}

} // namespace

TTimeBar::TTimeBar(IGameScreen* O, IManager* M) : Manager(M), Owner(O) {}

bool TTimeBar::IsScary() {
    return State == tbRunning && FillLevel < UUtils::Config->ReadAttribute("TimebarScaryRest").AsFloat();
}

void TTimeBar::Fill() {
    if (State != tbEmpty)
        UUtils::RaiseError("TTimeBar.Fill failed");
    State = tbFilling;
}

void TTimeBar::Drain(bool Award) {
    if (State == tbEmpty)
        return;
    State = tbDraining;
    AwardPoints = Award;
}

double TTimeBar::TimeLimit() {
    const double limit = Owner->GetSubLevelNode()->ReadAttribute("TimeLimit").AsFloat();
    // The running bar divides by it.
    if (!(limit > 0))
        UUtils::RaiseError("The \"TimeLimit\" of level " + std::to_string(Owner->GetLevel()) +
                           ", sub-level " + std::to_string(Owner->GetSubLevel()) +
                           " must be more than 0 seconds");
    return limit;
}

void TTimeBar::Update() {
    if (Paused)
        return;
    // Read in every state, not only while running, so a bad limit is reported as soon as the bar
    // starts to fill.
    const double limit = TimeLimit();
    const double dt = UUtils::FrameTime();
    double d = 0;
    switch (State) {
    case tbFilling:
        // The whole bar takes 1 / 1.5, about 0.67 seconds, to fill and 1 / 0.7, about 1.43
        // seconds, to drain; with a limit of 60 it runs for 60 seconds.
        d = dt * 1.5;
        break;
    case tbRunning:
        d = -dt / limit;
        break;
    case tbDraining:
        d = -dt * 0.7;
        break;
    default:
        break;
    }
    // The shares of the frames add up to what was left in the bar: a drain from 0.4 with
    // "PointsForTime" at 1000 is worth about 400.
    if (State == tbDraining && AwardPoints)
        Owner->SetScore(Owner->GetScore() +
                        std::fabs(d) * UUtils::Config->ReadAttribute("PointsForTime").AsFloat());
    FillLevel += d;
    UpdateBubbles();
}

void TTimeBar::UpdateBubbles() {
    const double dt = UUtils::FrameTime();
    SpawnTimer -= dt;
    // The first free slot is used again. With all 10 taken the timer stays below 0, and the next
    // call tries again.
    if (SpawnTimer < 0)
        for (TTimeBarBubble& b : Bubbles) {
            if (b.Active)
                continue;
            b.Rise = 0;
            b.Speed = UUtils::RandomFloat(0.1, 0.2);
            b.Phase = UUtils::RandomFloat(0, 3.1415926);
            b.Variant = UUtils::Random(3) + 1;
            b.Wobble = UUtils::RandomFloat(-5, 5);
            b.Active = true;
            SpawnTimer = UUtils::RandomFloat(0.5, 1.0);
            break;
        }
    for (TTimeBarBubble& b : Bubbles) {
        if (!b.Active)
            continue;
        b.Phase += dt * 5;
        b.Rise += dt * b.Speed;
        if (b.Rise > FillLevel)
            b.Active = false;
    }
}

void TTimeBar::Draw() {
    if (State == tbFilling && FillLevel > 1) {
        State = tbRunning;
    } else if (State == tbRunning) {
        if (FillLevel < TipLevel)
            if (TPlayer* player = Manager->GetCurrentPlayer())
                player->Tips->ShowTipOnce(TimeTip, tfArrowDown, UGWidget::ScreenWidth * 0.8,
                                          UGWidget::ScreenHeight * 0.5, TipArrowX, TipArrowY, 0);
        if (FillLevel < 0)
            State = tbEmpty;
    } else if (State == tbDraining && FillLevel < 0) {
        State = tbEmpty;
    }
    // Must follow the tests above: clamped earlier, the level could never be above 1 or below 0,
    // and no state would end.
    FillLevel = std::clamp(FillLevel, 0.0, 1.0);

    // At level 0.75, h is 0.25 * 397 = 99.25, rounded to 99. The part of the picture and its place
    // on screen both start 99 px lower, so the bottom edge stays at 118 + 397 = 515.
    const int h = ToPixel((1 - FillLevel) * BarHeight);
    USpritePool::SpritePool->GetSequence(Owner->GetLevelFolder() + "timeline")
        ->GetSprite(0)
        ->DrawRect(TRect{0, h, BarWidth, BarHeight}, 255, BarLeft, BarTop + h, 1, 0);

    for (const TTimeBarBubble& b : Bubbles)
        if (b.Active)
            DrawFrame0(BubbleIds[b.Variant - 1], ToPixel(std::sin(b.Phase) * 4 + b.Wobble + BubbleX),
                       ToPixel((1 - b.Rise) * BubbleRange + BarTop));

    // Drawn last, to lie over the bar and the bubbles.
    DrawFrame0("stuff/crampon1", 752, 188);
    DrawFrame0("stuff/crampon2", 752, 440);
}
