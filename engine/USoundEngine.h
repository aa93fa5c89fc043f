#pragma once
// Named sounds: registering the configured sounds (Ogg Vorbis files decoded
// once into a per-user WAV cache), and playing, delaying, fading, stopping
// and setting the volume of them on the game's mixer.

#include "platform/AudioOutput.h"
#include "platform/Mixer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSound {
public:
    // Enabled false (sounds switched off) only makes the object; otherwise the
    // segment is handed to the mixer and, with no AudioPath (0), the sound
    // gets a path of its own.
    TSound(std::shared_ptr<const SoundBuffer> Segment, Mixer* Performance, Mixer::PathId AudioPath,
           bool Enabled = true);
    ~TSound();
    TSound(const TSound&) = delete;
    TSound& operator=(const TSound&) = delete;

    void Play();
    // Starts one more instance after Delay seconds, subject to the repeat throttle.
    void PlayDelayed(double Delay);
    // Moves the path's fade controller to full (FadeIn) or silence, starting
    // 15 ms after Delay seconds and lasting Duration seconds.
    void Fade(bool FadeIn, double Delay, double Duration);
    // Ends every instance that exists now, Delay seconds from now.
    void Stop(double Delay);
    // The path's volume in hundredths of a decibel, at once.
    void SetVolume(int32_t Volume);
    void SetLooping(bool Value);

    Mixer* Performance = nullptr;
    Mixer::PathId AudioPath = 0;
    std::shared_ptr<const SoundBuffer> Segment;
    Mixer::SegmentId SegmentId = 0; // the segment in the mixer (0 while disabled)
    double Ka = 1.0;
    double Kb = 0.0;
    uint32_t LastPlayTick = 0;
    bool Played = false; // LastPlayTick holds a real start
    bool Enabled = true;
    bool OwnPath = false;
};

struct TSoundEntry {
    std::string Name;
    std::unique_ptr<TSound> Sound;
    int32_t Group = 1; // bits: 1 effects, 2 music
};

class TSoundEngine {
public:
    // Reads "SoundsEnabled" from the configuration. Wnd is unused (0).
    explicit TSoundEngine(uintptr_t Wnd);
    // Offline: no audio output at all; the caller pulls Performance->Render.
    TSoundEngine(uintptr_t Wnd, bool SoundsEnabled, bool Offline);
    ~TSoundEngine();
    TSoundEngine(const TSoundEngine&) = delete;
    TSoundEngine& operator=(const TSoundEngine&) = delete;

    // Registers every "Sound" of the configuration, then sets both groups to full volume.
    void LoadSounds();
    // Registers one sound; Path is below "audio/".
    TSound* AddSound(const std::string& Path, int32_t Group, double Volume);
    // The first sound with exactly this id; raises "TSoundEngine.GetSound failed!".
    TSound* GetSound(const std::string& Id);
    void SetVolume(int32_t GroupMask, int32_t Volume);
    void StopGroup(int32_t GroupMask, double Delay);
    // The WAV file to load for a source path ("audio/..."), decoding an Ogg
    // file into the cache when its cache file is missing.
    void GetCachedWav(const std::string& Path, std::string& WavName, double Volume);
    static void ConvertOggToWav(const std::string& OggPath, const std::string& WavName, double Volume);

    // The mixer is declared first so that the output pulling from it always
    // ends before it does.
    std::unique_ptr<Mixer> Performance;
    std::unique_ptr<AudioOutput> DirectMusic; // none while disabled or offline
    Mixer::PathId DefaultAudioPath = 0; // shared by every effect; 0 while disabled
    std::vector<TSoundEntry> Sounds;
    bool Enabled = false;
};

namespace USoundEngine {

extern std::unique_ptr<TSoundEngine> SoundEngine;

void CreateSoundEngine(uintptr_t Wnd);
void FreeSoundEngine();

// Raises the description of a failed mixer result; success passes.
void CheckDMusic(int32_t Result);
// 1536 ticks per second (120 beats a minute, 768 ticks a beat), halves to even.
int32_t MusicTimeFromSeconds(double Seconds);
int64_t FramesFromMilliseconds(int64_t Ms);
int64_t FramesFromMusicTime(int64_t MusicTime);

// The path below "audio/" (UUtils::PathBelowFolder) lower-cased and cut before
// its first dot: "audio/FX/Gem Fall.ogg" -> "fx/gem fall".
std::string MakeSoundId(const std::string& Path);
// The last three characters, lower-cased.
std::string GetSoundExtension(const std::string& Name);
void ForceDirectory(const std::string& Path);
// Multiplies every little-endian 16-bit sample of a block by Volume, rounding
// halves to even and saturating at the 16-bit range.
void ScaleSamples(unsigned char* Block, size_t Bytes, double Volume);
void CreateAudioCacheFolders();
// Whether a relative path has no ".." part, so that it stays below whatever
// folder it is taken in.
bool StaysBelow(const std::string& Path);
// The bytes to set aside for a decoded stream that claims ClaimedFrames frames
// of BlockAlign bytes: the claim is only a hint (a damaged file may claim
// anything), so it is bounded in bytes, whatever the channel count.
size_t CacheReservation(int64_t ClaimedFrames, uint16_t BlockAlign);

} // namespace USoundEngine
