/*
 * Builds the table through which the screens are made: calling an entry constructs a new screen
 * for the given manager and hands it over as the caller's own unique_ptr. Filling the table
 * constructs no screen.
 */
#include "menus/UScreenFactories.h"

#include "gameplay/UGameScreen.h"
#include "menus/UGCongratulationsScreen.h"
#include "menus/UGCreditsScreen.h"
#include "menus/UGHelpScreen.h"
#include "menus/UGHighScoresScreen.h"
#include "menus/UGMainMenuScreen.h"
#include "menus/UGMapScreen.h"

namespace UScreenFactories {

TScreenFactories MakeScreenFactories() {
    TScreenFactories factories;
    factories.MainMenu = [](IManager* m) { return std::make_unique<TGMainMenuScreen>(m); };
    factories.Map = [](IManager* m) { return std::make_unique<TMapScreen>(m); };
    factories.Credits = [](IManager* m) { return std::make_unique<TGCreditsScreen>(m); };
    factories.HighScores = [](IManager* m) { return std::make_unique<TGHighScoresScreen>(m); };
    factories.Help = [](IManager* m) { return std::make_unique<TGHelpScreen>(m); };
    factories.Congratulations = [](IManager* m) { return std::make_unique<TCongratulationsScreen>(m); };
    // Level and SubLevel are neighbouring ints and Score and LifeScore neighbouring doubles, so
    // swapping either pair would still compile; keep the order equal to TGameScreen's constructor.
    factories.GameScreen = [](int Level, int SubLevel, double Score, double LifeScore, int Lives, bool PlayAny,
                              IManager* m) {
        return std::make_unique<TGameScreen>(Level, SubLevel, Score, LifeScore, Lives, PlayAny, m);
    };
    return factories;
}

} // namespace UScreenFactories
