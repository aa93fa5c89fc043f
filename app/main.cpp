// The program entry: hands the manager the screens of the game and runs the
// program in the current folder, the game's working folder.

#include "app/GameFactories.h"
#include "frame/UTolvaneForm.h"

int main() {
    return ProgramMain(GameFactories());
}
