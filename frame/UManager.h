#pragma once
// The one game manager: the player profiles, the high-score table and the two
// volumes; the six screens that live for the whole run and the game screen
// of each game; the current screen, which alone is drawn and fed with input;
// and the wish to quit. Everything else reaches it through IManager.

#include "frame/UCore.h"
#include "frame/UPlayer.h"
#include "frame/UScreens.h"

#include <array>
#include <memory>
#include <string>

class TManager : public IManager {
public:
    static constexpr int PlayerCount = 8;
    static constexpr int HighScoreRows = 7;

    // Reads "Data", makes the six screens through Factories (a missing one is
    // an empty screen) and shows the main menu.
    explicit TManager(TScreenFactories Factories = {});
    // Frees the screens, writes "Data", frees the profiles.
    ~TManager() override;
    TManager(const TManager&) = delete;
    TManager& operator=(const TManager&) = delete;

    void SetScreen(TGWidget* Screen) override;
    void GetHighScore(int Index, THighScoreEntry& Entry) override;
    int HighScoreCount() override { return HighScoreRows; }
    void AddHighScore(const std::string& Name, int Score, int Medals, int Rank) override;
    int MaxVolume() override { return 100; }
    void ReturnToGame() override;
    bool IsTerminated() override { return Terminated; }
    void ShowMainMenu() override;
    void ShowMap(bool PlayAny, int Level, bool Final) override;
    void ShowCongratulations() override;
    void ContinueGame() override;
    void ShowHelp(bool FromGame) override;
    void ShowCredits(bool FromGame) override;
    void Terminate() override { Terminated = true; }
    void PlayLevel(int Level) override;
    void ShowHighScores(bool AutoClose, bool Flag) override;
    void CompleteSubLevel() override;
    void TogglePause() override;
    void Render() override;
    void KeyDown(int Key) override;
    void MouseMove(int X, int Y) override;
    void MouseDown(int X, int Y) override;
    void DblClick(int X, int Y) override;
    void MouseUp(int X, int Y) override;
    void SetInputCallback(TInputCallback Callback) override { InputCallback = std::move(Callback); }
    void EnableInput(bool Enabled) override;
    TPlayer* GetPlayer(int Index) override;
    int GetPlayerIdx() override { return PlayerIdx; }
    TPlayer* GetCurrentPlayer() override;
    int GetSoundVolume() override { return SoundVolume; }
    void SetSoundVolume(int V) override;
    int GetMusicVolume() override { return MusicVolume; }
    void SetMusicVolume(int V) override;
    void SetPlayerIdx(int Index) override;

    TGWidget* GetCurrentScreen() const { return CurrentScreen; }
    IGameScreen* GetGameScreen() const { return GameScreen.get(); }
    int VolumeAt(int Step) const { return VolumeTable.at(static_cast<size_t>(Step)); }

    // The bytes of "Data" for the present state.
    std::string SaveDataBytes() const;
    // Told what failed when "Data" cannot be written as the manager is freed
    // (the old "Data" stays whole); unassigned, the text goes to standard
    // error.
    std::function<void(const std::string&)> OnSaveFailed;
    // Applies the bytes of "Data" when they are whole and valid; false (and
    // nothing changed, what is wrong in *Fault) otherwise.
    bool ApplyDataBytes(const std::string& Bytes, std::string* Fault = nullptr);

private:
    void BuildVolumeTable();
    void LoadData();
    void SaveData();
    void NewGameScreen(int Level, int SubLevel, double Score, double LifeScore, int Lives, bool PlayAny);
    void Dispatch(uint16_t Msg, std::optional<int32_t> Data, int X, int Y);

    TScreenFactories Factories;
    int PlayerIdx = 0;
    std::array<std::unique_ptr<TPlayer>, PlayerCount> Players;
    std::unique_ptr<TCongratulationsScreenBase> CongratulationsScreen;
    std::unique_ptr<IGameScreen> GameScreen;
    std::unique_ptr<TMapScreenBase> MapScreen;
    std::unique_ptr<THelpScreenBase> HelpScreen;
    std::unique_ptr<TMainMenuScreenBase> MainMenuScreen;
    std::unique_ptr<THighScoresScreenBase> HighScoresScreen;
    std::unique_ptr<TCreditsScreenBase> CreditsScreen;
    TGWidget* CurrentScreen = nullptr;
    TInputCallback InputCallback;
    int SoundVolume = 0;
    int MusicVolume = 0;
    bool Terminated = false;
    std::array<int, 101> VolumeTable{};
    std::array<THighScoreEntry, HighScoreRows> HighScores;
};
