// The program entry: hands the manager the screens of the game and runs the
// program in the current folder, the game's working folder.

#include "frame/UTolvaneForm.h"
#include "menus/UScreenFactories.h"

int main() {
    return ProgramMain(UScreenFactories::MakeScreenFactories());
}
