// The program entry: hands the manager the screens the game has and runs the
// program in the current folder, the game's working folder.

#include "frame/UTolvaneForm.h"
#include "menus/UGMainMenuScreen.h"

int main() {
    TScreenFactories factories;
    factories.MainMenu = [](IManager* Manager) { return std::make_unique<TGMainMenuScreen>(Manager); };
    return ProgramMain(std::move(factories));
}
