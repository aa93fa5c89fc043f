#pragma once
// Fixtures of the font and particle tests: the global device made windowless
// with the texture depth a test chooses and a scene begun on a black back
// buffer, a scratch working folder that is the current directory while it
// lives, and the global sprite pool.

#include "engine/UD3DDevice.h"
#include "engine/USpritePool.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

struct WindowlessDevice {
    explicit WindowlessDevice(bool use32) {
        SoftAdapter::SetSettings(SoftAdapter::Settings{});
        TD3DDevice::SetForce16BitReader([] { return std::optional<std::string>("0"); });
        UD3DDevice::CreateD3DDevice();
        UD3DDevice::D3DDevice->Initialize(800, 600, nullptr, nullptr);
        UD3DDevice::D3DDevice->Use32BitTextures = use32;
        Dev().Clear(ClearTarget, 0, 1.0f, 0);
        Dev().BeginScene();
    }
    ~WindowlessDevice() {
        if (Dev().InScene())
            Dev().EndScene();
        UD3DDevice::FreeD3DDevice();
        UD3DDevice::D3DDevice = nullptr;
        TD3DDevice::SetForce16BitReader({});
    }
    WindowlessDevice(const WindowlessDevice&) = delete;
    WindowlessDevice& operator=(const WindowlessDevice&) = delete;

    static SoftDevice& Dev() { return *UD3DDevice::D3DDevice->Device; }
    static uint32_t Pixel(int x, int y) { return Dev().Pixel(x, y) & 0x00FFFFFF; }
};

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

// The message of the EError f raises, or "(no failure)".
inline std::string FailureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EError& e) {
        return e.what();
    }
    return "(no failure)";
}
