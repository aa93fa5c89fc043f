#pragma once
// The board's tests: a small game screen and manager of their own, the demo
// folder's configuration, its element, stuff, score and level-1 pictures in
// the global sprite pool (loaded once per test suite), a windowless device in
// a scene, and a sound engine pulled offline whose sounds are silent buffers,
// so that a test can count how often each sound was started.

#include "engine/UConfig.h"
#include "engine/USoundEngine.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UCore.h"
#include "gameplay/UField.h"
#include "tests/engine/DeviceFixture.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace boardtest {

inline std::string DemoConfigText() {
    std::ifstream in(std::string(TOLVANE_DEMO_DIR) + "/Config.xml", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A game screen that records what the board asks of it.
class TestGameScreen : public IGameScreen {
public:
    IXMLSubLevelType* SubLevelNode = nullptr;
    std::string LevelFolder = "levels/01/";
    int Level = 1;
    int SubLevel = 1;
    double Score = 0;
    std::vector<std::pair<double, double>> Bricks;
    std::vector<uint8_t> Messages;

    IAmbulance* GetAmbulance() override { return nullptr; }
    double GetScore() override { return Score; }
    void SetScore(double Value) override { Score = Value; }
    double GetLifeScore() override { return 0; }
    int GetLevel() override { return Level; }
    int GetSubLevel() override { return SubLevel; }
    IXMLLevelType* GetLevelNode() override { return nullptr; }
    IXMLSubLevelType* GetSubLevelNode() override { return SubLevelNode; }
    IWorker* GetWorker(int) override { return nullptr; }
    int GetWorkerCount() override { return 0; }
    IBrick* GetBrick(int) override { return nullptr; }
    int GetBrickCount() override { return 0; }
    IMechanic* GetMechanic() override { return nullptr; }
    ITimeBar* GetTimeBar() override { return nullptr; }
    IBlockCarrying* GetBlockCarrying() override { return nullptr; }
    IHawker* GetHawker() override { return nullptr; }
    uint8_t GetState() override { return 0; }
    std::string GetLevelFolder() override { return LevelFolder; }
    int GetLives() override { return 3; }
    void AddBrick(double X, double Y) override { Bricks.emplace_back(X, Y); }
    void ExplodeAnimation(TAnimation*) override {}
    void ShowMessageRoll(uint8_t Kind, bool, bool) override { Messages.push_back(Kind); }
    void WinSubLevel() override {}
    void LoseSubLevel() override {}
    void TogglePause() override {}
};

// A manager with no screens; the board asks it only for the current player.
class TestManager : public IManager {
public:
    TPlayer* Player = nullptr;

    void SetScreen(TGWidget*) override {}
    void GetHighScore(int, THighScoreEntry&) override {}
    int HighScoreCount() override { return 7; }
    void AddHighScore(const std::string&, int, int, int) override {}
    int MaxVolume() override { return 100; }
    void ReturnToGame() override {}
    bool IsTerminated() override { return false; }
    void ShowMainMenu() override {}
    void ShowMap(bool, int, bool) override {}
    void ShowCongratulations() override {}
    void ContinueGame() override {}
    void ShowHelp(bool) override {}
    void ShowCredits(bool) override {}
    void Terminate() override {}
    void PlayLevel(int) override {}
    void ShowHighScores(bool, bool) override {}
    void CompleteSubLevel() override {}
    void TogglePause() override {}
    void Render() override {}
    void KeyDown(int) override {}
    void MouseMove(int, int) override {}
    void MouseDown(int, int) override {}
    void DblClick(int, int) override {}
    void MouseUp(int, int) override {}
    void SetInputCallback(TInputCallback) override {}
    void EnableInput(bool) override {}
    TPlayer* GetPlayer(int) override { return Player; }
    int GetPlayerIdx() override { return 0; }
    TPlayer* GetCurrentPlayer() override { return Player; }
    int GetSoundVolume() override { return 100; }
    void SetSoundVolume(int) override {}
    int GetMusicVolume() override { return 100; }
    void SetMusicVolume(int) override {}
    void SetPlayerIdx(int) override {}
};

// A map of ten rows; missing rows and the ends of short rows are ".".
inline std::string Map(const std::vector<std::string>& rows) {
    std::string text;
    size_t n = 0;
    for (const std::string& r : rows) {
        text += r + std::string(10 - r.size(), '.') + "\n";
        ++n;
    }
    for (; n < 10; ++n)
        text += "..........\n";
    return text;
}
inline std::string Map(std::initializer_list<std::string> rows) {
    return Map(std::vector<std::string>(rows));
}

// Item d of the "Element" list has sprite index 11 + d, so map digit d is marble 11 + d.
inline constexpr int ElementItems = 8;
inline std::string Elements(int count = ElementItems) {
    std::string xml;
    for (int i = 0; i < count; ++i)
        xml += "<Element SpriteIndex=\"" + std::to_string(11 + i) + "\"/>";
    return xml;
}

// A sub-level element: its attributes, its children before "Field", and the map.
struct SubLevelSpec {
    std::string Map;
    std::string Attributes;
    std::string Children;
    int Solid = 0;
    SubLevelSpec(std::string map = boardtest::Map({}), std::string attributes = "",
                 std::string children = Elements(), int solid = 0)
        : Map(std::move(map)), Attributes(std::move(attributes)), Children(std::move(children)),
          Solid(solid) {}
};

// A board on a sub-level of its own, with the screen and manager it reaches.
class Board {
public:
    TestGameScreen Screen;
    TestManager Manager;
    std::unique_ptr<TField> Field;

    explicit Board(const SubLevelSpec& spec, int FailCount = 0) {
        Build(spec);
        Field = std::make_unique<TField>(&Screen, &Manager, FailCount);
    }
    // Only the sub-level; the test makes the board (to see it fail).
    explicit Board(const SubLevelSpec& spec, std::nullptr_t) { Build(spec); }

    TField& F() { return *Field; }
    TElement* At(int Row, int Col) { return Field->Cells[Row][Col].Element.get(); }
    // The cells, row by row, whose element is dying.
    std::vector<std::pair<int, int>> Dying() {
        std::vector<std::pair<int, int>> cells;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                if (At(r, c) && At(r, c)->Dying)
                    cells.emplace_back(r, c);
        return cells;
    }

private:
    void Build(const SubLevelSpec& spec) {
        const std::string xml = "<SubLevel " + spec.Attributes + ">" + spec.Children +
                                "<Field SolidCellsByDefault=\"" + std::to_string(spec.Solid) + "\">" +
                                spec.Map + "</Field></SubLevel>";
        EXPECT_TRUE(Doc.load_string(xml.c_str())) << xml;
        Node = std::make_unique<TXMLSubLevelType>(Doc.document_element());
        Screen.SubLevelNode = Node.get();
    }
    pugi::xml_document Doc;
    std::unique_ptr<TXMLSubLevelType> Node;
};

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
        for (const char* folder : {"elements", "stuff", "scores"})
            USpritePool::SpritePool->ProcessFolder(folder, "base", false);
        USpritePool::SpritePool->ProcessFolder("levels/01", "level01", false);
        std::filesystem::current_path(old);

        USoundEngine::SoundEngine = std::make_unique<TSoundEngine>(0, true, true);
        TSoundEngine& engine = *USoundEngine::SoundEngine;
        auto silence = std::make_shared<SoundBuffer>();
        silence->Samples.assign(2, 0.0f);
        IXMLSoundTypeList* sounds = UUtils::Config->Get_Sound();
        for (int i = 0; i < sounds->Count(); ++i)
            engine.Sounds.push_back(TSoundEntry{
                USoundEngine::MakeSoundId("audio/" + sounds->Get_Item(i)->Get_Src()),
                std::make_unique<TSound>(silence, engine.Performance.get(), engine.DefaultAudioPath), 1});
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

    static inline std::unique_ptr<DeviceFixture> Device;
};

} // namespace boardtest
