#pragma once
// The little builders of the site below the board: a worker enters, fetches
// whole bricks and carries them to the left edge, gets tired, eats at the
// hawker, rests, may collapse under the heaviest brick and be fetched by the
// medics, leaves when no brick has fallen for too long, celebrates a won
// sub-level and vanishes in a puff. The game screen gives the orders; the
// worker plays each one as key frames and reports back through its state.

#include "frame/UCore.h"
#include "gameplay/UMoveEffect.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace UWorkers {

// Where the worker stops right of a brick, by brick kind 1..4 (index kind - 1).
inline constexpr std::array<double, 4> PickUpOffsets = {19, 15, 13, 20};
// Start frames of the leaving pictures "characters/workerout01" and "02".
inline constexpr std::array<int, 2> LeaveStartFrames = {9, 10};
// First frame of the repeated part of "characters/workerhappy01" .. "06".
inline constexpr std::array<int, 6> CelebrateLoopFrames = {3, 3, 5, 15, 15, 11};

// "scores/" + the points as at least three digits: 7 -> "scores/007".
std::string ScoreSprite(int Points);

} // namespace UWorkers

class TWorker : public IWorker {
public:
    // Not owned.
    IGameScreen* Owner = nullptr;
    // 0 not entered, 1 entering, 2 gone home, 3 idle, 4 to a brick, 5 to the
    // hawker, 6 eating, 7 carrying, 8 walking, 9 resting, 10 injured,
    // 11 vanished, 12 celebrating, 13 going to a point, 14 at the point.
    uint8_t State = 0;
    // The brick being fetched or carried; not owned.
    IBrick* Brick = nullptr;
    // 0 none, 1 leave when next idle, 2 vanish when VanishTimer runs out.
    uint8_t PendingAction = 0;
    // Seconds until tired; tired while negative.
    double TireTime = 0;
    std::unique_ptr<TMoveEffect> WalkEffect;
    std::unique_ptr<TMoveEffect> FoodEffect;
    std::unique_ptr<TMoveEffect> CarryEffect;
    std::unique_ptr<TMoveEffect> LeaveEffect;
    double VanishTimer = 0;
    bool GivePoints = false;
    // The level's entry lane and the range of the random lanes.
    int InitialY = 0;
    int MinY = 0;
    int MaxY = 0;
    std::unique_ptr<TAnimation> Shadow;

    explicit TWorker(IGameScreen* Owner);
    ~TWorker() override;

    void BeforeDraw() override;

    uint8_t GetPendingAction() override { return PendingAction; }
    void SetPendingAction(uint8_t Value) override { PendingAction = Value; }
    uint8_t GetState() override { return State; }
    bool IsTired() override { return TireTime < 0; }
    void Celebrate() override;
    void GoTo(bool FaceRightAtEnd, double X, double Y) override;
    void ReturnFromHospital() override;
    void Rest() override;
    void Wander() override;
    void GoEat() override;
    void FetchBrick(IBrick* Brick) override;
    void Enter() override;
    void ScheduleVanish(bool GivePoints, double Delay) override;
    bool IsAbsent() override { return State == 0 || State == 2 || State == 11; }

private:
    double RandomLaneY() const;
    void ResetTireTime();
    void WalkToBrick();
    void StartCarry();
    void EatAndReturn();
    void LeaveWork();
    void ShowPoints(int Points);
};
