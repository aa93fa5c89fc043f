// The program entry: hands the manager the screens the game has and runs the
// program in the current folder, the game's working folder.

#include "frame/UTolvaneForm.h"

int main() {
    TScreenFactories factories;
    return ProgramMain(std::move(factories));
}
