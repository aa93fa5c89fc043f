// Decoding a few minutes of Ogg Vorbis into the WAV cache, against oggdec
// decoding the same files in the same run (the closing line gives the ratio),
// and the mixer's CPU time for one second of audio with 32 voices playing.

#include "engine/USoundEngine.h"
#include "platform/Mixer.h"
#include "tests/engine/SoundFixtures.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawnp so that oggdec runs with this process's environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace SoundFixtures;

namespace {

// Scratch folder made in main and removed at its end; it holds the Ogg inputs and the WAV files
// both decoders write.
fs::path Dir;
// Filled in main before the benchmarks run; a file's index also names its WAV outputs.
std::vector<std::string> Files;
// Total length of Files, 2 x 90 = 180 s, reported as the audio_s counter.
double Seconds = 0;

// Chords with moving envelopes and a little noise: a bit rate like real music.
std::vector<int16_t> Music(double seconds, uint32_t seed) {
    const long rate = 44100;
    const size_t frames = static_cast<size_t>(seconds * rate);
    // Interleaved stereo: frame i has its left sample at 2 * i and its right one at 2 * i + 1.
    std::vector<int16_t> out(frames * 2);
    const double notes[] = {220.0, 277.18, 329.63, 440.0, 554.37, 659.25};
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double l = 0, r = 0;
        for (int k = 0; k < 6; ++k) {
            // Each envelope stays between 0 and 1. The rates run from 0.25 Hz for the first note
            // to 0.75 Hz for the last, with shifted phases, so the notes swell at different times.
            const double env = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (0.25 + 0.1 * k) * t + k);
            const double v =
                env * std::sin(2 * std::numbers::pi * notes[k] * (1 + 0.002 * std::sin(t * 5)) * t);
            // Even notes lean to the left and odd ones to the right, so the two channels differ.
            l += v * (k % 2 ? 0.6 : 1.0);
            r += v * (k % 2 ? 1.0 : 0.6);
        }
        // Unsigned arithmetic wraps by definition, so a given seed yields the same noise in every
        // run. The noise is taken from the high bits, because the low bits of such a generator
        // repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 16) / 32768.0 - 1.0) * 0.05;
        // The weights of a channel add up to 3 x 1.0 + 3 x 0.6 = 4.8, so the notes reach at most
        // 16800 and the noise adds about 1638. The sum stays below 32767 and the cast cannot
        // overflow.
        out[2 * i] = static_cast<int16_t>(std::lrint(3500 * l + 32767 * noise));
        out[2 * i + 1] = static_cast<int16_t>(std::lrint(3500 * r + 32767 * noise));
    }
    return out;
}

// Starts one oggdec process and waits for it, so the measured time includes starting the process.
// A failed start or a nonzero exit aborts, and no ratio is then printed from a decode that did not
// happen.
void RunOggdec(const std::string& in, const std::string& out) {
    // The list must end in nullptr. The const_cast below only fits the signature of posix_spawnp.
    const char* argv[] = {"oggdec", "-Q", "-o", out.c_str(), in.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "oggdec", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        std::abort();
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
}

void BM_Oggdec(benchmark::State& state) {
    for (auto _ : state)
        for (size_t i = 0; i < Files.size(); ++i)
            RunOggdec(Files[i], (Dir / ("oggdec" + std::to_string(i) + ".wav")).string());
    state.counters["audio_s"] = Seconds;
}

void BM_ConvertOggToWav(benchmark::State& state) {
    // The argument is a percentage: 80 becomes a volume of 0.8.
    const double volume = state.range(0) / 100.0;
    for (auto _ : state)
        for (size_t i = 0; i < Files.size(); ++i)
            TSoundEngine::ConvertOggToWav(Files[i], (Dir / ("cache" + std::to_string(i) + ".wav")).string(),
                                          volume);
    state.counters["audio_s"] = Seconds;
}

// Real time is needed because the decoding runs in a child process, whose CPU time is not part of
// this process's own.
BENCHMARK(BM_Oggdec)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// The argument name becomes part of the run name, as in "BM_ConvertOggToWav/vol%:80/", which main
// searches for.
BENCHMARK(BM_ConvertOggToWav)
    ->Arg(100)
    ->Arg(80)
    ->ArgName("vol%")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// 32 looping voices of different lengths: 24 effects on one path, 8 pieces of
// music on paths of their own, with fades running on the way.
void BM_Mixer32Voices(benchmark::State& state) {
    Mixer m;
    const Mixer::PathId effects = m.CreatePath();
    std::vector<Mixer::PathId> music;
    uint32_t seed = 7;
    for (int v = 0; v < 32; ++v) {
        auto b = std::make_shared<SoundBuffer>();
        // Lengths run from 20000 to 113031 frames, so the loops do not all wrap at the same
        // moment.
        const size_t frames = 20000 + static_cast<size_t>(v) * 3001;
        b->Samples.resize(frames);
        for (size_t i = 0; i < frames; ++i) {
            // The seed carries on from voice to voice, so each buffer gets a different stretch of
            // noise.
            seed = seed * 1664525u + 1013904223u;
            b->Samples[i] = 0.02f * std::sin(0.01f * static_cast<float>(i) * static_cast<float>(v + 1)) +
                            0.001f * static_cast<float>(seed >> 24);
        }
        const Mixer::SegmentId seg = m.AddSegment(b);
        m.SetSegmentLooping(seg, true);
        Mixer::PathId path = effects;
        // Voices 24 to 31 each get a path of their own, kept in music so that the measured loop
        // can fade it.
        if (v >= 24) {
            path = m.CreatePath();
            m.SetPathVolume(path, -600);
            music.push_back(path);
        }
        m.Play(seg, path, static_cast<int64_t>(v) * 100);
    }
    std::vector<float> out(2 * 1024);
    bool in = false;
    for (auto _ : state) {
        // Each iteration starts new fades toward the other target, 20 first and then 127, so the
        // paths keep getting fades however many iterations run.
        for (Mixer::PathId p : music)
            m.FadePath(p, m.Position() + 1000, 30000, in ? 127.0 : 20.0);
        in = !in;
        // 44100 / 1024 is 43, so the loop renders 43 full blocks and a last one of 68 frames:
        // 44032 + 68 = 44100, exactly one second.
        for (int block = 0; block < 44100 / 1024 + 1; ++block) {
            const size_t n = block == 44100 / 1024 ? 44100 % 1024 : 1024;
            m.Render(out.data(), n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Had a voice dropped out on the way, the figure would stand for less work than 32 voices.
    if (m.VoiceCount() != 32)
        std::abort();
    state.SetLabel("per second of audio");
}

BENCHMARK(BM_Mixer32Voices)->Unit(benchmark::kMicrosecond);


} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const char* base = std::getenv("TOLVANE_BENCH_DIR");
    // mkdtemp replaces the X's in place, so the template has to be a writable string.
    std::string tmpl = std::string(base ? base : "/tmp") + "/tolvane-bench-XXXXXX";
    Dir = ::mkdtemp(tmpl.data());
    for (int i = 0; i < 2; ++i) {
        const double length = 90.0;
        const std::string path = (Dir / ("music" + std::to_string(i) + ".ogg")).string();
        // Encoding happens before any benchmark runs and is not timed. Seeds 11 and 12 give the
        // two files different noise.
        WriteBytes(path, EncodeOgg(Music(length, 11u + static_cast<uint32_t>(i)), 2, 44100, 0.4f));
        Files.push_back(path);
        Seconds += length;
    }
    size_t bytes = 0;
    for (const std::string& f : Files)
        bytes += fs::file_size(f);
    std::printf("files: %zu Ogg Vorbis files, %.0f s of 44.1 kHz stereo, %zu bytes, in %s\n", Files.size(),
                Seconds, bytes, Dir.c_str());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Run names carry their options ("/min_time:3.000/real_time"): match by start.
    auto find = [&](const std::string& start) {
        // Takes the first name with this start. A benchmark left out by a filter gives 0.0, and
        // its ratio line is then skipped.
        for (const auto& [name, time] : reporter.Times)
            if (name.starts_with(start))
                return time;
        return 0.0;
    };
    const double raw = find("BM_Oggdec/");
    for (const char* name : {"BM_ConvertOggToWav/vol%:100/", "BM_ConvertOggToWav/vol%:80/"}) {
        const double ours = find(name);
        if (raw > 0 && ours > 0)
            std::printf("ratio: %s takes %.3f x oggdec on the same files\n", name, ours / raw);
    }
    benchmark::Shutdown();
    fs::remove_all(Dir);
    return 0;
}
