/*
 * Ties screens and play objects together through pure virtual calls. IManager takes a screen as a
 * TGWidget, which an IGameScreen is, and the game screen hands out its bricks, workers and helpers
 * as raw interface pointers. Such a pointer keeps nothing alive, so a caller must not use it after
 * the object is gone. State codes are plain integers whose meaning belongs to one interface: 2 is
 * a lost life for IGameScreen but a draining bar for ITimeBar.
 */
#pragma once
// The abstract classes through which the parts of the game meet: the game
// manager, and the play objects of a level, which never know each other's
// classes. Declarations only; each has exactly one implementation elsewhere.

#include "engine/UAnimation.h"
#include "engine/UConfig.h"
#include "frame/UGWidget.h"

#include <cstdint>
#include <functional>
#include <string>

class TPlayer;
class THighScoreEntry;
class TGameScreen;
class TAnimationSorter;

// --- the game manager -----------------------------------------------------------

class IManager {
public:
    using TInputCallback = std::function<void(bool Enabled)>;

    virtual ~IManager() = default;

    virtual void SetScreen(TGWidget* Screen) = 0;
    virtual void GetHighScore(int Index, THighScoreEntry& Entry) = 0;
    virtual int HighScoreCount() = 0;
    // Score is whole here while IGameScreen::GetScore gives a double; passing that straight in
    // drops the fraction, so 1250.75 arrives as 1250.
    virtual void AddHighScore(const std::string& Name, int Score, int Medals, int Rank) = 0;
    virtual int MaxVolume() = 0;
    virtual void ReturnToGame() = 0;
    virtual bool IsTerminated() = 0;
    virtual void ShowMainMenu() = 0;
    virtual void ShowMap(bool PlayAny, int Level, bool Final) = 0;
    virtual void ShowCongratulations() = 0;
    virtual void ContinueGame() = 0;
    virtual void ShowHelp(bool FromGame) = 0;
    virtual void ShowCredits(bool FromGame) = 0;
    virtual void Terminate() = 0;
    virtual void PlayLevel(int Level) = 0;
    virtual void ShowHighScores(bool AutoClose, bool Flag) = 0;
    virtual void CompleteSubLevel() = 0;
    virtual void TogglePause() = 0;
    virtual void Render() = 0;
    virtual void KeyDown(int Key) = 0;
    virtual void MouseMove(int X, int Y) = 0;
    virtual void MouseDown(int X, int Y) = 0;
    virtual void DblClick(int X, int Y) = 0;
    virtual void MouseUp(int X, int Y) = 0;
    // The callback is taken by value and may be an empty std::function. Calling an empty one
    // throws std::bad_function_call, so an implementation has to test it first.
    virtual void SetInputCallback(TInputCallback Callback) = 0;
    virtual void EnableInput(bool Enabled) = 0;
    virtual TPlayer* GetPlayer(int Index) = 0;
    virtual int GetPlayerIdx() = 0;
    virtual TPlayer* GetCurrentPlayer() = 0;
    virtual int GetSoundVolume() = 0;
    virtual void SetSoundVolume(int V) = 0;
    virtual int GetMusicVolume() = 0;
    virtual void SetMusicVolume(int V) = 0;
    virtual void SetPlayerIdx(int Index) = 0;
};

// --- play interfaces ------------------------------------------------------------

class IGameScreen;
// Declared ahead because IGameScreen returns pointers to these before they are defined. Only after
// its definition does, say, an IBrick pointer convert to a TAnimation pointer.
class IBrick;
class IWorker;
class IMechanic;
class IBlockCarrying;
class ITimeBar;
class IHawker;
class IAmbulance;

class IGameScreen : public TGWidget {
public:
    virtual IAmbulance* GetAmbulance() = 0;
    virtual double GetScore() = 0;
    virtual void SetScore(double Value) = 0;
    virtual double GetLifeScore() = 0;
    // The same number names the level's folder in GetLevelFolder: level 7 gives "levels/07/".
    virtual int GetLevel() = 0;
    virtual int GetSubLevel() = 0;
    virtual IXMLLevelType* GetLevelNode() = 0;
    virtual IXMLSubLevelType* GetSubLevelNode() = 0;
    virtual IWorker* GetWorker(int Index) = 0;
    virtual int GetWorkerCount() = 0;
    virtual IBrick* GetBrick(int Index) = 0;
    virtual int GetBrickCount() = 0;
    virtual IMechanic* GetMechanic() = 0;
    virtual ITimeBar* GetTimeBar() = 0;
    virtual IBlockCarrying* GetBlockCarrying() = 0;
    virtual IHawker* GetHawker() = 0;
    // 0 playing, 1 paused, 2 life lost, 3 sub-level won, 4 waiting for the
    // player, 5 game over, 6 leaving.
    virtual uint8_t GetState() = 0;
    // "levels/" + the level as two digits + "/".
    virtual std::string GetLevelFolder() = 0;
    virtual int GetLives() = 0;
    virtual void AddBrick(double X, double Y) = 0;
    // Takes the common base, so bricks, workers and the other play objects derived from TAnimation
    // can be passed; an ITimeBar cannot.
    virtual void ExplodeAnimation(TAnimation* Anim) = 0;
    virtual void ShowMessageRoll(uint8_t Kind, bool Hold, bool Locked) = 0;
    virtual void WinSubLevel() = 0;
    virtual void LoseSubLevel() = 0;
    virtual void TogglePause() = 0;
};

class IBrick : public TAnimation {
public:
    virtual uint8_t GetState() = 0;
    virtual int GetKind() = 0;
    virtual bool IsWhole() = 0;
    virtual void AssignToWorker() = 0;
    virtual void PickUp() = 0;
    // Delay in seconds.
    virtual void Vanish(double Delay) = 0;
    virtual bool IsNotFading() = 0;
};

class IWorker : public TAnimation {
public:
    // 0 none, 1 leave, 2 vanish.
    virtual uint8_t GetPendingAction() = 0;
    // Uses the codes listed at GetPendingAction. The type is a plain uint8_t, so the compiler does
    // not reject a value outside them.
    virtual void SetPendingAction(uint8_t Value) = 0;
    virtual uint8_t GetState() = 0;
    virtual bool IsTired() = 0;
    virtual void Celebrate() = 0;
    // The flag comes before the coordinates, and bool and double convert silently, so a wrong
    // order still compiles: GoTo(120, 80, true) means FaceRightAtEnd true, X 80 and Y 1.
    virtual void GoTo(bool FaceRightAtEnd, double X, double Y) = 0;
    virtual void ReturnFromHospital() = 0;
    virtual void Rest() = 0;
    virtual void Wander() = 0;
    virtual void GoEat() = 0;
    virtual void FetchBrick(IBrick* Brick) = 0;
    virtual void Enter() = 0;
    virtual void ScheduleVanish(bool GivePoints, double Delay) = 0;
    virtual bool IsAbsent() = 0;
};

class IMechanic : public TAnimation {
public:
    // 0 free, 1 busy with an idle action, 2 called to a box, 3 pushing.
    virtual uint8_t GetState() = 0;
    virtual void GoTo(double X) = 0;
    virtual void PushBlock() = 0;
};

class IBlockCarrying : public TAnimation {
public:
    virtual void ResetCount() = 0;
    virtual int GetCount() = 0;
    // 0 free, 1 to 5 busy with a box.
    virtual uint8_t GetState() = 0;
    virtual void Drop(int Kind, double Left, double Top) = 0;
    virtual void Advance(TAnimationSorter* Sorter) = 0;
};

// Unlike the other play interfaces this one has no TAnimation base, so it declares its own Draw
// and Update, and its own virtual destructor so that an implementation can be deleted through an
// ITimeBar pointer.
class ITimeBar {
public:
    virtual ~ITimeBar() = default;

    // Pausing is not among the GetState codes, so a caller that needs to know whether a running
    // bar is held must ask this as well.
    virtual bool GetPaused() = 0;
    virtual void SetPaused(bool Value) = 0;
    // 0 filling, 1 running, 2 draining, 3 empty.
    virtual uint8_t GetState() = 0;
    virtual bool IsScary() = 0;
    virtual void Fill() = 0;
    virtual void Draw() = 0;
    virtual void Update() = 0;
    virtual void Drain(bool AwardPoints) = 0;
};

class IHawker : public TAnimation {
public:
    // 0 walking, 1 calling, 2 away, 3 vanished.
    virtual uint8_t GetState() = 0;
    virtual bool TryServe() = 0;
    virtual void Arrive() = 0;
    virtual void CustomerDone() = 0;
    virtual void SetVanishTimer(double Seconds) = 0;
    virtual bool IsAway() = 0;
};

class IAmbulance : public TAnimation {
public:
    // Takes the pointer type that IGameScreen::GetWorker returns, so a worker can be passed
    // straight on.
    virtual void Call(IWorker* Worker) = 0;
    // The medics vanish after Seconds.
    virtual void SetVanishTimer(double Seconds) = 0;
    // Their animation has finished, or they have vanished.
    virtual bool IsIdle() = 0;
};
