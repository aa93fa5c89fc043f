#pragma once
// Sound kit of the generator: sample buffers, a few synthesis primitives and
// the WAV and Ogg Vorbis (libvorbisenc) writers. Deterministic like the
// drawing kit.

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// Interleaved float samples in -1..1.
struct Pcm {
    int rate = 22050;
    int channels = 1;
    std::vector<float> samples;

    Pcm() = default;
    Pcm(int rate_, int channels_, double seconds);
    size_t Frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
    float& At(size_t frame, int channel) { return samples[frame * static_cast<size_t>(channels) + channel]; }
    // Adds v to a frame in every channel, with a pan of -1 (left) .. 1 (right).
    void Add(size_t frame, float v, float pan = 0);
    // Scales so that the largest magnitude is peak.
    void Normalise(float peak);
    // Linear fade in over the first and out over the last seconds.
    void FadeEdges(double inSeconds, double outSeconds);
};

// A RIFF WAVE file of 16-bit PCM.
std::string EncodeWav(const Pcm& pcm);
// An Ogg Vorbis file (variable bit rate, quality -0.1 .. 1); serial is the
// Ogg stream's serial number, fixed so that the bytes never change.
std::string EncodeVorbis(const Pcm& pcm, float quality, int serial);

// Frequency of a MIDI note number (69 = A 440 Hz).
double NoteHz(double note);

} // namespace demo
