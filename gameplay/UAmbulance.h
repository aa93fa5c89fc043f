#pragma once
// The medics: two figures who run to a collapsed worker, put him on a
// stretcher and carry him off to the right, one worker at a time, while the
// worker himself is back at the left edge of the site. A collapsed worker
// calls them through IAmbulance every frame until they take him.

#include "frame/UCore.h"
#include "gameplay/UMoveEffect.h"

#include <cstdint>
#include <memory>

class TAmbulance : public IAmbulance {
public:
    // 0 free, 1 running to the worker, 2 carrying him off.
    uint8_t State = 0;
    // Vanished; they stay gone for the sub-level.
    bool Gone = false;
    bool VanishPending = false;
    double VanishTimer = 0;
    // Not owned.
    IGameScreen* Owner = nullptr;
    // The worker being fetched; not owned.
    IWorker* Target = nullptr;
    std::unique_ptr<TMoveEffect> RunEffect;
    std::unique_ptr<TMoveEffect> CarryEffect;
    // One per medic.
    std::unique_ptr<TAnimation> LeftShadow;
    std::unique_ptr<TAnimation> RightShadow;

    // Free, invisible until called.
    explicit TAmbulance(IGameScreen* Owner);
    ~TAmbulance() override;

    void BeforeDraw() override;

    // Taken only while free: the medics set off for the worker.
    void Call(IWorker* Worker) override;
    void SetVanishTimer(double Seconds) override;
    bool IsIdle() override { return IsFinished() || Gone; }

    // Runs in from x 0 on the entry lane to just right of the worker.
    void RunToTarget();
    // Puts the worker on the stretcher, sends him back to the site and carries him off to x 850.
    void PickUp();
};
