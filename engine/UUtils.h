#pragma once
// Small services every module uses: data folder, console, frame clock, random
// numbers, error and assertion reporting, Direct3D result bookkeeping, the
// global lock, whole-file copying with the copy list and the single-instance
// check.

#include "platform/Error.h"
#include "platform/Surface.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class SoftTexture;

namespace UUtils {

// --- data folder and console ------------------------------------------------

// The user's application-data folder (created if missing), no trailing slash.
std::string GetAppDataFolder();
// GetAppDataFolder() + "/7Tolvane/", created (mode 0700) when missing.
std::string GetDataFolder();

extern bool ConsoleOpen;
void OpenConsole();
void ConsoleLog(const std::string& line);

// --- frame clock (main thread) ------------------------------------------------

extern uint32_t LastTick;
void ResetFrameTimer();
void UpdateFrameTimer();
double FrameTime();
void AddFrameTime(double& t);
void SubFrameTime(double& t);
// Sets the frame delta directly (tests drive the clock with fixed frames).
void SetFrameTime(double seconds);

// --- random values (main thread) ----------------------------------------------

// Seeds the one generator from the high-resolution counter.
void Randomize();
// Seeds it with a fixed value (tests).
void SetRandSeed(uint64_t seed);
// A random integer in [0, n); 0 when n <= 0.
int Random(int n);
// A random fraction in [0, 1).
double Random();
// a + r * (b - a) with r a fresh fraction in [0, 1).
double RandomFloat(double a, double b);
// True with probability one half.
bool RandomBool();

// --- text and numbers ----------------------------------------------------------

// Decimal text of n with a "0" in front when n < 10: 7 -> "07", -3 -> "0-3".
std::string IntToStr2(int32_t n);
// Reads a number written with a decimal comma ("0,5", "-1,25e3", blanks
// around it allowed). A point as separator fails with EConvertError.
double StrToFloatComma(const std::string& s);
TRect FlipRectHorz(const TRect& r);
// The ASCII letters A to Z lower-cased; every other byte (UTF-8 included) as it is.
inline char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string LowerAscii(std::string s);
// The part of Path below its base folder Base ("graphics" or "audio", matched
// without case), from which ids and frame counts are read: what follows Base
// + "/" at the start of the path (the game's paths, relative to the working
// folder), else what follows the last "/" + Base + "/" in it, whatever the
// folders above hold. A path outside any such folder: the path itself when
// it is relative, its file name when it is absolute.
std::string PathBelowFolder(const std::string& Path, const std::string& Base);
inline uint32_t DWordCast(int32_t v) {
    return static_cast<uint32_t>(v);
}
inline uint32_t DWordCast2(int32_t v) {
    return static_cast<uint32_t>(v);
}

// --- errors, assertions and Direct3D results ----------------------------------

[[noreturn]] void RaiseError(const std::string& msg);
// Builds "%s (%s, line %d, address $%x, D3DLastError: %s)" and raises it.
[[noreturn]] void AssertHandler(const std::string& msg, const std::string& module, int line,
                                uintptr_t address);
// Entry of the assertion macros: derives the module from the source path and
// the address from the caller.
[[noreturn]] void AssertFailed(const char* msg, const char* file, int line);

int32_t D3DLastError();
// Records result as the last Direct3D result; true only when it is exactly 0.
bool D3DCheck(int32_t result);
std::string D3DLastErrorStr();

// --- global lock ----------------------------------------------------------------

// One recursive lock shared by the main thread and the loading thread.
void EnterGlobalLock();
// Enters the lock unless another thread holds it; false (at once) when one does.
bool TryEnterGlobalLock();
void LeaveGlobalLock();

class GlobalLockGuard {
public:
    GlobalLockGuard() { EnterGlobalLock(); }
    ~GlobalLockGuard() { LeaveGlobalLock(); }
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
};

// --- files and instances --------------------------------------------------------

void CopyFile(const std::string& src, const std::string& dst);
// Copies every pair of files the list names (see the .cpp for the grammar).
void CopyFilesFromList(const std::string& listFile);
// Splits one line of a copy list into its fields.
std::vector<std::string> SplitCopyListLine(const std::string& line);
// False when another process holds the instance named name.
bool IsFirstInstance(const std::string& name);

// --- surfaces for the texture uploads -----------------------------------------------

// Locks level 0 of Texture over Rect (the whole level when null) with Flags
// and describes the locked memory: A8R8G8B8 or A1R5G5B5, any other format
// raises "CreateDXRSurface1 failed". The caller unlocks (TextureUnlock).
void CreateDXRSurface1(SoftTexture& Texture, const TRect* Rect, Surface& Surf, uint32_t Flags);

// Unlocks level 0 of a locked texture when it goes out of scope.
class TextureUnlock {
public:
    explicit TextureUnlock(SoftTexture& Texture) : Texture(Texture) {}
    ~TextureUnlock();
    TextureUnlock(const TextureUnlock&) = delete;
    TextureUnlock& operator=(const TextureUnlock&) = delete;

private:
    SoftTexture& Texture;
};
// Packed rows of Width x 3 bytes: blue, green, red; no alpha.
void MakeDXRSurface24(void* Bits, int Width, int Height, Surface& Surf);
// Rows of Width x 4 bytes: blue, green, red, alpha.
void MakeDXRSurface32(void* Bits, int Width, int Height, Surface& Surf);
// Exchanges the lowest and the third byte and clears the top byte.
uint32_t SwapRB(uint32_t Color);

// Start-up work of the module: resets the frame clock and seeds the generator.
void InitUtils();

} // namespace UUtils

#define TOLVANE_ASSERT_MSG(cond, msg)                                                                        \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            ::UUtils::AssertFailed((msg), __FILE__, __LINE__);                                               \
    } while (0)
#define TOLVANE_ASSERT(cond) TOLVANE_ASSERT_MSG(cond, "Assertion failure")
