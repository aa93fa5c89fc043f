#pragma once
// The game's own software mixer. Sounds are mono sample buffers at the mixer's
// rate; each plays as an instance (a voice) on an audio path. A path sums its
// voices, applies its two gain stages (volume in hundredths of a decibel and a
// 0..127 fade controller) and feeds both output channels equally.
//
// Everything is scheduled in sample frames on the mixer's own clock: the
// position is the next frame Render will produce, and it only moves when
// output is pulled, either by an audio device (AudioOutput.h) or by a test.
// All operations are safe to call from another thread than the one pulling.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The samples of one sound, mono at Mixer::SampleRate, nominally in -1..1.
struct SoundBuffer {
    std::vector<float> Samples;
    size_t Frames() const { return Samples.size(); }
};

// Reads a WAV file (any layout SDL's reader knows) and converts it to a mono
// buffer at the mixer's rate, stereo channels averaged. Raises EError with the
// reader's message when the file cannot be read.
std::shared_ptr<const SoundBuffer> LoadWaveFile(const std::string& fileName);

// Result codes: 0 success, negative values failures (top bit set).
enum MixerResult : int32_t {
    MixerOk = 0,
    MixerTimePast = -1,   // the start time lies before the mixer's position
    MixerNoVoice = -2,    // every voice is taken
    MixerBadPath = -3,    // no path with that id
    MixerBadSegment = -4, // no segment with that id
    MixerBadValue = -5,   // a value out of range
};

// The description of a result code.
std::string MixerResultText(int32_t result);

class Mixer {
public:
    static constexpr int SampleRate = 44100;
    // A start time meaning "at the mixer's current position".
    static constexpr int64_t AsSoonAsPossible = -1;
    // Volumes at or below this many hundredths of a decibel are silence.
    static constexpr int32_t MinVolume = -9600;
    static constexpr double MaxController = 127.0;

    using PathId = int32_t;
    using SegmentId = int32_t;

    explicit Mixer(int maxVoices = 256);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // The next frame that Render produces; every start, stop and fade is given
    // in frames on this clock.
    int64_t Position() const;
    int MaxVoices() const { return MaxVoiceCount; }

    // Segments: a buffer with its repeat setting. Removing one ends its voices.
    SegmentId AddSegment(std::shared_ptr<const SoundBuffer> data);
    int32_t RemoveSegment(SegmentId segment);
    // Looping segments repeat without end; the setting is taken when a voice starts.
    int32_t SetSegmentLooping(SegmentId segment, bool looping);

    // Paths: volume 0 mB and controller 127 at creation. Removing one ends its voices.
    PathId CreatePath();
    int32_t RemovePath(PathId path);

    // Starts one more instance of segment on path at frame start (or at the
    // current position for AsSoonAsPossible). MixerTimePast when start lies
    // behind the position; MixerNoVoice when all voices are taken (a voice that
    // waits for its start counts).
    int32_t Play(SegmentId segment, PathId path, int64_t start);

    // Ends, at frame at, every instance of segment that exists now, including
    // instances still waiting for their start. Later instances are not touched.
    int32_t Stop(SegmentId segment, int64_t at);
    // Ends every instance at once.
    void StopAll();

    // Sets the path's volume in hundredths of a decibel from the current
    // position on (gain 10^(mB/2000), MinVolume and below silence, above 0 taken as 0).
    int32_t SetPathVolume(PathId path, int32_t volume);

    // Schedules a sine-shaped move of the path's fade controller to endValue
    // (0..127), starting at frame start from whatever value the controller has
    // reached then and lasting duration frames. A curve replaces the running
    // one when it starts; the controller keeps its value between curves. The
    // controller's gain is (value / 127)^2.
    int32_t FadePath(PathId path, int64_t start, int64_t duration, double endValue);

    // Mixes the next frames into out (interleaved stereo, frames * 2 floats,
    // each clamped to -1..1) and advances the position.
    void Render(float* out, size_t frames);

    // Inspection (tests and diagnostics).
    int VoiceCount() const;
    int VoiceCount(SegmentId segment) const;
    // The controller value at the current position.
    double PathController(PathId path) const;
    int32_t PathVolume(PathId path) const;

    static double VolumeGain(int32_t volume);
    static double ControllerGain(double value);

private:
    struct Curve {
        int64_t Start = 0;
        int64_t Duration = 0;
        double From = 0;
        double To = 0;
        uint64_t Order = 0;
    };
    struct Path {
        PathId Id = 0;
        int32_t Volume = 0;
        double Gain = 1.0;
        double Controller = MaxController; // value when no curve runs
        bool Running = false;
        Curve Active;
        std::vector<Curve> Pending; // sorted by start, then by order of sending
        std::vector<float> Bus;
        std::vector<float> Gains;
        bool Busy = false;
    };
    struct Segment {
        SegmentId Id = 0;
        std::shared_ptr<const SoundBuffer> Data;
        bool Looping = false;
    };
    struct Voice {
        SegmentId Segment = 0;
        PathId Path = 0;
        std::shared_ptr<const SoundBuffer> Data;
        bool Looping = false;
        int64_t Start = 0;
        int64_t End = 0; // first frame not heard
    };

    Path* FindPath(PathId id);
    const Path* FindPath(PathId id) const;
    Segment* FindSegment(SegmentId id);
    static double CurveValue(const Curve& c, int64_t frame);
    static double ControllerAt(const Path& p, int64_t frame);
    void FillGains(Path& p, int64_t from, size_t frames);
    void MixVoice(const Voice& v, Path& p, int64_t from, size_t frames);

    mutable std::mutex Lock;
    int MaxVoiceCount;
    int64_t Pos = 0;
    int32_t NextId = 1;
    uint64_t NextOrder = 0;
    std::vector<std::unique_ptr<Path>> Paths;
    std::vector<Segment> Segments;
    std::vector<Voice> Voices;
};
