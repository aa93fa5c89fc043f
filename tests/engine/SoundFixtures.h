/*
 * Supplies sound data and the means to check it. Signals come out as interleaved 16-bit samples,
 * which EncodeOgg turns into a complete Ogg stream in memory; WriteBytes can put that on disk, and
 * DecodeOgg reads such a file back through libvorbisfile as a reference. Decoded audio is a byte
 * string, from which Sample and U32 pick little-endian values. A failure to set up the encoder or
 * to open an Ogg file aborts the process.
 */
#pragma once
// Helpers of the sound tests: Ogg Vorbis encoding with libvorbisenc, direct
// decoding with libvorbisfile, 16-bit WAV files, signals and a scratch
// working folder with its own data folder.

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "tests/TestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace SoundFixtures {

// Interleaved 16-bit samples of a sine per channel (channel c at freq * (c + 1)).
inline std::vector<int16_t> Sine(int channels, long rate, double seconds, double freq, double amplitude) {
    size_t frames = static_cast<size_t>(seconds * static_cast<double>(rate));
    std::vector<int16_t> out;
    out.reserve(frames * static_cast<size_t>(channels));
    // An amplitude of 1 peaks at 32767; anything larger would not fit in int16_t.
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<int16_t>(
                std::lrint(amplitude * 32767.0 *
                           std::sin(2 * std::numbers::pi * freq * (c + 1) * static_cast<double>(i) / rate))));
    return out;
}

// Deterministic white noise (compresses badly: many Ogg pages per second).
inline std::vector<int16_t> Noise(int channels, long rate, double seconds, double amplitude) {
    size_t count = static_cast<size_t>(seconds * static_cast<double>(rate)) * static_cast<size_t>(channels);
    std::vector<int16_t> out(count);
    uint32_t x = 12345;
    for (auto& s : out) {
        // Wraps modulo 2^32 from a fixed seed, so each call gives the same sequence. The upper 16
        // bits, 0 to 65535, are shifted to -32768 to 32767 and then scaled.
        x = x * 1664525u + 1013904223u;
        s = static_cast<int16_t>(amplitude * (static_cast<int32_t>(x >> 16) - 32768));
    }
    return out;
}

inline std::string EncodeOgg(const std::vector<int16_t>& samples, int channels, long rate,
                             float quality = 0.3f) {
    std::string out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0)
        std::abort();
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    auto append = [&] {
        out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len));
        out.append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
    };
    // Forces the three header packets out, so that the audio begins on a fresh page as Vorbis in
    // Ogg requires.
    while (ogg_stream_flush(&os, &og))
        append();
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // 2500 frames go in as 1024, 1024 and 452; the next round has n 0, and writing 0 samples
        // tells libvorbis that the input has ended. The last packet then carries the end mark, and
        // its page ends the loop.
        size_t n = std::min<size_t>(1024, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] /
                                32768.0f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        // One write may complete no block or several, and a block may fill no page or several, so
        // each stage is drained before more input goes in.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    append();
                    if (ogg_page_eos(&og))
                        ended = true;
                }
            }
        }
    }
    // vorbis_info is cleared last because the other structures refer to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// What libvorbisfile itself gives for a file: little-endian 16-bit signed bytes.
inline std::string DecodeOgg(const std::string& path, int* channels = nullptr, long* rate = nullptr) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        std::abort();
    vorbis_info* vi = ov_info(&vf, -1);
    if (channels)
        *channels = vi->channels;
    if (rate)
        *rate = vi->rate;
    std::string out;
    char buf[4096];
    int section = 0;
    for (;;) {
        // Little-endian, 2 bytes a sample, signed. A call may return fewer bytes than buf holds; 0
        // is the end and a negative value an error, and both stop the loop.
        long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ov_clear(&vf);
    return out;
}

inline void WriteBytes(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened gives an empty string.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// i counts samples, not bytes. The casts to unsigned char keep a low byte of 0x80 or more from
// sign-extending into the high byte.
inline int16_t Sample(const std::string& bytes, size_t i) {
    return static_cast<int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
}

// at is a byte offset. Built from the highest byte down: 44 AC 00 00 gives 0xAC44, or 44100.
inline uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

// A scratch working folder (the current directory while it lives) with
// audio/, audio/fx and audio/tracks, and XDG_DATA_HOME pointing inside it.
struct ScratchFolder {
    std::filesystem::path Root;
    std::filesystem::path OldCwd;
    // Optional because its value needs Root, which is set only once the constructor body has run
    // mkdtemp.
    std::optional<ScopedEnv> DataHome;
    ScratchFolder() {
        char tmpl[] = "/tmp/tolvane-sound-XXXXXX";
        Root = ::mkdtemp(tmpl);
        OldCwd = std::filesystem::current_path();
        std::filesystem::create_directories(Root / "work/audio/fx");
        std::filesystem::create_directories(Root / "work/audio/tracks");
        std::filesystem::current_path(Root / "work");
        DataHome.emplace("XDG_DATA_HOME", (Root / "data").c_str());
    }
    ~ScratchFolder() {
        // The process leaves the folder before it is deleted.
        std::filesystem::current_path(OldCwd);
        std::filesystem::remove_all(Root);
    }
    // The data folder, with a trailing slash.
    std::string Data() const { return (Root / "data/7Tolvane").string() + "/"; }
};

} // namespace SoundFixtures
