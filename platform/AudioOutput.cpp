/*
 * Gives the mixer one driver: SDL's audio thread when a device opens, otherwise a thread that
 * renders into a scratch buffer at the pace of the steady clock. The constructor picks one and the
 * destructor stops it, so the Mixer must outlive this object.
 */
#include "platform/AudioOutput.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {
std::atomic<bool> FailureReported{false};
}

AudioOutput::AudioOutput(Mixer& mixer) : Target(mixer) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Reason = SDL_GetError();
    } else {
        AudioInitialised = true;
        SDL_AudioSpec want{};
        want.freq = Mixer::SampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &AudioOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No format changes are allowed, so SDL converts for the card and the callback can count
        // on stereo floats.
        Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (Device == 0)
            Reason = SDL_GetError();
    }
    if (Device != 0) {
        SDL_PauseAudioDevice(Device, 0);
        return;
    }
    if (AudioInitialised) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        AudioInitialised = false;
    }
    if (Reason.empty())
        Reason = "unknown error";
    if (!FailureReported.exchange(true))
        std::fprintf(stderr, "No sound: the audio device cannot be opened (%s)\n", Reason.c_str());
    Clock = std::thread([this] { SilentClock(); });
}

AudioOutput::~AudioOutput() {
    if (Device != 0)
        SDL_CloseAudioDevice(Device);
    if (AudioInitialised)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (Clock.joinable()) {
        {
            // Set under the lock, so the silent clock sees it either before it waits or as it
            // wakes.
            std::lock_guard guard(ClockLock);
            Quit = true;
        }
        ClockWake.notify_all();
        Clock.join();
    }
}

void AudioOutput::Callback(void* user, unsigned char* stream, int length) {
    auto* self = static_cast<AudioOutput*>(user);
    // A frame is two floats, 8 bytes, so a length of 8192 asks for 1024 frames.
    self->Target.Render(reinterpret_cast<float*>(stream), static_cast<size_t>(length) / (2 * sizeof(float)));
}

void AudioOutput::SilentClock() {
    using namespace std::chrono;
    std::vector<float> scratch(2 * 1024);
    const auto begin = steady_clock::now();
    int64_t rendered = 0;
    std::unique_lock guard(ClockLock);
    while (!Quit) {
        ClockWake.wait_for(guard, milliseconds(10));
        if (Quit)
            break;
        const auto elapsed = duration_cast<microseconds>(steady_clock::now() - begin).count();
        // Counting from the start keeps rounding errors from adding up: at 44100 Hz, 10000
        // microseconds make 441 frames due and 20000 make 882.
        const int64_t due = elapsed * Mixer::SampleRate / 1000000;
        while (rendered < due) {
            size_t n = static_cast<size_t>(std::min<int64_t>(due - rendered, 1024));
            Target.Render(scratch.data(), n);
            rendered += static_cast<int64_t>(n);
        }
    }
}
