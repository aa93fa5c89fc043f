#pragma once
// Stand-ins for what a board reaches, for its tests and benchmarks: a game
// screen that records what the board asks of it, a box carrier, a manager
// with no screens but a current player, and boards built on sub-level
// elements of their own.

#include "engine/UConfig.h"
#include "engine/USoundEngine.h"
#include "engine/UUtils.h"
#include "frame/UCore.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"
#include "gameplay/UField.h"

#include <pugixml.hpp>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace boardtest {

// A box carrier that is free unless a test says otherwise and records the
// boxes dropped on it.
class TestCarrier : public IBlockCarrying {
public:
    struct TDrop {
        int Kind;
        double Left, Top;
        bool operator==(const TDrop&) const = default;
    };
    uint8_t State = 0;
    std::vector<TDrop> Drops;

    void ResetCount() override {}
    int GetCount() override { return static_cast<int>(Drops.size()); }
    uint8_t GetState() override { return State; }
    void Drop(int Kind, double Left, double Top) override { Drops.push_back(TDrop{Kind, Left, Top}); }
    void Advance(TAnimationSorter*) override {}
};

// A game screen that records what the board asks of it.
class TestGameScreen : public IGameScreen {
public:
    TestCarrier Carrier;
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
    IBlockCarrying* GetBlockCarrying() override { return &Carrier; }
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

// A manager with no screens; the board asks it only for the current player
// (none unless the test gives one).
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

// A random map from a mix of cell characters, each as likely as its share of
// Mix; '?' stands for a random map digit 1 .. Colours.
inline std::string RandomMap(const std::string& Mix, int Colours) {
    std::string map;
    for (int i = 0; i < 100; ++i) {
        const char c = Mix[static_cast<size_t>(UUtils::Random(static_cast<int>(Mix.size())))];
        map += c == '?' ? static_cast<char>('1' + UUtils::Random(Colours)) : c;
    }
    return map;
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
    std::unique_ptr<TPlayer> Player;

    explicit Board(const SubLevelSpec& spec, int FailCount = 0) {
        Build(spec);
        Field = std::make_unique<TField>(&Screen, &Manager, FailCount);
    }
    // Only the sub-level; the test makes the board (to see it fail).
    explicit Board(const SubLevelSpec& spec, std::nullptr_t) { Build(spec); }

    TField& F() { return *Field; }
    // A current player whose tips are added to the screen; tips off unless Tips.
    TPlayer& GivePlayer(bool Tips = false) {
        Player = std::make_unique<TPlayer>();
        Player->Tips->SetParent(&Screen);
        Player->Tips->SetDisabled(!Tips);
        Manager.Player = Player.get();
        return *Player;
    }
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
        if (!Doc.load_string(xml.c_str()))
            throw std::runtime_error("bad sub-level: " + xml);
        Node = std::make_unique<TXMLSubLevelType>(Doc.document_element());
        Screen.SubLevelNode = Node.get();
    }
    pugi::xml_document Doc;
    std::unique_ptr<TXMLSubLevelType> Node;
};

// A sound engine pulled offline in which every sound of the configuration is
// a silent buffer; the mixer's voices tell how often each was started.
inline void MakeSilentSoundEngine() {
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

} // namespace boardtest
