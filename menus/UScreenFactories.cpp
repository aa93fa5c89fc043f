#include "menus/UScreenFactories.h"

#include "menus/UGCreditsScreen.h"
#include "menus/UGHighScoresScreen.h"
#include "menus/UGMainMenuScreen.h"

namespace UScreenFactories {

TScreenFactories MakeScreenFactories() {
    TScreenFactories factories;
    factories.MainMenu = [](IManager* m) { return std::make_unique<TGMainMenuScreen>(m); };
    factories.Credits = [](IManager* m) { return std::make_unique<TGCreditsScreen>(m); };
    factories.HighScores = [](IManager* m) { return std::make_unique<TGHighScoresScreen>(m); };
    return factories;
}

} // namespace UScreenFactories
