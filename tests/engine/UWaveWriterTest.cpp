/*
 * Checks the bytes TWaveWriter puts on disk and what LoadWaveFile makes of them. A test builds a
 * format with Pcm, writes 16-bit samples, calls Close and then reads the file back, raw or through
 * the loader. Close must come first, since the output does not exist under its name until then.
 * The tests of wrong sizes and long sounds start from a file the writer made itself, and each test
 * works in its own ScratchFolder under relative names.
 */
#include "engine/UWaveWriter.h"

#include "SoundFixtures.h"
#include "platform/Error.h"
#include "platform/Mixer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace SoundFixtures;

namespace {

// The derived fields must agree with each other: 2 channels at 22050 Hz give 4 bytes a frame and
// 88200 bytes a second, the numbers the layout test expects in the header.
TWaveFormatEx Pcm(uint16_t channels, uint32_t rate) {
    TWaveFormatEx f;
    f.FormatTag = 1;
    f.Channels = channels;
    f.SamplesPerSec = rate;
    f.BitsPerSample = 16;
    f.BlockAlign = static_cast<uint16_t>(channels * 2);
    f.AvgBytesPerSec = rate * channels * 2;
    return f;
}

// A failed ASSERT_EQ leaves this helper alone, so the calling test is marked as failed but still
// runs on.
void WriteAll(TWaveWriter& w, const std::string& bytes) {
    uint32_t written = 0;
    w.Write(static_cast<uint32_t>(bytes.size()), bytes.data(), written);
    ASSERT_EQ(written, bytes.size());
}

} // namespace

TEST(TWaveWriter, WritesTheExactRiffLayout) {
    ScratchFolder dir;
    {
        TWaveWriter w("out.wav", Pcm(2, 22050));
        WriteAll(w, std::string("\x01\x02\x03\x04", 4));
        WriteAll(w, std::string("\x05\x06", 2));
        w.Close();
        w.Close(); // a second close changes nothing
    }
    // Each piece with zero bytes carries its length, as a plain literal would end at the first
    // zero. The RIFF size 0x36 is 54: 62 bytes in all less the first 8. The data size 6 sums both
    // writes, though that is one and a half frames, and the fact value stays 0.
    const std::string expected = std::string("RIFF") + std::string("\x36\x00\x00\x00", 4) + "WAVE" + "fmt " +
                                 std::string("\x10\x00\x00\x00", 4) + std::string("\x01\x00\x02\x00", 4) +
                                 std::string("\x22\x56\x00\x00", 4) + std::string("\x88\x58\x01\x00", 4) +
                                 std::string("\x04\x00\x10\x00", 4) + "fact" +
                                 std::string("\x04\x00\x00\x00", 4) + std::string("\x00\x00\x00\x00", 4) +
                                 "data" + std::string("\x06\x00\x00\x00", 4) +
                                 std::string("\x01\x02\x03\x04\x05\x06", 6);
    EXPECT_EQ(ReadBytes("out.wav"), expected);
}

TEST(TWaveWriter, NothingReachesTheDiskBeforeCloseAndAnUnclosedWriterLeavesNoFile) {
    ScratchFolder dir;
    fs::path folder = dir.Root / "work";
    {
        TWaveWriter w("gone.wav", Pcm(1, 44100));
        WriteAll(w, std::string(1000, '\x11'));
        EXPECT_FALSE(fs::exists("gone.wav"));
    } // destroyed without Close, as when a conversion fails
    EXPECT_FALSE(fs::exists("gone.wav"));
    // Looks at the whole folder, so that a partial file under some other name would show as well.
    for (auto& e : fs::directory_iterator(folder))
        EXPECT_TRUE(e.is_directory()) << "left behind: " << e.path();
}

TEST(TWaveWriter, CreateFailsWhereNoFileCanBeMade) {
    ScratchFolder dir;
    // All three names must fail in the constructor with the same text. ADD_FAILURE does not throw,
    // so one name that is wrongly accepted does not hide the others.
    for (const char* name : {"missing/out.wav", "audio", ""}) {
        try {
            TWaveWriter w(name, Pcm(1, 44100));
            ADD_FAILURE() << name;
        } catch (const EError& e) {
            EXPECT_STREQ(e.what(), "TWaveWriter.Create: mmioOpen failed") << name;
        }
    }
    // The tag alone differs from a format the other tests use, so the refusal comes from the
    // format and not from the name.
    TWaveFormatEx f = Pcm(1, 44100);
    f.FormatTag = 3;
    EXPECT_THROW(TWaveWriter("float.wav", f), EError);
}

TEST(TWaveWriter, OutputLoadsBackIntoTheMixer) {
    ScratchFolder dir;
    // Covers both ends of the 16-bit range: -32768 loads as -1, 32767 as just under 1. Written at
    // the mixer's own rate, the samples must come back one for one.
    std::vector<int16_t> mono = {0, 16384, -16384, 32767, -32768, 1};
    {
        TWaveWriter w("mono.wav", Pcm(1, Mixer::SampleRate));
        uint32_t written = 0;
        w.Write(static_cast<uint32_t>(mono.size() * 2), mono.data(), written);
        w.Close();
    }
    auto b = LoadWaveFile("mono.wav");
    ASSERT_EQ(b->Frames(), mono.size());
    for (size_t i = 0; i < mono.size(); ++i)
        EXPECT_FLOAT_EQ(b->Samples[i], mono[i] / 32768.0f) << i;

    // Stereo at half the rate: averaged to mono and resampled to the mixer's rate.
    auto stereo = Sine(2, 22050, 0.5, 200, 0.5);
    // Samples are interleaved, left then right. Equal channels keep the average at the original
    // amplitude, so the peak can be compared with 0.5 below.
    for (size_t i = 0; i < stereo.size(); i += 2)
        stereo[i + 1] = stereo[i];
    {
        TWaveWriter w("stereo.wav", Pcm(2, 22050));
        uint32_t written = 0;
        w.Write(static_cast<uint32_t>(stereo.size() * 2), stereo.data(), written);
        w.Close();
    }
    auto s = LoadWaveFile("stereo.wav");
    // Half a second is 11025 frames at 22050 Hz and about 22050 after resampling; the margin
    // allows for the resampler's edges.
    EXPECT_NEAR(static_cast<double>(s->Frames()), 22050.0, 64.0);
    float peak = 0;
    for (float v : s->Samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5, 0.02);

    EXPECT_THROW(LoadWaveFile("nothing.wav"), EError);
}

TEST(TWaveWriter, AChunkClaimingMoreThanTheFileHoldsLoadsWhatIsThere) {
    // A truncated file, or a few bytes whose data chunk claims 2 GiB: only the
    // samples the file holds are taken, and nothing is set aside for the rest.
    ScratchFolder dir;
    const std::vector<int16_t> mono = {100, -200, 300, -400};
    {
        TWaveWriter w("short.wav", Pcm(1, Mixer::SampleRate));
        uint32_t written = 0;
        w.Write(static_cast<uint32_t>(mono.size() * 2), mono.data(), written);
        w.Close();
    }
    std::string bytes = ReadBytes("short.wav");
    // Pins the offsets used below: the tag at byte 48, its size at 52 and the samples from 56.
    ASSERT_EQ(bytes.substr(48, 4), "data");
    // The samples take 8 bytes, so 9 is the smallest excess and ends in the middle of a sample;
    // the other two have the top bit set and would be negative as signed 32-bit numbers.
    for (uint32_t claim : {0x82BE6610u, 0xFFFFFFFFu, 9u}) {
        // Stores the size lowest byte first, 9 becoming 09 00 00 00. All four bytes are replaced
        // each round, so nothing of the previous claim remains.
        for (int i = 0; i < 4; ++i)
            bytes[52 + static_cast<size_t>(i)] = static_cast<char>(claim >> (8 * i));
        WriteBytes("claim.wav", bytes);
        const auto b = LoadWaveFile("claim.wav");
        ASSERT_EQ(b->Frames(), mono.size()) << claim;
        for (size_t i = 0; i < mono.size(); ++i)
            EXPECT_FLOAT_EQ(b->Samples[i], mono[i] / 32768.0f) << claim;
    }
}

TEST(TWaveWriter, ASoundThatWouldGrowBeyondTheMixersBoundFailsClearly) {
    ScratchFolder dir;
    {
        // 30000 bytes are 15000 frames, here 15000 seconds; at 44100 Hz that small file would grow
        // to 661,500,000 frames.
        TWaveWriter w("slow.wav", Pcm(1, 1)); // one frame a second
        const std::string silence(30000, '\0');
        WriteAll(w, silence);
        w.Close();
    }
    const std::string message = [] {
        try {
            LoadWaveFile("slow.wav");
        } catch (const EError& e) {
            return std::string(e.what());
        }
        // Loading without an error gives this text, which then shows up in the failed comparison.
        return std::string("(no failure)");
    }();
    EXPECT_EQ(message, "Cannot load sound \"slow.wav\": 30000 bytes at 1 Hz are more than the mixer takes");
}
