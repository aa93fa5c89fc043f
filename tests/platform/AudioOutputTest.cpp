/*
 * Runs an AudioOutput on a real Mixer, once with SDL's dummy driver and once with a driver that
 * does not exist, and polls the mixer's clock to see that it advances without the test rendering
 * anything. The driver variable is set before the output is constructed.
 */
#include "platform/AudioOutput.h"
#include "platform/Clock.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Waits up to two seconds for the mixer's clock to move past frames.
bool ClockReaches(const Mixer& m, int64_t frames) {
    for (int i = 0; i < 200; ++i) {
        if (m.Position() >= frames)
            return true;
        Clock::SleepMs(10);
    }
    return false;
}

} // namespace

TEST(AudioOutput, DummyDriverPullsTheMixer) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    Mixer m;
    auto path = m.CreatePath();
    auto buffer = std::make_shared<SoundBuffer>();
    buffer->Samples.assign(2000, 0.5f);
    auto seg = m.AddSegment(buffer);
    m.Play(seg, path, Mixer::AsSoonAsPossible);
    AudioOutput out(m);
    ASSERT_TRUE(out.HasDevice()) << out.Failure();
    // The effect has 2000 frames, so a clock at 4410 is well past its end and its voice must be
    // gone.
    EXPECT_TRUE(ClockReaches(m, 4410));
    EXPECT_EQ(m.VoiceCount(), 0); // the effect has played to its end
}

TEST(AudioOutput, WithoutADeviceTheClockRunsSilentlyAndSaysWhyOnce) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    testing::internal::CaptureStderr();
    Mixer m;
    {
        AudioOutput first(m);
        EXPECT_FALSE(first.HasDevice());
        EXPECT_FALSE(first.Failure().empty());
        EXPECT_TRUE(ClockReaches(m, 4410));
    }
    {
        AudioOutput second(m);
        EXPECT_FALSE(second.HasDevice());
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("No sound"), std::string::npos) << err;
    // The first and last place of the text are the same only if it occurs once, so the second
    // output must not repeat the message.
    EXPECT_EQ(err.find("No sound"), err.rfind("No sound")) << err;
}
