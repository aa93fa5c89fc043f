// A WAV sound as the engine loads it from the working folder or the cache:
// converted for the mixer and played.
#include "FuzzTarget.h"

#include "platform/Error.h"
#include "platform/Mixer.h"

TOLVANE_FUZZ_TARGET(Wav) {
    const std::string path = FuzzSupport::WriteScratch("fuzz.wav", FuzzSupport::Bytes(Data, Size));
    try {
        FuzzSupport::PlayWave(path);
    } catch (const EError&) {
    }
    return 0;
}
