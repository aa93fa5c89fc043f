#pragma once
// The game screen's tests: the real manager making real game screens over
// the demo folder. The demo configuration, the windowless device, the
// pictures of the base bundle loaded from their folders and the level
// bundles built once per test program into a scratch data folder; a sound
// engine pulled offline in step with the frames, whose sounds are silent
// except that the music tracks can be given a steady tone; a fixed frame time
// and a seeded generator. The other screens are stand-ins that record how
// they were shown, and the manager records every high-score row offered.

#include "tests/TestSupport.h"
#include "tests/engine/DeviceFixture.h"

#include "engine/UConfig.h"
#include "engine/USoundEngine.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UGRegistry.h"
#include "frame/UGWidget.h"
#include "frame/UManager.h"
#include "frame/UPlayer.h"
#include "frame/UScreens.h"
#include "frame/UTips.h"
#include "gameplay/UBlockCarrying.h"
#include "gameplay/UConstruction.h"
#include "gameplay/UField.h"
#include "gameplay/UGameScreen.h"
#include "gameplay/UMessageRoll.h"
#include "gameplay/USupervisor.h"
#include "gameplay/UTimeBar.h"
#include "gameplay/UWorkers.h"
#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// A high-score row in a failure message.
inline void PrintTo(const THighScoreEntry& E, std::ostream* Os) {
    *Os << "{" << E.Name << ", medals " << E.Medals << ", score " << E.Score << ", rank " << E.Rank << "}";
}

namespace gametest {

namespace fs = std::filesystem;

// Seconds of one frame in every game screen test.
inline constexpr double FrameTime = 0.01;

// The manager, recording the high-score rows it is offered.
class RecordingManager : public TManager {
public:
    std::vector<THighScoreEntry> Offered;

    explicit RecordingManager(TScreenFactories F) : TManager(std::move(F)) {}
    void AddHighScore(const std::string& Name, int Score, int Medals, int Rank) override {
        Offered.push_back(THighScoreEntry{Name, Medals, Score, Rank});
        TManager::AddHighScore(Name, Score, Medals, Rank);
    }
};

// The screens other than the game screen note how they were shown.
template <class Base> class Recorder : public Base {
public:
    std::vector<std::string>* Log;
    explicit Recorder(std::vector<std::string>* L) : Log(L) {}
};
struct MainMenuRecorder : Recorder<TMainMenuScreenBase> {
    using Recorder::Recorder;
    void Show() override { Log->push_back("main menu"); }
};
struct MapRecorder : Recorder<TMapScreenBase> {
    using Recorder::Recorder;
    void Show(bool PlayAny, int Level, bool Final) override {
        Log->push_back("map " + std::to_string(PlayAny) + " " + std::to_string(Level) + " " +
                       std::to_string(Final));
    }
};
struct HelpRecorder : Recorder<THelpScreenBase> {
    using Recorder::Recorder;
    void SetFromGame(bool FromGame) override { Log->push_back("help " + std::to_string(FromGame)); }
};
struct HighScoresRecorder : Recorder<THighScoresScreenBase> {
    using Recorder::Recorder;
    void Show(bool AutoClose, bool Flag) override {
        Log->push_back("high scores " + std::to_string(AutoClose) + " " + std::to_string(Flag));
    }
};

inline std::string DemoConfig() {
    static const std::string text = FileIO::ReadWholeFile(std::string(TOLVANE_DEMO_DIR) + "/Config.xml");
    return text;
}

// A sound engine pulled offline with every configured sound: effects share
// one path, music has a path of its own and loops, as the engine sets them
// up. Every sound is silent but the music tracks, which can be given a tone.
// The silence lasts 10 s, so that the mixer's voices tell which sounds were
// started in the last 10 s.
inline void MakeOfflineSounds(bool MusicTone) {
    USoundEngine::SoundEngine = std::make_unique<TSoundEngine>(0, true, true);
    TSoundEngine& engine = *USoundEngine::SoundEngine;
    auto silence = std::make_shared<SoundBuffer>();
    silence->Samples.assign(10 * Mixer::SampleRate, 0.0f);
    auto tone = std::make_shared<SoundBuffer>();
    tone->Samples.assign(441, 0.5f);
    IXMLSoundTypeList* sounds = UUtils::Config->Get_Sound();
    for (int i = 0; i < sounds->Count(); ++i) {
        IXMLSoundType* s = sounds->Get_Item(i);
        const bool music = s->HasAttribute("IsMusic") && s->ReadAttribute("IsMusic").AsInteger() != 0;
        auto sound = std::make_unique<TSound>(music && MusicTone ? tone : silence, engine.Performance.get(),
                                              music ? 0 : engine.DefaultAudioPath);
        if (music)
            sound->SetLooping(true);
        engine.Sounds.push_back(
            TSoundEntry{USoundEngine::MakeSoundId("audio/" + s->Get_Src()), std::move(sound), music ? 2 : 1});
    }
}

class GameTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        UUtils::SetConfigFromText(DemoConfig());
        Device = std::make_unique<DeviceFixture>(true);
        USpritePool::CreateSpritePool();
        InDemoFolder([] {
            for (const char* folder : {"ui/rollmenu", "ui/confirm", "ui/options", "ui/tips", "ui/mapscreen",
                                       "fonts", "stuff", "scores", "elements", "bricks", "characters"})
                USpritePool::SpritePool->ProcessFolder(folder, "base", false);
        });
    }
    static void TearDownTestSuite() {
        USpritePool::FreeSpritePool();
        Device.reset();
        UUtils::FreeConfig();
    }

protected:
    void SetUp() override {
        UUtils::SetConfigFromText(DemoConfig());
        MakeOfflineSounds(MusicTone);
        OldCwd = fs::current_path();
        fs::current_path(TOLVANE_DEMO_DIR);
        TGRegistry::SetRootForTests((Scratch.path / "registry").string());
        UGWidget::CapturedWidget = nullptr;
        UUtils::SetFrameTime(FrameTime);
        UUtils::SetRandSeed(1);
        TScreenFactories f;
        f.MainMenu = [this](IManager*) { return std::make_unique<MainMenuRecorder>(&Shown); };
        f.Map = [this](IManager*) { return std::make_unique<MapRecorder>(&Shown); };
        f.Help = [this](IManager*) { return std::make_unique<HelpRecorder>(&Shown); };
        f.HighScores = [this](IManager*) { return std::make_unique<HighScoresRecorder>(&Shown); };
        f.GameScreen = [](int Level, int SubLevel, double Score, double LifeScore, int Lives, bool PlayAny,
                          IManager* M) {
            return std::make_unique<TGameScreen>(Level, SubLevel, Score, LifeScore, Lives, PlayAny, M);
        };
        Manager = std::make_unique<RecordingManager>(std::move(f));
        Shown.clear();
        TPlayer* p = Player();
        p->Name = "Tess";
        // The player has switched tips off: the board's own tips would stop
        // play until closed. Tests of tips switch them on.
        p->Tips->SetDisabled(true);
    }
    void TearDown() override {
        Manager.reset();
        USoundEngine::SoundEngine.reset();
        UGWidget::CapturedWidget = nullptr;
        TGRegistry::SetRootForTests("");
        fs::current_path(OldCwd);
    }

    // Runs F in the demo folder, the working folder of the pictures' paths.
    static void InDemoFolder(const std::function<void()>& F) {
        const fs::path old = fs::current_path();
        fs::current_path(TOLVANE_DEMO_DIR);
        F();
        fs::current_path(old);
    }

    // The bundle of a level in the scratch data folder, built on first use.
    static void NeedLevelBundle(int Level) {
        static TempDir data;
        static std::unique_ptr<ScopedEnv> dataHome;
        static std::set<int> built;
        if (!dataHome)
            dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", data.path.c_str());
        if (built.count(Level))
            return;
        const std::string id = "level" + UUtils::IntToStr2(Level);
        InDemoFolder([&] {
            USpritePool::SpritePool->ProcessFolder("levels/" + UUtils::IntToStr2(Level), id, false);
            USpritePool::SpritePool->SavePack(id);
            USpritePool::SpritePool->UnloadPack(id);
        });
        built.insert(Level);
    }

    TPlayer* Player() { return Manager->GetCurrentPlayer(); }
    TGameScreen& Game() { return *static_cast<TGameScreen*>(Manager->GetGameScreen()); }
    bool GameShown() {
        return Manager->GetGameScreen() && Manager->GetCurrentScreen() == Manager->GetGameScreen();
    }

    // A game from the player's saved progress.
    TGameScreen& Continue(int Level, int SubLevel, int Lives = 3, double Score = 0, double LifeScore = 0,
                          int Pass = 0) {
        NeedLevelBundle(std::clamp(Level, 1, 7));
        TPlayer* p = Player();
        p->Level = Level;
        p->SubLevel = SubLevel;
        p->Lives = Lives;
        p->Score = Score;
        p->LifeScore = LifeScore;
        p->Pass = Pass;
        Manager->ContinueGame();
        return Game();
    }
    TGameScreen& Replay(int Level) {
        NeedLevelBundle(Level);
        Manager->PlayLevel(Level);
        return Game();
    }

    // One frame: the frame time, the current screen drawn, the sound engine
    // pulled for the frame's length.
    void Frame(int N = 1) {
        for (int i = 0; i < N; ++i) {
            UUtils::SetFrameTime(FrameTime);
            Manager->Render();
            Audio.resize(2 * MixFrames);
            USoundEngine::SoundEngine->Performance->Render(Audio.data(), MixFrames);
        }
    }
    // Frames until Done holds (true) or MaxFrames have passed (false).
    bool RunUntil(const std::function<bool()>& Done, int MaxFrames = 3000) {
        for (int i = 0; i < MaxFrames; ++i) {
            if (Done())
                return true;
            Frame();
        }
        return Done();
    }

    void Click(int X, int Y) {
        Manager->MouseMove(X, Y);
        Manager->MouseDown(X, Y);
        Manager->MouseUp(X, Y);
    }
    // A click on the shutter's middle.
    void ClickShutter() { Click(400, 300); }

    // From the closed shutter into play: the acknowledging click, then
    // frames until the shutter is up.
    void StartPlaying() {
        ASSERT_TRUE(RunUntil([&] { return Game().State == gsWaiting && Game().Shutter == shClosed; }));
        ClickShutter();
        ASSERT_TRUE(RunUntil([&] { return Game().State == gsPlaying && Game().Shutter == shOpen; }));
    }
    // Until the next sub-level waits behind the shutter (or the game waits
    // for its end to be acknowledged).
    bool RunToWaiting(int MaxFrames = 3000) {
        Frame();
        return RunUntil([&] { return Game().State == gsWaiting && Game().Shutter == shClosed; }, MaxFrames);
    }

    // Every tile of the board gone.
    void ClearBoard() {
        for (auto& row : Game().Field->Cells)
            for (TCell& c : row)
                c.TileIndex = 0;
    }
    TBlockCarrying& Carrier() { return *static_cast<TBlockCarrying*>(Game().BlockCarrying.get()); }
    TTimeBar& Bar() { return *static_cast<TTimeBar*>(Game().TimeBar.get()); }
    void SetTimeLimit(const char* Seconds) {
        Game().GetSubLevelNode()->Node().attribute("TimeLimit").set_value(Seconds);
    }
    static void SetRoot(const char* Name, const std::string& Value) {
        pugi::xml_node root = UUtils::Config->Node();
        (root.attribute(Name) ? root.attribute(Name) : root.append_attribute(Name)).set_value(Value.c_str());
    }
    static TSound* Sound(const std::string& Id) { return USoundEngine::SoundEngine->GetSound(Id); }
    static int Voices(const std::string& Id) {
        return USoundEngine::SoundEngine->Performance->VoiceCount(Sound(Id)->SegmentId);
    }

    // Music tracks sound a steady tone (set before SetUp runs).
    bool MusicTone = false;
    std::unique_ptr<RecordingManager> Manager;
    // How the other screens were shown, in order.
    std::vector<std::string> Shown;
    // The mixer's output of the last frame, interleaved stereo.
    std::vector<float> Audio;
    static constexpr size_t MixFrames = 441;

    static inline std::unique_ptr<DeviceFixture> Device;

private:
    TempDir Scratch;
    fs::path OldCwd;
};

} // namespace gametest
