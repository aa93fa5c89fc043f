// The program entry: hands the manager the screens of the game and runs the
// program in the current folder, the game's working folder.

#include "frame/UTolvaneForm.h"
#include "menus/UGCreditsScreen.h"
#include "menus/UGHighScoresScreen.h"

int main() {
    TScreenFactories factories;
    factories.Credits = [](IManager* m) { return std::make_unique<TGCreditsScreen>(m); };
    factories.HighScores = [](IManager* m) { return std::make_unique<TGHighScoresScreen>(m); };
    return ProgramMain(std::move(factories));
}
