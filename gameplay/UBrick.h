#pragma once
// A brick knocked out of a board cell: it rolls out in a precomputed arc,
// lands on the ground line of the site and either lies there whole, waiting
// for a worker to fetch it, or cracks and is gone. A lying brick nobody
// fetches in time fades away.

#include "frame/UCore.h"

#include <cstdint>
#include <memory>

class TBrick : public IBrick {
public:
    // 0 rolling, 1 landing, 2 cracking, 3 lying, 4 assigned to a worker,
    // 5 gone, 6 fading.
    uint8_t State = 0;
    // 1..4: the pictures, and where and how a worker carries it.
    int Kind = 1;
    // The screen that made it; not owned.
    IGameScreen* Owner = nullptr;
    bool Whole = false;
    // Seconds left before a lying brick fades by itself.
    double LifeTime = 0;
    // Under a whole brick once it has landed.
    std::unique_ptr<TAnimation> Shadow;

    // The roll starts with the bottom centre at (X, Y), a cell's top-left corner.
    TBrick(IGameScreen* Owner, double X, double Y, bool Whole);
    ~TBrick() override;

    void BeforeDraw() override;

    uint8_t GetState() override { return State; }
    int GetKind() override { return Kind; }
    bool IsWhole() override { return Whole; }
    // Reserves a lying brick; any other state fails with "AssignToWorker failed".
    void AssignToWorker() override;
    void PickUp() override { State = 5; }
    // Fades out after Delay seconds, once the movement under way has ended.
    void Vanish(double Delay) override;
    bool IsNotFading() override { return State != 6; }
};
