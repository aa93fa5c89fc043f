#pragma once
// The scratch home of the benchmarks that run the whole program: a temporary
// folder with fresh XDG folders, SDL's dummy video and audio drivers, no
// display, and a working folder in it that copies the demo folder's
// configuration and links its pictures and sounds. The working folder
// becomes the current directory.

#include "engine/UUtils.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace BenchHome {

namespace fs = std::filesystem;

// Makes the home and enters its working folder; returns the home.
inline fs::path Enter() {
    char tmpl[] = "/tmp/tolvane-bench-XXXXXX";
    const fs::path home = ::mkdtemp(tmpl);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // No display: a failure's message box would wait for a click.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const fs::path demo = TOLVANE_DEMO_DIR;
    const fs::path work = home / "work";
    fs::create_directories(work / "docs");
    fs::copy_file(demo / "Config.xml", work / "Config.xml");
    fs::copy_file(demo / "extract.lst", work / "extract.lst");
    fs::copy(demo / "docs", work / "docs");
    fs::remove(work / "docs/about.txt");
    fs::create_directory_symlink(demo / "graphics", work / "graphics");
    fs::create_directory_symlink(demo / "audio", work / "audio");
    fs::current_path(work);
    UUtils::InitUtils();
    return home;
}

// The game's data folder (bundles, decoded sounds) in the home.
inline fs::path DataFolder(const fs::path& home) {
    return home / "data/7Tolvane";
}

// Leaves the working folder and removes the home.
inline void Leave(const fs::path& home) {
    fs::current_path(home.parent_path());
    fs::remove_all(home);
}

} // namespace BenchHome
