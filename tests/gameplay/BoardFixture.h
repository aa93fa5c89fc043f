#pragma once
// The board's tests: the demo folder's configuration, its element, stuff,
// score, tip and level-1 pictures in the global sprite pool (loaded once per
// test suite), a windowless device in a scene, and a sound engine pulled
// offline whose sounds are silent buffers, so that a test can count how often
// each sound was started. Turns are played frame by frame through the
// board's own drawing and its mouse entries.

#include "tests/gameplay/BoardDoubles.h"

#include "engine/UConfig.h"
#include "engine/USoundEngine.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "tests/engine/DeviceFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace boardtest {

inline std::string DemoConfigText() {
    std::ifstream in(std::string(TOLVANE_DEMO_DIR) + "/Config.xml", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Everything a board needs, made once per test suite; each test starts from
// the demo configuration, a fixed frame time and a seeded generator.
class BoardTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        UUtils::SetConfigFromText(DemoConfigText());
        Device = std::make_unique<DeviceFixture>(true);
        USpritePool::CreateSpritePool();
        const auto old = std::filesystem::current_path();
        std::filesystem::current_path(TOLVANE_DEMO_DIR);
        for (const char* folder : {"elements", "stuff", "scores", "ui/tips"})
            USpritePool::SpritePool->ProcessFolder(folder, "base", false);
        USpritePool::SpritePool->ProcessFolder("levels/01", "level01", false);
        std::filesystem::current_path(old);

        MakeSilentSoundEngine();
    }
    static void TearDownTestSuite() {
        USoundEngine::SoundEngine.reset();
        USpritePool::FreeSpritePool();
        Device.reset();
        UUtils::FreeConfig();
    }

protected:
    void SetUp() override {
        UUtils::SetConfigFromText(DemoConfigText());
        UUtils::SetFrameTime(0.02);
        UUtils::SetRandSeed(1);
        USoundEngine::SoundEngine->Performance->StopAll();
    }

    // Sets a root attribute of the configuration for this test.
    static void SetRoot(const char* Name, const std::string& Value) {
        pugi::xml_node root = UUtils::Config->Node();
        (root.attribute(Name) ? root.attribute(Name) : root.append_attribute(Name)).set_value(Value.c_str());
    }
    static int RootInt(const char* Name) { return UUtils::Config->ReadAttribute(Name).AsInteger(); }

    // How often the sound has been started since the test began.
    static int Played(const std::string& Id) {
        TSound* s = USoundEngine::SoundEngine->GetSound(Id);
        return USoundEngine::SoundEngine->Performance->VoiceCount(s->SegmentId);
    }
    static std::multiset<std::string> PlayedSounds() {
        std::multiset<std::string> ids;
        for (const TSoundEntry& e : USoundEngine::SoundEngine->Sounds)
            for (int i = 0; i < Played(e.Name); ++i)
                ids.insert(e.Name);
        return ids;
    }

    // Frames of the board's fireballs and delayed kills until both are over
    // (at most Limit frames).
    static void RunEffects(TField& F, int Limit = 2000) {
        for (int i = 0; i < Limit && (!F.FireBalls.empty() || !F.DelayedKills.empty()); ++i) {
            F.UpdateFireBalls();
            F.UpdateDelayedKills();
        }
    }

    // --- playing turns ---

    // The pixel at (DX, DY) from the top-left corner of cell (Row, Col).
    static TPoint CellPixel(int Row, int Col, int DX = 25, int DY = 25) {
        const TPoint p = TField::CellToPixel(Row, Col);
        return TPoint{p.X + DX, p.Y + DY};
    }
    // A press and a release at the pixel, after the mouse has moved there.
    static void ClickAt(TField& F, TPoint Pixel) {
        F.MouseMove(Pixel.X, Pixel.Y);
        F.MouseDown();
        F.MouseUp();
    }
    static void ClickCell(TField& F, int Row, int Col) { ClickAt(F, CellPixel(Row, Col)); }
    // Frames until Done holds after a frame; the frames drawn, or -1 when
    // Done did not hold within Limit frames.
    template <class Pred> static int RunUntil(TField& F, Pred Done, int Limit = 3000) {
        for (int i = 1; i <= Limit; ++i) {
            F.Draw();
            if (Done())
                return i;
        }
        return -1;
    }
    // Frames until the board waits for the player in state 1.
    static int RunToRest(TField& F, int Limit = 3000) {
        return RunUntil(
            F, [&] { return F.State == 1; }, Limit);
    }
    // Starts the board and draws frames until it waits in state 1.
    static void StartToRest(TField& F) {
        F.Start();
        ASSERT_GT(RunToRest(F), 0);
    }
    // The states the board passed through, one entry per change, until Stop
    // holds before a frame (at most Limit frames).
    template <class Pred> static std::vector<int> StatesUntil(TField& F, Pred Stop, int Limit = 3000) {
        std::vector<int> states{F.State};
        for (int i = 0; i < Limit && !Stop(); ++i) {
            F.Draw();
            if (F.State != states.back())
                states.push_back(F.State);
        }
        return states;
    }

    static inline std::unique_ptr<DeviceFixture> Device;
};

} // namespace boardtest
