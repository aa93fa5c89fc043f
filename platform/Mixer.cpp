/*
 * Loads WAV files into mono float buffers and mixes them in software, at the pace of the calls to
 * Render. A voice ties one segment's buffer to one path over a span of frames, so AddSegment and
 * CreatePath come before Play. For each chunk, Render adds the voices to their path's bus, has
 * FillGains work out a gain per frame, sends the product to both channels and then moves the
 * position on. The public methods that touch this state take the one mutex; the private helpers
 * expect it to be held.
 */
#include "platform/Mixer.h"

#include "platform/Error.h"
#include "platform/FileIO.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

constexpr size_t ChunkFrames = 256;
constexpr int64_t Never = std::numeric_limits<int64_t>::max();

struct WavData {
    Uint8* Buffer = nullptr;
    ~WavData() {
        if (Buffer)
            SDL_FreeWAV(Buffer);
    }
};

// Reads a little-endian number: the bytes 10 01 00 00 (hex) give 0x110, or 272. The caller must
// make sure that four bytes can be read from at.
uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<unsigned char>(s[at + static_cast<size_t>(i)])} << (8 * i);
    return v;
}

// SDL sets aside the size a chunk claims before it reads the chunk, so a few
// bytes claiming gigabytes would make it ask for them. A chunk that runs past
// the end of the file is cut to what the file holds, which is also all that
// SDL would take from it.
void CutChunksToTheFile(std::string& bytes) {
    // The chunks follow "RIFF", its size and "WAVE"; SDL also takes a file
    // that lacks the RIFF header and starts with "WAVE".
    size_t pos = bytes.starts_with("WAVE") ? 4 : 12;
    while (pos + 8 <= bytes.size()) {
        const size_t room = bytes.size() - pos - 8;
        size_t length = Get32(bytes, pos + 4);
        if (length > room) {
            length = room;
            for (int i = 0; i < 4; ++i)
                bytes[pos + 4 + static_cast<size_t>(i)] = static_cast<char>(length >> (8 * i));
        }
        // Chunks are padded to an even length, so one of 5 bytes moves pos by 8 + 5 + 1 = 14.
        // After a cut chunk pos is at or past the end and the loop stops.
        pos += 8 + length + (length & 1);
    }
}

} // namespace

std::shared_ptr<const SoundBuffer> LoadWaveFile(const std::string& fileName) {
    auto fail = [&]() -> std::shared_ptr<const SoundBuffer> {
        throw EError("Cannot load sound \"" + fileName + "\": " + SDL_GetError());
    };
    std::string file = FileIO::ReadWholeFile(fileName);
    CutChunksToTheFile(file);
    SDL_AudioSpec spec{};
    WavData wav;
    Uint32 length = 0;
    SDL_RWops* source = SDL_RWFromConstMem(file.data(), static_cast<int>(std::min<size_t>(file.size(), INT32_MAX)));
    // The 1 makes SDL close source on failure too. The stream reads straight from file, which has
    // to stay alive until then.
    if (!source || !SDL_LoadWAV_RW(source, 1, &spec, &wav.Buffer, &length))
        return fail();
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, Mixer::SampleRate) <
        0)
        return fail();
    // Converting a very low rate up to the mixer's multiplies the size: a
    // short file must not become gigabytes of samples.
    constexpr size_t MaxConvertedBytes = size_t{1} << 30;
    // Dividing the limit avoids an overflow in the product: with len_mult 8, up to 134217728 bytes
    // pass.
    if (cvt.len_mult > 0 && length > MaxConvertedBytes / static_cast<size_t>(cvt.len_mult))
        throw EError("Cannot load sound \"" + fileName + "\": " + std::to_string(length) + " bytes at " +
                     std::to_string(spec.freq) + " Hz are more than the mixer takes");
    auto buffer = std::make_shared<SoundBuffer>();
    // SDL_ConvertAudio works in place and needs len * len_mult bytes; the extra float keeps the
    // vector from being empty.
    std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult) + sizeof(float));
    if (length > 0)
        std::memcpy(work.data(), wav.Buffer, length);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && length > 0 && SDL_ConvertAudio(&cvt) != 0)
        return fail();
    const size_t bytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : length;
    buffer->Samples.resize(bytes / sizeof(float));
    if (!buffer->Samples.empty()) // a file without samples gives an empty buffer
        std::memcpy(buffer->Samples.data(), work.data(), buffer->Samples.size() * sizeof(float));
    return buffer;
}

std::string MixerResultText(int32_t result) {
    switch (result) {
    case MixerOk:
        return "The operation succeeded";
    case MixerTimePast:
        return "The requested time lies in the past";
    case MixerNoVoice:
        return "No voice is free";
    case MixerBadPath:
        return "The audio path does not exist";
    case MixerBadSegment:
        return "The segment does not exist";
    case MixerBadValue:
        return "A value is out of range";
    default:
        return "Unknown sound result " + std::to_string(result);
    }
}

Mixer::Mixer(int maxVoices) : MaxVoiceCount(maxVoices) {}

Mixer::~Mixer() = default;

int64_t Mixer::Position() const {
    std::lock_guard guard(Lock);
    return Pos;
}

// Paths sit behind unique_ptr, so the pointer survives growth of the vector but not RemovePath;
// use it only while Lock is held.
Mixer::Path* Mixer::FindPath(PathId id) {
    for (auto& p : Paths)
        if (p->Id == id)
            return p.get();
    return nullptr;
}

const Mixer::Path* Mixer::FindPath(PathId id) const {
    return const_cast<Mixer*>(this)->FindPath(id);
}

Mixer::Segment* Mixer::FindSegment(SegmentId id) {
    for (auto& s : Segments)
        if (s.Id == id)
            return &s;
    return nullptr;
}

Mixer::SegmentId Mixer::AddSegment(std::shared_ptr<const SoundBuffer> data) {
    std::lock_guard guard(Lock);
    Segment s;
    s.Id = NextId++;
    // A null buffer becomes an empty one, because MixVoice dereferences Data unchecked.
    s.Data = data ? std::move(data) : std::make_shared<SoundBuffer>();
    Segments.push_back(std::move(s));
    return Segments.back().Id;
}

int32_t Mixer::RemoveSegment(SegmentId segment) {
    std::lock_guard guard(Lock);
    auto it =
        std::find_if(Segments.begin(), Segments.end(), [&](const Segment& s) { return s.Id == segment; });
    if (it == Segments.end())
        return MixerBadSegment;
    std::erase_if(Voices, [&](const Voice& v) { return v.Segment == segment; });
    Segments.erase(it);
    return MixerOk;
}

int32_t Mixer::SetSegmentLooping(SegmentId segment, bool looping) {
    std::lock_guard guard(Lock);
    Segment* s = FindSegment(segment);
    if (!s)
        return MixerBadSegment;
    s->Looping = looping;
    return MixerOk;
}

Mixer::PathId Mixer::CreatePath() {
    std::lock_guard guard(Lock);
    auto p = std::make_unique<Path>();
    p->Id = NextId++;
    p->Bus.resize(ChunkFrames);
    p->Gains.resize(ChunkFrames);
    Paths.push_back(std::move(p));
    return Paths.back()->Id;
}

int32_t Mixer::RemovePath(PathId path) {
    std::lock_guard guard(Lock);
    auto it = std::find_if(Paths.begin(), Paths.end(), [&](const auto& p) { return p->Id == path; });
    if (it == Paths.end())
        return MixerBadPath;
    std::erase_if(Voices, [&](const Voice& v) { return v.Path == path; });
    Paths.erase(it);
    return MixerOk;
}

int32_t Mixer::Play(SegmentId segment, PathId path, int64_t start) {
    std::lock_guard guard(Lock);
    Segment* s = FindSegment(segment);
    if (!s)
        return MixerBadSegment;
    if (!FindPath(path))
        return MixerBadPath;
    if (start == AsSoonAsPossible)
        start = Pos;
    if (start < Pos)
        return MixerTimePast;
    if (static_cast<int>(Voices.size()) >= MaxVoiceCount)
        return MixerNoVoice;
    Voice v;
    v.Segment = segment;
    v.Path = path;
    // The voice shares the buffer but copies the looping flag, so a later SetSegmentLooping
    // reaches new voices only.
    v.Data = s->Data;
    v.Looping = s->Looping;
    v.Start = start;
    v.End = Never;
    Voices.push_back(std::move(v));
    return MixerOk;
}

int32_t Mixer::Stop(SegmentId segment, int64_t at) {
    std::lock_guard guard(Lock);
    if (!FindSegment(segment))
        return MixerBadSegment;
    at = std::max(at, Pos);
    // The smaller end wins, so after a stop at 1000 another at 2000 changes nothing. A waiting
    // voice whose end is not after its start is never heard.
    for (auto& v : Voices)
        if (v.Segment == segment)
            v.End = std::min(v.End, at);
    return MixerOk;
}

void Mixer::StopAll() {
    std::lock_guard guard(Lock);
    Voices.clear();
}

// An amplitude factor: -2000 gives 10^-1 = 0.1, and -600 gives about 0.5.
double Mixer::VolumeGain(int32_t volume) {
    if (volume <= MinVolume)
        return 0.0;
    if (volume >= 0)
        return 1.0;
    return std::pow(10.0, volume / 2000.0);
}

// Squares the controller's share of its range: 63.5 gives 0.5 * 0.5 = 0.25.
double Mixer::ControllerGain(double value) {
    double v = std::clamp(value, 0.0, MaxController) / MaxController;
    return v * v;
}

int32_t Mixer::SetPathVolume(PathId path, int32_t volume) {
    std::lock_guard guard(Lock);
    Path* p = FindPath(path);
    if (!p)
        return MixerBadPath;
    p->Volume = std::clamp(volume, MinVolume, 0);
    p->Gain = VolumeGain(p->Volume);
    return MixerOk;
}

int32_t Mixer::FadePath(PathId path, int64_t start, int64_t duration, double endValue) {
    std::lock_guard guard(Lock);
    Path* p = FindPath(path);
    if (!p)
        return MixerBadPath;
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (duration < 0 || !(endValue >= 0.0 && endValue <= MaxController))
        return MixerBadValue;
    Curve c;
    // A start in the past moves to the position while the duration stays whole, so a late fade
    // ends later instead of jumping.
    c.Start = std::max(start, Pos);
    c.Duration = duration;
    c.To = endValue;
    c.Order = NextOrder++;
    // upper_bound inserts behind curves with the same start, so the one sent last is taken up last
    // and wins.
    auto at = std::upper_bound(p->Pending.begin(), p->Pending.end(), c.Start,
                               [](int64_t s, const Curve& other) { return s < other.Start; });
    p->Pending.insert(at, c);
    return MixerOk;
}

double Mixer::CurveValue(const Curve& c, int64_t frame) {
    if (c.Duration <= 0 || frame >= c.Start + c.Duration)
        return c.To;
    double t = static_cast<double>(frame - c.Start) / static_cast<double>(c.Duration);
    double shape = 0.5 - 0.5 * std::cos(std::numbers::pi * t);
    return c.From + (c.To - c.From) * shape;
}

double Mixer::ControllerAt(const Path& p, int64_t frame) {
    return p.Running ? CurveValue(p.Active, frame) : p.Controller;
}

// Also moves the fade state on, so it has to run once per chunk, in clock order. With no curve
// running or due before end, one constant fills the chunk.
void Mixer::FillGains(Path& p, int64_t from, size_t frames) {
    const int64_t end = from + static_cast<int64_t>(frames);
    if (!p.Running && (p.Pending.empty() || p.Pending.front().Start >= end)) {
        std::fill_n(p.Gains.begin(), frames, static_cast<float>(p.Gain * ControllerGain(p.Controller)));
        return;
    }
    for (size_t i = 0; i < frames; ++i) {
        const int64_t f = from + static_cast<int64_t>(i);
        while (!p.Pending.empty() && p.Pending.front().Start <= f) {
            Curve c = p.Pending.front();
            p.Pending.erase(p.Pending.begin());
            // From must be read before Active is overwritten, since ControllerAt still needs the
            // curve being replaced.
            c.From = ControllerAt(p, f);
            p.Active = c;
            p.Running = true;
        }
        double value = p.Controller;
        if (p.Running) {
            value = CurveValue(p.Active, f);
            // The end frame already carries To, which is stored so that the value holds once no
            // curve runs.
            if (f >= p.Active.Start + p.Active.Duration) {
                p.Controller = p.Active.To;
                p.Running = false;
            } else {
                p.Controller = value;
            }
        }
        p.Gains[i] = static_cast<float>(p.Gain * ControllerGain(value));
    }
}

// Adds the part of the voice that falls in this chunk to the path's bus. A looping voice of 100
// frames started at 0, in a chunk of 256 frames from 256, begins at index 256 % 100 = 56 and adds
// runs of 44, 100, 100 and 12 frames. An empty buffer must leave early, or the modulo would divide
// by zero.
void Mixer::MixVoice(const Voice& v, Path& p, int64_t from, size_t frames) {
    const int64_t chunkEnd = from + static_cast<int64_t>(frames);
    const int64_t length = static_cast<int64_t>(v.Data->Frames());
    if (length == 0)
        return;
    int64_t s = std::max(v.Start, from);
    int64_t e = std::min(v.End, chunkEnd);
    if (!v.Looping)
        e = std::min(e, v.Start + length);
    if (s >= e)
        return;
    // The first voice heard in a chunk clears the bus, so Render can skip a path that stays
    // silent.
    if (!p.Busy) {
        std::fill_n(p.Bus.begin(), frames, 0.0f);
        p.Busy = true;
    }
    const float* data = v.Data->Samples.data();
    float* bus = p.Bus.data() + (s - from);
    int64_t index = s - v.Start;
    if (v.Looping)
        index %= length;
    int64_t left = e - s;
    while (left > 0) {
        int64_t run = std::min(left, length - index);
        const float* src = data + index;
        for (int64_t i = 0; i < run; ++i)
            bus[i] += src[i];
        bus += run;
        left -= run;
        index = 0;
    }
}

void Mixer::Render(float* out, size_t frames) {
    std::lock_guard guard(Lock);
    std::fill_n(out, frames * 2, 0.0f);
    size_t done = 0;
    while (done < frames) {
        const size_t n = std::min(ChunkFrames, frames - done);
        for (auto& p : Paths)
            p->Busy = false;
        for (const auto& v : Voices)
            if (Path* p = FindPath(v.Path))
                MixVoice(v, *p, Pos, n);
        float* o = out + done * 2;
        for (auto& p : Paths) {
            // Comes before the Busy test so that fades keep moving on paths where nothing sounds.
            FillGains(*p, Pos, n);
            if (!p->Busy)
                continue;
            for (size_t i = 0; i < n; ++i) {
                const float s = p->Bus[i] * p->Gains[i];
                o[2 * i] += s;
                o[2 * i + 1] += s;
            }
        }
        // Clamping waits until all paths are summed, so 0.9, 0.6 and -0.6 still give 0.9, while
        // 0.7 and 0.6 are cut to 1.
        for (size_t i = 0; i < n * 2; ++i)
            o[i] = std::clamp(o[i], -1.0f, 1.0f);
        Pos += static_cast<int64_t>(n);
        // Pos has already moved, so a voice whose last frame was in this chunk frees its slot at
        // once. Here a looping voice leaves only through its End.
        std::erase_if(Voices, [&](const Voice& v) {
            return v.End <= Pos || (!v.Looping && v.Start + static_cast<int64_t>(v.Data->Frames()) <= Pos);
        });
        done += n;
    }
}

// Counts waiting voices as well, and stopped ones until Render drops them.
int Mixer::VoiceCount() const {
    std::lock_guard guard(Lock);
    return static_cast<int>(Voices.size());
}

int Mixer::VoiceCount(SegmentId segment) const {
    std::lock_guard guard(Lock);
    return static_cast<int>(
        std::count_if(Voices.begin(), Voices.end(), [&](const Voice& v) { return v.Segment == segment; }));
}

double Mixer::PathController(PathId path) const {
    std::lock_guard guard(Lock);
    const Path* p = FindPath(path);
    if (!p)
        return 0.0;
    // A curve due at the position starts from the value reached there, so the
    // running state gives the value either way.
    return ControllerAt(*p, Pos);
}

// An unknown path gives 0, which is also the value of full volume.
int32_t Mixer::PathVolume(PathId path) const {
    std::lock_guard guard(Lock);
    const Path* p = FindPath(path);
    return p ? p->Volume : 0;
}
