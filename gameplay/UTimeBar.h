#pragma once
// The time bar at the right edge of the game screen: it fills when a
// sub-level starts, runs down over the sub-level's time limit and, at the end
// of a sub-level, drains what is left, turning it into points when the
// sub-level was won. Bubbles rise in it. The game screen reaches it only
// through ITimeBar.

#include "frame/UCore.h"

#include <array>
#include <cstdint>

// A bubble rising in the bar.
struct TTimeBarBubble {
    bool Active = false;
    // Height reached, in fill units 0..1.
    double Rise = 0;
    // Fill units per second.
    double Speed = 0;
    // Horizontal offset, pixels.
    double Wobble = 0;
    // Angle of the sideways swing, radians.
    double Phase = 0;
    // Which bubble picture, 1..3.
    int Variant = 1;
};

// States of the bar.
inline constexpr uint8_t tbFilling = 0;
inline constexpr uint8_t tbRunning = 1;
inline constexpr uint8_t tbDraining = 2;
inline constexpr uint8_t tbEmpty = 3;

class TTimeBar : public ITimeBar {
public:
    static constexpr int BubbleCount = 10;

    // For the current player's tips; not owned.
    IManager* Manager = nullptr;
    // 1 full, 0 empty.
    double FillLevel = 0;
    // While true Update does nothing.
    bool Paused = false;
    // Not owned.
    IGameScreen* Owner = nullptr;
    uint8_t State = tbEmpty;
    std::array<TTimeBarBubble, BubbleCount> Bubbles{};
    // Seconds until the next bubble may start.
    double SpawnTimer = 0;
    // The running drain turns the rest into points.
    bool AwardPoints = false;

    // Empty, no bubble.
    TTimeBar(IGameScreen* Owner, IManager* Manager);

    bool GetPaused() override { return Paused; }
    void SetPaused(bool Value) override { Paused = Value; }
    uint8_t GetState() override { return State; }
    // Running and below the configured "TimebarScaryRest".
    bool IsScary() override;
    // Only an empty bar fills ("TTimeBar.Fill failed" otherwise).
    void Fill() override;
    // The state changes at the ends, the tip of the running bar, the picture.
    void Draw() override;
    // The fill (over the running sub-level's "TimeLimit" seconds, which must
    // be above 0) and the bubbles.
    void Update() override;
    // An empty bar is left alone.
    void Drain(bool AwardPoints) override;

    void UpdateBubbles();

private:
    double TimeLimit();
};
