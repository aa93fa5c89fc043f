#pragma once
// Facts of the demo working folder that more than one painter needs: the
// configuration's values that decide which pictures and sounds must exist.
// Config.xml is written from these tables, and the painters of the pictures
// and sounds read the same tables, so the two always agree.

#include <array>
#include <string_view>

namespace demo::content {

inline constexpr int kLevelCount = 7;
inline constexpr int kSubLevelCount = 7;
inline constexpr int kPassCount = 3;

// Tile pictures of every level: levels/NN/fielda .. field<kMaxTileLetter>,
// so a cell has at most kMaxTile layers ("a" = cleared).
inline constexpr int kMaxTile = 2;
inline constexpr char kMaxTileLetter = 'c';

// Marble colours: elements/marbleNN (+ sel, kill, symblink) for every NN here.
inline constexpr std::array<int, 7> kMarbleSprites = {11, 12, 13, 14, 15, 16, 17};
// The easter egg turns marbles of kEasterEggOriginal into kEasterEggNew.
inline constexpr int kEasterEggOriginal = 11;
inline constexpr int kEasterEggNew = 18;

// Points, each > 0 needing a picture scores/<value> (the decimal value).
inline constexpr std::array<int, 5> kPointsForCombination = {30, 60, 100, 150, 250}; // of 3 .. 7
inline constexpr std::array<int, 3> kPointsForSpecial = {100, 200, 500};
inline constexpr int kPointsForWorker = 50;

// Lives: stuff/life01 .. life<kMaxLifeCount>.
inline constexpr int kInitialLifeCount = 3;
inline constexpr int kMaxLifeCount = 5;

// Ranks (construction-year thresholds, best first): ui/highscores/rankNN and
// ranktxtNN for NN = 01 .. number of thresholds.
inline constexpr std::array<int, 7> kRanks = {2400, 1900, 1500, 1100, 700, 350, 100};

// Jingle lengths in whole seconds; the jingle sounds are a little shorter.
inline constexpr int kJingle1Duration = 3; // lost sub-level
inline constexpr int kJingle2Duration = 4; // won sub-level

// The sound pressed buttons play (root "ButtonPressSound").
inline constexpr std::string_view kButtonPressSound = "fx/click";

struct BackgroundAnimation {
    std::string_view engine; // "" = no Engine attribute (a simple one)
    int x, y;
    std::string_view src; // picture id inside the level folder
    int mask;             // 1 = additive (black background)
    int alpha;
    int fps; // 0 = no FPS attribute
    int minPeriod, maxPeriod, dx, dy;
};

struct SmallWorker {
    int phase, x, y;
};

struct Level {
    std::string_view title;
    std::string_view track; // sound id of its music
    int constructionX, constructionY;
    int cabinX, cabinY;
    int workerInitialY, workerMinY, workerMaxY;
    std::array<BackgroundAnimation, 3> animations; // entries with empty src are absent
    std::array<SmallWorker, 4> smallWorkers;       // entries with phase 0 are absent
};

// Every engine kind appears at least once. Pictures: levels/NN/<src>.
inline constexpr std::array<Level, kLevelCount> kLevels = {{
    {"Aldmoor",
     "tracks/level01",
     12,
     170,
     0,
     500,
     585,
     565,
     595,
     {{{"", 610, 540, "flag", 0, 255, 10, 0, 0, 0, 0},
       {"Seagull", 0, 40, "gull", 0, 255, 12, 15, 35, 0, 15},
       {}}},
     {{{1, 40, 150}, {6, 110, 120}, {14, 70, 60}, {}}}},
    {"Brennic",
     "tracks/level02",
     12,
     170,
     0,
     505,
     583,
     565,
     595,
     {{{"", 760, 520, "smoke", 0, 200, 8, 0, 0, 0, 0},
       {"Bug", 60, 520, "bug", 0, 255, 15, 10, 25, 0, 0},
       {}}},
     {{{2, 30, 140}, {9, 120, 110}, {17, 60, 50}, {}}}},
    {"Corvath",
     "tracks/level03",
     12,
     170,
     0,
     500,
     586,
     566,
     596,
     {{{"Lightning", 730, 10, "lightning", 1, 255, 20, 8, 20, 0, 0},
       {"", 620, 545, "flag", 0, 255, 0, 0, 0, 0, 0},
       {}}},
     {{{3, 50, 150}, {11, 100, 100}, {20, 70, 40}, {}}}},
    {"Dunmere",
     "tracks/level04",
     12,
     170,
     0,
     502,
     585,
     565,
     595,
     {{{"Meteor", 740, 30, "meteor", 1, 255, 20, 6, 14, 40, 30},
       {"Seagull", 0, 70, "gull", 0, 230, 12, 20, 40, 0, 20},
       {}}},
     {{{1, 35, 150}, {7, 110, 115}, {15, 60, 70}, {22, 80, 30}}}},
    {"Eskaran",
     "tracks/level05",
     12,
     170,
     0,
     500,
     584,
     564,
     594,
     {{{"", 745, 530, "torch", 1, 255, 12, 0, 0, 0, 0},
       {"Bug", 80, 530, "bug", 0, 255, 15, 12, 30, 0, 0},
       {}}},
     {{{4, 45, 145}, {12, 100, 95}, {19, 60, 45}, {}}}},
    {"Fenwold",
     "tracks/level06",
     12,
     170,
     0,
     503,
     585,
     565,
     595,
     {{{"Lightning", 735, 5, "lightning", 1, 255, 20, 10, 25, 0, 0},
       {"Meteor", 750, 60, "meteor", 1, 220, 20, 8, 18, 30, 25},
       {"", 600, 540, "smoke", 0, 180, 8, 0, 0, 0, 0}}},
     {{{2, 40, 150}, {10, 115, 105}, {18, 65, 55}, {24, 90, 20}}}},
    {"Galtrec",
     "tracks/level07",
     12,
     170,
     0,
     500,
     585,
     565,
     595,
     {{{"", 620, 540, "flag", 0, 255, 10, 0, 0, 0, 0},
       {"Seagull", 0, 50, "gull", 0, 255, 12, 18, 36, 0, 18},
       {"Bug", 70, 525, "bug", 0, 255, 15, 14, 28, 0, 0}}},
     {{{5, 40, 150}, {13, 110, 110}, {21, 70, 50}, {25, 85, 15}}}},
}};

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
