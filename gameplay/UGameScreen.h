#pragma once
// The screen on which one level is played through its seven sub-levels. It
// owns the board, every figure of the site, the head-up display, the shutter
// that comes down over the board between sub-levels, and the in-game menu;
// it runs the sub-level state machine, keeps the score and the lives, cues
// the music and, when the game ends, writes the outcome to the player's
// profile and the high-score table and hands over to the next screen.
//
// Play objects never see this class: they reach the level, the score and one
// another through IGameScreen.
//
// Play is frozen (board, figures, time bar, construction, message scroll and
// background stand still) exactly while the game is paused or one of the
// current player's tips is shown on this screen.

#include "engine/UAnimationSorter.h"
#include "frame/UCore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TField;
class TGirl;
class TCrazyMan;
class TConstruction;
class TSupervisor;
class TParticleExplosion;
class TFont;
class TMessageRoll;
class TGRollMenu;
class TBgAnimation;
class TFader;
class TTipQueue;
class TTip;

// Game states.
inline constexpr uint8_t gsPlaying = 0;
inline constexpr uint8_t gsPaused = 1;
inline constexpr uint8_t gsLifeLost = 2;
inline constexpr uint8_t gsWon = 3;
inline constexpr uint8_t gsWaiting = 4;
inline constexpr uint8_t gsGameOver = 5;
inline constexpr uint8_t gsLeaving = 6;

// Shutter states.
inline constexpr uint8_t shOpen = 0;
inline constexpr uint8_t shClosed = 1;
inline constexpr uint8_t shClosing = 2;
inline constexpr uint8_t shOpening = 3;

namespace UGameScreen {

// The player name that lets F5 win a sub-level is the frame's; this is the
// configuration's "CheatCode" that switches losing off.
inline constexpr const char* NoLoseCode = "wumpf";

// "levels/" + the level as two digits + "/".
std::string LevelFolder(int Level);

// One step of the score display towards the score: at 100 points a second
// while less than 100 are missing, at 500 while less than 500, else at 5000;
// never past the score. Returns the change of the displayed score.
double ScoreStep(double Displayed, double Score, double FrameTime);

} // namespace UGameScreen

class TGameScreen : public IGameScreen {
public:
    // --- the site and the board --------------------------------------------------
    // Made anew for every sub-level.
    std::unique_ptr<TField> Field;
    // Kept for the whole game.
    std::unique_ptr<IMechanic> Mechanic;
    std::unique_ptr<IBlockCarrying> BlockCarrying;
    // Made anew for every sub-level.
    std::unique_ptr<IHawker> Hawker;
    std::unique_ptr<TGirl> Girl;
    std::unique_ptr<TCrazyMan> CrazyMan;
    std::unique_ptr<IAmbulance> Ambulance;
    // Kept for the whole game.
    std::unique_ptr<TConstruction> Construction;
    std::unique_ptr<ITimeBar> TimeBar;

    uint8_t State = gsWaiting;
    uint8_t Shutter = shOpen;
    // The shutter's backing picture and its sub-levels-done picture, both
    // drawn relative to the shutter.
    std::unique_ptr<TAnimation> ParchAnim;
    std::unique_ptr<TAnimation> PercentsAnim;
    // The shutter itself: not a child widget; the screen draws it and passes
    // it the mouse messages. Its click acknowledges.
    std::unique_ptr<TGWidget> ShutterWidget;
    std::unique_ptr<TAnimation> LifeIcon;
    // Made anew for every sub-level.
    std::unique_ptr<TSupervisor> Supervisor;
    // In the order of the sub-level's "Worker" entries.
    std::vector<std::unique_ptr<IWorker>> Workers;
    // Every brick of the running sub-level in creation order; gone bricks
    // stay until the sub-level ends.
    std::vector<std::unique_ptr<IBrick>> Bricks;
    // Bursts of figures that vanished in the running sub-level.
    std::vector<std::unique_ptr<TParticleExplosion>> Explosions;
    std::unique_ptr<TFont> ScoreFont;
    std::unique_ptr<TFont> LevelFont;
    // The player has clicked the shutter or pressed Pause or Space since the
    // screen began waiting.
    bool Acknowledged = false;
    // The sub-level is in its arrival phase.
    bool WorkersArriving = false;
    double Score = 0;
    // What the head-up display shows, running towards Score.
    double DisplayedScore = 0;
    // Points towards the next extra life.
    double LifeScore = 0;
    int Lives = 0;
    int Level = 1;
    int SubLevel = 1;
    int BricksCreated = 0;
    bool NoLose = false;
    // Seconds of play since the hawker, the girl last came; since the last brick.
    double HawkerTimer = 0;
    double GirlTimer = 0;
    double LeaveTimer = 0;
    // Keeps the scary music on while above 0.
    double ScaryTimer = 0;
    bool ScaryPlaying = false;
    // A replay: nothing is written to the profile.
    bool PlayAny = false;
    std::unique_ptr<TMessageRoll> MessageRoll;
    // 0 the level's parchment, 1 the game-over picture.
    uint8_t ShutterKind = 0;
    // Frame of the percents and shutter pictures: sub-levels done.
    int ShutterIndex = 0;
    // A life was lost; it is taken off when play resumes.
    bool LifeLostPending = false;
    // Child widgets, owned through the widget tree.
    TGRollMenu* RollMenu = nullptr;
    // Not owned.
    IManager* Manager = nullptr;
    std::vector<std::unique_ptr<TBgAnimation>> BgAnimations;
    bool GameCompleted = false;
    bool GameOver = false;
    bool LevelCompleted = false;
    // The level's music.
    std::string Track;
    TFader* Fader = nullptr;
    TGWidget* BonusLight = nullptr;
    TGWidget* Trophy = nullptr;
    // Sub-levels lost since the last win; picks the board's refill set.
    int FailCount = 0;
    double SubLevelTime = 0;
    // Seconds since the level was completed.
    double AutoAckTimer = 0;

    // The manager passes the player's saved progress (PlayAny false) or, for
    // a replay, the chosen level, sub-level 1, no score and the initial lives.
    // Level, sub-level and lives are brought into the ranges the game knows.
    TGameScreen(int Level, int SubLevel, double Score, double LifeScore, int Lives, bool PlayAny,
                IManager* Manager);
    ~TGameScreen() override;

    // --- IGameScreen ----------------------------------------------------------------
    IAmbulance* GetAmbulance() override { return Ambulance.get(); }
    double GetScore() override { return Score; }
    void SetScore(double Value) override { Score = Value; }
    double GetLifeScore() override { return LifeScore; }
    int GetLevel() override { return Level; }
    int GetSubLevel() override { return SubLevel; }
    IXMLLevelType* GetLevelNode() override;
    IXMLSubLevelType* GetSubLevelNode() override;
    IWorker* GetWorker(int Index) override;
    int GetWorkerCount() override { return static_cast<int>(Workers.size()); }
    IBrick* GetBrick(int Index) override;
    int GetBrickCount() override { return static_cast<int>(Bricks.size()); }
    IMechanic* GetMechanic() override { return Mechanic.get(); }
    ITimeBar* GetTimeBar() override { return TimeBar.get(); }
    IBlockCarrying* GetBlockCarrying() override { return BlockCarrying.get(); }
    IHawker* GetHawker() override { return Hawker.get(); }
    uint8_t GetState() override { return State; }
    std::string GetLevelFolder() override { return UGameScreen::LevelFolder(Level); }
    int GetLives() override { return Lives; }
    void AddBrick(double X, double Y) override;
    void ExplodeAnimation(TAnimation* Anim) override;
    void ShowMessageRoll(uint8_t Kind, bool Hold, bool Locked) override;
    void WinSubLevel() override;
    void LoseSubLevel() override;
    void TogglePause() override;

    // --- the frame -------------------------------------------------------------------
    void AfterDraw() override;
    void ScreenClick(TGWidget* Sender);
    void TipShown(TTip* Tip);
    void TipHidden(TTip* Tip);
    // Freezes or releases every play object that exists.
    void SetFrozen(bool Frozen);
    // Play is frozen while the game is paused or a tip of this screen shows.
    bool ShouldFreeze();
    void UpdateLifeIcon(bool Animate);

    // --- set-up and workers ------------------------------------------------------------
    void LoadLevelPack(int Level);
    // Frees the objects of one sub-level.
    void ClearLevel();
    void AddWorker();
    void DispatchWorkers();
    void WorkersArriveLeave();

    // --- sub-level states and the shutter -------------------------------------------------
    void StartSubLevel(int SubLevel, int Lives, double Score, double LifeScore, bool NewGame);
    void UpdateGame();
    void Acknowledge(TGWidget* Sender);
    void RollMenuOpened(TGWidget* Sender);
    void RollMenuClosed(TGWidget* Sender);
    void RollMenuResume(TGWidget* Sender);
    void ShutterDown();
    void ShutterUp();
    void ShowShutterClosed();
    void SetShutterText(uint8_t Kind, int Index);
    void EndSubLevelCharacters(bool Won);
    void NotifyWorkersWon();
    void DropAllBricks();
    bool AllCharactersIdle();
    bool ExplosionsDone();
    bool BricksSettled();

    // --- score, lives, music and the end of the game -----------------------------------------
    void UpdateScore();
    void PlayJingle(int N);
    void FadeOutMusic(bool FadeIn);
    // Ends the game, once; a second call does nothing.
    void FinishGame(TGWidget* Sender);

protected:
    void WMKeyDown(TWidgetMessage& Msg) override;
    void WMMouseUp(TWidgetMessage& Msg) override;
    void WMMouseDown(TWidgetMessage& Msg) override;
    void WMMouseMove(TWidgetMessage& Msg) override;

private:
    TPlayer* Player() const;
    TTipQueue* Tips() const;
    // The shutter's picture for ShutterKind.
    std::string ShutterPicture();
    // The "Block" items of the running sub-level.
    int BlocksNeeded();
    // The construction years of this level and the player's pass grow by
    // the time played in the sub-level.
    void AddConstructionYears();
    // The game-over reset of the profile: everything back to new-game values
    // but the level, the pass, the construction years, the completed sites
    // and the player's tips state.
    void ResetProfileAfterGameOver(TPlayer& P);
    // The leaving step: once the fade is done, the next screen.
    void LeaveGame();
    // Tip 9 or 10 about the blocks, below the board's centre.
    void ShowTipAboutBlocks(int TipNo);
    // The light and the trophy of a completed level come up.
    void ShowTrophy();

    struct THudPictures;
    std::unique_ptr<THudPictures> Hud;

    // Filled and drawn every frame; never owns the figures.
    TAnimationSorter Sorter;
    // Shared with the tip queue's events, which do nothing once the screen is gone.
    std::shared_ptr<TGameScreen*> Self;
    // The fade of FinishGame has been started.
    bool Finishing = false;
    // The next screen has been asked for.
    bool Left = false;
};
