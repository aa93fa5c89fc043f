#pragma once
// The sub-levels of the demo: 7 levels x 3 passes x 7 sub-levels, each with
// its 10 x 10 map, made from a few board shapes with the difficulty rising
// through the sub-levels and the passes.

#include <array>
#include <string>
#include <vector>

namespace demo {

struct BlockDef {
    int spriteIndex, lowerBound, upperBound;
};

struct WorkerDef {
    int bricks, leavingTime;
};

struct SubLevelDef {
    int constructionPhaseBricks = 0;
    int timeLimit = 0;
    std::vector<std::string> pSets; // P0, P1, ... (digits naming Element items)
    std::vector<int> elements;      // SpriteIndex of each Element item
    std::vector<BlockDef> blocks;
    std::vector<WorkerDef> workers;
    int solidCellsByDefault = 0;
    std::array<std::string, 10> rows; // the map, row by row from the top
};

// Sub-level sub (0..6) of pass (0..2) of level (0..6).
SubLevelDef MakeSubLevel(int level, int pass, int sub);

} // namespace demo
