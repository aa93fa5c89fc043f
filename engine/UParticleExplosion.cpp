/*
 * Turns a sprite frame or a single point into a cloud of particles, then moves, fades and draws
 * it. ExplodeAnimation resolves the current key to a sprite for ExplodeFrame; that and Firework
 * read their ranges from the configuration, which must be loaded, refill Particles and clear
 * Finished. Draw ages the particles and, once all are dead, sets Finished and frees the list. It
 * needs the global device only when there is a point to draw.
 */
#include "engine/UParticleExplosion.h"

#include "engine/UAnimation.h"
#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/UKey.h"
#include "engine/USprite.h"
#include "engine/UUtils.h"
#include "platform/SoftDevice.h"
#include "platform/Surface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// Just below 2 pi, the upper bound of a burst's angles.
constexpr double MaxAngle = 6.2831852;
// Below this squared speed (20 pixels per second) a particle stops sideways.
constexpr double SlowSpeedSquared = 400;
// A particle's Frame may reach this value but must not index ParticleAlphas with it, so the number
// has to match the length of that array.
constexpr int LifeSteps = 10;

IXMLTolvaneType& Cfg() {
    TOLVANE_ASSERT(UUtils::Config);
    return *UUtils::Config;
}

double ReadNumber(const char* name) {
    return Cfg().ReadAttribute(name).AsFloat();
}

struct FrameSettings {
    double MinVel, MaxVel, MinAcc, MaxAcc, GravityAcc, MinTime, MaxTime;
};

FrameSettings ReadFrameSettings() {
    IXMLTolvaneType& c = Cfg();
    FrameSettings s{};
    s.MinVel = c.Get_ParticleMinVel();
    s.MaxVel = c.Get_ParticleMaxVel();
    s.MinAcc = c.Get_ParticleMinAcc();
    s.MaxAcc = c.Get_ParticleMaxAcc();
    s.GravityAcc = c.Get_ParticleGravityAcc();
    // The two times arrive as text, unlike the five numbers above, hence the conversion.
    s.MinTime = UUtils::StrToFloatComma(c.Get_ParticleMinTime());
    s.MaxTime = UUtils::StrToFloatComma(c.Get_ParticleMaxTime());
    return s;
}

struct FireworkSettings {
    double MinVel, MaxVel, MinAcc, MaxAcc, MinTime, MaxTime, FallTime;
    int Count;
};

FireworkSettings ReadFireworkSettings() {
    FireworkSettings s{};
    s.MinVel = ReadNumber("FireWorkParticleMinVel");
    s.MaxVel = ReadNumber("FireWorkParticleMaxVel");
    s.MinAcc = ReadNumber("FireWorkParticleMinAcc");
    s.MaxAcc = ReadNumber("FireWorkParticleMaxAcc");
    s.MinTime = ReadNumber("FireWorkParticleMinTime");
    s.MaxTime = ReadNumber("FireWorkParticleMaxTime");
    s.FallTime = ReadNumber("FireWorkFallTime");
    s.Count = Cfg().ReadAttribute("FireWorkParticleCount").AsInteger();
    return s;
}

// Reads the texels of one tile back from its page as 32-bit ARGB pixels
// (16-bit texels are widened on the copy); the page stays locked only for the
// copy. Pixels the tile does not cover stay 0.
void ReadTile(const TSprite& sprite, int W, int H, std::vector<uint32_t>& pixels) {
    // The buffer gets its final size before the surface below is laid over its memory, and must
    // not be resized while that surface is in use.
    pixels.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
    if (sprite.TileCount() == 0 || W <= 0 || H <= 0)
        return;
    const TSpriteTile tile = sprite.GetTile(0);
    std::shared_ptr<SoftTexture> texture = sprite.GetTileTexture(0);
    TOLVANE_ASSERT(texture);
    Surface dst;
    UUtils::MakeDXRSurface32(pixels.data(), W, H, dst);
    Surface src;
    UUtils::CreateDXRSurface1(*texture, &tile.TexRect, src, 0);
    UUtils::TextureUnlock unlock(*texture);
    SurfaceOps::CopyKeyed(dst, 0, 0, src, TRect{0, 0, src.Width, src.Height}, std::nullopt);
}

// Has an upper bound only: TintPixel passes at least 50, so the cast gets no negative value. In
// the default rounding mode a half goes to the even neighbour, 72.5 to 72.
uint8_t ClampRound(double v) {
    return static_cast<uint8_t>(std::min(255.0, std::nearbyint(v)));
}

} // namespace

namespace UParticleExplosion {

double FireworkAlphaScale(double v, double MinVel, double MaxVel) {
    // Equal bounds would make the division below 0 / 0. With bounds 100 and 200 a speed of 150
    // gives 0.5 squared, 0.25.
    if (MaxVel == MinVel)
        return 1;
    const double f = (v - MinVel) / (MaxVel - MinVel);
    return f * f;
}

// 0xFF6496C8 becomes 0xFF96B996: red 100 + 50 = 150, green 150 x 0.9 + 50 = 185, blue 200 x 0.5 +
// 50 = 150. A red of 220 would reach 270 and stops at 255.
uint32_t TintPixel(uint32_t Argb) {
    const uint32_t a = Argb >> 24;
    const uint8_t r = ClampRound(((Argb >> 16) & 0xFF) + 50.0);
    const uint8_t g = ClampRound(((Argb >> 8) & 0xFF) * 0.9 + 50);
    const uint8_t b = ClampRound((Argb & 0xFF) * 0.5 + 50);
    return (a << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

} // namespace UParticleExplosion

void TParticleExplosion::ExplodeFrame(const TSprite& Frame, double X, double Y) {
    Particles.clear();
    Finished = false;
    const FrameSettings s = ReadFrameSettings();

    int W = 0, H = 0;
    // A frame without tiles leaves W and H at 0: no particle is made, and the next Draw finds
    // nothing alive and sets Finished.
    if (Frame.TileCount() > 0) {
        const TRect r = Frame.GetTile(0).TexRect;
        W = r.Width();
        H = r.Height();
    }
    std::vector<uint32_t> pixels;
    ReadTile(Frame, W, H, pixels);
    // The mask is read at the frame's size, so one index serves both buffers; a pixel the mask
    // tile does not cover reads 0 and is dropped below.
    std::vector<uint32_t> mask;
    if (Frame.Mask)
        ReadTile(*Frame.Mask, W, H, mask);

    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x);
            if (Frame.Mask) {
                const uint32_t m = mask[i];
                // A grey of 9 sums to 27 and is skipped, a grey of 10 gives 30 and is kept.
                if (((m >> 16) & 0xFF) + ((m >> 8) & 0xFF) + (m & 0xFF) < 30)
                    continue;
            }
            const uint32_t colour = UParticleExplosion::TintPixel(pixels[i]);
            if ((colour >> 24) == 0)
                continue;
            TParticle p;
            p.Colour = colour;
            p.X = X + x;
            p.Y = Y + y;
            // One angle serves speed and acceleration, so a positive g drives the particle further
            // along its own direction; gravity is added to the vertical part alone.
            const double a = UUtils::RandomFloat(0, MaxAngle);
            const double v = UUtils::RandomFloat(s.MinVel, s.MaxVel);
            p.VX = v * std::cos(a);
            p.VY = v * std::sin(a);
            const double g = UUtils::RandomFloat(s.MinAcc, s.MaxAcc);
            p.AX = g * std::cos(a);
            p.AY = g * std::sin(a) + s.GravityAcc;
            // The random value is the whole life: 2 seconds give ten steps of 0.2.
            p.FrameDuration = UUtils::RandomFloat(s.MinTime, s.MaxTime) / LifeSteps;
            p.FallTime = 100;
            p.AlphaScale = 1;
            Particles.push_back(p);
        }
    }
}

void TParticleExplosion::ExplodeAnimation(TAnimation& Anim) {
    const TKey& key = Anim.GetCurrent();
    const TSequence* sequence = key.GetSequence();
    // Returns before anything is cleared, so a burst already running goes on undisturbed.
    if (!sequence || sequence->SpriteCount() < 1)
        return;
    ExplodeFrame(*sequence->GetSprite(key.CurrentFrameIndex()), key.X - key.AnchorX(), key.Y - key.AnchorY());
}

void TParticleExplosion::Firework(uint32_t Colour, double X, double Y) {
    Particles.clear();
    Finished = false;
    const FireworkSettings s = ReadFireworkSettings();
    // A negative count cast to size_t would ask for a huge reserve; the loop below makes no
    // particles for it.
    if (s.Count > 0)
        Particles.reserve(static_cast<size_t>(s.Count));
    for (int i = 0; i < s.Count; ++i) {
        TParticle p;
        p.FallTime = s.FallTime;
        p.Colour = Colour;
        p.X = X;
        p.Y = Y;
        const double a = UUtils::RandomFloat(0, MaxAngle);
        const double v = UUtils::RandomFloat(s.MinVel, s.MaxVel);
        p.AlphaScale = UParticleExplosion::FireworkAlphaScale(v, s.MinVel, s.MaxVel);
        p.VX = v * std::cos(a);
        p.VY = v * std::sin(a);
        const double g = UUtils::RandomFloat(s.MinAcc, s.MaxAcc);
        // The minus signs turn a positive g against the flight, so the point brakes until the
        // slow-speed test in Draw ends its sideways motion.
        p.AX = -g * std::cos(a);
        p.AY = -g * std::sin(a);
        p.FrameDuration = UUtils::RandomFloat(s.MinTime, s.MaxTime) / LifeSteps;
        Particles.push_back(p);
    }
}

void TParticleExplosion::Draw() {
    if (Finished)
        return;
    // Holds until a live particle clears it. One that dies during this call has already done so,
    // and the list is therefore freed only by the next call.
    Finished = true;
    const double dt = UUtils::FrameTime();
    std::vector<ColorVertex> points;
    points.reserve(Particles.size());
    for (TParticle& p : Particles) {
        if (p.Dead)
            continue;
        Finished = false;
        p.X += p.VX * dt;
        p.Y += p.VY * dt;
        // Speeds of 12 and 15 give 144 + 225 = 369 and pass this test. Without it the firework's
        // braking would push a point back the way it came. VY is kept.
        if (p.VX * p.VX + p.VY * p.VY < SlowSpeedSquared) {
            p.AX = 0;
            p.VX = 0;
            p.AY = 0;
        }
        // The Falling flag makes this run once; without it the downward speed would be drawn anew
        // in every later frame.
        if (!p.Falling && p.Age > p.FallTime) {
            p.Falling = true;
            p.AX = 0;
            p.VX = 0;
            p.VY = UUtils::RandomFloat(8, 15);
            p.AY = UUtils::RandomFloat(100, 200);
        }
        p.VX += p.AX * dt;
        p.VY += p.AY * dt;
        p.Age += dt;
        p.FrameTime += dt;
        // At most one step per call, and surplus time is dropped: however long the frames take, a
        // particle needs at least ten calls to die.
        if (p.FrameTime > p.FrameDuration) {
            p.FrameTime = 0;
            ++p.Frame;
        }
        if (p.Frame >= LifeSteps) {
            p.Dead = true;
            continue;
        }
        const double alpha = std::nearbyint(ParticleAlphas[static_cast<size_t>(p.Frame)] * p.AlphaScale);
        const auto a = static_cast<uint32_t>(std::clamp(alpha, 0.0, 255.0));
        p.Colour = (p.Colour & 0x00FFFFFF) | (a << 24);
        points.push_back(ColorVertex{static_cast<float>(p.X), static_cast<float>(p.Y), 0, p.Colour});
    }

    // Every particle may have died in this very frame: an empty list is not drawn.
    if (!points.empty()) {
        TOLVANE_ASSERT(UD3DDevice::D3DDevice && UD3DDevice::D3DDevice->Device);
        SoftDevice& dev = *UD3DDevice::D3DDevice->Device;
        dev.SetTexture(0, nullptr);
        dev.SetRenderState(RenderState::CullMode, CullMode::None);
        dev.SetRenderState(RenderState::ZEnable, 0u);
        dev.SetRenderState(RenderState::ShadeMode, ShadeMode::Flat);
        dev.SetRenderState(RenderState::Lighting, 0u);
        // The state takes an integer, so the float 2.0 is passed as its bit pattern 0x40000000.
        dev.SetRenderState(RenderState::PointSize, FloatBits(2.0f));
        dev.SetRenderState(RenderState::AlphaTestEnable, 0u);
        dev.SetRenderState(RenderState::AlphaBlendEnable, 1u);
        dev.SetRenderState(RenderState::SrcBlend, BlendFactor::SrcAlpha);
        dev.SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcAlpha);
        // With no texture the stage reads opaque white: the points' alpha must
        // come through the diffuse colour whatever the last sprite left set,
        // or they would not fade.
        dev.SetTextureStageState(0, StageState::AlphaOp, TextureOp::Modulate);
        dev.SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Texture);
        dev.SetTextureStageState(0, StageState::AlphaArg2, TextureArg::Diffuse);
        TOLVANE_ASSERT(UUtils::D3DCheck(dev.DrawPointList(points.data(), static_cast<int>(points.size()))));
    }

    if (Finished) {
        Particles.clear();
        Particles.shrink_to_fit();
    }
}

uint32_t TParticleExplosion::FloatBits(float Value) {
    return std::bit_cast<uint32_t>(Value);
}
