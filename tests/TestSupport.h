#pragma once
// Small helpers shared by the tests of every layer.

#include "platform/Error.h"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The build runs under AddressSanitizer (GCC and Clang): whole-program tests
// do fewer rounds there, where every frame costs several times more.
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_ASAN 1
#endif
#endif
#if TOLVANE_ASAN
inline constexpr bool Sanitized = true;
// The sanitizer's allocator replaces malloc, so mallinfo2 does not see it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
inline constexpr bool Sanitized = false;
#endif

// The bytes the heap has handed out and not taken back (the sanitizer's
// allocator counts its own).
inline size_t HeapInUse() {
#if TOLVANE_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// A scratch folder under /tmp, removed with everything in it at the end of
// the scope. Its path has no dot, so frame counts read from file names come
// from the names alone.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/tolvane-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// An environment variable set (or, with nullptr, removed) for the scope and
// put back as it was at its end, also when an assertion ends the test early.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The message of the EError that f raises, or "(no failure)".
inline std::string ErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const EError& e) {
        return e.what();
    }
    return "(no failure)";
}
