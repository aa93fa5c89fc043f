#pragma once
// What the configuration and the play pictures must agree on: the marble
// sprite indexes, the score values, the number of lives, and per level the
// monument, cabin and background animations and the highest tile layer. The
// pictures are drawn from these tables; Config.xml should take its values
// from them too.

#include <array>

namespace demo::play {

// Marble "SpriteIndex" values with pictures (elements/marbleNN): 11..17 are
// the seven board colours, 18 is the easter-egg marble ("EasterEggNewElement").
constexpr std::array<int, 8> MarbleIndexes = {11, 12, 13, 14, 15, 16, 17, 18};
constexpr int EasterEggMarble = 18;

// Score values with a floating picture scores/<IntToStr2(V), one more leading
// zero below 100>: combinations of 3..7, specials 1..3 and a worker.
constexpr int PointsForCombination[5] = {10, 20, 50, 100, 200};
constexpr int PointsForSpecial[3] = {100, 150, 500};
constexpr int PointsForWorker = 250;
// Every value with a picture (also 0, in case a special is worth nothing).
constexpr std::array<int, 9> ScoreValues = {0, 10, 20, 50, 100, 150, 200, 250, 500};

// stuff/life01 .. life<MaxLives>: "MaxLifeCount" (and "InitialLifeCount") must not exceed it.
constexpr int MaxLives = 5;

// The shutter parchment (levels/NN/parch, stuff/parch, stuff/gameover).
constexpr int ShutterW = 520, ShutterH = 520;

enum class Engine { Simple, Lightning, Meteor, Seagull, Bug };

struct BgAnim {
    Engine engine;
    const char* src; // picture id below the level folder
    int x, y;
    int mask;  // 1 = additive
    int alpha; // 0..255
    int fps;   // 0 = leave "FPS" out
    int minPeriod, maxPeriod, dx, dy;
    int w, h, frames; // the picture's frame size and count
};

struct Site {
    const char* word;                 // the level word, as the player rows show it
    const char* title;                // the site's name on its pictures
    int constructionX, constructionY; // top-left of levels/NN/tolvane
    int monumentW, monumentH;
    int cabinX, cabinY; // top-left of levels/NN/cabin
    int maxTile;        // highest tile letter: field'a' + maxTile
    std::array<BgAnim, 3> anims;
    int animCount;
};

constexpr std::array<Site, 7> Sites = {{
    {"aldmoor",
     "Aldmoor",
     18,
     172,
     190,
     350,
     0,
     515,
     2,
     {{{Engine::Simple, "flag", 176, 440, 0, 255, 10, 0, 0, 0, 0, 34, 80, 8},
       {Engine::Seagull, "gull", 0, 60, 0, 255, 12, 15, 30, 0, 30, 40, 24, 8}}},
     2},
    {"brennic",
     "Brennic",
     18,
     172,
     190,
     350,
     0,
     515,
     2,
     {{{Engine::Bug, "beetle", 742, 560, 0, 255, 15, 8, 16, 0, 0, 58, 24, 16},
       {Engine::Simple, "sunrays", 722, 6, 1, 160, 8, 0, 0, 0, 0, 78, 100, 8}}},
     2},
    {"corvath",
     "Corvath",
     18,
     172,
     190,
     350,
     0,
     515,
     2,
     {{{Engine::Seagull, "gull", 0, 90, 0, 255, 12, 10, 25, 0, 40, 40, 24, 8},
       {Engine::Simple, "glitter", 0, 440, 1, 200, 10, 0, 0, 0, 0, 216, 60, 8}}},
     2},
    {"dunmere",
     "Dunmere",
     18,
     172,
     190,
     350,
     0,
     515,
     3,
     {{{Engine::Meteor, "meteor", 640, 0, 1, 255, 20, 6, 14, 30, 6, 120, 60, 12},
       {Engine::Simple, "fireflies", 0, 430, 1, 220, 10, 0, 0, 0, 0, 216, 90, 8}}},
     2},
    {"eskaran",
     "Eskaran",
     18,
     172,
     190,
     350,
     0,
     515,
     3,
     {{{Engine::Simple, "snow", 0, 150, 0, 220, 12, 0, 0, 0, 0, 216, 380, 8},
       {Engine::Meteor, "meteor", 640, 0, 1, 230, 20, 10, 20, 30, 6, 120, 60, 12}}},
     2},
    {"fenwold",
     "Fenwold",
     18,
     172,
     190,
     350,
     0,
     515,
     3,
     {{{Engine::Bug, "dragonfly", 60, 455, 0, 255, 15, 6, 12, 0, 0, 150, 40, 16},
       {Engine::Simple, "smoke", 62, 400, 0, 160, 8, 0, 0, 0, 0, 40, 120, 8},
       {Engine::Seagull, "crow", 0, 50, 0, 255, 12, 20, 40, 0, 25, 40, 24, 8}}},
     3},
    {"galtrec",
     "Galtrec",
     18,
     172,
     190,
     350,
     0,
     515,
     3,
     {{{Engine::Lightning, "lightning", 722, 0, 1, 255, 10, 5, 12, 0, 0, 78, 110, 4},
       {Engine::Simple, "lava", 0, 560, 1, 200, 8, 0, 0, 0, 0, 800, 40, 8},
       {Engine::Meteor, "meteor", 640, 0, 1, 255, 20, 8, 16, 30, 6, 120, 60, 12}}},
     3},
}};

} // namespace demo::play
