/*
 * Gives each listed IGameScreen method an empty body or a fixed null, zero or empty result, so no
 * call changes what a later one returns.
 */
#pragma once
// A game screen that does nothing and holds nothing: test screens derive
// from it and override only what they look at.

#include "frame/UCore.h"

#include <string>

// A pure virtual method added to IGameScreen needs an override here too, or TFakeGame becomes
// abstract and can't be created.
class TNullGameScreen : public IGameScreen {
public:
    IAmbulance* GetAmbulance() override { return nullptr; }
    double GetScore() override { return 0; }
    // The value is dropped: GetScore still returns 0 afterwards.
    void SetScore(double) override {}
    double GetLifeScore() override { return 0; }
    // TFakeGame logs the level it is given but doesn't override this, so it reports 0 as well.
    int GetLevel() override { return 0; }
    int GetSubLevel() override { return 0; }
    IXMLLevelType* GetLevelNode() override { return nullptr; }
    IXMLSubLevelType* GetSubLevelNode() override { return nullptr; }
    IWorker* GetWorker(int) override { return nullptr; }
    // Matches GetWorker, which returns null for any index.
    int GetWorkerCount() override { return 0; }
    IBrick* GetBrick(int) override { return nullptr; }
    int GetBrickCount() override { return 0; }
    IMechanic* GetMechanic() override { return nullptr; }
    ITimeBar* GetTimeBar() override { return nullptr; }
    IBlockCarrying* GetBlockCarrying() override { return nullptr; }
    IHawker* GetHawker() override { return nullptr; }
    uint8_t GetState() override { return 0; }
    std::string GetLevelFolder() override { return ""; }
    int GetLives() override { return 0; }
    void AddBrick(double, double) override {}
    void ExplodeAnimation(TAnimation*) override {}
    void ShowMessageRoll(uint8_t, bool, bool) override {}
    void WinSubLevel() override {}
    void LoseSubLevel() override {}
    void TogglePause() override {}
};
