#pragma once
// The one source of the values that Config.xml and the pictures and sounds
// of the working folder both depend on: which ids must exist (marbles, scores,
// lives, ranks, tiles, background animations, music) and where pictures are
// placed (monument, cabin, small workers, menu hints). Config.xml is written
// from these tables and every painter reads the same tables, so the two
// always agree.

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace demo::content {

inline constexpr int kLevelCount = 7;
inline constexpr int kSubLevelCount = 7;
inline constexpr int kPassCount = 3;

// Marble colours: elements/marbleNN (+ sel, kill, symblink) for every NN here.
inline constexpr std::array<int, 7> kMarbleSprites = {11, 12, 13, 14, 15, 16, 17};
// The easter egg turns marbles of kEasterEggOriginal into kEasterEggNew.
inline constexpr int kEasterEggOriginal = 11;
inline constexpr int kEasterEggNew = 18;
// Every marble with pictures: the board colours and the easter-egg marble.
inline constexpr std::array<int, 8> kMarblePictures = {11, 12, 13, 14, 15, 16, 17, kEasterEggNew};

// Points (root "PointsForCombinationOfThree" .. "Seven", "PointsForSpecial1"
// .. "3", "PointsForWorker"). Each floats as the picture scores/<value>.
inline constexpr std::array<int, 5> kPointsForCombination = {10, 20, 50, 100, 200}; // of 3 .. 7
inline constexpr std::array<int, 3> kPointsForSpecial = {100, 150, 500};
inline constexpr int kPointsForWorker = 250;
// Every value with a score picture (also 0, in case a special is worth nothing).
inline constexpr std::array<int, 9> kScorePictures = {0, 10, 20, 50, 100, 150, 200, 250, 500};

constexpr bool HasScorePicture(int v) {
    return std::find(kScorePictures.begin(), kScorePictures.end(), v) != kScorePictures.end();
}
constexpr bool EveryPointValueHasAPicture() {
    for (int v : kPointsForCombination)
        if (v > 0 && !HasScorePicture(v))
            return false;
    for (int v : kPointsForSpecial)
        if (!HasScorePicture(v)) // floated even when 0
            return false;
    return HasScorePicture(kPointsForWorker);
}
static_assert(EveryPointValueHasAPicture(), "a point value without its scores/ picture");

// Lives: stuff/life01 .. life<kMaxLifeCount>.
inline constexpr int kInitialLifeCount = 3;
inline constexpr int kMaxLifeCount = 5;
static_assert(kInitialLifeCount >= 1 && kInitialLifeCount <= kMaxLifeCount);

// Ranks (construction-year thresholds, best first): ui/highscores/rankNN and
// ranktxtNN for NN = 01 .. number of thresholds (at most 7).
inline constexpr std::array<int, 7> kRanks = {2400, 1900, 1500, 1100, 700, 350, 100};

// The main menu's hints ui/mainmenu/hint*: their top-left (root
// "MenuItemDescX", "MenuItemDescY") and size.
inline constexpr int kMenuItemDescX = 560, kMenuItemDescY = 400;
inline constexpr int kMenuHintW = 230, kMenuHintH = 120;
static_assert(kMenuItemDescX + kMenuHintW <= 800 && kMenuItemDescY + kMenuHintH <= 600);

// Jingle lengths in whole seconds; the jingle sounds are a little shorter.
inline constexpr int kJingle1Duration = 3; // lost sub-level
inline constexpr int kJingle2Duration = 4; // won sub-level

// The sound pressed buttons play (root "ButtonPressSound").
inline constexpr std::string_view kButtonPressSound = "fx/click";

// The shutter parchment (levels/NN/parch, stuff/parch, stuff/gameover).
inline constexpr int kShutterW = 520, kShutterH = 520;

// --- levels ----------------------------------------------------------------------------

enum class Engine { Simple, Lightning, Meteor, Seagull, Bug };

// The "Engine" attribute's text.
constexpr std::string_view EngineName(Engine e) {
    switch (e) {
    case Engine::Lightning:
        return "Lightning";
    case Engine::Meteor:
        return "Meteor";
    case Engine::Seagull:
        return "Seagull";
    case Engine::Bug:
        return "Bug";
    case Engine::Simple:
        break;
    }
    return "Simple";
}

struct BackgroundAnimation {
    Engine engine;        // Simple ones are written without an Engine attribute
    std::string_view src; // picture id inside the level folder
    int x, y;
    int mask;  // 1 = additive (black background)
    int alpha; // 0..255
    int fps;   // 0 = no FPS attribute
    int minPeriod, maxPeriod, dx, dy;
    int w, h, frames; // the picture's frame size and count
};

// A small worker on the monument in one phase (1..25); it stands on the
// scaffold of that phase (SmallWorkerY), x is relative to the monument.
struct SmallWorker {
    int phase, x;
};

struct Level {
    // the site's name on its pictures and in "Title"; lower-cased, the level
    // word the player rows show
    std::string_view title;
    std::string_view track;           // sound id of its music
    int constructionX, constructionY; // top-left of levels/NN/tolvane
    int monumentW, monumentH;         // its frame size
    int cabinX, cabinY;               // top-left of levels/NN/cabin
    int maxTile;                      // tile pictures fielda .. field('a' + maxTile)
    int workerInitialY, workerMinY, workerMaxY;
    std::array<BackgroundAnimation, 3> animations;
    int animationCount;
    std::array<SmallWorker, 4> smallWorkers;
    int smallWorkerCount;
};

// Every engine kind appears at least once. Pictures: levels/NN/<src>.
inline constexpr std::array<Level, kLevelCount> kLevels = {{
    {"Aldmoor",
     "tracks/level01",
     18,
     172,
     190,
     350,
     0,
     515,
     2,
     585,
     565,
     595,
     {{{Engine::Simple, "flag", 176, 440, 0, 255, 10, 0, 0, 0, 0, 34, 80, 8},
       {Engine::Seagull, "gull", 0, 60, 0, 255, 12, 15, 30, 0, 30, 40, 24, 8}}},
     2,
     {{{1, 40}, {6, 110}, {14, 70}}},
     3},
    {"Brennic",
     "tracks/level02",
     18,
     172,
     190,
     350,
     0,
     515,
     2,
     583,
     565,
     595,
     {{{Engine::Bug, "beetle", 742, 560, 0, 255, 15, 8, 16, 0, 0, 58, 24, 16},
       {Engine::Simple, "sunrays", 722, 6, 1, 160, 8, 0, 0, 0, 0, 78, 100, 8}}},
     2,
     {{{2, 30}, {9, 120}, {17, 60}}},
     3},
    {"Corvath",
     "tracks/level03",
     18,
     172,
     190,
     350,
     0,
     515,
     2,
     586,
     566,
     596,
     {{{Engine::Seagull, "gull", 0, 90, 0, 255, 12, 10, 25, 0, 40, 40, 24, 8},
       // no FPS: the game picks one
       {Engine::Simple, "glitter", 0, 440, 1, 200, 0, 0, 0, 0, 0, 216, 60, 8}}},
     2,
     {{{3, 50}, {11, 100}, {20, 70}}},
     3},
    {"Dunmere",
     "tracks/level04",
     18,
     172,
     190,
     350,
     0,
     515,
     3,
     585,
     565,
     595,
     {{{Engine::Meteor, "meteor", 640, 0, 1, 255, 20, 6, 14, 30, 6, 120, 60, 12},
       {Engine::Simple, "fireflies", 0, 430, 1, 220, 10, 0, 0, 0, 0, 216, 90, 8}}},
     2,
     {{{1, 35}, {7, 110}, {15, 60}, {22, 80}}},
     4},
    {"Eskaran",
     "tracks/level05",
     18,
     172,
     190,
     350,
     0,
     515,
     3,
     584,
     564,
     594,
     {{{Engine::Simple, "snow", 0, 150, 0, 220, 12, 0, 0, 0, 0, 216, 380, 8},
       {Engine::Meteor, "meteor", 640, 0, 1, 230, 20, 10, 20, 30, 6, 120, 60, 12}}},
     2,
     {{{4, 45}, {12, 100}, {19, 60}}},
     3},
    {"Fenwold",
     "tracks/level06",
     18,
     172,
     190,
     350,
     0,
     515,
     3,
     585,
     565,
     595,
     {{{Engine::Bug, "dragonfly", 60, 455, 0, 255, 15, 6, 12, 0, 0, 150, 40, 16},
       {Engine::Simple, "smoke", 62, 400, 0, 160, 8, 0, 0, 0, 0, 40, 120, 8},
       {Engine::Seagull, "crow", 0, 50, 0, 255, 12, 20, 40, 0, 25, 40, 24, 8}}},
     3,
     {{{2, 40}, {10, 115}, {18, 65}, {24, 90}}},
     4},
    {"Galtrec",
     "tracks/level07",
     18,
     172,
     190,
     350,
     0,
     515,
     3,
     585,
     565,
     595,
     {{{Engine::Lightning, "lightning", 722, 0, 1, 255, 10, 5, 12, 0, 0, 78, 110, 4},
       {Engine::Simple, "lava", 0, 560, 1, 200, 8, 0, 0, 0, 0, 800, 40, 8},
       {Engine::Meteor, "meteor", 640, 0, 1, 255, 20, 8, 16, 30, 6, 120, 60, 12}}},
     3,
     {{{5, 40}, {13, 110}, {21, 70}, {24, 85}}},
     4},
}};

// The monument's phase p (0..24) shows the rows from this one down; the last
// phase shows all of it.
inline int MonumentBuiltTop(int monumentH, int phase) {
    if (phase >= 24)
        return 0;
    return monumentH - static_cast<int>(std::lrint((monumentH - 8) * (phase + 1) / 25.0));
}
// The walkway on top of the scaffold in an unfinished phase p (0..23).
inline int ScaffoldTop(int monumentH, int phase) {
    return std::max(8, MonumentBuiltTop(monumentH, phase) - 12);
}

// The small figures characters/small01..06: frame size and where their feet are.
inline constexpr int kSmallFigureW = 24, kSmallFigureH = 32, kSmallFigureFootX = 12, kSmallFigureFootY = 30;

// The "Y" of a small worker: its feet on the walkway of its phase.
inline int SmallWorkerY(const Level& level, const SmallWorker& w) {
    return ScaffoldTop(level.monumentH, w.phase - 1) - kSmallFigureFootY;
}

// How a sound is made.
enum class SoundKind { Click, Select, Fall, Chime, Burst, Boom, Drag, Whoosh, Gong, Firework, Jingle, Music };

struct Sound {
    std::string_view src;         // below audio/, with its extension (.ogg or .wav)
    std::string_view vol, ka, kb; // "" = no attribute
    bool isMusic;
    SoundKind kind;
    double seconds; // length
    int variant;    // selects pitch, motif or key within its kind
};

// Every sound id the game plays. Music loops seamlessly; effects are short.
inline constexpr std::array<Sound, 32> kSounds = {{
    {"fx/click.wav", "1", "", "", false, SoundKind::Click, 0.08, 0},
    {"fx/menu item.wav", "1", "", "", false, SoundKind::Select, 0.12, 2},
    {"fx/gong.ogg", "0,9", "", "", false, SoundKind::Gong, 2.0, 0},
    {"fx/combination3 delete.ogg", "0,9", "", "", false, SoundKind::Chime, 0.35, 0},
    {"fx/combination4 delete.ogg", "0,9", "", "", false, SoundKind::Chime, 0.45, 1},
    {"fx/combination5-7 delete.ogg", "0,9", "", "", false, SoundKind::Chime, 0.6, 2},
    {"fx/bonus1-2 appear.ogg", "0,9", "", "", false, SoundKind::Whoosh, 0.5, 1},
    {"fx/bonus1 explode.ogg", "0,9", "", "", false, SoundKind::Boom, 0.6, 0},
    {"fx/bonus2 explode.ogg", "0,9", "", "", false, SoundKind::Boom, 0.8, 1},
    {"fx/bonus3 explode.ogg", "1", "", "", false, SoundKind::Boom, 1.2, 2},
    {"fx/bonus3 appear.ogg", "0,9", "", "", false, SoundKind::Whoosh, 0.7, 2},
    {"fx/hint.wav", "1", "", "", false, SoundKind::Chime, 0.3, 3},
    {"fx/gem select.wav", "1", "", "", false, SoundKind::Select, 0.1, 0},
    {"fx/gem fall.ogg", "0,7", "0,3", "0,1", false, SoundKind::Fall, 0.12, 0},
    {"fx/cube appear.ogg", "0,9", "", "", false, SoundKind::Whoosh, 0.4, 0},
    {"fx/cube fall on conveyer.ogg", "0,9", "", "", false, SoundKind::Fall, 0.3, 1},
    {"fx/cube fall.ogg", "0,9", "", "", false, SoundKind::Fall, 0.4, 2},
    {"fx/dragging the block.ogg", "0,8", "", "", false, SoundKind::Drag, 11.7, 0},
    {"fx/worker explode.ogg", "0,8", "", "", false, SoundKind::Burst, 0.5, 0},
    {"fx/life up.ogg", "1", "", "", false, SoundKind::Chime, 0.9, 4},
    {"fx/jingle 1.ogg", "1", "", "", false, SoundKind::Jingle, 2.8, 1},
    {"fx/jingle 2.ogg", "1", "", "", false, SoundKind::Jingle, 3.6, 2},
    {"fx/firework.ogg", "0,8", "0,6", "0,15", false, SoundKind::Firework, 0.8, 0},
    {"tracks/menu.ogg", "0,9", "", "", true, SoundKind::Music, 24.0, 0},
    {"tracks/scary.ogg", "0,9", "", "", true, SoundKind::Music, 20.0, 1},
    {"tracks/level01.ogg", "0,9", "", "", true, SoundKind::Music, 24.0, 2},
    {"tracks/level02.ogg", "0,9", "", "", true, SoundKind::Music, 24.0, 3},
    {"tracks/level03.ogg", "0,9", "", "", true, SoundKind::Music, 24.0, 4},
    {"tracks/level04.ogg", "0,9", "", "", true, SoundKind::Music, 24.0, 5},
    {"tracks/level05.ogg", "0,9", "", "", true, SoundKind::Music, 24.0, 6},
    {"tracks/level06.ogg", "0,9", "", "", true, SoundKind::Music, 24.0, 7},
    {"tracks/level07.ogg", "0,9", "", "", true, SoundKind::Music, 24.0, 8},
}};

} // namespace demo::content
