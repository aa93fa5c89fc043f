/*
 * Holds sound as interleaved float samples, shapes it, and turns it into the bytes of a WAV or an
 * Ogg Vorbis file, returned in a string. Voices are mixed in by addition with no limit, so the sum
 * may pass 1.0. Scaling to a peak therefore belongs after the last voice and before encoding, as
 * the WAV path clips whatever is still too loud.
 */
#include "tools/demodata/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

namespace demo {

Pcm::Pcm(int rate_, int channels_, double seconds) : rate(rate_), channels(channels_) {
    // The length is rounded to whole frames before the channels multiply it: 0.5 s at 44100 Hz in
    // stereo gives 22050 frames, 44100 floats.
    samples.assign(static_cast<size_t>(std::lrint(seconds * rate)) * static_cast<size_t>(channels), 0.0f);
}

// Frames past the end are dropped, so a voice may ring on beyond the buffer. Mono ignores pan.
void Pcm::Add(size_t frame, float v, float pan) {
    if (frame >= Frames())
        return;
    if (channels == 1) {
        At(frame, 0) += v;
        return;
    }
    // The squares of the two gains sum to 1, which keeps the power equal across the field: pan 0
    // gives about 0.707 on each side, pan 1 gives 0 and 1. Pan must stay within -1 to 1, or a root
    // turns NaN.
    const float l = std::sqrt(0.5f * (1 - pan)), r = std::sqrt(0.5f * (1 + pan));
    At(frame, 0) += v * l;
    At(frame, 1) += v * r;
}

void Pcm::Normalise(float peak) {
    float m = 0;
    for (float s : samples)
        m = std::max(m, std::fabs(s));
    // Silence has no peak to scale by; going on would divide by zero.
    if (m <= 0)
        return;
    const float k = peak / m;
    for (float& s : samples)
        s *= k;
}

void Pcm::FadeEdges(double inSeconds, double outSeconds) {
    const size_t n = Frames();
    const size_t fin = std::min(n, static_cast<size_t>(inSeconds * rate));
    const size_t fout = std::min(n, static_cast<size_t>(outSeconds * rate));
    // The ramp runs from 0 up to just under 1: over 4 frames the gains are 0, 0.25, 0.5 and 0.75.
    // A zero-length fade skips the loop and so the division.
    for (size_t i = 0; i < fin; ++i)
        for (int c = 0; c < channels; ++c)
            At(i, c) *= static_cast<float>(i) / static_cast<float>(fin);
    for (size_t i = 0; i < fout; ++i)
        for (int c = 0; c < channels; ++c)
            At(n - 1 - i, c) *= static_cast<float>(i) / static_cast<float>(fout);
}

namespace {

// Low byte first whatever the host's byte order, as RIFF wants: 0x1234 becomes 34 12.
void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}

int16_t ToInt16(float v) {
    // Clamping comes first, so loud samples flatten at 32767 or -32767 instead of wrapping round.
    const double x = std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767.0;
    return static_cast<int16_t>(std::lrint(x));
}

} // namespace

std::string EncodeWav(const Pcm& pcm) {
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.samples.size() * 2);
    std::string s;
    s += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36.
    Put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, static_cast<uint16_t>(pcm.channels));
    Put32(s, static_cast<uint32_t>(pcm.rate));
    Put32(s, static_cast<uint32_t>(pcm.rate * pcm.channels * 2));
    Put16(s, static_cast<uint16_t>(pcm.channels * 2));
    Put16(s, 16);
    s += "data";
    Put32(s, dataBytes);
    for (float v : pcm.samples)
        Put16(s, static_cast<uint16_t>(ToInt16(v)));
    return s;
}

namespace {

// The encoder's state, released in reverse order of its set-up.
struct VorbisEncoder {
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_stream_state os;
    // Each flag is set once its part is initialised, so a throw midway clears only what exists.
    bool info = false, comment = false, dsp = false, block = false, stream = false;
    ~VorbisEncoder() {
        if (stream)
            ogg_stream_clear(&os);
        if (block)
            vorbis_block_clear(&vb);
        if (dsp)
            vorbis_dsp_clear(&vd);
        if (comment)
            vorbis_comment_clear(&vc);
        if (info)
            vorbis_info_clear(&vi);
    }
};

void AppendPage(std::string& out, const ogg_page& og) {
    out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len));
    out.append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
}

} // namespace

std::string EncodeVorbis(const Pcm& pcm, float quality, int serial) {
    VorbisEncoder e;
    vorbis_info_init(&e.vi);
    e.info = true;
    if (vorbis_encode_init_vbr(&e.vi, pcm.channels, pcm.rate, quality) != 0)
        throw std::runtime_error("EncodeVorbis: unsupported mode");
    vorbis_comment_init(&e.vc);
    e.comment = true;
    vorbis_comment_add_tag(&e.vc, "ENCODER", "tools/demodata");
    if (vorbis_analysis_init(&e.vd, &e.vi) != 0)
        throw std::runtime_error("EncodeVorbis: analysis init");
    e.dsp = true;
    vorbis_block_init(&e.vd, &e.vb);
    e.block = true;
    ogg_stream_init(&e.os, serial);
    e.stream = true;

    std::string out;
    ogg_packet header, headerComm, headerCode;
    vorbis_analysis_headerout(&e.vd, &e.vc, &header, &headerComm, &headerCode);
    ogg_stream_packetin(&e.os, &header);
    ogg_stream_packetin(&e.os, &headerComm);
    ogg_stream_packetin(&e.os, &headerCode);
    ogg_page og;
    // Flushing ends the header pages here, since Vorbis audio must begin on a fresh page.
    while (ogg_stream_flush(&e.os, &og) != 0)
        AppendPage(out, og);

    const size_t frames = pcm.Frames();
    const size_t chunk = 1024;
    ogg_packet op;
    auto drain = [&] {
        while (vorbis_analysis_blockout(&e.vd, &e.vb) == 1) {
            vorbis_analysis(&e.vb, nullptr);
            vorbis_bitrate_addblock(&e.vb);
            while (vorbis_bitrate_flushpacket(&e.vd, &op) == 1) {
                ogg_stream_packetin(&e.os, &op);
                while (ogg_stream_pageout(&e.os, &og) != 0)
                    AppendPage(out, og);
            }
        }
    };
    for (size_t pos = 0; pos < frames;) {
        const size_t n = std::min(chunk, frames - pos);
        float** buffer = vorbis_analysis_buffer(&e.vd, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < pcm.channels; ++c)
                buffer[c][i] = pcm.samples[(pos + i) * static_cast<size_t>(pcm.channels) + c];
        vorbis_analysis_wrote(&e.vd, static_cast<int>(n));
        pos += n;
        drain();
    }
    // Zero samples marks the end, letting the encoder release the blocks it still holds.
    vorbis_analysis_wrote(&e.vd, 0); // end of stream
    drain();
    // Pageout holds back a part-filled page; this writes the last one.
    while (ogg_stream_flush(&e.os, &og) != 0)
        AppendPage(out, og);
    return out;
}

double NoteHz(double note) {
    // Twelve steps double the pitch: 69 gives 440 Hz, 81 gives 880 Hz. Fractions fall between
    // semitones.
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

} // namespace demo
