#pragma once
// The stage of the figure tests: the demo folder's configuration and the
// pictures of the site (bricks, characters, scores, boxes) loaded through
// the sprite pool onto a windowless device, an offline sound engine with the
// site's sound ids, a fixed frame time and a seeded generator. And small
// stand-ins of the tests' own for the game screen, the hawker, the medics and
// a brick, reached only through the play interfaces.

#include "tests/engine/DeviceFixture.h"
#include "tests/gameplay/BoardDoubles.h"

#include "engine/UAnimationSorter.h"
#include "engine/UConfig.h"
#include "engine/USoundEngine.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UCore.h"
#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace sitetest {

// Seconds of one frame in every figure test.
inline constexpr double FrameTime = 0.02;
// The first demo level's entry lane.
inline constexpr int InitialY = 585;

// The configuration, pictures, sounds, clock and generator of one test.
class Stage {
public:
    // The figures' pictures; the box carrier's tests add "elements" for the boxes.
    explicit Stage(uint64_t Seed = 1,
                   std::initializer_list<const char*> Folders = {"bricks", "characters", "scores"}) {
        OldCwd = std::filesystem::current_path();
        std::filesystem::current_path(TOLVANE_DEMO_DIR);
        UUtils::SetConfigFromText(FileIO::ReadWholeFile("Config.xml"));
        Device = std::make_unique<DeviceFixture>(true);
        USpritePool::CreateSpritePool();
        for (const char* folder : Folders)
            USpritePool::SpritePool->ProcessFolder(folder, "base", false);
        USoundEngine::SoundEngine = std::make_unique<TSoundEngine>(0, true, true);
        auto silence = std::make_shared<SoundBuffer>();
        silence->Samples.assign(100, 0.0f);
        for (const char* id : {"fx/cube fall on conveyer", "fx/cube fall", "fx/dragging the block"}) {
            TSoundEngine& e = *USoundEngine::SoundEngine;
            e.Sounds.push_back(TSoundEntry{
                id, std::make_unique<TSound>(silence, e.Performance.get(), e.DefaultAudioPath), 1});
        }
        UUtils::SetFrameTime(FrameTime);
        UUtils::SetRandSeed(Seed);
    }
    ~Stage() {
        USoundEngine::FreeSoundEngine();
        USpritePool::FreeSpritePool();
        Device.reset();
        std::filesystem::current_path(OldCwd);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // A root attribute or an attribute of the first level, changed for this test.
    static void SetRoot(const char* Name, const std::string& Value) {
        UUtils::Config->Node().attribute(Name).set_value(Value.c_str());
    }
    static IXMLLevelType* Level() { return UUtils::Config->Get_Level()->Get_Item(0); }
    static void SetLevel(const char* Name, const std::string& Value) {
        Level()->Node().attribute(Name).set_value(Value.c_str());
    }
    static bool Played(const std::string& Id) { return USoundEngine::SoundEngine->GetSound(Id)->Played; }
    static TSequence* Sequence(const std::string& Id) { return USpritePool::SpritePool->GetSequence(Id); }
    static SoftDevice& Dev() { return DeviceFixture::Dev(); }

private:
    std::filesystem::path OldCwd;
    std::unique_ptr<DeviceFixture> Device;
};

// The hawker as far as a worker sees him: a place, a state, and whether he
// takes a customer on.
class StandInHawker : public IHawker {
public:
    uint8_t State = 1;
    bool Accepts = true;
    int Served = 0;
    int Done = 0;
    StandInHawker(double X, double Y) {
        LastKey()->X = X;
        LastKey()->Y = Y;
    }
    uint8_t GetState() override { return State; }
    bool TryServe() override {
        if (!Accepts)
            return false;
        ++Served;
        return true;
    }
    void Arrive() override {}
    void CustomerDone() override { ++Done; }
    void SetVanishTimer(double) override {}
    bool IsAway() override { return State >= 2; }
};

class StandInAmbulance : public IAmbulance {
public:
    int Calls = 0;
    IWorker* Last = nullptr;
    void Call(IWorker* Worker) override {
        ++Calls;
        Last = Worker;
    }
    void SetVanishTimer(double) override {}
    bool IsIdle() override { return true; }
};

// A brick lying at (X, Y), of the kind the test chooses.
class StandInBrick : public IBrick {
public:
    uint8_t State = 3;
    int Kind;
    StandInBrick(int Kind, double X, double Y) : Kind(Kind) {
        LastKey()->X = X;
        LastKey()->Y = Y;
    }
    uint8_t GetState() override { return State; }
    int GetKind() override { return Kind; }
    bool IsWhole() override { return true; }
    void AssignToWorker() override { State = 4; }
    void PickUp() override { State = 5; }
    void Vanish(double) override {}
    bool IsNotFading() override { return true; }
};

// The game screen as the figures see it: the board tests' recording screen
// with the first level of the demo configuration, a record of the figures
// that vanished, and whatever figures the test hands it.
class StandInScreen : public boardtest::TestGameScreen {
public:
    IAmbulance* Ambulance = nullptr;
    IHawker* Hawker = nullptr;
    IMechanic* Mechanic = nullptr;
    IBlockCarrying* Carrying = nullptr;
    // Every figure that vanished, with its current X then.
    std::vector<std::pair<TAnimation*, double>> Exploded;

    IAmbulance* GetAmbulance() override { return Ambulance; }
    IXMLLevelType* GetLevelNode() override { return Stage::Level(); }
    IMechanic* GetMechanic() override { return Mechanic; }
    IBlockCarrying* GetBlockCarrying() override { return Carrying; }
    IHawker* GetHawker() override { return Hawker; }
    void ExplodeAnimation(TAnimation* Anim) override { Exploded.emplace_back(Anim, Anim->GetCurrent().X); }
};

// One frame of play: each figure drawn once, in the order given.
inline void Frame(std::initializer_list<TAnimation*> Figures) {
    for (TAnimation* a : Figures)
        a->Draw();
}

// Frames until Done holds (checked before each frame); the seconds they
// took. Gives up after Limit seconds with a test failure.
inline double RunUntil(const std::function<bool()>& Done, double Limit,
                       const std::function<void()>& OneFrame) {
    int frames = 0;
    while (!Done()) {
        if (frames * FrameTime > Limit) {
            ADD_FAILURE() << "still waiting after " << Limit << " s";
            break;
        }
        OneFrame();
        ++frames;
    }
    return frames * FrameTime;
}

} // namespace sitetest
