#pragma once
// The frame of every fuzz target of the parsers of outside data. A target is a
// function of the input bytes that feeds them to one parser the way the game
// does and returns 0. Bad input must end in the project's own error (EError),
// which the target catches; anything else (a crash, a sanitizer report, any
// other exception) is a fault.
//
// Built for libFuzzer (TOLVANE_LIBFUZZER defined), each target's file also
// defines the fuzzer's entry; built into the replay test program, the targets
// are plain functions that the program calls with every stored input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#ifdef TOLVANE_LIBFUZZER
#define TOLVANE_FUZZ_ENTRY(Name)                                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {                               \
        return TolvaneFuzz_##Name(Data, Size);                                                              \
    }
#else
#define TOLVANE_FUZZ_ENTRY(Name)
#endif

// Declares and opens the definition of target Name.
#define TOLVANE_FUZZ_TARGET(Name)                                                                           \
    int TolvaneFuzz_##Name(const uint8_t* Data, size_t Size);                                               \
    TOLVANE_FUZZ_ENTRY(Name)                                                                                \
    int TolvaneFuzz_##Name(const uint8_t* Data, size_t Size)

namespace FuzzSupport {

inline std::string_view Bytes(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A scratch folder of this process under /tmp, made on first use and removed
// with its content when the process ends. Its path has no dot.
const std::string& ScratchDir();

// Writes bytes to the file name in the scratch folder and returns its path.
std::string WriteScratch(const std::string& name, std::string_view bytes);

// Loads a WAV file into an offline mixer and plays it once and looping.
void PlayWave(const std::string& path);

} // namespace FuzzSupport
