#pragma once
// What the manager needs of each of the six screens that live for the whole
// run. The screens themselves sit in the layers above; the program entry
// hands the manager factories that make them (TScreenFactories), so this
// layer never names their classes.

#include "frame/UCore.h"
#include "frame/UGWidget.h"

#include <functional>
#include <memory>

class TMainMenuScreenBase : public TGWidget {
public:
    virtual void Show() = 0;
};

class TMapScreenBase : public TGWidget {
public:
    // Level: the level just won (1..7) or -1.
    virtual void Show(bool PlayAny, int Level, bool Final) = 0;
};

class THelpScreenBase : public TGWidget {
public:
    virtual void SetFromGame(bool FromGame) = 0;
};

class TCreditsScreenBase : public TGWidget {
public:
    virtual void Show(bool FromGame) = 0;
};

class THighScoresScreenBase : public TGWidget {
public:
    virtual void Show(bool AutoClose, bool Flag) = 0;
};

class TCongratulationsScreenBase : public TGWidget {
public:
    virtual void Show() = 0;
};

// Makes the screens; each is given the manager.
struct TScreenFactories {
    std::function<std::unique_ptr<TMainMenuScreenBase>(IManager*)> MainMenu;
    std::function<std::unique_ptr<TMapScreenBase>(IManager*)> Map;
    std::function<std::unique_ptr<THelpScreenBase>(IManager*)> Help;
    std::function<std::unique_ptr<TCreditsScreenBase>(IManager*)> Credits;
    std::function<std::unique_ptr<THighScoresScreenBase>(IManager*)> HighScores;
    std::function<std::unique_ptr<TCongratulationsScreenBase>(IManager*)> Congratulations;
    // A game screen: (Level, SubLevel, Score, LifeScore, Lives, PlayAny, manager).
    std::function<std::unique_ptr<IGameScreen>(int, int, double, double, int, bool, IManager*)> GameScreen;
};
