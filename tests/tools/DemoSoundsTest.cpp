// Every sound the game plays is registered, lies where the sound cache can
// take it and decodes; effects are short, the jingles fit their configured
// lengths and the music tracks loop without a click.

#include "tests/tools/DemoFolder.h"

#include "engine/USoundEngine.h"

#include <gtest/gtest.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

using demotest::DemoConfig;
using demotest::DemoPath;

namespace {

// Both decoders fill this one form, so the length, peak and seam checks need not know the file
// type. A decoder that fails reports it and returns what it has so far, which may be nothing, so
// callers must check samples before indexing them.
struct Decoded {
    int channels = 0, rate = 0;
    std::vector<int16_t> samples; // interleaved
    // Samples of all channels are counted together, hence the division by channels: 88200 values
    // in 2 channels at 44100 Hz last 1 second. A rate of 0, as in a result that was never filled,
    // gives 0 instead of a division by zero.
    double Seconds() const { return rate ? double(samples.size()) / channels / rate : 0; }
};

Decoded DecodeOgg(const std::string& path) {
    Decoded d;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        ADD_FAILURE() << "not an Ogg Vorbis file: " << path;
        return d;
    }
    // Set up only once the open has succeeded; from here every way out of the function closes the
    // file through ov_clear.
    std::unique_ptr<OggVorbis_File, decltype(&ov_clear)> guard(&vf, &ov_clear);
    vorbis_info* vi = ov_info(&vf, -1);
    d.channels = vi->channels;
    d.rate = static_cast<int>(vi->rate);
    char buf[4096];
    int section = 0;
    for (;;) {
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples, which is what the
        // memcpy below relies on. The result is a count of bytes, not samples: 0 is the end of the
        // stream, a negative value an error.
        long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (n == 0)
            break;
        if (n < 0) {
            ADD_FAILURE() << "decode error " << n << " in " << path;
            break;
        }
        size_t old = d.samples.size();
        // Two bytes make one sample, so 4096 bytes read add 2048 values, all channels together.
        d.samples.resize(old + static_cast<size_t>(n) / 2);
        std::memcpy(d.samples.data() + old, buf, static_cast<size_t>(n));
    }
    return d;
}

// Reads a little-endian number of up to 4 bytes, starting with the highest: the bytes 44 AC 00 00
// (hex) give 0xAC44, or 44100. The caller must make sure that at + bytes lies within the string.
uint32_t Le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

Decoded DecodeWav(const std::string& path) {
    Decoded d;
    std::string s = FileIO::ReadWholeFile(path);
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << "not a WAVE file: " << path;
        return d;
    }
    // The RIFF size field does not count its own 4 bytes nor the 4 of the tag before it. A
    // mismatch is reported, but the chunks are still read.
    EXPECT_EQ(Le(s, 4, 4), s.size() - 8);
    // Chunks start after the 12-byte RIFF/WAVE header; each has a 4-byte id and a 4-byte length
    // before its content. Unknown chunks are stepped over.
    for (size_t at = 12; at + 8 <= s.size();) {
        std::string id = s.substr(at, 4);
        size_t len = Le(s, at + 4, 4);
        if (at + 8 + len > s.size()) {
            ADD_FAILURE() << "chunk past the end: " << path;
            break;
        }
        if (id == "fmt ") {
            EXPECT_EQ(Le(s, at + 8, 2), 1u) << "not PCM";
            d.channels = static_cast<int>(Le(s, at + 10, 2));
            d.rate = static_cast<int>(Le(s, at + 12, 4));
            EXPECT_EQ(Le(s, at + 22, 2), 16u) << "not 16-bit";
        } else if (id == "data") {
            // Halving rounds down, so an odd last byte is left out: a length of 7 gives 3 samples
            // and copies 6 bytes.
            d.samples.resize(len / 2);
            std::memcpy(d.samples.data(), s.data() + at + 8, len / 2 * 2);
        }
        // Chunks are padded to an even length and the pad byte is not part of len: a chunk of 5
        // bytes moves at by 8 + 5 + 1 = 14.
        at += 8 + len + (len & 1);
    }
    EXPECT_GT(d.channels, 0) << path;
    return d;
}

// One sound of the configuration: src as spelled there, for finding the file, and the id derived
// from it, for finding the sound.
struct Entry {
    std::string src, id;
    bool music;
};

std::vector<Entry> Sounds() {
    std::vector<Entry> out;
    IXMLSoundTypeList* list = DemoConfig()->Get_Sound();
    for (int i = 0; i < list->Count(); ++i) {
        IXMLSoundType* s = list->Get_Item(i);
        std::string src = s->Get_Src(), id = "audio/" + src;
        for (char& c : id)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Takes "audio/" off again and cuts at the first dot, so "FX/Gong.ogg" ends as "fx/gong".
        id = id.substr(6);
        id = id.substr(0, id.find('.'));
        // A sound without the IsMusic attribute counts as an effect, as does one with the value 0.
        bool music = s->HasAttribute("IsMusic") && s->ReadAttribute("IsMusic").AsInteger() != 0;
        out.push_back({src, id, music});
    }
    return out;
}

TEST(DemoSounds, EveryPlayedIdIsRegisteredOnce) {
    std::map<std::string, bool> ids; // id -> music
    for (const Entry& e : Sounds())
        EXPECT_TRUE(ids.emplace(e.id, e.music).second) << "id twice: " << e.id;

    const char* effects[] = {"fx/combination3 delete",
                             "fx/combination4 delete",
                             "fx/combination5-7 delete",
                             "fx/bonus1-2 appear",
                             "fx/bonus1 explode",
                             "fx/bonus2 explode",
                             "fx/bonus3 explode",
                             "fx/bonus3 appear",
                             "fx/hint",
                             "fx/gem select",
                             "fx/gem fall",
                             "fx/cube appear",
                             "fx/cube fall on conveyer",
                             "fx/cube fall",
                             "fx/dragging the block",
                             "fx/worker explode",
                             "fx/life up",
                             "fx/jingle 1",
                             "fx/jingle 2",
                             "fx/menu item",
                             "fx/gong",
                             "fx/firework"};
    for (const char* id : effects) {
        // Must stop the test on a missing id: the [] below would otherwise insert it as a
        // non-music entry and the next check would pass.
        ASSERT_TRUE(ids.count(id)) << "missing " << id;
        EXPECT_FALSE(ids[id]) << id << " must not loop";
    }
    for (const char* id : {"tracks/menu", "tracks/scary"}) {
        ASSERT_TRUE(ids.count(id)) << "missing " << id;
        EXPECT_TRUE(ids[id]) << id << " is no music";
    }
    IXMLTolvaneType* c = DemoConfig();
    // Compared as spelled, while the ids are lower case, so a capital letter in the attribute
    // fails here. An empty value is accepted.
    std::string press = c->ReadAttribute("ButtonPressSound").AsString();
    if (!press.empty()) {
        ASSERT_TRUE(ids.count(press)) << "ButtonPressSound " << press;
        EXPECT_FALSE(ids[press]);
    }
    for (int l = 0; l < c->Get_Level()->Count(); ++l) {
        std::string track = c->Get_Level()->Get_Item(l)->ReadAttribute("Track").AsString();
        ASSERT_TRUE(ids.count(track)) << "Track " << track;
        EXPECT_TRUE(ids[track]) << track << " is no music";
    }
}

TEST(DemoSounds, FilesLieWhereTheCacheCanTakeThem) {
    IXMLSoundTypeList* list = DemoConfig()->Get_Sound();
    for (int i = 0; i < list->Count(); ++i) {
        IXMLSoundType* s = list->Get_Item(i);
        const std::string src = s->Get_Src();
        SCOPED_TRACE(src);
        // Keeps the subtractions from the size below from wrapping around.
        ASSERT_GE(src.size(), 4u);
        std::string ext = src.substr(src.size() - 3);
        EXPECT_TRUE(ext == "ogg" || ext == "wav");
        // The id ends at the first dot, so "fx/a.b.ogg" would become "fx/a"; its first dot is at 4
        // rather than 6 and it fails.
        EXPECT_EQ(src.find('.'), src.size() - 4) << "a dot before the extension";
        if (ext == "ogg") {
            std::string folder = FileIO::DirectoryOf(src);
            EXPECT_TRUE(folder.empty() || folder == "fx" || folder == "tracks")
                << "no cache folder for " << folder;
        }
        EXPECT_TRUE(FileIO::FileExists(DemoPath("audio/" + src)));
        const double vol = s->ReadAttribute("Vol").AsFloat();
        EXPECT_GT(vol, 0);
        EXPECT_LE(vol, 1);
        if (s->HasAttribute("Ka")) {
            const double ka = s->ReadAttribute("Ka").AsFloat();
            EXPECT_GE(ka, 0);
            EXPECT_LE(ka, 1);
        }
        if (s->HasAttribute("Kb")) {
            EXPECT_GE(s->ReadAttribute("Kb").AsFloat(), 0);
        }
    }
}

// The largest jump between neighbouring samples of one channel within the
// first and the last 32 frames: what the music does around its loop's seam.
int JumpsNearSeam(const Decoded& d, int channel) {
    const size_t frames = d.samples.size() / d.channels;
    auto at = [&](size_t f) { return int(d.samples[f * d.channels + channel]); };
    int m = 0;
    // Frame f is paired with f - 1 at the start and mirrored at the end, which gives 31 jumps on
    // each side. The second bound keeps shorter sounds in range.
    for (size_t f = 1; f < 32 && f < frames; ++f) {
        m = std::max(m, std::abs(at(f) - at(f - 1)));
        m = std::max(m, std::abs(at(frames - f) - at(frames - f - 1)));
    }
    return m;
}

TEST(DemoSounds, EverySoundDecodesWithFittingLength) {
    IXMLTolvaneType* c = DemoConfig();
    const double jingle[2] = {c->ReadAttribute("Jingle1Duration").AsFloat(),
                              c->ReadAttribute("Jingle2Duration").AsFloat()};
    int oggs = 0, wavs = 0;
    for (const Entry& e : Sounds()) {
        SCOPED_TRACE(e.src);
        const std::string path = DemoPath("audio/" + e.src);
        const bool ogg = e.src.substr(e.src.size() - 3) == "ogg";
        Decoded d = ogg ? DecodeOgg(path) : DecodeWav(path);
        (ogg ? oggs : wavs)++;
        // Also ends the test after a failed decode that gave no samples, before the seam check
        // indexes the first and last frame.
        ASSERT_FALSE(d.samples.empty());
        int peak = 0;
        for (int16_t v : d.samples)
            peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 3000) << "too quiet";
        const double len = d.Seconds();
        if (e.music) {
            EXPECT_GE(len, 20.0);
            EXPECT_LE(len, 60.0);
            // the loop's seam jumps no more than the music does around it
            for (int ch = 0; ch < d.channels; ++ch) {
                // Compares the channel's first sample with its last, the two that meet when the
                // track repeats. In stereo the last frame is at size - 2 for channel 0 and size -
                // 1 for channel 1.
                const int seam = std::abs(d.samples[static_cast<size_t>(ch)] -
                                          d.samples[d.samples.size() - static_cast<size_t>(d.channels - ch)]);
                // The fixed 200 leaves room for quiet ends: neighbouring jumps of up to 1000 allow
                // 1700 at the seam, and silence still allows 200.
                EXPECT_LE(seam, JumpsNearSeam(d, ch) * 3 / 2 + 200) << "click at the loop's seam";
            }
        } else if (e.id == "fx/jingle 1" || e.id == "fx/jingle 2") {
            // The comparison serves as the index: false picks Jingle1Duration, true
            // Jingle2Duration. The jingle may fall short of that by 1.5 seconds at most, so a
            // limit of 6 takes 4.5 to 6.
            const double limit = jingle[e.id == "fx/jingle 2"];
            EXPECT_LE(len, limit);
            EXPECT_GE(len, limit - 1.5);
        } else if (e.id == "fx/dragging the block") {
            EXPECT_NEAR(len, 11.7, 0.5);
        } else if (e.id == "fx/gem fall") {
            EXPECT_LT(len, 0.3);
        } else {
            EXPECT_LE(len, e.id == "fx/gong" ? 2.5 : 1.5);
        }
    }
    // With at least one WAV and more Ogg files than that, both decoders have been used.
    EXPECT_GT(oggs, wavs);
    EXPECT_GE(wavs, 1);
}

} // namespace

namespace {

// The working folder as the current directory and a scratch data folder, for
// the sound engine's cache, while it lives.
struct InWorkingFolder {
    // Taken by the initialiser, before the constructor body changes the directory.
    std::filesystem::path oldCwd = std::filesystem::current_path();
    std::filesystem::path data;
    std::string oldData;
    bool hadData = false;
    InWorkingFolder() {
        // A writable array, because mkdtemp puts the final name in place of the X's.
        char tmpl[] = "/tmp/tolvane-demosound-XXXXXX";
        data = ::mkdtemp(tmpl);
        if (const char* v = std::getenv("XDG_DATA_HOME")) {
            hadData = true;
            // Copied, since the setenv that follows may invalidate the pointer from getenv.
            // hadData keeps a variable that was set but empty apart from one that was not set.
            oldData = v;
        }
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        std::filesystem::current_path(TOLVANE_DEMO_DIR);
    }
    ~InWorkingFolder() {
        // Directory and environment are put back first, so that nothing refers to the scratch
        // folder when it is deleted.
        std::filesystem::current_path(oldCwd);
        if (hadData)
            ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(data);
    }
};

// The game's own sound engine registers the whole list (decoding every Ogg
// file into its cache) and finds every id.
TEST(DemoSounds, SoundEngineLoadsTheWholeList) {
    DemoConfig();
    // Declared before the engine and so destroyed after it: the engine still has its directory and
    // data folder while it shuts down.
    InWorkingFolder here;
    TSoundEngine engine(0, true, true);
    ASSERT_NO_THROW(engine.LoadSounds());
    ASSERT_EQ(engine.Sounds.size(), Sounds().size());
    for (const Entry& e : Sounds()) {
        TSound* s = engine.GetSound(e.id);
        ASSERT_NE(s, nullptr) << e.id;
        ASSERT_TRUE(s->Segment) << e.id;
        EXPECT_GT(s->Segment->Frames(), 0u) << e.id;
        if (e.id == "fx/jingle 1" || e.id == "fx/jingle 2") {
            // Measures the jingle as the engine holds it, in frames at the mixer's rate, where the
            // test above measures the decoded file at its own rate.
            const double seconds = double(s->Segment->Frames()) / Mixer::SampleRate;
            const char* limit = e.id == "fx/jingle 1" ? "Jingle1Duration" : "Jingle2Duration";
            EXPECT_LE(seconds, DemoConfig()->ReadAttribute(limit).AsFloat()) << e.id;
        }
    }
}

} // namespace
