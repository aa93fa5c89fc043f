#pragma once
// The screens of the game as the manager makes them: one list, used by the
// program entry and by everything else that runs the whole game (benchmarks,
// play-through tests), so that they all run the same screens.

#include "frame/UScreens.h"

namespace UScreenFactories {

TScreenFactories MakeScreenFactories();

} // namespace UScreenFactories
