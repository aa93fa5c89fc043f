/*
 * Supplies process-wide helpers as free functions over a little shared state: the frame delta, one
 * random generator, the last Direct3D result and one recursive lock. Failures surface as
 * exceptions: a failed assertion goes through AssertFailed to AssertHandler, which adds the result
 * last stored by D3DCheck and ends in RaiseError. InitUtils has to run before the first frame
 * update, because the stored tick starts at zero and the first delta would otherwise be measured
 * from there. File copying and folder lookup build on the platform layer and turn its failures
 * into messages of their own.
 */
#include "engine/UUtils.h"

#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/SoftDevice.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace UUtils {

// --- data folder and console ------------------------------------------------

std::string GetAppDataFolder() {
    std::string folder = Paths::DataHome();
    if (folder.empty())
        RaiseError("SHGetSpecialFolderPath failed!");
    FileIO::MakeDirectories(folder, 0700);
    return folder;
}

std::string GetDataFolder() {
    std::string folder = GetAppDataFolder() + "/7Tolvane";
    // The second existence test accepts a folder that another process created between the first
    // test and mkdir.
    if (!FileIO::DirectoryExists(folder) && ::mkdir(folder.c_str(), 0700) != 0 &&
        !FileIO::DirectoryExists(folder))
        throw EInOutError("Cannot create folder \"" + folder + "\"");
    return folder + "/";
}

bool ConsoleOpen = false;

void OpenConsole() {
    ConsoleOpen = true;
}

void ConsoleLog(const std::string& line) {
    if (!ConsoleOpen)
        return;
    // Flushes after every line, so the text is out even if the program stops right afterwards.
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF ||
        std::fflush(stdout) != 0)
        throw EInOutError("Cannot write to the console");
}

// --- frame clock ----------------------------------------------------------------

namespace {
double FrameDelta = 0;
}

uint32_t LastTick = 0;

void ResetFrameTimer() {
    // A zero delta means nothing moves until the next update has measured a real interval.
    FrameDelta = 0;
    LastTick = Clock::TickCount();
}

void UpdateFrameTimer() {
    uint32_t now = Clock::TickCount();
    // Unsigned subtraction gives the true elapsed time across a wrap of the tick.
    uint32_t elapsed = now - LastTick;
    // Scales ticks by a thousandth: 16 ticks give 0.016. Across a wrap, now = 5 and LastTick =
    // 0xFFFFFFFB still give 10 ticks, so 0.010.
    FrameDelta = elapsed * 0.001;
    LastTick = now;
}

double FrameTime() {
    return FrameDelta;
}
void AddFrameTime(double& t) {
    t = FrameDelta + t;
}
void SubFrameTime(double& t) {
    t = t - FrameDelta;
}
void SetFrameTime(double seconds) {
    FrameDelta = seconds;
}

// --- random values --------------------------------------------------------------

namespace {
// PCG32: small, fast and the same on every platform.
struct Pcg32 {
    uint64_t state = 0x853c49e6748fea9bULL;
    uint64_t inc = 0xda3e39cb94b95bdbULL;
    // Advances the state modulo 2^64 and derives the output from the state before the step; the
    // top five bits of that old state choose the rotation.
    uint32_t Next() {
        uint64_t old = state;
        state = old * 6364136223846793005ULL + inc;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        // Masking with 31 keeps the left shift at 0 when rot is 0; a shift by 32 would be
        // undefined.
        return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
    }
    void Seed(uint64_t seed) {
        state = 0;
        // The increment must be odd for the generator to run through its full period. The seed
        // sets both increment and state, and the two steps mix it in, so equal seeds repeat the
        // same sequence.
        inc = (seed << 1u) | 1u;
        Next();
        state += seed;
        Next();
    }
} Generator;
} // namespace

void Randomize() {
    Generator.Seed(Clock::HighResolutionCounter());
}
void SetRandSeed(uint64_t seed) {
    Generator.Seed(seed);
}

int Random(int n) {
    // Returns without drawing, so such a call does not advance the sequence.
    if (n <= 0)
        return 0;
    // Takes the high half of a 64-bit product instead of a remainder. With n = 6, a draw of
    // 0x80000000 gives 3 and the largest draw, 0xFFFFFFFF, gives 5, so n itself is never reached.
    return static_cast<int>((static_cast<uint64_t>(Generator.Next()) * static_cast<uint64_t>(n)) >> 32);
}

double Random() {
    // Multiplies by 2^-32, which a double holds exactly; the largest draw therefore stays below 1.
    return Generator.Next() * (1.0 / 4294967296.0);
}

double RandomFloat(double a, double b) {
    return a + Random() * (b - a);
}

bool RandomBool() {
    return Random(2) == 0;
}

// --- text and numbers -------------------------------------------------------------

std::string IntToStr2(int32_t n) {
    std::string s = std::to_string(n);
    return n < 10 ? "0" + s : s;
}

// Copies the accepted characters into plain with a point for the comma, then lets from_chars
// convert it, so the result does not depend on the locale. For example "1,25e3" becomes "1.25e3"
// and yields 1250.
double StrToFloatComma(const std::string& s) {
    auto fail = [&]() -> double { throw EConvertError("'" + s + "' is not a valid floating point value"); };
    auto isBlank = [](char c) { return c >= 1 && c <= ' '; };
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    std::string plain;
    size_t i = b;
    // A leading plus is accepted but not copied, because from_chars rejects one.
    if (i < e && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            plain += '-';
        ++i;
    }
    int digits = 0;
    while (i < e && s[i] >= '0' && s[i] <= '9') {
        plain += s[i++];
        ++digits;
    }
    if (i < e && s[i] == ',') {
        plain += '.';
        ++i;
        while (i < e && s[i] >= '0' && s[i] <= '9') {
            plain += s[i++];
            ++digits;
        }
    }
    // Digits on both sides of the comma are counted together, so ",5" and "5," pass while a lone
    // "," or an empty text fails.
    if (digits == 0)
        return fail();
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < e && (s[i] == '+' || s[i] == '-'))
            plain += s[i++];
        int expDigits = 0;
        while (i < e && s[i] >= '0' && s[i] <= '9') {
            plain += s[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return fail();
    }
    // Anything left over is an error; "1.5" ends up here because scanning stops at the point.
    if (i != e)
        return fail();
    double value = 0;
    auto res = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // Also catches values a double cannot hold, such as "1e999".
    if (res.ec != std::errc() || res.ptr != plain.data() + plain.size())
        return fail();
    return value;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        c = LowerAscii(c);
    return s;
}

std::string PathBelowFolder(const std::string& Path, const std::string& Base) {
    // Lower-casing keeps the length, so positions found in the copy are valid in Path, whose own
    // case is returned.
    const std::string lower = LowerAscii(Path);
    const std::string folder = LowerAscii(Base) + "/";
    if (lower.starts_with(folder))
        return Path.substr(folder.size());
    // The added 1 skips the slash before the folder. With Base "graphics", "/x/Graphics/a/b.png"
    // matches at 2, and 2 + 1 + 9 = 12 is where "a/b.png" starts.
    if (const size_t at = lower.rfind("/" + folder); at != std::string::npos)
        return Path.substr(at + 1 + folder.size());
    if (Path.starts_with("/"))
        return Path.substr(Path.rfind('/') + 1);
    return Path;
}

TRect FlipRectHorz(const TRect& r) {
    // Swaps the two edges: a rectangle from 10 to 20 becomes one from 20 to 10, and a second flip
    // restores it.
    return TRect{r.Right, r.Top, r.Left, r.Bottom};
}

// --- errors, assertions and Direct3D results --------------------------------------

void RaiseError(const std::string& msg) {
    throw EError(msg);
}

namespace {
// One value for all threads, so an assertion message shows the latest result stored by whichever
// thread came last.
std::atomic<int32_t> LastD3DResult{0};
}

void AssertHandler(const std::string& msg, const std::string& module, int line, uintptr_t address) {
    char addr[32];
    // A return address points just past the call; one less falls inside the call instruction and
    // so belongs to the failing statement.
    std::snprintf(addr, sizeof addr, "%llX", static_cast<unsigned long long>(address - 1));
    RaiseError(msg + " (" + module + ", line " + std::to_string(line) + ", address $" + addr +
               ", D3DLastError: " + D3DLastErrorStr() + ")");
}

// Must stay a real call: if it were inlined, the return address would be that of an outer caller.
__attribute__((noinline)) void AssertFailed(const char* msg, const char* file, int line) {
    auto address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    std::string module = file;
    // Strips the folders and then everything from the first dot, so "engine/UUtils.cpp" is
    // reported as "UUtils".
    if (auto slash = module.find_last_of('/'); slash != std::string::npos)
        module.erase(0, slash + 1);
    if (auto dot = module.find('.'); dot != std::string::npos)
        module.erase(dot);
    AssertHandler(msg ? msg : "Assertion failure", module, line, address);
}

int32_t D3DLastError() {
    return LastD3DResult.load();
}

bool D3DCheck(int32_t result) {
    LastD3DResult.store(result);
    return result == 0;
}

std::string D3DLastErrorStr() {
    return std::to_string(D3DLastError());
}

// --- global lock --------------------------------------------------------------------

namespace {
// A thread that already holds the lock may enter again, but each entry needs its own leave before
// other threads can get in.
std::recursive_mutex& TheGlobalLock() {
    // Created on first use; a function-local static makes that first use thread-safe.
    static std::recursive_mutex lock;
    return lock;
}
} // namespace

void EnterGlobalLock() {
    TheGlobalLock().lock();
}
bool TryEnterGlobalLock() {
    return TheGlobalLock().try_lock();
}
void LeaveGlobalLock() {
    TheGlobalLock().unlock();
}

// --- surfaces for the texture uploads -----------------------------------------------

void CreateDXRSurface1(SoftTexture& Texture, const TRect* Rect, Surface& Surf, uint32_t Flags) {
    SurfaceDesc desc;
    TOLVANE_ASSERT(D3DCheck(Texture.GetLevelDesc(0, desc)));
    // Filled in a local and handed over at the end, so Surf is unchanged when a step raises.
    Surface s;
    switch (desc.Format) {
    case PixelFormat::A8R8G8B8:
        s.BitsPerPixel = 32;
        s.BlueMask = 0x000000FF;
        s.GreenMask = 0x0000FF00;
        s.RedMask = 0x00FF0000;
        s.AlphaMask = 0xFF000000;
        break;
    case PixelFormat::A1R5G5B5:
        // Five bits per colour and one for alpha: blue in bits 0 to 4, green in 5 to 9, red in 10
        // to 14, alpha in 15.
        s.BitsPerPixel = 16;
        s.BlueMask = 0x001F;
        s.GreenMask = 0x03E0;
        s.RedMask = 0x7C00;
        s.AlphaMask = 0x8000;
        break;
    default:
        RaiseError("CreateDXRSurface1 failed");
    }
    // Locking waits until the format is accepted, so the raise above leaves no lock behind.
    LockedRect locked;
    TOLVANE_ASSERT(D3DCheck(Texture.LockRect(0, locked, Rect, Flags)));
    // The size is that of the locked area, while the pitch comes from the lock: rows must be
    // stepped by Pitch, not by width times pixel size.
    s.Width = Rect ? Rect->Width() : desc.Width;
    s.Height = Rect ? Rect->Height() : desc.Height;
    s.Bits = static_cast<uint8_t*>(locked.Bits);
    s.Pitch = locked.Pitch;
    Surf = s;
}

void MakeDXRSurface24(void* Bits, int Width, int Height, Surface& Surf) {
    // Describes the caller's memory without copying it, so the buffer must outlive the use of
    // Surf. Rows have no padding: a width of 5 gives a pitch of 15.
    Surf = Surface{Width, Height, 24, static_cast<uint8_t*>(Bits), Width * 3, 0xFF0000, 0xFF00, 0xFF, 0};
}

void MakeDXRSurface32(void* Bits, int Width, int Height, Surface& Surf) {
    Surf = Surface{Width, Height, 32, static_cast<uint8_t*>(Bits), Width * 4,
                   0xFF0000, 0xFF00, 0xFF, 0xFF000000};
}

TextureUnlock::~TextureUnlock() {
    // Not passed to D3DCheck, so the recorded result survives for an error message while an
    // exception unwinds.
    Texture.UnlockRect(0);
}

uint32_t SwapRB(uint32_t Color) {
    // For example 0xFF112233 becomes 0x00332211.
    return ((Color & 0xFF) << 16) | (Color & 0xFF00) | ((Color >> 16) & 0xFF);
}

// --- files and instances ----------------------------------------------------------

void CopyFile(const std::string& src, const std::string& dst) {
    // Reading and writing report the same text. The source is read completely before the
    // destination is touched, so an unreadable source leaves the destination alone.
    std::string failure = "CopyFile failed: \"" + src + "\" -> \"" + dst + "\"";
    std::string data;
    try {
        data = FileIO::ReadWholeFile(src);
    } catch (const EInOutError&) {
        RaiseError(failure);
    }
    try {
        FileIO::WriteFileAtomic(dst, data);
    } catch (const EInOutError&) {
        RaiseError(failure);
    }
}

// Fields are separated by a comma or by blanks (every character from code 1 to
// the space); blanks around a field are skipped; a field in double quotes may
// hold blanks and commas, two double quotes standing for one; a comma at the
// very end of the line adds one empty field.
std::vector<std::string> SplitCopyListLine(const std::string& line) {
    std::vector<std::string> fields;
    auto isBlank = [](char c) { return c >= 1 && c <= ' '; };
    // The line ends at a NUL byte, as a C string would.
    size_t p = 0, n = std::min(line.size(), line.find('\0'));
    while (p < n && isBlank(line[p]))
        ++p;
    while (p < n) {
        std::string field;
        if (line[p] == '"') {
            ++p;
            while (p < n) {
                if (line[p] == '"') {
                    // Two quotes inside a quoted field give one: "a""b" is read as a"b. A field
                    // with no closing quote runs to the end of the line.
                    if (p + 1 < n && line[p + 1] == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += line[p++];
            }
        } else {
            // Stops at once on a comma, which is how "a,,b" gets its empty middle field.
            while (p < n && !isBlank(line[p]) && line[p] != ',')
                field += line[p++];
        }
        fields.push_back(field);
        while (p < n && isBlank(line[p]))
            ++p;
        if (p < n && line[p] == ',') {
            // Applies only when the comma is the last character; a comma followed by nothing but
            // blanks adds no field.
            if (p + 1 == n)
                fields.emplace_back();
            do
                ++p;
            while (p < n && isBlank(line[p]));
        }
    }
    return fields;
}

// Copies while it parses, so an error stops at that line and the copies made before it remain.
void CopyFilesFromList(const std::string& listFile) {
    std::string text = FileIO::ReadWholeFile(listFile);
    size_t start = 0;
    int lineNo = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blank lines count too, so the number in the error matches the line in the file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto fields = SplitCopyListLine(line);
        if (fields.empty())
            continue; // a blank line
        // Fields after the second are ignored.
        if (fields.size() < 2)
            RaiseError("CopyFilesFromList failed: line " + std::to_string(lineNo) + " of \"" + listFile +
                       "\" names no destination: " + line);
        CopyFile(fields[0], fields[1]);
    }
}

bool IsFirstInstance(const std::string& name) {
    std::string folder = Paths::RuntimeDir();
    if (folder.empty() || !FileIO::DirectoryExists(folder)) {
        folder = GetDataFolder();
        // GetDataFolder ends in a slash; removing it gives the same form as the runtime folder.
        folder.pop_back();
    }
    return InstanceLock::Acquire(folder, name);
}

void InitUtils() {
    ResetFrameTimer();
    Randomize();
}

} // namespace UUtils
