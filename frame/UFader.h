#pragma once
// The full-screen transition: a plain fade of the whole screen to or from
// black, or an iris, a soft-edged hole around a centre point with a wobbling
// rim that closes to black or opens from it. A widget without a picture of
// its own: it draws the transition after whatever was drawn before it in the
// same frame. A transition, once started, runs to its end (a new start is
// ignored until it is done) and its last picture stays until Reset.

#include "frame/UGWidget.h"
#include "platform/Types.h"

#include <cstdint>
#include <optional>
#include <vector>

// Kinds of transition.
inline constexpr uint8_t fkNone = 0;
inline constexpr uint8_t fkIris = 1;
inline constexpr uint8_t fkPlain = 2;

class TFader : public TGWidget {
public:
    uint8_t Kind = fkNone;
    // No transition is running.
    bool Done = true;
    // False: from clear to black; true: from black to clear.
    bool Reverse = false;
    // Seconds.
    double Duration = 0;
    // Centre of the iris, screen pixels.
    TPoint Centre;
    // Seconds since the start (the transition's own clock, not the
    // animation's clock TAnimation::Time).
    double Time = 0;
    // Extra seconds after the transition before it counts as done.
    double Delay = 0;

    TFader();

    void AfterDraw() override;

    // Only when done: a new transition. Without a centre the previous one stays.
    void Start(bool Reverse, std::optional<TPoint> Centre, double Duration, uint8_t Kind, double Delay);
    bool IsDone() const { return Done; }
    // Nothing is drawn from the next frame on.
    void Reset();

    // The black's alpha of the plain fade at the fader's time.
    uint8_t PlainAlpha() const;
    // The radius of the iris at the fader's time.
    double IrisRadius() const;
    // The black's alpha at screen point (x, y) for the iris radius R.
    uint8_t IrisAlpha(double R, int x, int y) const;

private:
    void DrawPlain();
    void DrawIris();

    // The alphas of the iris grid's corner points, row by row; kept between
    // frames so a frame allocates nothing.
    std::vector<uint8_t> Corners;
};
