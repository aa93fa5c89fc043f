/*
 * Drives a Mixer by hand, without an audio device. A test creates a path and a segment of known
 * samples, schedules starts, stops, volumes and fades in frames, then renders through Pull and
 * compares the samples. The clock moves with the frames pulled, so a call made between two pulls
 * acts at a known position and results can be checked to the frame.
 */
#include "platform/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::shared_ptr<const SoundBuffer> Constant(float value, size_t frames) {
    auto b = std::make_shared<SoundBuffer>();
    b->Samples.assign(frames, value);
    return b;
}

// Each sample differs from the others and the first is 1/1024, not 0, so a wrong offset or a
// silent gap cannot pass for the right sample. Dividing by 1024 keeps the values exact in a float.
std::shared_ptr<const SoundBuffer> Ramp(size_t frames) {
    auto b = std::make_shared<SoundBuffer>();
    for (size_t i = 0; i < frames; ++i)
        b->Samples.push_back(static_cast<float>(i + 1) / 1024.0f);
    return b;
}

// Pulls frames and returns the left channel, checking that right equals left.
std::vector<float> Pull(Mixer& m, size_t frames) {
    // Render writes two floats for each frame, left then right.
    std::vector<float> out(frames * 2);
    m.Render(out.data(), frames);
    std::vector<float> left(frames);
    for (size_t i = 0; i < frames; ++i) {
        left[i] = out[2 * i];
        EXPECT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i;
    }
    return left;
}

// Smallest and largest sample of a window.
std::pair<float, float> Range(const std::vector<float>& s, size_t from, size_t to) {
    // The window includes from and excludes to, and it must not be empty, since the sample at from
    // is read first.
    float lo = s[from], hi = s[from];
    for (size_t i = from; i < to; ++i) {
        lo = std::min(lo, s[i]);
        hi = std::max(hi, s[i]);
    }
    return {lo, hi};
}

// Half a cosine wave from one level to the other, flat at both ends. From 127 to 0, t = 0.25 gives
// about 108.4 and t = 0.5 gives 63.5.
double SineCurve(double from, double to, double t) {
    return from + (to - from) * (0.5 - 0.5 * std::cos(std::numbers::pi * t));
}

} // namespace

TEST(Mixer, PathVolumeFollowsTheDecibelTable) {
    struct Case {
        int32_t mB;
        // The gain is 10^(mB / 2000), so -2000 gives 0.1. From -9600 down it is exactly 0 instead
        // of the tiny value of the formula, and above 0 it stays at 1.
        double gain;
    } cases[] = {{0, 1.0},       {-600, 0.501187},     {-1000, 0.316228}, {-2000, 0.1},  {-4000, 0.01},
                 {-6000, 0.001}, {-9599, 1.586718e-5}, {-9600, 0.0},      {-20000, 0.0}, {500, 1.0}};
    for (auto c : cases) {
        Mixer m;
        auto path = m.CreatePath();
        auto seg = m.AddSegment(Constant(0.5f, 4000));
        ASSERT_EQ(m.SetPathVolume(path, c.mB), MixerOk);
        ASSERT_EQ(m.Play(seg, path, 0), MixerOk);
        auto s = Pull(m, 4000);
        auto [lo, hi] = Range(s, 0, 4000);
        // The tolerance shrinks with the expected value, or the very quiet -9599 would pass as
        // silence. The 1e-9 leaves a little room where the expected value is 0.
        EXPECT_NEAR(lo, 0.5 * c.gain, 0.5 * c.gain * 1e-3 + 1e-9) << c.mB;
        EXPECT_NEAR(hi, 0.5 * c.gain, 0.5 * c.gain * 1e-3 + 1e-9) << c.mB;
        if (c.gain == 0.0) {
            EXPECT_EQ(hi, 0.0f) << c.mB;
        }
    }
}

TEST(Mixer, VolumeChangeActsFromThePosition) {
    Mixer m;
    auto path = m.CreatePath();
    auto seg = m.AddSegment(Constant(0.5f, 10000));
    m.Play(seg, path, 0);
    auto a = Pull(m, 1000);
    // The first 1000 frames are already rendered at full gain. From here on -2000 makes 0.5 into
    // 0.05.
    m.SetPathVolume(path, -2000);
    EXPECT_EQ(m.PathVolume(path), -2000);
    auto b = Pull(m, 1000);
    EXPECT_EQ(Range(a, 0, 1000), std::make_pair(0.5f, 0.5f));
    EXPECT_NEAR(Range(b, 0, 1000).first, 0.05, 1e-6);
    EXPECT_NEAR(Range(b, 0, 1000).second, 0.05, 1e-6);
}

TEST(Mixer, DelayedStartAndTimedStopAreFrameExact) {
    Mixer m;
    auto path = m.CreatePath();
    auto seg = m.AddSegment(Constant(0.25f, 100000));
    ASSERT_EQ(m.Play(seg, path, 1000), MixerOk);
    // The stop is scheduled before the voice has begun. The start frame sounds and the stop frame
    // does not: frames 1000 to 2999 are heard.
    ASSERT_EQ(m.Stop(seg, 3000), MixerOk);
    auto s = Pull(m, 5000);
    EXPECT_EQ(Range(s, 0, 1000), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(Range(s, 1000, 3000), std::make_pair(0.25f, 0.25f));
    EXPECT_EQ(Range(s, 3000, 5000), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(m.VoiceCount(), 0);
    EXPECT_EQ(m.Position(), 5000);
}

TEST(Mixer, EffectsPlayOnceAndOverlap) {
    Mixer m;
    auto path = m.CreatePath();
    auto seg = m.AddSegment(Constant(0.125f, 1000));
    m.Play(seg, path, 0);
    m.Play(seg, path, 500);
    // Both instances count before anything is rendered, although the second waits until frame 500.
    // They overlap from 500 to 1000, where 0.125 is heard twice as 0.25.
    EXPECT_EQ(m.VoiceCount(seg), 2);
    auto s = Pull(m, 2000);
    EXPECT_EQ(Range(s, 0, 500), std::make_pair(0.125f, 0.125f));
    EXPECT_EQ(Range(s, 500, 1000), std::make_pair(0.25f, 0.25f));
    EXPECT_EQ(Range(s, 1000, 1500), std::make_pair(0.125f, 0.125f));
    EXPECT_EQ(Range(s, 1500, 2000), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(m.VoiceCount(), 0);
}

TEST(Mixer, StartsInThePastAreRefusedAndAsSoonAsPossibleStartsAtThePosition) {
    Mixer m;
    auto path = m.CreatePath();
    auto seg = m.AddSegment(Constant(0.5f, 100));
    // Rendering moves the clock even with nothing playing, so the position is now 300 and frame
    // 299 is past.
    Pull(m, 300);
    EXPECT_EQ(m.Play(seg, path, 299), MixerTimePast);
    EXPECT_EQ(m.VoiceCount(), 0);
    EXPECT_EQ(m.Play(seg, path, Mixer::AsSoonAsPossible), MixerOk);
    auto s = Pull(m, 200);
    EXPECT_EQ(Range(s, 0, 100), std::make_pair(0.5f, 0.5f));
    EXPECT_EQ(Range(s, 100, 200), std::make_pair(0.0f, 0.0f));
    // The position is 500 by now, so time 0 is past as well. The unknown path or segment is
    // reported before the time is judged.
    EXPECT_EQ(m.Play(seg, 999, 0), MixerBadPath);
    EXPECT_EQ(m.Play(999, path, 0), MixerBadSegment);
}

TEST(Mixer, StopCancelsAPendingStartButNotALaterOne) {
    Mixer m;
    auto path = m.CreatePath();
    auto seg = m.AddSegment(Constant(0.5f, 100000));
    m.SetSegmentLooping(seg, true);
    // A jingle: the stop is scheduled first, then a start after it.
    m.Play(seg, path, 5000); // waiting: cancelled by the stop
    // The order of the calls decides, not the times: this stop ends the start already waiting for
    // 5000, though that lies after 2000, and leaves alone the one added next for 6000.
    m.Stop(seg, 2000);
    m.Play(seg, path, 6000); // started after the stop call: untouched
    auto s = Pull(m, 8000);
    EXPECT_EQ(Range(s, 0, 6000), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(Range(s, 6000, 8000), std::make_pair(0.5f, 0.5f));
    EXPECT_EQ(m.VoiceCount(seg), 1);
    // Stop now and start now: the old instance ends, the new one plays on.
    m.Stop(seg, m.Position());
    m.Play(seg, path, m.Position());
    auto t = Pull(m, 1000);
    EXPECT_EQ(Range(t, 0, 1000), std::make_pair(0.5f, 0.5f));
    EXPECT_EQ(m.VoiceCount(seg), 1);
}

TEST(Mixer, LoopingIsSeamlessAcrossEveryBoundary) {
    Mixer m;
    auto path = m.CreatePath();
    auto ramp = Ramp(97); // prime length: wraps fall at every offset in a block
    auto seg = m.AddSegment(ramp);
    m.SetSegmentLooping(seg, true);
    m.Play(seg, path, 10);
    auto s = Pull(m, 5000);
    for (size_t i = 0; i < 10; ++i)
        ASSERT_EQ(s[i], 0.0f) << i;
    // The voice starts at frame 10, so frame 106 plays the last sample of the ramp and frame 107
    // the first again.
    for (size_t i = 10; i < 5000; ++i)
        ASSERT_EQ(s[i], ramp->Samples[(i - 10) % 97]) << i;
    EXPECT_EQ(m.VoiceCount(seg), 1);
    // Looping is taken when an instance starts: a later change leaves it looping.
    m.SetSegmentLooping(seg, false);
    Pull(m, 1000);
    EXPECT_EQ(m.VoiceCount(seg), 1);
}

TEST(Mixer, EffectsShareOnePathAndItsGainStages) {
    Mixer m;
    auto effects = m.CreatePath();
    auto music = m.CreatePath();
    // The three levels add up differently for every choice of segments: 0.4 means the music alone,
    // 0.3 both effects alone.
    auto a = m.AddSegment(Constant(0.1f, 10000));
    auto b = m.AddSegment(Constant(0.2f, 10000));
    auto c = m.AddSegment(Constant(0.4f, 10000));
    m.Play(a, effects, 0);
    m.Play(b, effects, 0);
    m.Play(c, music, 0);
    m.SetPathVolume(effects, -9600); // silences both effects
    auto s = Pull(m, 1000);
    EXPECT_NEAR(Range(s, 0, 1000).first, 0.4, 1e-6);
    EXPECT_NEAR(Range(s, 0, 1000).second, 0.4, 1e-6);
    m.SetPathVolume(effects, 0);
    // A fade of length 0 sets the level at once, without a curve.
    m.FadePath(music, m.Position(), 0, 0.0); // silences the music at once
    auto t = Pull(m, 1000);
    EXPECT_NEAR(Range(t, 0, 1000).first, 0.3, 1e-6);
    EXPECT_NEAR(Range(t, 0, 1000).second, 0.3, 1e-6);
}

TEST(Mixer, FadesFollowASineFromTheirStart) {
    const int64_t duration = 8000;
    struct Case {
        int64_t start;
        double from, to;
    } cases[] = {{0, 127, 0}, {3000, 127, 0}, {0, 0, 127}, {3000, 0, 127}};
    for (auto c : cases) {
        Mixer m;
        auto path = m.CreatePath();
        auto seg = m.AddSegment(Constant(0.5f, 20000));
        // A new path stands at 127, so the cases that rise from 0 first need an immediate fade
        // down to it.
        if (c.from == 0)
            m.FadePath(path, 0, 0, 0.0);
        m.FadePath(path, c.start, duration, c.to);
        m.Play(seg, path, 0);
        auto s = Pull(m, 15000);
        for (int64_t f : {int64_t(0), c.start - 1, c.start, c.start + duration / 4, c.start + duration / 2,
                          c.start + 3 * duration / 4, c.start + duration, c.start + duration + 2000}) {
            if (f < 0)
                continue;
            // Before the start and after the end t is held at 0 and 1, so the level rests at from
            // and then stays at to.
            double t = std::clamp(static_cast<double>(f - c.start) / duration, 0.0, 1.0);
            double v = SineCurve(c.from, c.to, t) / 127.0;
            // The level is squared to give the gain: half way it is 63.5, v is 0.5 and the sample
            // 0.5 * 0.25 = 0.125.
            EXPECT_NEAR(s[static_cast<size_t>(f)], 0.5 * v * v, 1e-5)
                << "start " << c.start << " frame " << f;
        }
        EXPECT_DOUBLE_EQ(m.PathController(path), c.to);
    }
}

TEST(Mixer, ALaterCurveStartsFromTheLevelReachedAndTheLevelPersists) {
    Mixer m;
    auto path = m.CreatePath();
    auto seg = m.AddSegment(Constant(0.5f, 100000));
    m.FadePath(path, 0, 10000, 0.0);     // out over 10000 frames
    // The second curve replaces the first at frame 5000 and ends at 9000. If the first went on, it
    // would pull the level down until frame 10000.
    m.FadePath(path, 5000, 4000, 127.0); // in, taking over half way
    m.Play(seg, path, 0);
    Pull(m, 5000);
    EXPECT_NEAR(m.PathController(path), 63.5, 1e-9); // half way down the sine
    auto s = Pull(m, 6000);
    double level = 63.5 / 127.0;
    EXPECT_NEAR(s[0], 0.5 * level * level, 1e-6); // no jump where the curves meet
    for (size_t i = 1; i < 4000; ++i)
        ASSERT_GE(s[i], s[i - 1]) << i; // rises from there, never down again
    EXPECT_FLOAT_EQ(s[4000], 0.5f);
    // The level stays across a stop and a new start on the path.
    m.FadePath(path, m.Position(), 0, 0.0);
    m.Stop(seg, m.Position());
    // The new voice does play, as the voice count shows, but the path's level is still 0, so it is
    // not heard.
    m.Play(seg, path, m.Position());
    auto t = Pull(m, 1000);
    EXPECT_EQ(Range(t, 0, 1000), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(m.VoiceCount(seg), 1);
    EXPECT_EQ(m.FadePath(path, 0, 10, 128.0), MixerBadValue);
}

TEST(Mixer, ControllerStartsFullAndMapsToASquaredGain) {
    Mixer m;
    auto path = m.CreatePath();
    EXPECT_EQ(m.PathController(path), 127.0);
    EXPECT_DOUBLE_EQ(Mixer::ControllerGain(127), 1.0);
    EXPECT_DOUBLE_EQ(Mixer::ControllerGain(63.5), 0.25);
    EXPECT_DOUBLE_EQ(Mixer::ControllerGain(0), 0.0);
}

TEST(Mixer, VoiceCapRefusesInstancesBeyondIt) {
    Mixer m(2);
    auto path = m.CreatePath();
    auto seg = m.AddSegment(Constant(0.1f, 100));
    EXPECT_EQ(m.Play(seg, path, 0), MixerOk);
    EXPECT_EQ(m.Play(seg, path, 50), MixerOk); // waiting voices count
    EXPECT_EQ(m.Play(seg, path, 0), MixerNoVoice);
    // The first voice ended at frame 100, while the second runs from 50 to 150. One place is free
    // again, and the next start brings the count back to 2.
    Pull(m, 120);
    EXPECT_EQ(m.Play(seg, path, Mixer::AsSoonAsPossible), MixerOk);
    EXPECT_EQ(m.VoiceCount(), 2);
}

TEST(Mixer, OutputSaturatesAndRemovingEndsVoices) {
    Mixer m;
    auto path = m.CreatePath();
    auto seg = m.AddSegment(Constant(0.75f, 1000));
    auto neg = m.AddSegment(Constant(-0.75f, 1000));
    m.Play(seg, path, 0);
    m.Play(seg, path, 0);
    m.Play(neg, path, 500);
    m.Play(neg, path, 500);
    m.Play(neg, path, 500);
    m.Play(neg, path, 500);
    // Two voices of 0.75 add up to 1.5, which is cut to 1. From frame 500 four of -0.75 join them,
    // giving -1.5, which is cut to -1.
    auto s = Pull(m, 1000);
    EXPECT_EQ(Range(s, 0, 500), std::make_pair(1.0f, 1.0f));
    EXPECT_EQ(Range(s, 500, 1000), std::make_pair(-1.0f, -1.0f));
    // The first two voices of this segment ended at frame 1000, so the new one is all that
    // RemoveSegment has to end. The four negative voices run on to frame 1500.
    m.Play(seg, path, Mixer::AsSoonAsPossible);
    EXPECT_EQ(m.RemoveSegment(seg), MixerOk);
    EXPECT_EQ(m.VoiceCount(), 4); // only the other segment's voices are left
    m.Play(neg, path, Mixer::AsSoonAsPossible);
    EXPECT_EQ(m.RemovePath(path), MixerOk);
    EXPECT_EQ(m.VoiceCount(), 0);
    auto t = Pull(m, 100);
    EXPECT_EQ(Range(t, 0, 100), std::make_pair(0.0f, 0.0f));
}
