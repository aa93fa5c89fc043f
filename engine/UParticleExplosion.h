#pragma once
// The one effect that is not drawn from sprites: an explosion bursts a sprite
// frame into one coloured point per visible pixel, or a point into a ring of
// coloured points (fireworks). The points fly apart, slow down or fall, fade
// out over ten life steps and are drawn as alpha-blended points of 2 x 2
// pixels. The owner calls Draw once per frame and may drop the object once
// Finished is true.
//
// Units: positions in screen pixels (Y downwards), times in seconds, speeds
// in pixels per second, accelerations in pixels per second squared.

#include <array>
#include <cstdint>
#include <vector>

class TSprite;
class TAnimation;

struct TParticle {
    double X = 0, Y = 0;
    double VX = 0, VY = 0;
    double AX = 0, AY = 0;
    double Age = 0;           // time since the burst
    double FrameTime = 0;     // time spent in the current life step
    double FrameDuration = 0; // length of one life step
    double FallTime = 0;      // age after which the particle starts to fall
    int Frame = 0;            // life step 0 to 9; at 10 the particle dies
    uint32_t Colour = 0;      // ARGB; its alpha byte is rewritten every frame
    bool Dead = false;
    double AlphaScale = 0; // factor on the alpha of every step
    bool Falling = false;  // the fall has started (it starts once)
};

// The alpha of life steps 0 to 9.
inline constexpr std::array<int, 10> ParticleAlphas{255, 230, 210, 200, 100, 90, 80, 70, 50, 40};

class TParticleExplosion {
public:
    std::vector<TParticle> Particles;
    // No particle is alive.
    bool Finished = true;

    TParticleExplosion() = default;

    // Replaces the particles by a burst of Frame whose top-left pixel lies at
    // (X, Y): one particle per pixel of the frame's first tile that is visible
    // (alpha not 0 and, with a mask sprite, a mask pixel of red + green + blue
    // of at least 30), tinted lighter and yellower. The texels are read back
    // from the tile's page once. Speeds, accelerations, gravity and life times
    // come from the configuration's "Particle..." attributes, read afresh.
    void ExplodeFrame(const TSprite& Frame, double X, double Y);
    // Bursts the frame that the animation's current key shows, at the key's
    // position less its anchor offsets (no scale, mirroring or parent). A key
    // without frames bursts nothing.
    void ExplodeAnimation(TAnimation& Anim);
    // Replaces the particles by "FireWorkParticleCount" points of Colour
    // flying out from (X, Y) in all directions, slowing down and, after
    // "FireWorkFallTime", drifting downwards. Faster points are more opaque.
    void Firework(uint32_t Colour, double X, double Y);
    // Advances every particle by the frame time and draws the live ones in
    // one point list; nothing while Finished. A frame with no point to draw
    // makes no draw call.
    void Draw();

    // The 32 bits of a single, for a render state.
    static uint32_t FloatBits(float Value);
};

namespace UParticleExplosion {

// The firework's alpha factor for speed v drawn from [MinVel, MaxVel):
// ((v - MinVel) / (MaxVel - MinVel)) squared, and 1 when the two bounds are
// equal (every point equally fast).
double FireworkAlphaScale(double v, double MinVel, double MaxVel);

// The tint of a burst pixel (ARGB): red + 50, green x 0.9 + 50, blue x 0.5 +
// 50, each rounded and at most 255; alpha unchanged.
uint32_t TintPixel(uint32_t Argb);

} // namespace UParticleExplosion
