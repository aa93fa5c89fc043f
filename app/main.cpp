// The program entry: hands the manager the screens of the game and runs the
// program in the current folder, the game's working folder.

#include "frame/UTolvaneForm.h"
#include "gameplay/UGameScreen.h"
#include "menus/UGCongratulationsScreen.h"
#include "menus/UGCreditsScreen.h"
#include "menus/UGHelpScreen.h"
#include "menus/UGHighScoresScreen.h"
#include "menus/UGMainMenuScreen.h"

int main() {
    TScreenFactories factories;
    factories.MainMenu = [](IManager* m) { return std::make_unique<TGMainMenuScreen>(m); };
    factories.Credits = [](IManager* m) { return std::make_unique<TGCreditsScreen>(m); };
    factories.HighScores = [](IManager* m) { return std::make_unique<TGHighScoresScreen>(m); };
    factories.Help = [](IManager* m) { return std::make_unique<TGHelpScreen>(m); };
    factories.Congratulations = [](IManager* m) { return std::make_unique<TCongratulationsScreen>(m); };
    factories.GameScreen = [](int Level, int SubLevel, double Score, double LifeScore, int Lives,
                              bool PlayAny, IManager* m) {
        return std::make_unique<TGameScreen>(Level, SubLevel, Score, LifeScore, Lives, PlayAny, m);
    };
    return ProgramMain(std::move(factories));
}
