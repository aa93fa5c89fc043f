#pragma once
// The stage of the monument, background and visitor tests: the demo folder's
// configuration, the characters and the first level's pictures in the sprite
// pool on a windowless device, a fixed frame time and a seeded generator; a
// game screen that records the figures that vanished; and frame loops that
// watch one value change.

#include "tests/engine/DeviceFixture.h"
#include "tests/gameplay/BoardDoubles.h"

#include "engine/UConfig.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UCore.h"
#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace visittest {

// Seconds of one frame.
inline constexpr double FrameTime = 0.02;

class VisitTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        const auto old = std::filesystem::current_path();
        std::filesystem::current_path(TOLVANE_DEMO_DIR);
        UUtils::SetConfigFromText(FileIO::ReadWholeFile("Config.xml"));
        Device = std::make_unique<DeviceFixture>(true);
        USpritePool::CreateSpritePool();
        USpritePool::SpritePool->ProcessFolder("characters", "base", false);
        USpritePool::SpritePool->ProcessFolder("levels/01", "level01", false);
        std::filesystem::current_path(old);
    }
    static void TearDownTestSuite() {
        USpritePool::FreeSpritePool();
        Device.reset();
        UUtils::FreeConfig();
    }

protected:
    void SetUp() override {
        UUtils::SetConfigFromText(FileIO::ReadWholeFile(std::string(TOLVANE_DEMO_DIR) + "/Config.xml"));
        UUtils::SetFrameTime(FrameTime);
        UUtils::SetRandSeed(1);
    }
    // An attribute of the first level, changed for this test.
    static IXMLLevelType* Level() { return UUtils::Config->Get_Level()->Get_Item(0); }
    static inline std::unique_ptr<DeviceFixture> Device;
};

// The game screen of the first level, recording every figure that vanished
// with its current X then.
class VisitScreen : public boardtest::TestGameScreen {
public:
    IAmbulance* Ambulance = nullptr;
    IHawker* Hawker = nullptr;
    std::vector<std::pair<TAnimation*, double>> Exploded;

    IAmbulance* GetAmbulance() override { return Ambulance; }
    IHawker* GetHawker() override { return Hawker; }
    IXMLLevelType* GetLevelNode() override { return UUtils::Config->Get_Level()->Get_Item(Level - 1); }
    void ExplodeAnimation(TAnimation* Anim) override { Exploded.emplace_back(Anim, Anim->GetCurrent().X); }
};

// The animation shows a picture at its clock.
inline bool Shown(TAnimation& A) {
    const TKey& c = A.GetCurrent();
    return !c.Hidden && c.GetSequence() != nullptr;
}

// The clock times (seconds of frames drawn) at which Shown turns true and
// false again, while Seconds of frames are drawn; OneFrame draws one frame.
struct Appearance {
    double From = 0;
    double To = -1; // -1 while still shown
};
inline std::vector<Appearance> Appearances(TAnimation& A, double Seconds,
                                           const std::function<void()>& OneFrame) {
    std::vector<Appearance> seen;
    bool was = false;
    const int frames = static_cast<int>(Seconds / FrameTime + 0.5);
    for (int i = 0; i < frames; ++i) {
        OneFrame();
        const bool now = Shown(A);
        const double t = (i + 1) * FrameTime;
        if (now && !was)
            seen.push_back({t});
        if (!now && was)
            seen.back().To = t;
        was = now;
    }
    return seen;
}

} // namespace visittest
