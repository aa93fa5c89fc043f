/*
 * Checks the sound engine from file names to mixed samples: how a path becomes an id, how Ogg
 * files are decoded into cached WAV files, and how sounds are registered, played, faded and
 * throttled. Playback tests render the mixer by hand, so time in them counts in frames of 44.1 kHz
 * and an event can be pinned to one frame. The repeat throttle reads a separate millisecond tick,
 * which the fixture replaces with a settable number. Two tests open a real device through SDL's
 * dummy driver instead.
 */
#include "engine/USoundEngine.h"

#include "SoundFixtures.h"
#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "engine/UWaveWriter.h"
#include "platform/Clock.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>

namespace fs = std::filesystem;
using namespace SoundFixtures;
using namespace USoundEngine;

namespace {

// Samples are interleaved 16-bit values, so a frame takes channels x 2 bytes. An empty vector
// gives a file with a header and no samples.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint16_t channels,
              uint32_t rate) {
    TWaveFormatEx f;
    f.Channels = channels;
    f.SamplesPerSec = rate;
    f.BitsPerSample = 16;
    f.BlockAlign = static_cast<uint16_t>(channels * 2);
    f.AvgBytesPerSec = rate * f.BlockAlign;
    TWaveWriter w(path, f);
    uint32_t written = 0;
    if (!samples.empty())
        w.Write(static_cast<uint32_t>(samples.size() * 2), samples.data(), written);
    // Closed before returning, because callers load the file straight away.
    w.Close();
}

// A constant level as a mono 44.1 kHz WAV file.
void WriteLevel(const std::string& path, int16_t level, size_t frames) {
    WriteWav(path, std::vector<int16_t>(frames, level), 1, Mixer::SampleRate);
}

// Rendering moves the mixer's clock on by the given frames, so some tests call this just to let
// time pass. The output is interleaved stereo, of which the left channel is returned.
std::vector<float> Pull(Mixer& m, size_t frames) {
    std::vector<float> out(frames * 2);
    m.Render(out.data(), frames);
    std::vector<float> left(frames);
    for (size_t i = 0; i < frames; ++i)
        left[i] = out[2 * i];
    return left;
}

struct FakeTick {
    uint32_t now = 1;
    FakeTick() {
        // The source holds a pointer to this object, so the destructor must remove it before the
        // object goes away.
        Clock::SetTickSource([this] { return now; });
    }
    ~FakeTick() { Clock::SetTickSource({}); }
};

class SoundEngine : public testing::Test {
protected:
    // Frees the global configuration even when a test stops halfway through a failed assertion.
    ~SoundEngine() override { UUtils::FreeConfig(); }
    ScratchFolder Dir;
    FakeTick Tick;
    // The samples start at byte 56; the conversion test below checks that the four bytes before
    // hold their size.
    std::string WavData(const std::string& path) { return ReadBytes(path).substr(56); }
};

} // namespace

// --- names and numbers --------------------------------------------------------------

TEST(USoundEngine, SoundIdsAndExtensions) {
    // Ids are lower case, start below the audio folder and end at the first dot, so
    // "audio/my.dir/x.ogg" gives just "my". In these cases the extension is the last three
    // characters in lower case, which is how "audio/" comes to give "io/".
    struct Case {
        const char* path;
        const char* id;
        const char* ext;
    } cases[] = {{"audio/FX/Gem Fall.ogg", "fx/gem fall", "ogg"},
                 {"audio/FX/Boom.OGG", "fx/boom", "ogg"},
                 {"audio/tracks/Menu.wav", "tracks/menu", "wav"},
                 {"audio/my.dir/x.ogg", "my", "ogg"},
                 {"AUDIO/a.Wav", "a", "wav"},
                 {"audio/", "", "io/"},
                 {"sfx.ogg", "sfx", "ogg"},
                 // Dots above the base folder play no part.
                 {"/home/me/my.games/audio/FX/Boom.ogg", "fx/boom", "ogg"},
                 {"/tmp/a.b/Audio/my.dir/x.ogg", "my", "ogg"},
                 {"/tmp/a.b/x.wav", "x", "wav"}};
    for (auto c : cases) {
        EXPECT_EQ(MakeSoundId(c.path), c.id) << c.path;
        EXPECT_EQ(GetSoundExtension(c.path), c.ext) << c.path;
    }
}

TEST(USoundEngine, MusicTimeRoundsHalvesToEvenAndFailsOutOfRange) {
    // A second has 1536 music ticks, so 2 s are 3072.
    EXPECT_EQ(MusicTimeFromSeconds(2.0), 3072);
    EXPECT_EQ(MusicTimeFromSeconds(0.5 / 1536), 0);
    // 1.5 ticks round up to 2 while the 0.5 above rounds down to 0: halves go to the even
    // neighbour, for negative times too.
    EXPECT_EQ(MusicTimeFromSeconds(1.5 / 1536), 2);
    EXPECT_EQ(MusicTimeFromSeconds(-2.5 / 1536), -2);
    // 2e6 x 1536 is about 3.07e9, more than a signed 32-bit time can hold.
    EXPECT_THROW(MusicTimeFromSeconds(2e6), EError);
    EXPECT_THROW(MusicTimeFromSeconds(std::nan("")), EError);
    // 3072 ticks are 2 s, hence 2 x 44100 frames.
    EXPECT_EQ(FramesFromMusicTime(3072), 88200);
    EXPECT_EQ(FramesFromMilliseconds(15), 662); // 661.5 to even
    EXPECT_NO_THROW(CheckDMusic(MixerOk));
    try {
        CheckDMusic(MixerBadPath);
        ADD_FAILURE();
    } catch (const EError& e) {
        EXPECT_STREQ(e.what(), "The audio path does not exist");
    }
}

// The factors of 0.5 hit exact halves: 1.5 gives 2, 2.5 gives 2 and 3.5 gives 4. The larger ones
// push past both 16-bit limits, where the result must stop instead of wrapping around.
TEST(USoundEngine, ScalingRoundsHalvesToEvenAndSaturates) {
    struct Case {
        int16_t in;
        double volume;
        int16_t out;
    } cases[] = {{3, 0.5, 2},           {5, 0.5, 2},           {-3, 0.5, -2},       {1, 0.5, 0},
                 {-1, 0.5, 0},          {7, 0.5, 4},           {20000, 2.0, 32767}, {-20000, 2.0, -32768},
                 {-32768, 1.5, -32768}, {32767, -1.0, -32767}, {1000, 0.0, 0}};
    for (auto c : cases) {
        // The sample is laid out low byte first, as in a WAV file; the length passed on is in
        // bytes, not samples.
        unsigned char block[2] = {static_cast<unsigned char>(static_cast<uint16_t>(c.in) & 0xFF),
                                  static_cast<unsigned char>(static_cast<uint16_t>(c.in) >> 8)};
        ScaleSamples(block, 2, c.volume);
        EXPECT_EQ(static_cast<int16_t>(block[0] | (block[1] << 8)), c.out) << c.in << " x " << c.volume;
    }
}

// --- decoding and the cache ------------------------------------------------------------

TEST_F(SoundEngine, ConversionMatchesLibvorbisfileAndAppliesTheVolume) {
    // Stereo at 22050 Hz, so the checks below also show that the cache keeps the source's channels
    // and rate instead of converting to the mixer's.
    auto pcm = Sine(2, 22050, 0.4, 440, 0.8);
    WriteBytes("audio/fx/tone.ogg", EncodeOgg(pcm, 2, 22050));
    int channels = 0;
    long rate = 0;
    // Decoded separately by the test's own helper, as the standard the converted file is measured
    // against.
    const std::string reference = DecodeOgg("audio/fx/tone.ogg", &channels, &rate);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(rate, 22050);
    // Guards against comparing two nearly empty results; 0.4 s of this format is about 35000
    // bytes.
    ASSERT_GT(reference.size(), 30000u);

    TSoundEngine::ConvertOggToWav("audio/fx/tone.ogg", "same.wav", 1.0);
    const std::string file = ReadBytes("same.wav");
    // The size field leaves out the first 8 bytes of the file: 56 of header less 8 makes 48, plus
    // the samples.
    EXPECT_EQ(U32(file, 4), 48 + reference.size());
    EXPECT_EQ(file.substr(22, 2), std::string("\x02\x00", 2));
    EXPECT_EQ(U32(file, 24), 22050u);
    EXPECT_EQ(U32(file, 28), 22050u * 4);
    EXPECT_EQ(U32(file, 44), 0u);
    EXPECT_EQ(U32(file, 52), reference.size());
    EXPECT_TRUE(file.substr(56) == reference);

    // At full scale this factor changes a sample by about 0.03, which rounding removes again.
    TSoundEngine::ConvertOggToWav("audio/fx/tone.ogg", "near.wav", 1.000001);
    EXPECT_TRUE(WavData("near.wav") == reference);

    // 0.5 produces halves to round, and 1.7 drives a tone of amplitude 0.8 past full scale.
    for (double volume : {0.5, 1.7}) {
        TSoundEngine::ConvertOggToWav("audio/fx/tone.ogg", "scaled.wav", volume);
        const std::string scaled = WavData("scaled.wav");
        ASSERT_EQ(scaled.size(), reference.size());
        size_t saturated = 0;
        for (size_t i = 0; i < reference.size() / 2; ++i) {
            // Works out the expected sample independently, with halves to even and a stop at the
            // 16-bit limits.
            double want = std::clamp(std::nearbyint(Sample(reference, i) * volume), -32768.0, 32767.0);
            saturated += std::fabs(want) >= 32767.0;
            ASSERT_EQ(Sample(scaled, i), want) << "sample " << i << " at volume " << volume;
        }
        if (volume > 1) {
            EXPECT_GT(saturated, 100u); // the loud case really reaches the limits
        }
    }
}

TEST_F(SoundEngine, AFailedConversionLeavesNoCacheFile) {
    // Noise compresses badly, which makes the stream long enough to have pages after the headers.
    std::string ogg = EncodeOgg(Noise(1, 22050, 4.0, 0.5), 1, 22050);
    ASSERT_GT(ogg.size(), 20000u); // several audio pages: one in the middle is spoilt
    // Spoils 400 bytes in the middle only. The headers stay readable, so decoding starts and fails
    // partway, when some output may already exist.
    for (size_t i = ogg.size() / 2; i < ogg.size() / 2 + 400; ++i)
        ogg[i] = static_cast<char>(ogg[i] ^ 0x5A);
    WriteBytes("damaged.ogg", ogg);
    try {
        TSoundEngine::ConvertOggToWav("damaged.ogg", "damaged.wav", 1.0);
        ADD_FAILURE();
    } catch (const EError& e) {
        EXPECT_STREQ(e.what(), "TSoundEngine.ConvertOggToWav: the Ogg Vorbis stream is damaged");
    }
    EXPECT_FALSE(fs::exists("damaged.wav"));

    WriteBytes("text.ogg", "this is no Ogg Vorbis stream at all");
    try {
        TSoundEngine::ConvertOggToWav("text.ogg", "text.wav", 1.0);
        ADD_FAILURE();
    } catch (const EError& e) {
        EXPECT_STREQ(e.what(), "ov_open_callbacks failed");
    }
    EXPECT_FALSE(fs::exists("text.wav"));
    // A missing source is a file error of its own type, not a decoding error.
    EXPECT_THROW(TSoundEngine::ConvertOggToWav("missing.ogg", "missing.wav", 1.0), EInOutError);
    // Looks at everything in the folder, so a temporary file under another name would be noticed
    // as well.
    for (auto& e : fs::directory_iterator("."))
        EXPECT_TRUE(e.is_directory() || e.path().extension() == ".ogg") << "left behind: " << e.path();
}

TEST_F(SoundEngine, CacheFilesKeepTheSourceCaseAndAreNeverRewritten) {
    WriteBytes("audio/FX/Boom.OGG", "");
    fs::create_directories("audio/FX");
    WriteBytes("audio/FX/Boom.OGG", EncodeOgg(Sine(1, 44100, 0.2, 500, 0.5), 1, 44100));
    TSoundEngine engine(0, true, true);
    std::string wav;
    // The second argument receives the path to load: the data folder, then the source path in its
    // own case, with ".wav" added after the old extension.
    engine.GetCachedWav("audio/FX/Boom.OGG", wav, 1.0);
    EXPECT_EQ(wav, Dir.Data() + "audio/FX/Boom.OGG.wav");
    ASSERT_TRUE(fs::exists(wav)); // audio/FX made although only audio/fx is standard
    for (const char* folder : {"audio", "audio/fx", "audio/tracks"})
        EXPECT_TRUE(fs::is_directory(Dir.Data() + folder)) << folder;
    const std::string first = ReadBytes(wav);

    // An existing file is used as it is, whatever the volume asked for now.
    engine.GetCachedWav("audio/FX/Boom.OGG", wav, 0.5);
    EXPECT_TRUE(ReadBytes(wav) == first);
    // The content isn't examined either: once a file of that name exists, it is what gets used.
    WriteBytes(wav, "anything");
    engine.GetCachedWav("audio/FX/Boom.OGG", wav, 1.0);
    EXPECT_EQ(ReadBytes(wav), "anything");

    // A WAV source is returned as it stands, without caching or scaling. This file is never
    // created here, so the name alone decides.
    engine.GetCachedWav("audio/fx/Plain.WAV", wav, 0.5);
    EXPECT_EQ(wav, "audio/fx/Plain.WAV");
    // A source that climbs out of its folder would be cached outside the data folder.
    fs::create_directories("audio/fx/deeper");
    // The file really exists at the place the paths below lead to, so they are refused for their
    // form and not because nothing is there.
    WriteBytes("out.ogg", EncodeOgg(Sine(1, 44100, 0.1, 500, 0.5), 1, 44100));
    WriteBytes("audio/fx/deeper/in.ogg", EncodeOgg(Sine(1, 44100, 0.1, 500, 0.5), 1, 44100));
    for (const char* bad : {"audio/../out.ogg", "audio/fx/../../out.ogg", "audio/fx/deeper/../../../out.ogg"}) {
        EXPECT_EQ(ErrorText([&] { engine.GetCachedWav(bad, wav, 1.0); }),
                  std::string("TSoundEngine.GetCachedWav failed: the source \"") + bad +
                      "\" leads out of its folder, so its cache file would lie outside the data folder");
    }
    // Together with the next two lines this covers the places where such a cache file could have
    // landed.
    EXPECT_FALSE(fs::exists(Dir.Data() + "out.ogg.wav"));
    EXPECT_FALSE(fs::exists(Dir.Root / "data/out.ogg.wav"));
    EXPECT_FALSE(fs::exists(Dir.Root / "out.ogg.wav"));
    // A single dot stays in the folder, so it is accepted and drops out of the cache path.
    engine.GetCachedWav("audio/fx/./deeper/in.ogg", wav, 1.0);
    EXPECT_TRUE(fs::exists(Dir.Data() + "audio/fx/deeper/in.ogg.wav"));
    // Two dots climb only as a whole path component; inside a name they are ordinary characters.
    EXPECT_TRUE(StaysBelow("audio/fx/..x/a..b.ogg"));
    // An unsupported type, a path without a file and an extension that is too short all end in the
    // same plain message.
    for (const char* bad : {"audio/fx/a.mp3", "audio/", "audio/fx/a.og"}) {
        try {
            engine.GetCachedWav(bad, wav, 1.0);
            ADD_FAILURE() << bad;
        } catch (const EError& e) {
            EXPECT_STREQ(e.what(), "TSoundEngine.GetCachedWav failed") << bad;
        }
    }
}

TEST(USoundEngine, CacheReservationIsBoundedInBytesWhateverTheChannels) {
    // Ten minutes of 16-bit stereo at 44.1 kHz, 105,840,000 bytes.
    constexpr size_t Cap = size_t{44100} * 60 * 10 * 4;
    // Up to the cap the result is frames x blockAlign, and nothing for zero or negative input.
    // Above it, the cap is cut to whole frames: with 510 bytes a frame, 207529 frames or
    // 105,839,790 bytes.
    const struct {
        int64_t frames;
        uint16_t blockAlign;
        size_t bytes;
    } cases[] = {
        {44100, 4, 176400},         {0, 4, 0}, {-5, 4, 0}, {1000, 0, 0},
        {int64_t{1} << 40, 4, Cap}, // a claim far beyond any real stream
        {int64_t{44100} * 600, 510, Cap / 510 * 510}, // 255 channels
    };
    for (const auto& c : cases)
        EXPECT_EQ(CacheReservation(c.frames, c.blockAlign), c.bytes) << c.frames << " x " << c.blockAlign;
}

TEST_F(SoundEngine, SourcesWithoutSamplesLoadAndPlayAsSilence) {
    // Already in the mixer's rate, so it takes the path without conversion.
    WriteWav("audio/fx/empty.wav", {}, 1, Mixer::SampleRate);
    WriteWav("audio/fx/empty22.wav", {}, 2, 22050); // one that would need converting
    // A stream with headers but no audio, which must still decode into a valid empty file.
    WriteBytes("audio/fx/headers.ogg", EncodeOgg({}, 2, 22050));
    TSoundEngine engine(0, true, true);
    for (const char* src : {"fx/empty.wav", "fx/empty22.wav", "fx/headers.ogg"})
        engine.AddSound(src, 1, 1.0)->Play();
    // Exactly the header's 56 bytes, with no samples after it.
    EXPECT_EQ(ReadBytes(Dir.Data() + "audio/fx/headers.ogg.wav").size(), 56u);
    for (float v : Pull(*engine.Performance, 512))
        ASSERT_EQ(v, 0.0f);
}

// --- registering and finding sounds -----------------------------------------------------

TEST_F(SoundEngine, AddSoundRegistersIdsGroupsAndPaths) {
    fs::create_directories("audio/FX");
    WriteBytes("audio/FX/Boom.OGG", EncodeOgg(Sine(1, 44100, 0.2, 500, 0.5), 1, 44100));
    WriteLevel("audio/tracks/menu.wav", 1000, 4410);
    TSoundEngine engine(0, true, true);
    TSound* boom = engine.AddSound("FX/Boom.OGG", 1, 1.0);
    TSound* menu = engine.AddSound("tracks/menu.wav", 2, 1.0);
    // Registering an id twice is allowed and keeps both entries; a lookup returns the first.
    TSound* again = engine.AddSound("FX/Boom.OGG", 1, 1.0); // same id: found second
    EXPECT_TRUE(fs::exists(Dir.Data() + "audio/FX/Boom.OGG.wav"));
    EXPECT_EQ(engine.GetSound("fx/boom"), boom);
    EXPECT_NE(engine.GetSound("fx/boom"), again);
    EXPECT_EQ(engine.GetSound("tracks/menu"), menu);
    try {
        // Stored ids are lower case and the lookup doesn't convert its argument, so mixed case
        // finds nothing.
        engine.GetSound("FX/Boom");
        ADD_FAILURE();
    } catch (const EError& e) {
        EXPECT_STREQ(e.what(), "TSoundEngine.GetSound failed!");
    }
    // Group 1 sounds share the default audio path, while the group 2 sound below gets one of its
    // own. This is what lets music be faded without touching the effects.
    EXPECT_EQ(boom->AudioPath, engine.DefaultAudioPath);
    EXPECT_EQ(again->AudioPath, engine.DefaultAudioPath);
    EXPECT_NE(menu->AudioPath, engine.DefaultAudioPath);
    EXPECT_NE(menu->AudioPath, 0);
    ASSERT_EQ(engine.Sounds.size(), 3u);
    EXPECT_EQ(engine.Sounds[1].Group, 2);
    // With these defaults a sound is never throttled.
    EXPECT_EQ(boom->Ka, 1.0);
    EXPECT_EQ(boom->Kb, 0.0);
    EXPECT_THROW(engine.AddSound("fx/missing.wav", 1, 1.0), EError);
}

TEST_F(SoundEngine, DisabledSoundsLoadAndBuildTheCacheButDoNothing) {
    WriteBytes("audio/fx/tone.ogg", EncodeOgg(Sine(1, 44100, 0.2, 500, 0.5), 1, 44100));
    WriteLevel("audio/tracks/menu.wav", 1000, 4410);
    TSoundEngine engine(0, false, false);
    // No device object and no default path exist when sounds are off, so the playing calls below
    // have to do without them.
    EXPECT_EQ(engine.DirectMusic, nullptr);
    EXPECT_EQ(engine.DefaultAudioPath, 0);
    TSound* tone = engine.AddSound("fx/tone.ogg", 1, 1.0);
    TSound* menu = engine.AddSound("tracks/menu.wav", 2, 1.0);
    // Loading works as usual while disabled, so the cache is ready once sounds are switched on.
    EXPECT_TRUE(fs::exists(Dir.Data() + "audio/fx/tone.ogg.wav"));
    ASSERT_NE(tone->Segment, nullptr);
    // 0.2 s at 44.1 kHz is 8820 frames, so the samples were really read.
    EXPECT_GT(tone->Segment->Frames(), 8000u);
    // A tick other than 0, so a play that was recorded by mistake would show in LastPlayTick.
    Tick.now = 5000;
    tone->Play();
    menu->PlayDelayed(0.5);
    menu->Fade(false, 0, 1);
    menu->Stop(0);
    menu->SetVolume(-2000);
    // Groups are given as a bit mask, and 3 addresses effects and music together.
    engine.StopGroup(3, 0);
    engine.SetVolume(3, -5000);
    EXPECT_EQ(engine.Performance->VoiceCount(), 0);
    EXPECT_EQ(tone->LastPlayTick, 0u);
    auto s = Pull(*engine.Performance, 1000);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 0.0f);
}

// --- playing ------------------------------------------------------------------------------

TEST_F(SoundEngine, DelayedPlayStopAndGroupsOnTheMixerClock) {
    WriteLevel("audio/fx/a.wav", 8192, 4410);      // 0.25 full scale, 0.1 s
    WriteLevel("audio/tracks/m.wav", 4096, 44100); // 0.125 full scale, looping
    TSoundEngine engine(0, true, true);
    TSound* fx = engine.AddSound("fx/a.wav", 1, 1.0);
    TSound* music = engine.AddSound("tracks/m.wav", 2, 1.0);
    Mixer& m = *engine.Performance;

    music->Play();
    fx->PlayDelayed(0.25); // 11025 frames from now
    // The effect is due at frame 11025, so the sample before it holds the music alone at 0.125 and
    // the sample on it the sum with 0.25.
    auto s = Pull(m, 22050);
    EXPECT_FLOAT_EQ(s[11024], 0.125f);
    EXPECT_FLOAT_EQ(s[11025], 0.375f);
    // The last of the effect's 4410 frames; one frame later only the music is left.
    EXPECT_FLOAT_EQ(s[11025 + 4409], 0.375f);
    EXPECT_FLOAT_EQ(s[11025 + 4410], 0.125f); // the effect played once

    music->Stop(0.5); // 768 music ticks: 22050 frames
    auto t = Pull(m, 44100);
    // The stop takes effect on the exact frame: 22049 still sounds and 22050 is silent.
    EXPECT_FLOAT_EQ(t[22049], 0.125f);
    EXPECT_EQ(t[22050], 0.0f);

    // StopGroup with mask 1 ends every effect and leaves the music.
    music->Play();
    fx->Play();
    engine.StopGroup(1, 0);
    auto u = Pull(m, 1000);
    EXPECT_FLOAT_EQ(u[0], 0.125f);
    EXPECT_FLOAT_EQ(u[999], 0.125f);

    // Group volumes: effects share the default path, music has its own.
    fx->Play();
    // This volume silences the music completely, which leaves exactly the effect's 0.25 below.
    engine.SetVolume(2, -9600);
    auto v = Pull(m, 100);
    EXPECT_FLOAT_EQ(v[50], 0.25f);
    // Volumes are hundredths of a decibel: -2000 is -20 dB, a factor of 0.1, so the effect adds
    // 0.25 x 0.1 = 0.025.
    engine.SetVolume(1, -2000);
    engine.SetVolume(2, 0);
    auto w = Pull(m, 100);
    EXPECT_NEAR(w[50], 0.125 + 0.025, 1e-6);
    EXPECT_EQ(m.PathVolume(engine.DefaultAudioPath), -2000);
    UUtils::SetConfigFromText(R"(<Tolvane SoundsEnabled="1"/>)");
    // Loading resets the volumes even when the list has no sounds in it.
    engine.LoadSounds(); // an empty list: both groups back to full volume
    UUtils::FreeConfig();
    EXPECT_EQ(m.PathVolume(engine.DefaultAudioPath), 0);
    EXPECT_EQ(m.PathVolume(music->AudioPath), 0);

    // A delay that is no usable time fails instead of scheduling garbage.
    for (double bad : {std::nan(""), HUGE_VAL, 1e300}) {
        // Clears the play record, so the throttle has no earlier play to compare with when the
        // delay is examined.
        fx->LastPlayTick = 0;
        fx->Played = false;
        EXPECT_THROW(fx->PlayDelayed(bad), EError) << bad;
        EXPECT_THROW(fx->Fade(true, bad, 1.0), EError) << bad;
    }
}

// The level 16384 is 0.5 of full scale. The 15 ms are 661.5 frames, rounded to the even 662.
TEST_F(SoundEngine, FadesStartFifteenMillisecondsAfterTheirDelay) {
    WriteLevel("audio/tracks/m.wav", 16384, 44100);
    TSoundEngine engine(0, true, true);
    TSound* music = engine.AddSound("tracks/m.wav", 2, 1.0);
    Mixer& m = *engine.Performance;
    music->Play();
    Pull(m, 100);

    music->Fade(false, 0, 2.0); // starts 662 frames on, lasts 3072 ticks = 88200 frames
    Pull(m, 662);
    // Still at full after the 662 frames, so the fade hasn't begun early.
    EXPECT_EQ(m.PathController(music->AudioPath), 127.0);
    Pull(m, 44100);
    // Half of the 88200 frames have passed, so the controller is at half of 127: it moves in a
    // straight line.
    EXPECT_NEAR(m.PathController(music->AudioPath), 63.5, 1e-9);
    Pull(m, 44100);
    EXPECT_EQ(m.PathController(music->AudioPath), 0.0);
    auto silent = Pull(m, 100);
    EXPECT_EQ(silent[99], 0.0f);

    // In over 1 s after 0.5 s: starts 515 ms (22712 frames) on, from silence.
    music->Fade(true, 0.5, 1.0);
    // Covers the wait of 22712 frames, the whole fade and a few frames at full level.
    auto s = Pull(m, 22712 + 44100 + 10);
    EXPECT_EQ(s[22711], 0.0f);
    EXPECT_NEAR(m.PathController(music->AudioPath), 127.0, 1e-9);
    // The controller is halfway here but the gain is only 0.25, the square of one half, on a level
    // of 0.5.
    EXPECT_NEAR(s[22712 + 22050], 0.5 * 0.25, 1e-4);
    EXPECT_FLOAT_EQ(s[22712 + 44100 + 5], 0.5f);

    // A second fade while the first runs starts from the level it has reached.
    music->Fade(false, 0, 2.0);
    // Leaves the fade out half done, with the controller at 63.5.
    Pull(m, 662 + 44100);
    music->Fade(true, 0, 2.0);
    auto mid = m.PathController(music->AudioPath);
    Pull(m, 662);
    // In the 662 frames before the new fade starts, the old one moves the controller by less than
    // 1. The expected value is about 62.8 within 1.0, which a jump to 0 or 127 would clearly miss.
    EXPECT_NEAR(m.PathController(music->AudioPath), mid - 127.0 * 662 / 88200 * 0.75, 1.0);
    Pull(m, 88200);
    EXPECT_NEAR(m.PathController(music->AudioPath), 127.0, 1e-9);
}

TEST_F(SoundEngine, RepeatThrottleUsesTheTickAndTheSharedGenerator) {
    // Ten seconds long, so a voice can't end by itself and VoiceCount tells whether Play started
    // one.
    WriteLevel("audio/fx/a.wav", 1000, 441000);
    TSoundEngine engine(0, true, true);
    TSound* fx = engine.AddSound("fx/a.wav", 1, 1.0);
    // The chance to play rises from Ka just after a play to certainty once Kb seconds have passed.
    // With 0 and 1 it equals the fraction of a second gone by.
    fx->Ka = 0.0;
    fx->Kb = 1.0;
    Mixer& m = *engine.Performance;

    // Never played: not throttled although the tick is within Kb of 0.
    Tick.now = 100;
    UUtils::SetRandSeed(1);
    // Notes the first number of the seed. If it comes again after Play, then Play took none from
    // the shared generator.
    const double firstDraw = UUtils::Random();
    UUtils::SetRandSeed(1);
    fx->Play();
    EXPECT_EQ(m.VoiceCount(), 1);
    EXPECT_EQ(fx->LastPlayTick, 100u);
    EXPECT_EQ(UUtils::Random(), firstDraw); // no number drawn

    // Half of Kb later: plays exactly when the draw is below one half.
    int played = 0;
    for (uint64_t seed = 0; seed < 200; ++seed) {
        // Removes the voice of the round before, so a count of 1 belongs to this Play.
        m.StopAll();
        fx->LastPlayTick = 100;
        // 500 ms after the last play, half of Kb, so the limit for the draw is 0.5.
        Tick.now = 600;
        UUtils::SetRandSeed(seed);
        const double r = UUtils::Random();
        UUtils::SetRandSeed(seed);
        fx->Play();
        const bool started = m.VoiceCount() == 1;
        ASSERT_EQ(started, r < 0.5) << seed;
        // A refused play leaves the tick alone. If it moved, rapid repeats would keep pushing the
        // next sound away.
        EXPECT_EQ(fx->LastPlayTick, started ? 600u : 100u);
        played += started;
    }
    // About 100 of 200 are expected; the seeds are fixed, so the count doesn't vary between runs.
    EXPECT_GT(played, 70);
    EXPECT_LT(played, 130);

    // At Kb or later it always plays and draws nothing; the tick wraps.
    struct Case {
        // The difference is taken in unsigned 32-bit arithmetic. From 0xFFFFFF00 to 0x2E8 it is
        // 256 + 744 = 1000 ms, exactly Kb, so nothing is drawn; to 0x100 it is 512 ms, and a
        // number is.
        uint32_t last, now;
        bool draws;
    } cases[] = {
        {100, 1100, false}, {100, 50000, false}, {0xFFFFFF00u, 0x2E8u, false}, {0xFFFFFF00u, 0x100u, true}};
    for (auto c : cases) {
        m.StopAll();
        fx->LastPlayTick = c.last;
        Tick.now = c.now;
        UUtils::SetRandSeed(9);
        const double r = UUtils::Random();
        UUtils::SetRandSeed(9);
        fx->Play();
        // The next number differs from the seed's first exactly when Play has taken one.
        EXPECT_EQ(UUtils::Random() != r, c.draws) << c.now;
        if (!c.draws) {
            EXPECT_EQ(m.VoiceCount(), 1) << c.now;
        }
    }

    // Ka 1 always plays.
    fx->Ka = 1.0;
    m.StopAll();
    fx->LastPlayTick = 100;
    // Only 1 ms after the last play, where a sound with Ka 0 would almost always be refused.
    Tick.now = 101;
    fx->Play();
    EXPECT_EQ(m.VoiceCount(), 1);
}

TEST_F(SoundEngine, RunsOnTheDummyAudioDriver) {
    // SDL picks its audio driver from this variable when it starts, so it has to be set before the
    // engine is created.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    WriteLevel("audio/fx/a.wav", 1000, 2205);
    auto engine = std::make_unique<TSoundEngine>(0, true, false);
    ASSERT_NE(engine->DirectMusic, nullptr);
    EXPECT_TRUE(engine->DirectMusic->HasDevice()) << engine->DirectMusic->Failure();
    TSound* fx = engine->AddSound("fx/a.wav", 1, 1.0);
    fx->Play();
    // The device pulls the samples on its own here, so the test waits for 0.2 s of playback and
    // gives up after about 2 s.
    for (int i = 0; i < 200 && engine->Performance->Position() < 8820; ++i)
        Clock::SleepMs(10);
    EXPECT_GE(engine->Performance->Position(), 8820);
    // The sound lasts 2205 frames, or 0.05 s, and must have been dropped by now.
    EXPECT_EQ(engine->Performance->VoiceCount(), 0);
    engine.reset();
}

// --- the configured list ------------------------------------------------------------------

TEST_F(SoundEngine, LoadSoundsReadsTheConfiguredList) {
    fs::create_directories("audio/FX");
    auto pcm = Sine(1, 44100, 0.3, 440, 0.6);
    WriteBytes("audio/FX/Boom.OGG", EncodeOgg(pcm, 1, 44100));
    WriteBytes("audio/tracks/Menu.ogg", EncodeOgg(pcm, 1, 44100));
    WriteLevel("audio/fx/click.wav", 1000, 441);
    // Numbers use a decimal comma. The last two entries share a source and so an id, and
    // IsMusic="7" shows that values other than 1 also select music.
    UUtils::SetConfigFromText(R"(<Tolvane SoundsEnabled="1">
      <Sound Src="FX/Boom.OGG" Vol="0,5" Ka="0,25" Kb="1,5"/>
      <Sound Src="tracks/Menu.ogg" Vol="1" IsMusic="1"/>
      <Sound Src="fx/click.wav" Vol="3" IsMusic="0"/>
      <Sound Src="fx/click.wav" Vol="1" IsMusic="7" Kb="2"/>
    </Tolvane>)");
    TSoundEngine engine(0, true, true);
    engine.LoadSounds();
    ASSERT_EQ(engine.Sounds.size(), 4u);
    // Entries keep the order of the list, and the duplicate id stays as an entry of its own.
    const char* ids[] = {"fx/boom", "tracks/menu", "fx/click", "fx/click"};
    const int groups[] = {1, 2, 1, 2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(engine.Sounds[i].Name, ids[i]) << i;
        EXPECT_EQ(engine.Sounds[i].Group, groups[i]) << i;
    }
    TSound* boom = engine.GetSound("fx/boom");
    EXPECT_EQ(boom->Ka, 0.25);
    EXPECT_EQ(boom->Kb, 1.5);
    EXPECT_EQ(engine.GetSound("tracks/menu")->Ka, 1.0);
    EXPECT_EQ(engine.GetSound("tracks/menu")->Kb, 0.0);
    // Reached by index, because a lookup by id returns the earlier entry of the same name.
    EXPECT_EQ(engine.Sounds[3].Sound->Kb, 2.0);
    EXPECT_EQ(engine.GetSound("fx/click"), engine.Sounds[2].Sound.get());
    EXPECT_THROW(engine.GetSound("FX/Boom"), EError);
    EXPECT_EQ(engine.Performance->PathVolume(engine.DefaultAudioPath), 0);

    // Vol halves the Ogg samples in the cache; the music is copied as decoded.
    const std::string reference = DecodeOgg("audio/FX/Boom.OGG");
    const std::string halved = WavData(Dir.Data() + "audio/FX/Boom.OGG.wav");
    ASSERT_EQ(halved.size(), reference.size());
    // Checks each sample, since the volume is worked into the cached file instead of being applied
    // at playback.
    for (size_t i = 0; i < reference.size() / 2; ++i)
        ASSERT_EQ(Sample(halved, i), std::nearbyint(Sample(reference, i) * 0.5)) << i;
    EXPECT_TRUE(WavData(Dir.Data() + "audio/tracks/Menu.ogg.wav") == reference);
}

TEST_F(SoundEngine, AChangedVolLeavesAnExistingCacheFileAlone) {
    WriteBytes("audio/fx/tone.ogg", EncodeOgg(Sine(1, 44100, 0.2, 440, 0.6), 1, 44100));
    const std::string reference = DecodeOgg("audio/fx/tone.ogg");
    // The first round creates the cache file at full volume. The second asks for half but finds
    // that file and uses it, so a new Vol takes effect only once the cached file is gone.
    for (const char* vol : {"1", "0,5"}) {
        UUtils::SetConfigFromText(
            std::string(R"(<Tolvane SoundsEnabled="0"><Sound Src="fx/tone.ogg" Vol=")") + vol +
            R"("/></Tolvane>)");
        // Built without the flags, the engine takes its state from SoundsEnabled, which is 0 here.
        TSoundEngine engine(0);
        EXPECT_EQ(engine.DirectMusic, nullptr);
        engine.LoadSounds();
        EXPECT_TRUE(WavData(Dir.Data() + "audio/fx/tone.ogg.wav") == reference) << vol;
    }
}

TEST_F(SoundEngine, MalformedEntriesFailWithTheConversionsMessage) {
    // The source exists, so the failures come from the attributes and not from a missing file.
    WriteLevel("audio/fx/click.wav", 1000, 441);
    // Vol is required: leaving it out fails on the empty text instead of using a default. A
    // decimal point is refused, and a missing Src ends as an empty path that has no usable
    // extension.
    struct Case {
        const char* sound;
        const char* message;
    } cases[] = {
        {R"(<Sound Src="fx/click.wav"/>)", "'' is not a valid floating point value"},
        {R"(<Sound Src="fx/click.wav" Vol="0.5"/>)", "'0.5' is not a valid floating point value"},
        {R"(<Sound Src="fx/click.wav" Vol="1" Ka="x"/>)", "'x' is not a valid floating point value"},
        {R"(<Sound Vol="1"/>)", "TSoundEngine.GetCachedWav failed"},
    };
    for (auto c : cases) {
        UUtils::SetConfigFromText(std::string(R"(<Tolvane SoundsEnabled="1">)") + c.sound + "</Tolvane>");
        TSoundEngine engine(0, true, true);
        try {
            engine.LoadSounds();
            ADD_FAILURE() << c.sound;
        } catch (const EError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.sound;
        }
    }
}

TEST_F(SoundEngine, TheGlobalEngineFollowsSoundsEnabled) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    // Ten seconds, so the voice is still counted although the device plays in the background.
    WriteLevel("audio/fx/click.wav", 1000, 441000);
    for (int enabled : {0, 1}) {
        UUtils::SetConfigFromText("<Tolvane SoundsEnabled=\"" + std::to_string(enabled) +
                                  R"("><Sound Src="fx/click.wav" Vol="1"/></Tolvane>)");
        CreateSoundEngine(0);
        // The qualified name is needed because the fixture class is called SoundEngine too and
        // would hide the global pointer inside these tests.
        ASSERT_NE(USoundEngine::SoundEngine, nullptr);
        USoundEngine::SoundEngine->LoadSounds();
        EXPECT_EQ(USoundEngine::SoundEngine->DirectMusic != nullptr, enabled == 1);
        EXPECT_EQ(USoundEngine::SoundEngine->Enabled, enabled == 1);
        USoundEngine::SoundEngine->GetSound("fx/click")->Play();
        // The loop value serves as the expected count: no voice when disabled, one when enabled.
        EXPECT_EQ(USoundEngine::SoundEngine->Performance->VoiceCount(), enabled);
        // Freeing also resets the global pointer, so the next round can create a new engine under
        // the other setting.
        FreeSoundEngine();
        EXPECT_EQ(USoundEngine::SoundEngine, nullptr);
    }
}
