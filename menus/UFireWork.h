#pragma once
// The endless firework of the congratulations screen: while enabled, a burst
// of coloured points with its bang every 0.2 to 1 seconds somewhere over the
// top of the screen. TFireWork is the plain object; TGFireWork runs and draws
// it as a widget of a screen's tree, never taking the mouse.

#include "frame/UGWidget.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TParticleExplosion;

// The burst colours, ARGB: green, yellow, cyan, pink.
inline constexpr std::array<uint32_t, 4> FireworkColours{0xFF20FF20u, 0xFFFFFF20u, 0xFF20FFFFu, 0xFFFF40FFu};

class TFireWork {
public:
    bool Enabled = false;
    // The bursts still flying, oldest first. A burst whose points have all
    // died leaves the list, so it stays as short as the bursts in the air.
    std::vector<std::unique_ptr<TParticleExplosion>> Explosions;
    // Seconds to the next burst; only a negative count-down bursts.
    double Countdown = 0;

    TFireWork();
    ~TFireWork();
    TFireWork(const TFireWork&) = delete;
    TFireWork& operator=(const TFireWork&) = delete;

    bool GetEnabled() const { return Enabled; }
    void SetEnabled(bool Value) { Enabled = Value; }
    // Once a frame: starts a burst when it is due (while enabled) and draws
    // every burst in the air, a new one in the frame it starts.
    void Update();
};

class TGFireWork : public TGDummyWidget {
public:
    std::unique_ptr<TFireWork> FireWork;

    TGFireWork();
    ~TGFireWork() override;

    void SetEnabled(bool Value) { FireWork->SetEnabled(Value); }
    void BeforeDraw() override;
};
