#pragma once
// Feeds a Mixer to the sound card: an SDL2 audio device at 44.1 kHz stereo
// whose callback pulls the mixer. When no device can be opened the output
// keeps the mixer's clock running in real time with the sound discarded, and
// says once on standard error why there is no sound.

#include "platform/Mixer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class AudioOutput {
public:
    explicit AudioOutput(Mixer& mixer);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // True when a device plays the sound; false when the silent clock runs.
    bool HasDevice() const { return Device != 0; }
    // Why no device could be opened ("" when one plays).
    const std::string& Failure() const { return Reason; }

private:
    static void Callback(void* user, unsigned char* stream, int length);
    void SilentClock();

    Mixer& Target;
    unsigned Device = 0;
    bool AudioInitialised = false;
    std::string Reason;
    std::thread Clock;
    std::mutex ClockLock;
    std::condition_variable ClockWake;
    bool Quit = false;
};
