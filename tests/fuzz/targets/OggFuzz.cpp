// An Ogg Vorbis sound: decoded into the sound cache's WAV file as the engine
// does on a first start (the volume chosen by the input's length), then loaded
// into the mixer and played.
#include "FuzzTarget.h"

#include "engine/USoundEngine.h"
#include "platform/Error.h"
#include "platform/Mixer.h"

TOLVANE_FUZZ_TARGET(Ogg) {
    const std::string ogg = FuzzSupport::WriteScratch("fuzz.ogg", FuzzSupport::Bytes(Data, Size));
    const std::string wav = FuzzSupport::ScratchDir() + "/fuzz.ogg.wav";
    try {
        TSoundEngine::ConvertOggToWav(ogg, wav, Size % 2 ? 0.5 : 1.0);
        FuzzSupport::PlayWave(wav);
    } catch (const EError&) {
    }
    return 0;
}
