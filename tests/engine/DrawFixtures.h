#pragma once
// Fixtures of the font and particle tests: the global device made windowless
// with the texture depth a test chooses and a scene begun on a black back
// buffer, a scratch working folder that is the current directory while it
// lives, and the global sprite pool.

#include "tests/engine/DeviceFixture.h"
#include "engine/USpritePool.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The windowless device of the drawing tests.
using WindowlessDevice = DeviceFixture;

// The global sprite pool, freed with the fixture.
struct GlobalPool {
    GlobalPool() { USpritePool::CreateSpritePool(); }
    ~GlobalPool() { USpritePool::FreeSpritePool(); }
    GlobalPool(const GlobalPool&) = delete;
    GlobalPool& operator=(const GlobalPool&) = delete;
    TSpritePool& operator*() const { return *USpritePool::SpritePool; }
    TSpritePool* operator->() const { return USpritePool::SpritePool; }
};

// A scratch working folder; Dir is the current directory while it lives.
struct WorkingFolder {
    std::filesystem::path Dir;
    std::filesystem::path OldCwd;
    WorkingFolder() {
        char tmpl[] = "/tmp/tolvane-fontfx-XXXXXX";
        Dir = ::mkdtemp(tmpl);
        OldCwd = std::filesystem::current_path();
        std::filesystem::current_path(Dir);
    }
    ~WorkingFolder() {
        std::filesystem::current_path(OldCwd);
        std::filesystem::remove_all(Dir);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    void Write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories((Dir / relative).parent_path());
        std::ofstream(Dir / relative, std::ios::binary) << text;
    }
};
