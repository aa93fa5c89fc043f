#pragma once
// Small helpers shared by the tests of every layer.

#include "platform/Error.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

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

// The message of the EError that f raises, or "(no failure)".
inline std::string ErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const EError& e) {
        return e.what();
    }
    return "(no failure)";
}
