#pragma once
// The food vendor who visits the site: he walks in from the right, stops near
// x 600 and calls for customers, serving up to three workers a stop, moves on
// leftwards every 50 to 100 px while he is at x 400 or more, and leaves
// across the left edge. Workers reach him through IHawker.

#include "frame/UCore.h"

#include <cstdint>
#include <memory>

class THawker : public IHawker {
public:
    // 0 walking, 1 calling, 2 away, 3 vanished.
    uint8_t State = 2;
    // Customers accepted at the current stop (at most 3).
    int Customers = 0;
    // Accepted customers who have not yet taken their food.
    int Pending = 0;
    bool VanishPending = false;
    // Seconds until he vanishes.
    double VanishTimer = 0;
    // Not owned.
    IGameScreen* Owner = nullptr;
    std::unique_ptr<TAnimation> Shadow;

    // Away until he arrives.
    explicit THawker(IGameScreen* Owner);
    ~THawker() override;

    void BeforeDraw() override;

    uint8_t GetState() override { return State; }
    // Takes a worker on while he calls and has fewer than three customers at this stop.
    bool TryServe() override;
    // Comes in from x 850 on the entry lane and walks to his first stop.
    void Arrive() override;
    void CustomerDone() override { --Pending; }
    void SetVanishTimer(double Seconds) override;
    bool IsAway() override { return State == 2 || State == 3; }

    // Walks left in whole steps of his walking picture until he is at X or
    // up to one step beyond.
    void WalkTo(double X);
    // Three calls for customers, each followed by a while standing.
    void Call();
};

namespace UHawker {

// The customers he serves at one stop.
inline constexpr int MaxCustomers = 3;
// The distance of one whole walking picture, pixels.
inline constexpr double StepLength = 80.0 / 3;

} // namespace UHawker
