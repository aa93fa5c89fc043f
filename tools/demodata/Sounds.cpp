// Every sound of the configuration, synthesised: short effects, two jingles
// and looping music tracks (a loop's last beat runs on into its first, so the
// file loops without a seam). Written as Ogg Vorbis or WAV by their Src.

#include "tools/demodata/Audio.h"
#include "tools/demodata/Canvas.h"
#include "tools/demodata/DemoContent.h"
#include "tools/demodata/Folder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace demo {
namespace {

// Turns each entry of content::kSounds into samples and writes it under audio/. One painter per
// entry is registered during static initialisation; when run, it goes through WriteSound to Make,
// which picks a generator by kind and hands it the variant. Effects and jingles are functions of
// time that Render samples frame by frame, while Music mixes many separate voices into a Loop that
// wraps round. Noise and melodies draw on local generators with fixed seeds, so painters running
// in parallel share no changing state. Amplitudes inside a generator matter only relative to each
// other, because the result is normalised before encoding.
constexpr double kPi = 3.14159265358979323846;
// Frames per second. Fall and Boom also divide by it to advance their phase, so it must stay the
// rate at which Render samples.
constexpr int kRate = 22050;

// Envelope with a linear rise to 1 over attack seconds, then an exponential fall that reaches
// about 37% after a further decay seconds. Returning 0 before t = 0 lets callers delay a note by
// passing t minus its onset.
double Decay(double t, double attack, double decay) {
    if (t < 0)
        return 0;
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / decay);
}

// A mono effect of the given length, each frame from a function of time.
Pcm Render(double seconds, const std::function<double(double t)>& f) {
    // Calls f exactly once per frame in rising time order. Generators that keep filter state or a
    // running phase in their lambda depend on this.
    Pcm p(kRate, 1, seconds);
    for (size_t i = 0; i < p.Frames(); ++i)
        p.At(i, 0) = static_cast<float>(f(static_cast<double>(i) / kRate));
    return p;
}

// White noise from a fixed seed, low-passed by a one-pole filter (k 0..1).
class Noise {
public:
    explicit Noise(uint64_t seed) : rng_(seed) {}
    double White() { return rng_.Uniform() * 2 - 1; }
    // Moves the state by the fraction k towards a fresh white sample, so a small k gives a duller
    // and quieter hiss. Each call advances the filter, so call it once per frame.
    double Low(double k) { return state_ += k * (White() - state_); }

private:
    Rng rng_;
    double state_ = 0;
};

// A bell tone: two-operator FM with a decaying index.
double Bell(double t, double hz, double decay) {
    const double env = Decay(t, 0.003, decay);
    // The envelope scales both loudness and modulation depth, so the tone starts bright and turns
    // purer as it fades. The modulator ratio of 3.5 is not a whole number, which gives the
    // metallic, inharmonic overtones.
    return env * std::sin(2 * kPi * hz * t + 2.0 * env * std::sin(2 * kPi * hz * 3.5 * t));
}

Pcm Click(int) {
    Noise n(7);
    return Render(0.08, [&](double t) {
        return 0.6 * Decay(t, 0.001, 0.008) * n.White() +
               0.5 * Decay(t, 0.001, 0.015) * std::sin(2 * kPi * 2100 * t);
    });
}

Pcm Select(int variant) {
    // Each variant starts 140 Hz higher and hz doubles within 60 ms: variant 1 goes from 660 to
    // 1320 and then holds.
    const double f0 = 520 + 140 * variant, f1 = f0 * 2;
    return Render(variant == 2 ? 0.12 : 0.1, [=](double t) {
        double hz = f0 + (f1 - f0) * std::min(1.0, t / 0.06);
        return Decay(t, 0.004, 0.035) * std::sin(2 * kPi * hz * t);
    });
}

Pcm Fall(int variant) {
    const double seconds = variant == 0 ? 0.12 : variant == 1 ? 0.3 : 0.4;
    const double top = variant == 0 ? 420 : 240, bottom = variant == 0 ? 160 : 55;
    // The noise and the phase live outside the lambda and are captured by reference, so they carry
    // over from frame to frame while Render runs.
    Noise n(11 + static_cast<uint64_t>(variant));
    double phase = 0;
    return Render(seconds, [=, &n, &phase](double t) mutable {
        double hz = bottom + (top - bottom) * std::exp(-t / 0.03);
        // The phase is summed step by step because hz keeps changing; each frame adds just the
        // part of a cycle that the current hz covers.
        phase += 2 * kPi * hz / kRate;
        double body = Decay(t, 0.002, seconds / 4) * std::sin(phase);
        double grit = Decay(t, 0.001, 0.02) * n.Low(variant == 0 ? 0.5 : 0.2);
        return body + 0.5 * grit;
    });
}

// Arpeggios of bell tones: more notes for bigger combinations.
Pcm Chime(int variant) {
    struct Recipe {
        double seconds;
        std::vector<int> notes;
        double step;
    };
    static const Recipe kRecipes[] = {
        {0.35, {76, 83}, 0.07},           // three
        {0.45, {76, 81, 88}, 0.07},       // four
        {0.6, {76, 81, 85, 88}, 0.07},    // five to seven
        {0.3, {88, 84}, 0.09},            // hint
        {0.9, {72, 76, 79, 84, 88}, 0.1}, // life up
    };
    // The variant is used as an index unchecked, so it must be 0..4 and the recipes must keep
    // their order.
    const Recipe& r = kRecipes[variant];
    return Render(r.seconds, [&](double t) {
        double v = 0;
        // Note i starts i steps late and rings longer than the one before. In variant 2 the fourth
        // note starts at 0.21 s with a decay of 0.27 s.
        for (size_t i = 0; i < r.notes.size(); ++i)
            v += Bell(t - r.step * static_cast<double>(i), NoteHz(r.notes[i]),
                      0.12 + 0.05 * static_cast<double>(i));
        return v;
    });
}

Pcm Burst(int) {
    Noise n(23);
    return Render(0.5, [&](double t) {
        // The filter closes as the sound dies: k falls from 0.62 towards 0.02, so a bright crack
        // becomes a dull rumble.
        double k = 0.6 * std::exp(-t / 0.08) + 0.02;
        return Decay(t, 0.002, 0.09) * n.Low(k) + 0.4 * Decay(t, 0.001, 0.03) * std::sin(2 * kPi * 900 * t);
    });
}

Pcm Boom(int variant) {
    const double seconds = 0.6 + 0.3 * variant;
    Noise n(31 + static_cast<uint64_t>(variant));
    double phase = 0;
    return Render(seconds, [=, &n, &phase](double t) mutable {
        // The pitch drops from 180 Hz towards 40 Hz. Higher variants last longer (0.6, 0.9, 1.2 s)
        // and stretch the body and the crack with them.
        double hz = 40 + 140 * std::exp(-t / 0.08);
        phase += 2 * kPi * hz / kRate;
        double body = Decay(t, 0.003, seconds / 3.5) * std::sin(phase);
        double crack = Decay(t, 0.001, 0.05 + 0.05 * variant) * n.Low(0.3);
        return body + 0.7 * crack;
    });
}

// A stone dragged in pulls: a lift of 1.2 s, then 21 pulls of 0.5 s.
Pcm Drag(int) {
    Noise n(41);
    return Render(11.7, [&](double t) {
        double grit = n.Low(0.08);
        double amp;
        if (t < 1.2)
            amp = 0.3 * std::sin(kPi * t / 1.2);
        else {
            // u runs 0..1 within each pull. The squared sine lifts the level from 0.25 to 1 and
            // back, so the scraping never stops between pulls.
            double u = std::fmod(t - 1.2, 0.5) / 0.5;
            amp = 0.25 + 0.75 * std::sin(kPi * u) * std::sin(kPi * u);
        }
        // This equals amp * grit * (1 + 0.6 * sin), so the 70 Hz wave only makes the noise throb
        // and is not heard as a tone of its own.
        return amp * (grit + 0.15 * std::sin(2 * kPi * 70 * t) * grit * 4);
    });
}

Pcm Whoosh(int variant) {
    const double seconds = variant == 0 ? 0.4 : variant == 1 ? 0.5 : 0.7;
    Noise n(53 + static_cast<uint64_t>(variant));
    return Render(seconds, [=, &n](double t) {
        double u = t / seconds;
        // The noise brightens along the way, k going from 0.05 to 0.55, while the half sine below
        // starts and ends it in silence. Variants above 0 add a bell at 40% of the length, for
        // variant 1 note 91 at 0.2 s.
        double k = 0.05 + 0.5 * u;
        double v = std::sin(kPi * u) * n.Low(k);
        if (variant > 0)
            v += 0.4 * Bell(t - seconds * 0.4, NoteHz(84 + 7 * variant), 0.1);
        return v;
    });
}

Pcm Gong(int) {
    // Multiples of the 98 Hz base, deliberately not whole numbers. Higher ones are weaker and die
    // sooner: the last has a sixth of the first one's level and a decay of 0.3 s instead of 0.9 s.
    static const double kPartials[] = {1.0, 1.483, 1.932, 2.546, 3.09, 4.17};
    return Render(2.0, [](double t) {
        double v = 0;
        for (size_t i = 0; i < std::size(kPartials); ++i)
            v += Decay(t, 0.004, 0.9 / (1 + 0.4 * static_cast<double>(i))) *
                 std::sin(2 * kPi * 98 * kPartials[i] * t + static_cast<double>(i)) /
                 (1 + static_cast<double>(i));
        return v;
    });
}

Pcm Firework(int) {
    Noise n(61), crackle(62);
    // Pop times have their own generator and are drawn before rendering, so the noise calls made
    // per frame cannot shift them.
    Rng pops(63);
    std::vector<double> popTimes;
    for (int i = 0; i < 14; ++i)
        popTimes.push_back(0.12 + pops.Uniform() * 0.6);
    return Render(0.8, [&](double t) {
        double v = Decay(t, 0.001, 0.06) * n.Low(0.4);
        for (double p : popTimes)
            v += 0.35 * Decay(t - p, 0.0005, 0.006) * crackle.White();
        return v;
    });
}

// Lost (variant 1): falling minor phrase. Won (variant 2): rising fanfare.
Pcm Jingle(int variant, double seconds) {
    struct N {
        double at, len;
        int note;
    };
    const std::vector<N> lose = {{0, 0.35, 67}, {0.35, 0.35, 66}, {0.7, 0.35, 65}, {1.05, 1.4, 62}};
    const std::vector<N> win = {{0, 0.2, 72},   {0.2, 0.2, 76}, {0.4, 0.2, 79},
                                {0.6, 0.4, 84}, {1.1, 0.2, 79}, {1.3, 1.8, 84}};
    const std::vector<N>& notes = variant == 1 ? lose : win;
    Pcm p = Render(seconds, [&](double t) {
        double v = 0;
        for (const N& n : notes) {
            double u = t - n.at;
            if (u < 0 || u > n.len + 0.6)
                continue;
            // After its length a note gets an extra release that begins at factor 1, so there is
            // no jump. By the cut-off 0.6 s later it is below 1% of its level.
            double env = Decay(u, 0.01, n.len * 0.8) * (u > n.len ? std::exp(-(u - n.len) / 0.12) : 1.0);
            double hz = NoteHz(n.note);
            double tone = std::sin(2 * kPi * hz * u) + 0.35 * std::sin(4 * kPi * hz * u) +
                          0.15 * std::sin(6 * kPi * hz * u);
            v += env * tone;
            // a low fifth below for body
            v += 0.4 * env * std::sin(2 * kPi * hz / 1.5 / 2 * u);
        }
        return v;
    });
    p.FadeEdges(0.005, 0.3);
    return p;
}

// --- music ---------------------------------------------------------------------

struct MusicStyle {
    int root; // MIDI note of the key
    bool minor;
    int beats;         // length in beats (whole bars of four)
    double brightness; // 0..1: low-pass of the pad and lead
    int drums;         // 0 none, 1 light, 2 full, 3 heartbeat
    bool arpeggio;     // lead plays broken chords instead of a tune
};

// Indexed by the sound's variant, so the order matters. Music also tests for variant 1 by number
// to give the scary track its own chords, drone and register.
constexpr MusicStyle kMusic[] = {
    {60, false, 48, 0.5, 1, false}, // menu
    {57, true, 32, 0.2, 3, false},  // scary
    {62, false, 48, 0.6, 2, false}, // level 1
    {57, true, 48, 0.5, 2, true},   // level 2
    {65, false, 48, 0.4, 1, true},  // level 3
    {64, true, 48, 0.6, 2, false},  // level 4
    {67, false, 48, 0.7, 2, true},  // level 5
    {59, true, 48, 0.4, 1, false},  // level 6
    {63, false, 48, 0.8, 2, false}, // level 7
};

class Loop {
public:
    Loop(double seconds) : pcm_(kRate, 2, seconds) {}

    // Adds a voice from t0 for len seconds (tail included); what runs past
    // the end of the loop continues at its start.
    void Voice(double t0, double len, float pan, const std::function<double(double u)>& f) {
        // The loop must hold at least one frame, since the wrap below takes the remainder by this
        // count.
        const size_t n = pcm_.Frames();
        const size_t start = static_cast<size_t>(std::lrint(t0 * kRate));
        const size_t count = static_cast<size_t>(len * kRate);
        const size_t fade = kRate / 200; // every voice ends in a 5 ms fade: no clicks
        for (size_t i = 0; i < count; ++i) {
            // The last 110 frames fall linearly to 1/110, even if f is still loud when the voice
            // is cut off.
            const double tail = count - i < fade ? static_cast<double>(count - i) / fade : 1.0;
            pcm_.Add((start + i) % n, static_cast<float>(tail * f(static_cast<double>(i) / kRate)), pan);
        }
    }
    Pcm& Data() { return pcm_; }

private:
    Pcm pcm_;
};

Pcm Music(int variant, double seconds) {
    const MusicStyle& st = kMusic[variant];
    // The tempo follows from the length: the beats always fill the loop exactly, which keeps the
    // wrap in time. With 48 beats, 24 seconds would give 0.5 s per beat.
    const double beat = seconds / st.beats;
    const int bars = st.beats / 4;
    Loop loop(seconds);
    // All random choices of the tune come from this one generator, so adding or reordering draws
    // changes the melody.
    Rng rng(1000 + static_cast<uint64_t>(variant));

    static const int kMajor[] = {0, 2, 4, 5, 7, 9, 11};
    static const int kMinor[] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = st.minor ? kMinor : kMajor;
    auto degree = [&](int d) { // scale degree (any integer) to a semitone offset
        // Rounding down and the double remainder keep negative degrees right: in major, -1 becomes
        // 11 - 12 = -1, the semitone below the root.
        int oct = static_cast<int>(std::floor(d / 7.0));
        return scale[((d % 7) + 7) % 7] + 12 * oct;
    };
    // chord roots as scale degrees, one per bar
    static const int kMajorProg[] = {0, 4, 5, 3};
    static const int kMinorProg[] = {0, 5, 2, 6};
    static const int kScaryProg[] = {0, 0, 5, 4};
    const int* prog = variant == 1 ? kScaryProg : st.minor ? kMinorProg : kMajorProg;

    // pad: the chord of each bar, slowly swelling
    for (int b = 0; b < bars; ++b) {
        const int chord = prog[b % 4];
        for (int k = 0; k < 3; ++k) {
            // Stacks every second scale degree into a triad an octave below the key. Chord 4 in
            // major takes degrees 4, 6 and 8, which are 7, 11 and 14 semitones.
            const double hz = NoteHz(st.root - 12 + degree(chord + 2 * k));
            // The extra 0.4 s is the release, which overlaps the next bar's chord; that of the
            // last bar lands on the first.
            const double len = 4 * beat + 0.4;
            const double cutoff = 0.04 + 0.25 * st.brightness;
            // Filter memory, copied into the mutable lambda, so each voice starts from 0 and keeps
            // its own.
            double lp = 0;
            loop.Voice(b * 4 * beat, len, (k - 1) * 0.4f, [=](double u) mutable {
                double env = std::min(1.0, u / 0.3) * (u > 4 * beat ? std::exp(-(u - 4 * beat) / 0.12) : 1.0);
                double saw = 0;
                for (double det : {0.997, 1.0, 1.003})
                    saw += 2 * std::fmod(hz * det * u, 1.0) - 1;
                lp += cutoff * (saw - lp);
                double trem = variant == 1 ? 0.6 + 0.4 * std::sin(2 * kPi * 5 * u) : 1.0;
                return 0.05 * env * lp * trem;
            });
        }
        // bass on beats 1 and 3 (scary: a long drone)
        const double bassHz = NoteHz(st.root - 24 + degree(chord));
        if (variant == 1) {
            loop.Voice(b * 4 * beat, 4 * beat + 0.2, 0, [=](double u) {
                double env = std::min(1.0, u / 0.2) * (u > 4 * beat ? std::exp(-(u - 4 * beat) / 0.05) : 1.0);
                return 0.22 * env *
                       (std::sin(2 * kPi * bassHz * u) + 0.3 * std::sin(2 * kPi * bassHz * 1.5 * u));
            });
        } else {
            for (int hit = 0; hit < 2; ++hit)
                loop.Voice((b * 4 + 2 * hit) * beat, 2 * beat, 0, [=](double u) {
                    double env = Decay(u, 0.005, beat * 0.8);
                    return 0.3 * env *
                           (std::sin(2 * kPi * bassHz * u) + 0.3 * std::sin(4 * kPi * bassHz * u));
                });
        }
    }

    // lead: a four-bar phrase, heard three times, the last an octave up
    std::vector<int> phrase; // one scale degree per eighth, -100 = rest
    int pos = 4;
    for (int i = 0; i < 32; ++i) {
        const int chord = prog[(i / 8) % 4];
        if (st.arpeggio) {
            // Gives the pattern root, third, fifth, third, one octave (seven degrees) above the
            // chord root.
            phrase.push_back(chord + 2 * (i % 4 == 3 ? 1 : i % 4) + 7);
        } else if (rng.Uniform() < (variant == 1 ? 0.6 : 0.3)) {
            phrase.push_back(-100);
        } else {
            pos += rng.Int(-2, 2);
            pos = std::clamp(pos, 0, 11);
            // A note at a bar start moves to the chord root in its own half of the range: on chord
            // 4, position 3 becomes 4 and position 9 becomes 11. A rest there skips this, and the
            // walk goes on from the old position.
            if (i % 8 == 0) // land on a chord tone at the bar start
                pos = chord + 7 * (pos > 7);
            phrase.push_back(pos);
        }
    }
    for (int e = 0; e < bars * 8; ++e) {
        const int d = phrase[static_cast<size_t>(e % 32)];
        if (d == -100)
            continue;
        // Eighths 64 to 95 are the third pass. The scary track has only 64 eighths and plays an
        // octave lower instead.
        const int octave = (e / 32) == 2 && variant != 1 ? 12 : 0;
        const double hz = NoteHz(st.root + degree(d) + octave + (variant == 1 ? -12 : 0));
        const double bright = 1.0 + 2.0 * st.brightness;
        // Notes last one and a half beats but start half a beat apart, so they ring into each
        // other; neighbours sit on opposite sides.
        loop.Voice(e * beat / 2, beat * 1.5, (e % 2 ? 0.3f : -0.3f), [=](double u) {
            double env = Decay(u, 0.006, beat * 0.45);
            double vib = 1 + 0.003 * std::sin(2 * kPi * 5.5 * u);
            return 0.16 * env *
                   std::sin(2 * kPi * hz * vib * u + bright * env * std::sin(2 * kPi * hz * 2 * u));
        });
    }

    // drums
    for (int b = 0; b < st.beats; ++b) {
        const double t = b * beat;
        auto kick = [](double u) {
            double hz = 45 + 90 * std::exp(-u / 0.04);
            return 0.5 * Decay(u, 0.002, 0.12) * std::sin(2 * kPi * hz * u);
        };
        // Handled first and left with continue, because 3 would also pass the >= tests below and
        // bring in the full kit.
        if (st.drums == 3) { // heartbeat: two soft kicks per bar
            if (b % 4 == 0) {
                loop.Voice(t, 0.4, 0, kick);
                loop.Voice(t + beat * 0.35, 0.4, 0, kick);
            }
            continue;
        }
        if (st.drums >= 2 && b % 2 == 0)
            loop.Voice(t, 0.4, 0, kick);
        if (st.drums >= 2 && b % 4 == 2) {
            // Seeded by the beat so that hits differ. The lambda holds its own copy and must be
            // mutable, as drawing noise changes it.
            Noise n(5000 + static_cast<uint64_t>(b));
            loop.Voice(t, 0.25, 0.1f, [n](double u) mutable {
                return 0.25 * Decay(u, 0.001, 0.06) * n.Low(0.5) +
                       0.1 * Decay(u, 0.001, 0.04) * std::sin(2 * kPi * 190 * u);
            });
        }
        if (st.drums >= 1)
            for (int half = 0; half < 2; ++half) {
                Noise n(9000 + static_cast<uint64_t>(b * 2 + half));
                double low = 0;
                loop.Voice(t + half * beat / 2, 0.08, 0.35f, [n, low](double u) mutable {
                    double w = n.White();
                    low += 0.3 * (w - low);
                    // Subtracting the low-passed part leaves the high frequencies, which makes a
                    // short hi-hat tick on every eighth.
                    return 0.07 * Decay(u, 0.0005, 0.018) * (w - low);
                });
            }
    }
    Pcm p = loop.Data();
    p.Normalise(0.7f);
    return p;
}

Pcm Make(const content::Sound& s) {
    using K = content::SoundKind;
    switch (s.kind) {
    case K::Click:
        return Click(s.variant);
    case K::Select:
        return Select(s.variant);
    case K::Fall:
        return Fall(s.variant);
    case K::Chime:
        return Chime(s.variant);
    case K::Burst:
        return Burst(s.variant);
    case K::Boom:
        return Boom(s.variant);
    case K::Drag:
        return Drag(s.variant);
    case K::Whoosh:
        return Whoosh(s.variant);
    case K::Gong:
        return Gong(s.variant);
    case K::Firework:
        return Firework(s.variant);
    case K::Jingle:
        return Jingle(s.variant, s.seconds);
    case K::Music:
        return Music(s.variant, s.seconds);
    }
    // Reached only by a kind outside the cases above. A new kind needs its own case, or its sound
    // stays a default Pcm.
    return {};
}

void WriteSound(Folder& out, const content::Sound& s, int index) {
    Pcm p = Make(s);
    // Music has already been normalised in Music and must not get edge fades, which would leave a
    // dip at the loop's seam.
    if (!s.isMusic) {
        p.Normalise(0.8f);
        p.FadeEdges(0.002, 0.01);
    }
    const std::string src(s.src);
    // The last three characters choose the format and anything but "wav" becomes Vorbis. A name
    // shorter than three characters makes substr throw.
    const std::string ext = src.substr(src.size() - 3);
    if (ext == "wav")
        out.Write("audio/" + src, EncodeWav(p));
    else
        out.Write("audio/" + src, EncodeVorbis(p, 0.2f, 0x70A0 + index));
}

// One painter per sound, so that they are made in parallel.
[[maybe_unused]] const int kRegistered = [] {
    for (size_t i = 0; i < content::kSounds.size(); ++i) {
        const content::Sound& s = content::kSounds[i];
        // The painter runs later, so it keeps a reference into the kSounds table, not to a local,
        // and its own copy of the index.
        RegisterPainter("Sound " + std::string(s.src),
                        [&s, i](Folder& out) { WriteSound(out, s, static_cast<int>(i)); });
    }
    return 0;
}();

} // namespace
} // namespace demo
