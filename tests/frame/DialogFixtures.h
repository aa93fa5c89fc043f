#pragma once
// Fixtures of the sparkle and dialog tests: the demo screen of the frame
// tests with the pictures of the exit dialog and the sparkles loaded too.

#include "tests/frame/FrameFixtures.h"

#include "engine/UConfig.h"
#include "engine/UUtils.h"

#include <filesystem>
#include <initializer_list>
#include <string>

// Loads more folders of the demo's graphics into the global pool.
inline void LoadDemoFolders(std::initializer_list<const char*> Folders) {
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(TOLVANE_DEMO_DIR);
    try {
        for (const char* folder : Folders)
            USpritePool::SpritePool->ProcessFolder(folder, "base", false);
    } catch (...) {
        std::filesystem::current_path(old);
        throw;
    }
    std::filesystem::current_path(old);
}

// Sets an attribute of the configuration's root (the demo configuration is
// read afresh by every DemoScreen).
inline void SetRootAttribute(const char* Name, const std::string& Value) {
    pugi::xml_node root = UUtils::Config->Node();
    pugi::xml_attribute a = root.attribute(Name);
    if (!a)
        a = root.append_attribute(Name);
    a.set_value(Value.c_str());
}

struct DialogScreen : DemoScreen {
    DialogScreen() {
        LoadDemoFolders({"ui/confirm", "stuff"});
        UUtils::SetRandSeed(7);
    }
};
