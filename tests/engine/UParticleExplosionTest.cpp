/*
 * Checks particle bursts at two levels: the fields of the particles right after a frame, an
 * animation or a firework has been burst, and the effect of Draw on those fields and on the
 * device's pixels. Where a device is needed, a test builds a Burst, which publishes the settings,
 * opens a windowless device, and then fixes the random seed and the frame time. No real time
 * passes: a Draw call moves particles by the frame time last set, so ages and positions can be
 * worked out by hand. Tests that change a setting do so before the burst that is meant to read it.
 */
#include "engine/UParticleExplosion.h"

#include "DrawFixtures.h"
#include "ImageWriters.h"
#include "engine/UAnimation.h"
#include "engine/UConfig.h"
#include "engine/UKey.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UTexturePack.h"
#include "engine/UUtils.h"
#include "platform/Bitmap32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace {

// The configuration's particle settings; Set replaces one of them.
struct ParticleConfig {
    // Fractions use a decimal comma, so "0,6" is 0.6. The bounds in the tests below are worked
    // from these defaults; changing one here means changing those numbers too.
    std::map<std::string, std::string> Values{
        {"ParticleMinVel", "40"},           {"ParticleMaxVel", "160"},
        {"ParticleMinAcc", "-60"},          {"ParticleMaxAcc", "0"},
        {"ParticleGravityAcc", "300"},      {"ParticleMinTime", "0,6"},
        {"ParticleMaxTime", "1,2"},         {"FireWorkParticleCount", "80"},
        {"FireWorkParticleMinVel", "40"},   {"FireWorkParticleMaxVel", "220"},
        {"FireWorkParticleMinAcc", "60"},   {"FireWorkParticleMaxAcc", "120"},
        {"FireWorkParticleMinTime", "1,0"}, {"FireWorkParticleMaxTime", "2,0"},
        {"FireWorkFallTime", "0,8"},
    };
    ParticleConfig() { Apply(); }
    // The configuration is global to the process, so it is freed here to keep one test's settings
    // from reaching the next.
    ~ParticleConfig() { UUtils::FreeConfig(); }
    // A copy would free the one global configuration a second time when it is destroyed.
    ParticleConfig(const ParticleConfig&) = delete;
    ParticleConfig& operator=(const ParticleConfig&) = delete;
    // Republishes the whole set, not just the one value, so the other settings keep what they had.
    // Only bursts made afterwards see the change.
    void Set(const std::string& name, const std::string& value) {
        Values[name] = value;
        Apply();
    }
    // Writes all settings as attributes of a single element. Values go in unescaped, so they must
    // not contain quotes, ampersands or angle brackets.
    void Apply() const {
        std::string xml = "<Tolvane";
        for (const auto& [name, value] : Values)
            xml += " " + name + "=\"" + value + "\"";
        UUtils::SetConfigFromText(xml + "/>");
    }
};

// Everything a burst needs: the settings, a seeded generator, the device and
// a pack of the chosen depth.
struct Burst {
    // Members are built in this order and destroyed in reverse: the settings exist before the
    // device and the pack, and outlive both.
    ParticleConfig Config;
    WindowlessDevice Device;
    TTexturePack Pack{false};
    explicit Burst(bool use32 = true) : Device(use32) {
        // Runs after the members are built, so each Burst starts its test from the same point of
        // the random sequence.
        UUtils::SetRandSeed(7);
        UUtils::SetFrameTime(0.01);
    }
    // The sprite is built on this Burst's pack. Tests declare the Burst first, so the sprite is
    // gone before the pack and the device are.
    std::unique_ptr<TSprite> Sprite(const TBitmap32& image) {
        return std::make_unique<TSprite>(image, nullptr, Pack);
    }
};

// Whatever the top byte held is overwritten with 255, which lets plain RGB literals stand for
// opaque texels.
uint32_t Argb(uint32_t rgb) {
    return 0xFF000000 | rgb;
}

// A 16-bit page keeps 5 bits per channel, read back by bit replication.
uint32_t Through16(uint32_t rgb) {
    // The top five bits stay and the top three are repeated below them: 0x40 becomes 0x40 | 2 =
    // 0x42, while 0x00 and 0xFF come back unchanged.
    auto c = [](uint32_t v) { return ((v >> 3) << 3) | (v >> 5); };
    return Argb(c(Red32(rgb)) << 16 | c(Green32(rgb)) << 8 | c(Blue32(rgb)));
}

double Speed(const TParticle& p) {
    return std::hypot(p.VX, p.VY);
}

// The expected values follow from red + 50, green x 0.9 + 50 and blue x 0.5 + 50, each rounded
// with halves to even and capped at 255.
TEST(ParticleTint, LightensAndYellowsEachPixelKeepingItsAlpha) {
    EXPECT_EQ(UParticleExplosion::TintPixel(0xFF000000), 0xFF323232u); // black -> (50, 50, 50)
    // Red 305 and green 279.5 stop at 255; blue 127.5 + 50 = 177.5 rounds to the even 178.
    EXPECT_EQ(UParticleExplosion::TintPixel(0xFFFFFFFF), 0xFFFFFFB2u); // white -> (255, 255, 178)
    // 100 x 0.9 + 50 = 140, 101 x 0.5 + 50 = 100.5 rounds to even, 205 + 50 stops at 255
    EXPECT_EQ(UParticleExplosion::TintPixel(0x80CD6465), 0x80FF8C64u);
    // An alpha of 0 does not stop the tint: red still goes from 18 to 68, and the alpha stays 0.
    EXPECT_EQ(UParticleExplosion::TintPixel(0x00123456), 0x0044615Du); // 96.8 -> 97, 93
}

TEST(ParticleFrameBurst, MakesOneParticlePerVisiblePixelInRowOrderWithItsTintedColour) {
    for (bool use32 : {true, false}) {
        SCOPED_TRACE(use32 ? "32-bit pages" : "16-bit pages");
        Burst b(use32);
        // Magenta marks a transparent pixel. Three of the six pixels are overwritten below, so
        // three particles are expected.
        TBitmap32 image(3, 2, clMagenta32);
        image.At(0, 0) = 0x000000;
        image.At(2, 0) = 0xFFFFFF;
        image.At(1, 1) = 0x4080C0;
        auto sprite = b.Sprite(image);
        TParticleExplosion e;
        // The fractional origin shows that positions are not rounded to whole pixels.
        e.ExplodeFrame(*sprite, 10.5, 20);
        EXPECT_FALSE(e.Finished);
        // Stops the test on a wrong count, since the loop below indexes three particles.
        ASSERT_EQ(e.Particles.size(), 3u);
        const int xs[] = {0, 2, 1}, ys[] = {0, 0, 1};
        const uint32_t rgb[] = {0x000000, 0xFFFFFF, 0x4080C0};
        for (int i = 0; i < 3; ++i) {
            const TParticle& p = e.Particles[static_cast<size_t>(i)];
            EXPECT_EQ(p.X, 10.5 + xs[i]);
            EXPECT_EQ(p.Y, 20.0 + ys[i]);
            // The tint works on the texel read back from the page, not on the source pixel. On a
            // 16-bit page 0x4080C0 is read as 0x4284C6 and tinted from there.
            const uint32_t texel = use32 ? Argb(rgb[i]) : Through16(rgb[i]);
            EXPECT_EQ(p.Colour, UParticleExplosion::TintPixel(texel)) << i;
        }
        // A later burst replaces the particles.
        e.ExplodeFrame(*sprite, 0, 0);
        // Still 3 and not 6: the earlier particles were dropped, not added to.
        EXPECT_EQ(e.Particles.size(), 3u);
    }
}

TEST(ParticleFrameBurst, SkipsPixelsUnderADarkMask) {
    // Mask channels read back from 16-bit pages keep 5 bits, so the threshold
    // of 30 is shown exactly on 32-bit pages.
    struct Case {
        bool Use32;
        uint32_t Hidden, Shown;
    };
    // The channel sums decide: 10 + 10 + 9 = 29 hides and 30 shows. With 5 bits kept, the nearest
    // sums on either side are 8 + 8 + 8 = 24 and 8 + 8 + 16 = 32.
    for (const Case& c :
         {Case{true, RGB32(10, 10, 9), RGB32(10, 10, 10)}, Case{false, RGB32(8, 8, 8), RGB32(8, 8, 16)}}) {
        SCOPED_TRACE(c.Use32 ? "32-bit pages" : "16-bit pages");
        Burst b(c.Use32);
        TBitmap32 image(4, 1, 0x808080);
        TBitmap32 mask(4, 1);
        mask.At(0, 0) = c.Hidden;
        mask.At(1, 0) = c.Shown;
        mask.At(2, 0) = RGB32(0, 0, 0);
        mask.At(3, 0) = RGB32(255, 255, 255);
        auto sprite = b.Sprite(image);
        sprite->ApplyMask(b.Sprite(mask), false);
        TParticleExplosion e;
        e.ExplodeFrame(*sprite, 0, 0);
        ASSERT_EQ(e.Particles.size(), 2u);
        // The X positions tell which pixels survived: the one just over the threshold and the
        // white one.
        EXPECT_EQ(e.Particles[0].X, 1);
        EXPECT_EQ(e.Particles[1].X, 3);
    }
}

// With 64 particles the ranges are checked on many draws. Lower bounds are inclusive and get a
// small tolerance, because the speed is recomputed from its two components.
TEST(ParticleFrameBurst, TakesSpeedsAccelerationsGravityAndTimesFromTheConfiguration) {
    Burst b;
    TBitmap32 image(8, 8, 0x336699);
    auto sprite = b.Sprite(image);
    TParticleExplosion e;
    e.ExplodeFrame(*sprite, 0, 0);
    ASSERT_EQ(e.Particles.size(), 64u);
    for (const TParticle& p : e.Particles) {
        EXPECT_GE(Speed(p), 40 - 1e-9);
        EXPECT_LT(Speed(p), 160);
        // The acceleration lies along the direction of flight, plus gravity.
        const double ax = p.AX, ay = p.AY - 300;
        // Once gravity is taken off, what remains is the drawn acceleration of -60 to 0, so its
        // length is at most 60.
        const double g = std::hypot(ax, ay);
        EXPECT_LE(g, 60 + 1e-9);
        // The cross product of acceleration and velocity is zero exactly when both lie on one
        // line; the dot product on the next line then gives the sense.
        EXPECT_NEAR(ax * p.VY - ay * p.VX, 0, 1e-6);
        EXPECT_LE(ax * p.VX + ay * p.VY, 1e-9); // ParticleMaxAcc 0: never forwards
        // A life is split into ten steps, so times of 0.6 to 1.2 s give steps of 0.06 to 0.12 s.
        EXPECT_GE(p.FrameDuration, 0.06);
        EXPECT_LT(p.FrameDuration, 0.12);
        // A frame burst does not take its fall time from the settings; 100 s lies far beyond the
        // lives configured here.
        EXPECT_EQ(p.FallTime, 100);
        EXPECT_EQ(p.AlphaScale, 1);
        EXPECT_EQ(p.Frame, 0);
        EXPECT_EQ(p.Age, 0);
        EXPECT_FALSE(p.Dead);
        EXPECT_FALSE(p.Falling);
    }
    // The settings are read afresh at every burst.
    b.Config.Set("ParticleMinVel", "50");
    // Equal minimum and maximum leave the random draw a single result, so exact values can be
    // checked below.
    b.Config.Set("ParticleMaxVel", "50");
    b.Config.Set("ParticleMinAcc", "5");
    b.Config.Set("ParticleMaxAcc", "5");
    // Without gravity the length of the acceleration is the configured 5 alone.
    b.Config.Set("ParticleGravityAcc", "0");
    b.Config.Set("ParticleMinTime", "2,5");
    b.Config.Set("ParticleMaxTime", "2,5");
    e.ExplodeFrame(*sprite, 0, 0);
    for (const TParticle& p : e.Particles) {
        EXPECT_NEAR(Speed(p), 50, 1e-9);
        EXPECT_NEAR(std::hypot(p.AX, p.AY), 5, 1e-9);
        EXPECT_DOUBLE_EQ(p.FrameDuration, 0.25);
    }
}

TEST(ParticleFrameBurst, ATransparentFrameFinishesAtTheFirstDrawWithoutDrawing) {
    Burst b;
    auto sprite = b.Sprite(TBitmap32(5, 5, clMagenta32));
    TParticleExplosion e;
    // A new explosion counts as finished until something is burst.
    EXPECT_TRUE(e.Finished);
    e.ExplodeFrame(*sprite, 0, 0);
    EXPECT_TRUE(e.Particles.empty());
    // Even an empty burst starts unfinished. It is Draw that discovers there is nothing left, so
    // callers must draw once before Finished can be trusted.
    EXPECT_FALSE(e.Finished);
    // Outside a scene any draw call would fail: none is made.
    b.Device.Dev().EndScene();
    EXPECT_NO_THROW(e.Draw());
    EXPECT_TRUE(e.Finished);
    EXPECT_NO_THROW(e.Draw());
}

TEST(ParticleAnimationBurst, BurstsTheFrameOfTheCurrentKeyAtItsPositionLessTheAnchor) {
    WorkingFolder folder;
    Burst b;
    GlobalPool pool;
    // Two 4 x 2 frames: the first all red, the second with one green pixel at (3, 1).
    std::vector<uint32_t> strip(16, 0xFFFF00FF);
    // Paints columns 0 to 3 of the 8-pixel strip, which is the first frame; the second stays
    // magenta and so transparent.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            strip[static_cast<size_t>(y * 8 + x)] = 0xFFFF0000;
    // Row 1 of the strip, then 4 pixels past the first frame, then column 3 inside the second.
    strip[1 * 8 + 4 + 3] = 0xFF00FF00;
    std::filesystem::create_directories("graphics/fx");
    // The 8 x 2 strip is registered as the sequence fx/blob with two sprites of 4 x 2.
    ImageWriters::WritePngRGBA("graphics/fx/blob.2.png", 8, 2, strip);
    pool->ProcessFolder("fx", "base", false);
    ASSERT_EQ(pool->GetSequence("fx/blob")->SpriteCount(), 2);

    TAnimation anim;
    const PKey k1 = anim.AddKey(0);
    k1->SetSprite("fx/blob");
    k1->Anchor = akCentre; // offsets (2, 1)
    k1->Frame = 1;
    // Keeps the frame at 1 while the animation's time advances, so the green pixel is what bursts.
    k1->FrameSpeed = 0;
    k1->Scale = 3;           // not applied
    k1->FacingRight = false; // nor the mirroring
    // No sprite or anchor is set on this key, yet the burst at time 2 shows the same sprite with
    // offsets (2, 1): both carry over from the key before.
    const PKey k2 = anim.AddKey(2);
    k2->X = 100;
    k2->Y = 50;
    anim.Time = 1; // halfway: (50, 25)
    TParticleExplosion e;
    e.ExplodeAnimation(anim);
    ASSERT_EQ(e.Particles.size(), 1u);
    // Interpolated position 50, less the anchor offset 2, plus the pixel's column 3, gives 51. A
    // scale of 3 or a mirrored frame would give another value.
    EXPECT_EQ(e.Particles[0].X, 50 - 2 + 3);
    EXPECT_EQ(e.Particles[0].Y, 25 - 1 + 1);
    EXPECT_EQ(e.Particles[0].Colour, UParticleExplosion::TintPixel(0xFF00FF00));

    anim.Time = 2; // finished: the last key, now showing frame 0
    k2->Frame = 0;
    e.ExplodeAnimation(anim);
    // Frame 0 is fully red, so all 4 x 2 pixels burst; the first is at (100 - 2, 50 - 1).
    EXPECT_EQ(e.Particles.size(), 8u);
    EXPECT_EQ(e.Particles[0].X, 98);
    EXPECT_EQ(e.Particles[0].Y, 49);

    // Without a sprite nothing happens.
    TAnimation bare;
    e.ExplodeAnimation(bare);
    // The earlier particles are left alone rather than cleared.
    EXPECT_EQ(e.Particles.size(), 8u);
    TParticleExplosion idle;
    idle.ExplodeAnimation(bare);
    EXPECT_TRUE(idle.Finished);
}

TEST(ParticleDraw, AFailedDrawIsAnAssertionOfTheModule) {
    Burst b;
    TParticleExplosion e;
    // A firework has live particles without needing a sprite, so Draw does reach the closed scene.
    e.Firework(0xFFFFFFFF, 100, 100);
    b.Device.Dev().EndScene();
    const std::string failure = ErrorText([&] { e.Draw(); });
    // Searching backwards from position 0 only accepts a match at the very start. The line number
    // after the prefix is left open so that edits to the module don't break the test.
    EXPECT_EQ(failure.rfind("Assertion failure (UParticleExplosion, line ", 0), 0u) << failure;
}

TEST(ParticleDraw, AlphaFollowsTheLifeStepsOneStepPerFrameAndTheParticleDiesAfterTen) {
    Burst b;
    b.Config.Set("ParticleMinTime", "1,0");
    b.Config.Set("ParticleMaxTime", "1,0"); // FrameDuration 0.1
    auto sprite = b.Sprite(TBitmap32(1, 1, 0x204060));
    TParticleExplosion e;
    e.ExplodeFrame(*sprite, 400, 300);
    UUtils::SetFrameTime(0.25); // more than two life steps a frame, yet one step each
    // Steps are limited to one per draw, so ten draws are needed to kill a particle however long
    // the frames are.
    for (int step = 1; step < 10; ++step) {
        e.Draw();
        ASSERT_EQ(e.Particles.size(), 1u);
        EXPECT_EQ(e.Particles[0].Frame, step);
        EXPECT_EQ(e.Particles[0].Colour >> 24,
                  static_cast<uint32_t>(ParticleAlphas[static_cast<size_t>(step)]));
        // Fading changes only the alpha byte; the tinted colour underneath stays.
        EXPECT_EQ(e.Particles[0].Colour & 0xFFFFFF, UParticleExplosion::TintPixel(0x204060) & 0xFFFFFF);
        EXPECT_FALSE(e.Finished);
    }
    e.Draw(); // step 10: dead, nothing drawn
    EXPECT_TRUE(e.Particles[0].Dead);
    // Finished lags by one draw, since it is decided from the particles alive when the draw
    // begins.
    EXPECT_FALSE(e.Finished);
    e.Draw(); // no live particle at the start of the frame
    EXPECT_TRUE(e.Finished);
    EXPECT_TRUE(e.Particles.empty());

    // At the first frame, within the first step, the alpha is that of step 0.
    UUtils::SetFrameTime(0.05);
    // A finished explosion can be burst again, and its particles start over at step 0.
    e.ExplodeFrame(*sprite, 400, 300);
    e.Draw();
    // An age of 0.05 s is still inside the first step of 0.1 s.
    EXPECT_EQ(e.Particles[0].Frame, 0);
    EXPECT_EQ(e.Particles[0].Colour >> 24, 255u);
}

TEST(ParticleDraw, ASlowParticleStopsSidewaysAndKeepsItsVerticalSpeed) {
    Burst b;
    TParticleExplosion e;
    TParticle p;
    p.VX = 11.4; // speed 19 with VY
    p.VY = 15.2;
    p.AX = 5;
    p.AY = 300;
    p.FrameDuration = 1;
    // Large enough that the rule for falling does not interfere with the one for slow particles.
    p.FallTime = 100;
    p.AlphaScale = 1;
    e.Particles.push_back(p);
    // Needed because no burst call was made; a new explosion starts out finished.
    e.Finished = false;
    UUtils::SetFrameTime(0.1);
    e.Draw();
    const TParticle& q = e.Particles[0];
    // The move uses the old speed: 11.4 x 0.1 = 1.14. Only afterwards is the sideways speed
    // cleared.
    EXPECT_DOUBLE_EQ(q.X, 1.14);
    EXPECT_DOUBLE_EQ(q.Y, 1.52);
    EXPECT_EQ(q.VX, 0);
    EXPECT_EQ(q.AX, 0);
    EXPECT_EQ(q.AY, 0);
    // The 300 of AY would have added 30 in this frame; the speed stays at 15.2 because the
    // acceleration is cleared before it is applied.
    EXPECT_DOUBLE_EQ(q.VY, 15.2);
    e.Draw();
    EXPECT_DOUBLE_EQ(e.Particles[0].VY, 15.2);
    EXPECT_DOUBLE_EQ(e.Particles[0].Y, 3.04);
}

TEST(ParticleFirework, BurstsTheConfiguredCountInEveryDirection) {
    Burst b;
    TParticleExplosion e;
    e.Firework(0xFF10E020, 300, 200);
    EXPECT_FALSE(e.Finished);
    ASSERT_EQ(e.Particles.size(), 80u);
    int quadrants[4] = {};
    for (const TParticle& p : e.Particles) {
        EXPECT_EQ(p.X, 300);
        EXPECT_EQ(p.Y, 200);
        EXPECT_EQ(p.Colour, 0xFF10E020u);
        EXPECT_DOUBLE_EQ(p.FallTime, 0.8);
        const double v = Speed(p);
        EXPECT_GE(v, 40 - 1e-9);
        EXPECT_LT(v, 220);
        // The opacity is the square of where the speed lies in its range of 40 to 220: at 130 that
        // is 0.5 squared, or 0.25.
        EXPECT_NEAR(p.AlphaScale, std::pow((v - 40) / 180, 2), 1e-9);
        // A deceleration against the motion, no gravity.
        const double g = std::hypot(p.AX, p.AY);
        EXPECT_GE(g, 60 - 1e-9);
        EXPECT_LT(g, 120);
        // The acceleration is the velocity's direction times -g, so AX x v and g x VX cancel; the
        // same holds for Y.
        EXPECT_NEAR(p.AX * v + g * p.VX, 0, 1e-6);
        EXPECT_NEAR(p.AY * v + g * p.VY, 0, 1e-6);
        EXPECT_GE(p.FrameDuration, 0.1);
        EXPECT_LT(p.FrameDuration, 0.2);
        // Bit 0 is set for leftward and bit 1 for upward motion, giving four counters.
        ++quadrants[(p.VX < 0 ? 1 : 0) + (p.VY < 0 ? 2 : 0)];
    }
    // An even spread would put 20 particles in a quadrant. The seed is fixed, so the counts repeat
    // from run to run.
    for (int q : quadrants)
        EXPECT_GE(q, 8);
}

TEST(ParticleFirework, ACountOfZeroOrLessFinishesAfterOneDraw) {
    for (const char* count : {"0", "-3"}) {
        SCOPED_TRACE(count);
        Burst b;
        // A negative count makes an empty burst just as zero does, and is not an error.
        b.Config.Set("FireWorkParticleCount", count);
        TParticleExplosion e;
        e.Firework(0xFFFFFFFF, 0, 0);
        EXPECT_TRUE(e.Particles.empty());
        EXPECT_FALSE(e.Finished);
        e.Draw();
        EXPECT_TRUE(e.Finished);
    }
}

// With equal limits the speed range is zero wide and its square formula would divide by zero; the
// scale is 1 instead.
TEST(ParticleFirework, EqualMinimumAndMaximumSpeedsGiveOpaquePoints) {
    Burst b;
    b.Config.Set("FireWorkParticleMinVel", "90");
    b.Config.Set("FireWorkParticleMaxVel", "90");
    TParticleExplosion e;
    e.Firework(0xFFFFFFFF, 0, 0);
    ASSERT_EQ(e.Particles.size(), 80u);
    for (const TParticle& p : e.Particles) {
        EXPECT_EQ(p.AlphaScale, 1);
        EXPECT_NEAR(Speed(p), 90, 1e-9);
    }
    EXPECT_EQ(UParticleExplosion::FireworkAlphaScale(90, 90, 90), 1);
    // Arguments are the speed, then the minimum and maximum: (70 - 40) / (100 - 40) = 0.5, squared
    // 0.25.
    EXPECT_DOUBLE_EQ(UParticleExplosion::FireworkAlphaScale(70, 40, 100), 0.25);
}

TEST(ParticleFirework, FallsOnceItsAgeExceedsTheFallTimeButABurstParticleNever) {
    Burst b;
    b.Config.Set("FireWorkParticleCount", "1");
    b.Config.Set("FireWorkFallTime", "0,5");
    // Steps of 2 s keep the particles alive throughout; the longest run here is 433 frames, under
    // 7 s.
    b.Config.Set("FireWorkParticleMinTime", "20,0");
    b.Config.Set("FireWorkParticleMaxTime", "20,0");
    b.Config.Set("ParticleMinTime", "20,0");
    b.Config.Set("ParticleMaxTime", "20,0");
    TParticleExplosion fw, burst;
    fw.Firework(0xFFFFFFFF, 400, 100);
    auto sprite = b.Sprite(TBitmap32(1, 1, 0xFFFFFF));
    burst.ExplodeFrame(*sprite, 400, 100);
    UUtils::SetFrameTime(1.0 / 64);            // ages exact in binary
    for (int frame = 0; frame < 33; ++frame) { // the last starts at age 0.5, not beyond the fall time
        fw.Draw();
        burst.Draw();
    }
    EXPECT_FALSE(fw.Particles[0].Falling);
    // This draw starts at age 33/64, about 0.516 s, the first one beyond the fall time of 0.5 s.
    fw.Draw();
    const TParticle& p = fw.Particles[0];
    EXPECT_TRUE(p.Falling);
    EXPECT_EQ(p.VX, 0);
    EXPECT_EQ(p.AX, 0);
    // The fall starts at 8 to 15 pixels a second and accelerates for this one frame.
    EXPECT_GE(p.VY, 8 + 100.0 / 64);
    EXPECT_LT(p.VY, 15 + 200.0 / 64);
    // After its first frame the fall is at most 15 + 3.125 = 18.125, below the limit of 20, so
    // this draw applies the rule for slow particles.
    fw.Draw();
    EXPECT_EQ(fw.Particles[0].AY, 0); // slower than 20 pixels a second: constant speed
    // Takes the burst particle far past the firework's fall time while it is still alive; its own
    // limit is 100 s.
    for (int frame = 0; frame < 400; ++frame)
        burst.Draw();
    EXPECT_FALSE(burst.Particles[0].Falling);
}

TEST(ParticleDraw, PointsCoverTwoByTwoPixelsInParticleOrder) {
    Burst b;
    // With no speed, acceleration or gravity the points stay at (200, 100) and (201, 100), so
    // exact pixels can be named.
    b.Config.Set("ParticleMinVel", "0");
    b.Config.Set("ParticleMaxVel", "0");
    b.Config.Set("ParticleMinAcc", "0");
    b.Config.Set("ParticleMaxAcc", "0");
    b.Config.Set("ParticleGravityAcc", "0");
    TBitmap32 image(2, 1);
    image.At(0, 0) = 0x102030;
    image.At(1, 0) = 0x8090A0;
    auto sprite = b.Sprite(image);
    TParticleExplosion e;
    e.ExplodeFrame(*sprite, 200, 100);
    // Every state the points need set otherwise first, so that one the
    // drawing leaves out shows below.
    SoftDevice& dev = b.Device.Dev();
    sprite->Draw(300, 300);
    // Makes sure a texture really is bound, or the later check that none is would prove nothing.
    ASSERT_NE(dev.GetTexture(), nullptr);
    // The point size is a float stored in an integer state, so its bit pattern is passed, not its
    // value.
    dev.SetRenderState(RenderState::PointSize, TParticleExplosion::FloatBits(5.0f));
    dev.SetRenderState(RenderState::AlphaBlendEnable, 0u);
    dev.SetRenderState(RenderState::AlphaTestEnable, 1u);
    dev.SetRenderState(RenderState::SrcBlend, BlendFactor::One);
    dev.SetRenderState(RenderState::DestBlend, BlendFactor::One);
    dev.SetRenderState(RenderState::CullMode, CullMode::Clockwise);
    dev.SetRenderState(RenderState::ZEnable, 1u);
    dev.SetRenderState(RenderState::ShadeMode, ShadeMode::Gouraud);
    dev.SetRenderState(RenderState::Lighting, 1u);
    dev.SetTextureStageState(0, StageState::AlphaOp, TextureOp::SelectArg2);
    dev.SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Diffuse);
    dev.SetTextureStageState(0, StageState::AlphaArg2, TextureArg::Texture);
    e.Draw();
    // The alpha is masked off because the pixels are compared as plain RGB; at step 0 the points
    // are opaque.
    const uint32_t first = UParticleExplosion::TintPixel(0x102030) & 0xFFFFFF;
    const uint32_t second = UParticleExplosion::TintPixel(0x8090A0) & 0xFFFFFF;
    // A point of size 2 centred on 200 covers columns 199 and 200, and one on 201 covers 200 and
    // 201. Column 200 is shared and shows the later particle.
    for (int y : {99, 100}) {
        EXPECT_EQ(WindowlessDevice::Pixel(198, y), 0u);
        EXPECT_EQ(WindowlessDevice::Pixel(199, y), first);
        EXPECT_EQ(WindowlessDevice::Pixel(200, y), second); // drawn after the first, over it
        EXPECT_EQ(WindowlessDevice::Pixel(201, y), second);
        EXPECT_EQ(WindowlessDevice::Pixel(202, y), 0u);
    }
    EXPECT_EQ(WindowlessDevice::Pixel(200, 98), 0u);
    EXPECT_EQ(WindowlessDevice::Pixel(200, 101), 0u);

    EXPECT_EQ(dev.GetTexture(), nullptr);
    EXPECT_EQ(dev.GetRenderState(RenderState::PointSize), TParticleExplosion::FloatBits(2.0f));
    // Checks the helper against a known float pattern, so a fault in it can't hide by being used
    // on both sides above.
    EXPECT_EQ(TParticleExplosion::FloatBits(2.0f), 0x40000000u);
    EXPECT_EQ(dev.GetRenderState(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(dev.GetRenderState(RenderState::AlphaTestEnable), 0u);
    EXPECT_EQ(dev.GetRenderState(RenderState::SrcBlend), static_cast<uint32_t>(BlendFactor::SrcAlpha));
    EXPECT_EQ(dev.GetRenderState(RenderState::DestBlend), static_cast<uint32_t>(BlendFactor::InvSrcAlpha));
    EXPECT_EQ(dev.GetRenderState(RenderState::CullMode), static_cast<uint32_t>(CullMode::None));
    EXPECT_EQ(dev.GetRenderState(RenderState::ZEnable), 0u);
    EXPECT_EQ(dev.GetRenderState(RenderState::ShadeMode), static_cast<uint32_t>(ShadeMode::Flat));
    EXPECT_EQ(dev.GetRenderState(RenderState::Lighting), 0u);
    EXPECT_EQ(dev.GetTextureStageState(StageState::AlphaOp), static_cast<uint32_t>(TextureOp::Modulate));
    EXPECT_EQ(dev.GetTextureStageState(StageState::AlphaArg1), static_cast<uint32_t>(TextureArg::Texture));
    EXPECT_EQ(dev.GetTextureStageState(StageState::AlphaArg2), static_cast<uint32_t>(TextureArg::Diffuse));
}

TEST(ParticleDraw, AFadingFireworkPointBlendsOverTheBackground) {
    Burst b;
    b.Config.Set("FireWorkParticleCount", "1");
    // Equal limits also give the point an opacity scale of 1, so only the life step decides its
    // alpha.
    b.Config.Set("FireWorkParticleMinVel", "0");
    b.Config.Set("FireWorkParticleMaxVel", "0");
    b.Config.Set("FireWorkParticleMinAcc", "0");
    b.Config.Set("FireWorkParticleMaxAcc", "0");
    b.Config.Set("FireWorkParticleMinTime", "1,0");
    b.Config.Set("FireWorkParticleMaxTime", "1,0");
    // An opaque sprite drawn before leaves the stage taking the texture's alpha.
    auto sprite = b.Sprite(TBitmap32(4, 4, 0x000000));
    sprite->Draw(500, 500);
    // Confirms the stage is not already in the mode the points need, which makes the blended
    // result depend on Draw setting it.
    ASSERT_EQ(b.Device.Dev().GetTextureStageState(StageState::AlphaOp),
              static_cast<uint32_t>(TextureOp::SelectArg1));
    TParticleExplosion e;
    e.Firework(0xFFFFFFFF, 50, 60);
    e.Draw(); // step 0: opaque
    EXPECT_EQ(WindowlessDevice::Pixel(49, 59), 0xFFFFFFu);
    EXPECT_EQ(WindowlessDevice::Pixel(50, 60), 0xFFFFFFu);
    // Slightly over one step of 0.1 s: the ages after the next draws are 0.12, 0.23 and 0.34,
    // which are steps 1, 2 and 3.
    UUtils::SetFrameTime(0.11);
    for (int i = 1; i < 4; ++i)
        e.Draw();
    EXPECT_EQ(e.Particles[0].Frame, 3);
    // Wipes the earlier points, so the last draw blends once over a plain blue of 200.
    b.Device.Dev().Clear(ClearTarget, 0x000000C8, 1.0f, 0);
    e.Draw(); // step 4: alpha 100 over blue 200: the white point and what lies behind it mix
    // red and green 255 x 100 / 255 = 100 (white only), blue (255 x 100 + 200 x 155) / 255 = 221.6
    EXPECT_EQ(WindowlessDevice::Pixel(50, 60), 0x6464DEu);
}

} // namespace
