/*
 * Turns the configured sounds into mixer segments, and plays, fades, stops and sets the volume of
 * them. Loading runs from LoadSounds through AddSound, which gets a WAV path from GetCachedWav
 * (decoding an Ogg source when the cache has no file for it), loads that file and wraps it in a
 * TSound. A TSound keeps the mixer's ids and converts delays in seconds to frame positions counted
 * from the mixer's current position. Sounds hold a plain pointer to the engine's mixer, so they
 * must be destroyed before it. With sounds disabled the entries still exist, but their playback
 * methods return at once.
 */
#include "engine/USoundEngine.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"
#include "engine/UWaveWriter.h"
#include "platform/Clock.h"
#include "platform/FileIO.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>

using namespace USoundEngine;

// --- global routines ---------------------------------------------------------------

namespace USoundEngine {

std::unique_ptr<TSoundEngine> SoundEngine;

void CreateSoundEngine(uintptr_t Wnd) {
    // On a second call the new engine is complete before the old one is destroyed, so both exist
    // for a moment; if the constructor throws, the old engine stays.
    SoundEngine = std::make_unique<TSoundEngine>(Wnd);
}

void FreeSoundEngine() {
    SoundEngine.reset();
}

void CheckDMusic(int32_t Result) {
    if (Result < 0)
        UUtils::RaiseError(MixerResultText(Result));
}

int32_t MusicTimeFromSeconds(double Seconds) {
    double t = std::nearbyint(1536.0 * Seconds);
    // Written as a negated range test so that NaN fails as well. The 32-bit range ends at about
    // 1398101 seconds, some 16 days.
    if (!(t >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          t <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        UUtils::RaiseError("Invalid floating point operation");
    return static_cast<int32_t>(t);
}

int64_t MillisecondsFromSeconds(double Seconds) {
    const double ms = std::nearbyint(Seconds * 1000);
    // Beyond a few hundred years of delay nothing is meaningful; NaN fails too.
    if (!(std::fabs(ms) <= 1e13))
        UUtils::RaiseError("Invalid floating point operation");
    return static_cast<int64_t>(ms);
}

int64_t FramesFromMilliseconds(int64_t Ms) {
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(Ms) * Mixer::SampleRate / 1000.0));
}

int64_t FramesFromMusicTime(int64_t MusicTime) {
    // Times that come through MusicTimeFromSeconds are thus rounded twice, first to 1/1536 s:
    // 0.0003 s is 0.46 ticks, so it becomes 0 ticks and 0 frames.
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(MusicTime) * Mixer::SampleRate / 1536.0));
}

std::string MakeSoundId(const std::string& Path) {
    std::string id = UUtils::LowerAscii(UUtils::PathBelowFolder(Path, "audio"));
    // The first dot anywhere counts, even one in a folder name, and files that differ only after
    // it share an id.
    auto dot = id.find('.');
    if (dot != std::string::npos)
        id.erase(dot);
    return id;
}

std::string GetSoundExtension(const std::string& Name) {
    // Goes by position and looks for no dot. A name of three characters or fewer is returned
    // whole, which also keeps the subtraction from wrapping.
    return UUtils::LowerAscii(Name.size() > 3 ? Name.substr(Name.size() - 3) : Name);
}

void ForceDirectory(const std::string& Path) {
    if (FileIO::DirectoryExists(Path))
        return;
    // A failed mkdir is accepted when the folder exists by now, as when another process made it
    // after the first test. One level is made per call, so the parent must exist.
    if (::mkdir(Path.c_str(), 0755) != 0 && !FileIO::DirectoryExists(Path))
        throw EInOutError("Cannot create folder \"" + Path + "\": " + std::strerror(errno));
}

void ScaleSamples(unsigned char* Block, size_t Bytes, double Volume) {
    // Adding and taking away 1.5 * 2^52 rounds a double of magnitude below 2^51
    // to the nearest whole number, halves to even, in the default rounding mode;
    // clamping first keeps every value in that range. Unlike a libm call this
    // lets the loop vectorise.
    constexpr double Round = 6755399441055744.0;
    // An odd last byte is no whole sample and stays unchanged.
    const size_t count = Bytes / 2;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = Block + 2 * i;
        // Built from single bytes, so the host's byte order does not matter; the cast restores the
        // sign: FF FF is 65535, then -1.
        const int16_t s = static_cast<int16_t>(p[0] | (p[1] << 8));
        // With Volume 2 a sample of 20000 gives 40000 and is held at 32767; with Volume 0.5 a
        // sample of 5 gives 2.5 and rounds to 2.
        const double v = (std::clamp(s * Volume, -32768.0, 32767.0) + Round) - Round;
        const uint16_t out = static_cast<uint16_t>(static_cast<int16_t>(v));
        Block[2 * i] = static_cast<unsigned char>(out & 0xFF);
        Block[2 * i + 1] = static_cast<unsigned char>(out >> 8);
    }
}

namespace {
// The data folder without its trailing slash.
std::string DataFolderBase() {
    std::string folder = UUtils::GetDataFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}
} // namespace

bool StaysBelow(const std::string& Path) {
    size_t start = 0;
    for (;;) {
        const size_t end = Path.find('/', start);
        // Compares whole parts between slashes: "a/../b" is refused, "a/..b" passes. After a
        // trailing slash start equals the length, which compare accepts as an empty part.
        if (Path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

size_t CacheReservation(int64_t ClaimedFrames, uint16_t BlockAlign) {
    // Ten minutes of 44.1 kHz stereo: the demo's longest track is well below.
    constexpr int64_t MaxBytes = int64_t{44100} * 60 * 10 * 4;
    // ov_pcm_total reports failure as a negative number, which ends here as no reservation.
    if (ClaimedFrames <= 0 || BlockAlign == 0)
        return 0;
    // Limiting the frames before multiplying keeps a huge claim from overflowing. With BlockAlign
    // 4 the limit is 26460000 frames, or 105840000 bytes, while a claim of 1000 frames gives 4000.
    return static_cast<size_t>(std::min(ClaimedFrames, MaxBytes / BlockAlign) * BlockAlign);
}

void CreateAudioCacheFolders() {
    const std::string base = DataFolderBase();
    // The parent comes first, because ForceDirectory does not create missing parents.
    ForceDirectory(base + "/audio");
    ForceDirectory(base + "/audio/fx");
    ForceDirectory(base + "/audio/tracks");
}

} // namespace USoundEngine

// --- TSound ----------------------------------------------------------------------------

TSound::TSound(std::shared_ptr<const SoundBuffer> Segment, Mixer* Performance, Mixer::PathId AudioPath,
               bool Enabled)
    : Segment(std::move(Segment)), Enabled(Enabled) {
    // A disabled sound keeps a null Performance and zero ids, so a method that uses them has to
    // test Enabled first.
    if (!Enabled)
        return;
    this->Performance = Performance;
    // The parameter of the same name was moved from in the initialiser list, so the member must be
    // named explicitly.
    SegmentId = Performance->AddSegment(this->Segment);
    if (AudioPath != 0) {
        this->AudioPath = AudioPath;
    } else {
        // Fade and SetVolume act on the path, so a sound needs its own one to be faded or set
        // apart from the others.
        this->AudioPath = Performance->CreatePath();
        OwnPath = true;
    }
    Ka = 1.0;
    Kb = 0.0;
    LastPlayTick = 0;
}

TSound::~TSound() {
    if (!Enabled)
        return;
    // Ends every instance at once, then hands the segment and an own path back.
    Performance->RemoveSegment(SegmentId);
    if (OwnPath)
        Performance->RemovePath(AudioPath);
}

void TSound::Play() {
    PlayDelayed(0);
}

void TSound::PlayDelayed(double Delay) {
    if (!Enabled)
        return;
    const uint32_t now = Clock::TickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ticks, or 0.032 s.
    const double elapsed = static_cast<uint32_t>(now - LastPlayTick) * 0.001;
    // Within Kb seconds of the last accepted start, the chance to play grows linearly from Ka to
    // 1. With Ka 0.2, Kb 0.5 and 0.25 s elapsed, the draw must be below 0.2 + 0.8 * 0.5 = 0.6. The
    // default Kb of 0 never enters this branch, so nothing is throttled or divided by zero.
    if (Played && elapsed < Kb) {
        const double r = UUtils::Random();
        if (!(r < Ka + (1 - Ka) * elapsed / Kb))
            return;
    }
    // Set only for accepted requests, so dropped ones do not prolong the throttle. It marks the
    // time of the request, not of the delayed start.
    LastPlayTick = now;
    Played = true;
    const int64_t start =
        Performance->Position() + FramesFromMilliseconds(MillisecondsFromSeconds(Delay));
    // The mixer may have moved past start since Position was read; the instance is then queued
    // again for the earliest moment instead of being lost.
    if (Performance->Play(SegmentId, AudioPath, start) == MixerTimePast)
        Performance->Play(SegmentId, AudioPath, Mixer::AsSoonAsPossible);
}

void TSound::Fade(bool FadeIn, double Delay, double Duration) {
    if (!Enabled)
        return;
    const int64_t ms = MillisecondsFromSeconds(Delay) + 15;
    const int64_t start = Performance->Position() + FramesFromMilliseconds(ms);
    const int64_t duration = FramesFromMusicTime(MusicTimeFromSeconds(Duration));
    // Fades whatever plays on this path: for a sound on the shared effects path, that includes the
    // other effects.
    CheckDMusic(Performance->FadePath(AudioPath, start, duration, FadeIn ? Mixer::MaxController : 0.0));
}

void TSound::Stop(double Delay) {
    if (!Enabled)
        return;
    const int64_t at = Performance->Position() + FramesFromMusicTime(MusicTimeFromSeconds(Delay));
    CheckDMusic(Performance->Stop(SegmentId, at));
}

void TSound::SetVolume(int32_t Volume) {
    if (!Enabled)
        return;
    Performance->SetPathVolume(AudioPath, Volume);
}

void TSound::SetLooping(bool Value) {
    if (!Enabled)
        return;
    CheckDMusic(Performance->SetSegmentLooping(SegmentId, Value));
}

// --- TSoundEngine ----------------------------------------------------------------------

namespace {
bool SoundsEnabledInConfig() {
    // Runs while the constructor's arguments are evaluated, so the configuration must be loaded
    // before CreateSoundEngine is called.
    TOLVANE_ASSERT_MSG(UUtils::Config != nullptr, "No configuration loaded");
    return UUtils::Config->Get_SoundsEnabled() != 0;
}
} // namespace

TSoundEngine::TSoundEngine(uintptr_t Wnd) : TSoundEngine(Wnd, SoundsEnabledInConfig(), false) {}

TSoundEngine::TSoundEngine(uintptr_t /*Wnd*/, bool SoundsEnabled, bool Offline) : Enabled(SoundsEnabled) {
    // Made even with sounds off, because the destructor calls StopAll on it without a test.
    Performance = std::make_unique<Mixer>(256);
    if (!Enabled)
        return;
    if (!Offline)
        DirectMusic = std::make_unique<AudioOutput>(*Performance);
    DefaultAudioPath = Performance->CreatePath();
}

TSoundEngine::~TSoundEngine() {
    // The sounds go first, since their destructors hand segments and paths back to the mixer; the
    // output goes next, while the mixer it pulls from still exists.
    Performance->StopAll();
    for (auto& entry : Sounds)
        entry.Sound.reset();
    Sounds.clear();
    DirectMusic.reset();
}

void TSoundEngine::LoadSounds() {
    TOLVANE_ASSERT_MSG(UUtils::Config != nullptr, "No configuration loaded");
    IXMLSoundTypeList* list = UUtils::Config->Get_Sound();
    for (int i = 0; i < list->Count(); ++i) {
        IXMLSoundType* item = list->Get_Item(i);
        int32_t group = 1;
        if (item->HasAttribute("IsMusic") && item->ReadAttribute("IsMusic").AsInteger() != 0)
            group = 2;
        // Vol is a linear factor for the samples, applied during decoding, not a mixer volume in
        // hundredths of a decibel.
        TSound* sound = AddSound(item->Get_Src(), group, UUtils::StrToFloatComma(item->Get_Vol()));
        if (item->HasAttribute("Ka"))
            sound->Ka = UUtils::StrToFloatComma(item->Get_Ka());
        if (item->HasAttribute("Kb"))
            sound->Kb = UUtils::StrToFloatComma(item->Get_Kb());
    }
    // Reaches only entries that are already registered, so it has to follow the loop.
    SetVolume(1, 0);
    SetVolume(2, 0);
}

TSound* TSoundEngine::AddSound(const std::string& Path, int32_t Group, double Volume) {
    const std::string path = "audio/" + Path;
    std::string wavName;
    GetCachedWav(path, wavName, Volume);
    auto segment = LoadWaveFile(wavName);
    // Bit 1 selects the shared path; without it the 0 makes TSound create its own. Bit 2 adds
    // looping, so music gets a separate path and repeats.
    auto sound = std::make_unique<TSound>(std::move(segment), Performance.get(),
                                          (Group & 1) ? DefaultAudioPath : 0, Enabled);
    if (Group & 2)
        sound->SetLooping(true);
    // Taken before the move. It stays valid when Sounds grows, because the vector moves the owning
    // pointers, not the sounds.
    TSound* result = sound.get();
    Sounds.push_back(TSoundEntry{MakeSoundId(path), std::move(sound), Group});
    return result;
}

// Ids are stored lower-cased and without extension, and the comparison is exact, so Id must come
// in that form.
TSound* TSoundEngine::GetSound(const std::string& Id) {
    for (auto& entry : Sounds)
        if (entry.Name == Id)
            return entry.Sound.get();
    UUtils::RaiseError("TSoundEngine.GetSound failed!");
}

void TSoundEngine::SetVolume(int32_t GroupMask, int32_t Volume) {
    for (auto& entry : Sounds)
        if (entry.Group & GroupMask)
            entry.Sound->SetVolume(Volume);
}

void TSoundEngine::StopGroup(int32_t GroupMask, double Delay) {
    for (auto& entry : Sounds)
        if (entry.Group & GroupMask)
            entry.Sound->Stop(Delay);
}

void TSoundEngine::GetCachedWav(const std::string& Path, std::string& WavName, double Volume) {
    const std::string ext = GetSoundExtension(Path);
    if (ext == "wav") {
        WavName = Path;
    } else if (ext == "ogg") {
        // The cache file is the source's path below the data folder: a ".."
        // in it would write elsewhere.
        if (!StaysBelow(Path))
            UUtils::RaiseError("TSoundEngine.GetCachedWav failed: the source \"" + Path +
                               "\" leads out of its folder, so its cache file would lie outside the data folder");
        CreateAudioCacheFolders();
        WavName = UUtils::GetDataFolder() + Path + ".wav";
        // The cache file's own folder, for sources in any other sub-folder.
        FileIO::MakeDirectories(FileIO::DirectoryOf(WavName));
        // Only the file's presence is tested: an existing cache file keeps the samples and volume
        // it was decoded with.
        if (!FileIO::FileExists(WavName))
            ConvertOggToWav(Path, WavName, Volume);
    } else {
        UUtils::RaiseError("TSoundEngine.GetCachedWav failed");
    }
}

// --- decoding ----------------------------------------------------------------------------

namespace {

// The file stream the decoder reads through its callbacks.
struct OggStream {
    std::FILE* File = nullptr;
    ~OggStream() {
        if (File)
            std::fclose(File);
    }
};

size_t ReadCallback(void* ptr, size_t size, size_t count, void* source) {
    return std::fread(ptr, size, count, static_cast<OggStream*>(source)->File);
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    return ::fseeko(static_cast<OggStream*>(source)->File, static_cast<off_t>(offset), whence);
}

int CloseCallback(void* source) {
    auto* stream = static_cast<OggStream*>(source);
    int result = stream->File ? std::fclose(stream->File) : 0;
    // Cleared so that the destructor of OggStream does not close the file a second time.
    stream->File = nullptr;
    return result;
}

long TellCallback(void* source) {
    return static_cast<long>(::ftello(static_cast<OggStream*>(source)->File));
}

struct VorbisDecoder {
    OggVorbis_File File{};
    bool Open = false;
    ~VorbisDecoder() {
        if (Open)
            ov_clear(&File);
    }
};

} // namespace

void TSoundEngine::ConvertOggToWav(const std::string& OggPath, const std::string& WavName, double Volume) {
    OggStream stream;
    stream.File = std::fopen(OggPath.c_str(), "rbe");
    if (!stream.File)
        throw EInOutError("Cannot open file \"" + OggPath + "\": " + std::strerror(errno));
    // Declared after stream and so destroyed before it: ov_clear calls CloseCallback, which still
    // needs the stream.
    VorbisDecoder decoder;
    const ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
    // On failure vorbisfile leaves the file open and Open stays false, so ov_clear is skipped and
    // OggStream closes the file.
    if (ov_open_callbacks(&stream, &decoder.File, nullptr, 0, callbacks) < 0)
        UUtils::RaiseError("ov_open_callbacks failed");
    decoder.Open = true;

    const vorbis_info* info = ov_info(&decoder.File, -1);
    TOLVANE_ASSERT(info != nullptr);
    TWaveFormatEx format;
    format.FormatTag = 1;
    format.Channels = static_cast<uint16_t>(info->channels);
    format.SamplesPerSec = static_cast<uint32_t>(info->rate);
    format.BitsPerSample = 16;
    // Two bytes per sample and channel: stereo gives 4, and at 44100 Hz 176400 bytes per second.
    format.BlockAlign = static_cast<uint16_t>(format.Channels * 2);
    format.AvgBytesPerSec = format.SamplesPerSec * format.BlockAlign;
    format.Size = 0;

    TWaveWriter writer(WavName, format, CacheReservation(ov_pcm_total(&decoder.File, -1), format.BlockAlign));

    const bool scale = std::fabs(Volume - 1) > 0.00001;
    char buffer[2048];
    int section = 0;
    for (;;) {
        // Asks for little-endian, 2-byte, signed samples, the layout ScaleSamples expects. The
        // result is a byte count, often less than the buffer holds.
        const long got = ov_read(&decoder.File, buffer, sizeof buffer, 0, 2, 1, &section);
        if (got == 0)
            break;
        // Gaps in the data, which vorbisfile reports as negative codes and lets a caller skip, end
        // the conversion too.
        if (got < 0)
            UUtils::RaiseError("TSoundEngine.ConvertOggToWav: the Ogg Vorbis stream is damaged");
        if (got % 2 != 0)
            UUtils::RaiseError("TSoundEngine.ConvertOggToWav failed");
        if (scale)
            ScaleSamples(reinterpret_cast<unsigned char*>(buffer), static_cast<size_t>(got), Volume);
        uint32_t written = 0;
        writer.Write(static_cast<uint32_t>(got), buffer, written);
    }
    // Reached only when the stream ended without error; a failure above leaves through the
    // writer's destructor instead.
    writer.Close();
}
