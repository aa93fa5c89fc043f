/*
 * Turns what each folder must contain into flat lists of limits and measures pictures against them
 * through a lookup function given by the caller. NeedsOf picks a builder by folder name, while
 * ConfigNeeds walks the loaded configuration and derives its own list, so an id may be checked by
 * both with different limits. Either list goes to CheckNeeds, which asks the lookup once per
 * entry. Buttons take a separate path: ButtonSetsOf gives base names and ButtonSetSize finds out
 * which of two layouts each one has. Nothing carries over between calls, so they may come in any
 * order, but failures are recorded through gtest and belong inside a running test.
 */
#pragma once
// What the game needs of the pictures of the demo working folder: every id
// the screens, the play and Config.xml ask for, with its frame count and
// frame size, folder by folder. One table, checked against whatever gives an
// id's shape: the picture files through the image loader, or the sprite pool
// after a bundle is built and read back.

#include "engine/UConfig.h"
#include "tools/demodata/DemoContent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace demotest {

// The frames of one id and their size.
struct Shape {
    // Zero means nothing was measured; such a shape fails any need, as the minimums in the tables
    // are 1 or more.
    int frames = 0;
    int w = 0, h = 0; // of one frame
    // Compares the frame count and both sizes; ButtonSetSize relies on this to demand that the
    // four states of a button are alike.
    bool operator==(const Shape&) const = default;
};

// The shape of an id (any folder), or nullopt when there is no such id.
using ShapeOf = std::function<std::optional<Shape>(const std::string& id)>;

// One id with its limits; a maximum of 0 sets none.
struct Need {
    // The tables below fill this struct by position, so the order of the fields must not change.
    // For example {"loading/loadingbar", 1, 1, 359, 0, 46, 0} means exactly one frame, at least
    // 359 wide and at least 46 high, with no upper size.
    std::string id;
    int minFrames = 1, maxFrames = 0;
    // Equal minimum and maximum ask for an exact size; the defaults accept any picture of at least
    // one pixel.
    int minW = 1, maxW = 0, minH = 1, maxH = 0;
};

namespace needs {

// Pads to two digits but never cuts: 7 gives "07" and 100 gives "100". The buffer has room for the
// longest int with its sign.
inline std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Exactly `frames` frames (any count from 1 when 0), exactly w x h when not 0.
inline Need Exact(std::string id, int frames = 0, int w = 0, int h = 0) {
    // A zero becomes a minimum of 1 and a maximum of 0, that is, no limit. Exact(id, 1, 185, 185)
    // gives {id, 1, 1, 185, 185, 185, 185}, while Exact(id, 1) fixes the frame count and leaves
    // the size free.
    return {std::move(id), frames ? frames : 1, frames, w ? w : 1, w, h ? h : 1, h};
}
// At least minFrames frames, exactly w x h when not 0.
inline Need AtLeast(std::string id, int minFrames, int w = 0, int h = 0) {
    // The fixed 0 is the maximum frame count, so longer animations pass. Unlike in Exact,
    // minFrames is taken as given.
    return {std::move(id), minFrames, 0, w ? w : 1, w, h ? h : 1, h};
}

// The splash screen and the logos may be smaller than 800 x 600, but the loading screen must fill
// it exactly. The bar is at least 359 x 46 and "loading/loading" at most that, so the second
// always fits within the first.
inline std::vector<Need> Loading() {
    return {
        {"loading/splashscreen", 1, 1, 1, 800, 1, 600}, {"loading/loadingscreen", 1, 1, 800, 800, 600, 600},
        {"loading/logos", 1, 1, 1, 800, 1, 600},        {"loading/loadingbar", 1, 1, 359, 0, 46, 0},
        {"loading/loading", 1, 1, 1, 359, 1, 46},       {"loading/arrow", 1, 1, 1, 64, 1, 64},
    };
}

// A name that matches no branch gives an empty list and no failure, so CheckNeeds would have
// nothing to check. A new "ui/" folder therefore needs a branch here as well as its entry in
// BaseFolders.
inline std::vector<Need> Ui(const std::string& folder) {
    std::vector<Need> n;
    // Reused for each formatted id; this works because the Need made from it holds its own
    // std::string copy. A longer id than 63 characters would be cut short by snprintf.
    char id[64];
    if (folder == "ui/rollmenu") {
        // The animation has at least 5 frames, each at least 153 - 47 + 1 = 107 high.
        n = {{"ui/rollmenu/menu01", 1, 1, 1, 219, 1, 0},
             {"ui/rollmenu/menuani", 5, 0, 1, 0, 153 - 47 + 1, 0}};
        for (int i = 1; i <= 5; ++i) {
            // The loop counts from 1 but the pictures count from 0: btmenu00 to btmenu04. Each is
            // a strip of 4 frames, at most 219 - 33 = 186 wide and 24 high.
            std::snprintf(id, sizeof id, "ui/rollmenu/btmenu%02d", i - 1);
            n.push_back({id, 4, 4, 1, 219 - 33, 1, 24});
        }
    } else if (folder == "ui/confirm") {
        n = {{"ui/confirm/confirm", 1, 1},
             {"ui/confirm/exit", 1, 1, 175, 0, 35, 0},
             {"ui/confirm/delplayer", 1, 1}};
    } else if (folder == "ui/mapscreen") {
        // The path pieces have minimum sizes only, so a larger picture passes; the frame counts of
        // the scroll, the percents and the arrow are exact.
        n = {{"ui/mapscreen/mapscreen", 1, 1, 800, 800, 600, 600},
             {"ui/mapscreen/selection", 1, 0},
             {"ui/mapscreen/completed", 1, 1},
             {"ui/mapscreen/locked", 1, 1},
             {"ui/mapscreen/nfoscroll", 14, 14},
             {"ui/mapscreen/percentssm", 8, 8},
             {"ui/mapscreen/trophyring", 1, 1},
             {"ui/mapscreen/trophyribbon", 3, 3},
             {"ui/mapscreen/trophyblink", 10, 0},
             {"ui/mapscreen/timeline", 1, 1},
             {"ui/mapscreen/constrtime", 1, 1},
             {"ui/mapscreen/timelineindicator", 1, 1},
             {"ui/mapscreen/path01", 1, 1, 185, 0, 92, 0},
             {"ui/mapscreen/path02", 1, 1, 256, 0, 139, 0},
             {"ui/mapscreen/path03", 1, 1, 65, 0, 12, 0},
             {"ui/mapscreen/path04", 1, 1, 70, 0, 22, 0},
             {"ui/mapscreen/path05", 1, 1, 11, 0, 25, 0},
             {"ui/mapscreen/path06", 1, 1, 38, 0, 91, 0},
             {"ui/mapscreen/arrow", 72, 72}};
        // Seven sets of pictures, numbered from 1, as are the level folders.
        for (int i = 1; i <= 7; ++i) {
            for (const char* p : {"legendpic", "title", "legendtxt", "timelinefill"}) {
                std::snprintf(id, sizeof id, "ui/mapscreen/%s%02d", p, i);
                // Only the timeline fill has a minimum height, 527; the other three may have any
                // size. The name is wrapped in a std::string because == on two char pointers would
                // compare addresses and not text.
                n.push_back({id, 1, 1, 1, 0, std::string(p) == "timelinefill" ? 527 : 1, 0});
            }
            std::snprintf(id, sizeof id, "ui/mapscreen/trophy%02d", i);
            n.push_back(Exact(id, 1, 185, 185));
            std::snprintf(id, sizeof id, "ui/mapscreen/smalltrophy%02d", i);
            n.push_back(Exact(id, 1, 54, 54));
            for (int d = 1; d <= 2; ++d) {
                // Two plain digits without padding, first i and then d: nfoscrollpic11,
                // nfoscrollpic12, up to nfoscrollpic72.
                std::snprintf(id, sizeof id, "ui/mapscreen/nfoscrollpic%d%d", i, d);
                n.push_back(Exact(id, 1));
            }
        }
        for (int r = 1; r <= 3; ++r) {
            std::snprintf(id, sizeof id, "ui/mapscreen/mark%02d", r);
            n.push_back(Exact(id, 1));
        }
    } else if (folder == "ui/options") {
        n = {{"ui/options/options", 1, 1}, {"ui/options/music", 1, 1}, {"ui/options/sound", 1, 1}};
    } else if (folder == "ui/mainmenu") {
        // The first button has a separate picture for each of its states, with any number of
        // frames, so it is listed here and not in the loop of 4-frame strips below.
        n = {{"ui/mainmenu/mainmenu", 1, 1, 800, 800, 600, 600},
             {"ui/mainmenu/lighbig", 1, 0},
             {"ui/mainmenu/btn01def", 1, 0},
             {"ui/mainmenu/btn01on", 1, 0},
             {"ui/mainmenu/btn01press", 1, 0}};
        for (int i = 2; i <= 7; ++i) {
            std::snprintf(id, sizeof id, "ui/mainmenu/btn%02d", i);
            n.push_back({id, 4, 4, 1, 201, 1, 53});
        }
        for (const char* h :
             {"hint01", "hint02a", "hint02b", "hint03", "hint04", "hint05", "hint06", "hint07"})
            n.push_back(Exact(std::string("ui/mainmenu/") + h, 1));
    } else if (folder == "ui/newplayer") {
        n = {Exact("ui/newplayer/newplayer", 1)};
    } else if (folder == "ui/playas") {
        n = {Exact("ui/playas/playas", 1), Exact("ui/playas/statparch", 1)};
        for (int i = 1; i <= 8; ++i) {
            // The width is exact and the height has only a ceiling: a strip of 298 x 20 passes,
            // one of 297 x 20 does not.
            std::snprintf(id, sizeof id, "ui/playas/select%02d", i);
            n.push_back({id, 1, 1, 298, 298, 1, 25});
        }
    } else if (folder == "ui/credits") {
        // The three numbered bands are 800 wide and 147 + 367 + 86 = 600 high together, so a
        // change to one height must be balanced in the others to keep the full screen covered.
        n = {{"ui/credits/credits", 1, 1},
             {"ui/credits/credits_1", 1, 1, 800, 800, 147, 147},
             {"ui/credits/credits_2", 1, 1, 800, 800, 367, 367},
             {"ui/credits/credits_3", 1, 1, 800, 800, 86, 86},
             {"ui/credits/vesmarklogo", 1, 0, 1, 800, 1, 0}};
    } else if (folder == "ui/help") {
        n = {{"ui/help/help", 1, 1, 800, 800, 600, 600},
             {"ui/help/bg1", 1, 1, 150, 0, 100, 0},
             {"ui/help/bg2", 1, 1, 150, 0, 100, 0},
             {"ui/help/bg3", 1, 1, 250, 0, 50, 0},
             {"ui/help/shutter1", 1, 1}};
    } else if (folder == "ui/tips") {
        n = {{"ui/tips/bg02", 1, 1, 1, 800, 1, 600},
             {"ui/tips/arrow1", 1, 0},
             {"ui/tips/arrow2", 1, 0},
             {"ui/tips/arrow3", 1, 0},
             {"ui/tips/btntipsoff", 4, 4}};
        // Tips may be of any width but at most 203 - 41 = 162 high.
        for (int i = 1; i <= 10; ++i) {
            std::snprintf(id, sizeof id, "ui/tips/tip%02d", i);
            n.push_back({id, 1, 1, 1, 0, 1, 203 - 41});
        }
    } else if (folder == "ui/highscores") {
        n = {{"ui/highscores/highscores", 1, 1, 800, 800, 600, 600},
             {"ui/highscores/medals", 1, 0, 132, 0, 75, 0},
             {"ui/highscores/parchrank", 1, 1, 1, 600, 1, 0}};
        // Fixed at seven ranks here; ConfigNeeds asks for as many as the "Ranks" attribute lists,
        // which also covers a configuration with more.
        for (int i = 1; i <= 7; ++i)
            for (const char* p : {"rank", "ranktxt"}) {
                std::snprintf(id, sizeof id, "ui/highscores/%s%02d", p, i);
                n.push_back(Exact(id, 1));
            }
    } else if (folder == "ui/congrats") {
        n = {{"ui/congrats/welcome", 1, 1},
             {"ui/congrats/welcometxt", 1, 1},
             {"ui/congrats/welldone", 1, 1},
             {"ui/congrats/congrats01", 1, 1, 400, 0, 251, 0}};
    }
    return n;
}

inline std::vector<Need> Fonts() {
    std::vector<Need> n;
    for (int i = 1; i <= 5; ++i)
        n.push_back(Exact("fonts/font" + Two(i), 1)); // one strip, no count in the name
    return n;
}

// Works from the content tables and fixed kinds, not from Config.xml. Some limits are stricter
// than those in ConfigNeeds: "sel" needs 8 frames here and 2 there.
inline std::vector<Need> Elements() {
    std::vector<Need> n;
    for (int m : demo::content::kMarblePictures) {
        const std::string b = "elements/marble" + Two(m);
        n.push_back(AtLeast(b, 1, 50, 50));
        n.push_back(AtLeast(b + "sel", 8, 50, 50));
        n.push_back(AtLeast(b + "kill", 1, 50, 50));
        n.push_back(AtLeast(b + "symblink", 1, 50, 50));
    }
    // The light has no size limit, unlike the three pictures of the bonus itself, which must be 50
    // x 50.
    for (int s = 1; s <= 3; ++s) {
        const std::string b = "elements/bonus" + Two(s);
        n.push_back(AtLeast(b, 1, 50, 50));
        n.push_back(AtLeast(b + "sel", 1, 50, 50));
        n.push_back(AtLeast(b + "kill", 1, 50, 50));
        n.push_back(AtLeast("elements/bonuslight" + Two(s), 1));
    }
    // Light and rotation may be larger or smaller than the 50 x 50 box; the rotation needs at
    // least 3 frames.
    for (int k = 1; k <= 2; ++k) {
        const std::string b = "elements/box" + Two(k);
        n.push_back(AtLeast(b, 1, 50, 50));
        n.push_back(AtLeast(b + "light", 1));
        n.push_back(AtLeast(b + "dropped", 1, 50, 50));
        n.push_back(AtLeast(b + "rotate", 3));
    }
    return n;
}

// Pictures that may be animated get a minimum frame count, still ones get exactly one frame.
inline std::vector<Need> Stuff() {
    std::vector<Need> n;
    for (const char* s : {"fireball01", "fireball02", "dust", "meblink01", "meblink02", "gameover"})
        n.push_back(AtLeast(std::string("stuff/") + s, 1));
    for (const char* s :
         {"parch", "score", "level", "bubble01", "bubble02", "bubble03", "crampon1", "crampon2"})
        n.push_back(Exact(std::string("stuff/") + s, 1));
    n.push_back(Exact("stuff/percents", 8));
    n.push_back(AtLeast("stuff/msgrollani", 2));
    // The number of life pictures follows the content constant, so raising that constant demands a
    // new picture of at least 5 frames for each added life.
    for (int l = 1; l <= demo::content::kMaxLifeCount; ++l)
        n.push_back(AtLeast("stuff/life" + Two(l), 5));
    for (const char* m : {"msgextra", "msghurry", "msgmoves", "msgtime", "msgworkers", "msgsecret"})
        n.push_back(AtLeast(std::string("stuff/") + m, 1));
    return n;
}

// The id a score value floats as: two digits at least, one more leading zero below 100.
inline std::string ScoreId(int v) {
    // A value of 5 gives "scores/005", 50 gives "scores/050", 100 gives "scores/100" and 0 gives
    // "scores/000".
    return "scores/" + (v < 100 ? "0" + Two(v) : Two(v));
}

// Two equal point values yield the same id twice; it is then merely checked twice.
inline std::vector<Need> Scores() {
    std::vector<Need> n;
    for (int v : demo::content::kPointsForCombination)
        if (v > 0)
            n.push_back(AtLeast(ScoreId(v), 1));
    // No test for zero here, unlike for combinations: a special worth 0 still asks for
    // "scores/000".
    for (int v : demo::content::kPointsForSpecial)
        n.push_back(AtLeast(ScoreId(v), 1));
    n.push_back(AtLeast(ScoreId(demo::content::kPointsForWorker), 1));
    return n;
}

inline std::vector<Need> Bricks() {
    std::vector<Need> n;
    for (int k = 1; k <= 4; ++k) {
        n.push_back(AtLeast("bricks/brickroll" + Two(k), 8));
        n.push_back(AtLeast("bricks/brickfall" + Two(k), 1));
        n.push_back(AtLeast("bricks/brickcrack" + Two(k), 1));
    }
    return n;
}

inline std::vector<Need> Characters() {
    std::vector<Need> n;
    for (const char* s :
         {"shadow", "shadowsmall", "workerturn", "workerturnwithfood", "workertravmate", "workerbasta01",
          "workerbasta02", "workertakefood", "workereat", "girlturn", "girlcharm", "hawkerwalk",
          "hawkercallfeeder", "hawkerstand", "medicpickingup", "serviceturn", "servicepraying"})
        n.push_back(AtLeast(std::string("characters/") + s, 1));
    // These cycles must have exactly 16 frames; one frame more fails just as one fewer does.
    for (const char* s : {"workerwalk", "workerwalkwithfood", "workerout01", "girlwalk", "medicrun",
                          "mediccarrying", "servicewalk"})
        n.push_back(Exact(std::string("characters/") + s, 16));
    for (const char* s : {"workerout02", "workerrunmad"})
        n.push_back(Exact(std::string("characters/") + s, 17));
    // Each number is a minimum, so these animations may grow without a change here.
    const std::pair<const char*, int> atLeast[] = {
        {"workerhappy01", 4},  {"workerhappy02", 4},  {"workerhappy03", 6},
        {"workerhappy04", 16}, {"workerhappy05", 16}, {"workerhappy06", 12},
        {"stone01", 18},       {"stone02", 18},       {"servicepush", 20}};
    for (const auto& [s, f] : atLeast)
        n.push_back(AtLeast(std::string("characters/") + s, f));
    for (int k = 1; k <= 4; ++k) {
        n.push_back(Exact("characters/workercarry" + Two(k), 16));
        n.push_back(AtLeast("characters/worker" + Two(k), 1));
        n.push_back(AtLeast("characters/service" + Two(k), 1));
    }
    for (int k = 1; k <= 5; ++k) {
        n.push_back(AtLeast("characters/prorab" + Two(k), 1));
        n.push_back(AtLeast("characters/master" + Two(k), 1));
    }
    for (int k = 1; k <= 6; ++k)
        n.push_back(AtLeast("characters/small" + Two(k), 1));
    return n;
}

// Takes the level number from 1 up to the number of entries in kLevels. The index is unchecked,
// and a level of 0 would wrap round to a huge value in the cast to size_t.
inline std::vector<Need> Level(int level) {
    const demo::content::Level& site = demo::content::kLevels[static_cast<size_t>(level - 1)];
    const std::string dir = "levels/" + Two(level) + "/";
    // The monument has 25 frames in the size its site's table gives, so a change to monumentW or
    // monumentH must come with new pictures. The timeline has only minimum sizes.
    std::vector<Need> n = {Exact(dir + "back", 1, 800, 600),
                           Exact(dir + "cabin", 1),
                           Exact(dir + "parch", 8, demo::content::kShutterW, demo::content::kShutterH),
                           {dir + "timeline", 1, 1, 48, 0, 397, 0},
                           Exact(dir + "tolvane", 25, site.monumentW, site.monumentH)};
    // maxTile is inclusive: with a value of 2 the loop asks for fielda, fieldb and fieldc. The
    // cast turns the sum, an int, back into a letter that can be joined to the string.
    for (int t = 0; t <= site.maxTile; ++t)
        n.push_back({dir + "field" + static_cast<char>('a' + t), 1, 1, 500, 0, 500, 0});
    // Exact frame counts and sizes come from the site's table; ConfigNeeds checks the animations
    // that Config.xml names against looser limits.
    for (int a = 0; a < site.animationCount; ++a) {
        const auto& b = site.animations[static_cast<size_t>(a)];
        n.push_back(Exact(dir + std::string(b.src), b.frames, b.w, b.h));
    }
    return n;
}

} // namespace needs

// The 26 picture folders the game reads: "loading", the 18 of the "base"
// bundle in building order, then "levels/01" .. "levels/07".
inline const std::vector<std::string>& BaseFolders() {
    // Built at the first call and kept until the program ends, so callers may hold on to the
    // reference. The order carries meaning; do not sort it.
    static const std::vector<std::string> f = {
        "ui/congrats",  "ui/rollmenu", "ui/confirm", "ui/mapscreen", "ui/options", "ui/mainmenu",
        "ui/newplayer", "ui/playas",   "ui/credits", "ui/help",      "ui/tips",    "ui/highscores",
        "fonts",        "stuff",       "scores",     "elements",     "bricks",     "characters"};
    return f;
}

// The ids, frame counts and sizes the game needs of one folder.
inline std::vector<Need> NeedsOf(const std::string& folder) {
    if (folder == "loading")
        return needs::Loading();
    if (folder.starts_with("ui/"))
        return needs::Ui(folder);
    if (folder == "fonts")
        return needs::Fonts();
    if (folder == "elements")
        return needs::Elements();
    if (folder == "stuff")
        return needs::Stuff();
    if (folder == "scores")
        return needs::Scores();
    if (folder == "bricks")
        return needs::Bricks();
    if (folder == "characters")
        return needs::Characters();
    // "levels/" is 7 characters long, so "levels/07" leaves "07", which stoi reads as 7. It throws
    // when no number follows the slash.
    if (folder.starts_with("levels/"))
        return needs::Level(std::stoi(folder.substr(7)));
    // Recorded as a failure because an empty list alone would pass CheckNeeds without a word.
    ADD_FAILURE() << "no needs for folder " << folder;
    return {};
}

// The button image sets of one folder: base01..04 or a 4-frame strip base.
inline std::vector<std::string> ButtonSetsOf(const std::string& folder) {
    // A folder without a branch gives an empty list and no failure, since not every folder has
    // buttons.
    std::vector<std::string> b;
    if (folder == "loading")
        b = {"loading/click"};
    else if (folder == "ui/confirm")
        b = {"ui/confirm/btyes", "ui/confirm/btno"};
    else if (folder == "ui/mapscreen") {
        // Two buttons and 3 x 7 = 21 pins, 23 sets in all. A pin's own number is part of its base:
        // for greenpin01 ButtonSetSize first looks for greenpin0101 and then for a strip named
        // greenpin01.
        b = {"ui/mapscreen/btplay", "ui/mapscreen/btexit"};
        for (const char* colour : {"greenpin", "yellowpin", "redpin"})
            for (int i = 1; i <= 7; ++i)
                b.push_back(std::string("ui/mapscreen/") + colour + needs::Two(i));
    } else if (folder == "ui/options")
        b = {"ui/options/btok", "ui/options/btcancel", "ui/options/btcredits", "ui/options/green",
             "ui/options/red"};
    else if (folder == "ui/playas")
        b = {"ui/playas/btrename", "ui/playas/btdelete"};
    else if (folder == "ui/credits")
        b = {"ui/credits/btmmenu"};
    else if (folder == "ui/help")
        b = {"ui/help/btdone"};
    else if (folder == "ui/tips")
        b = {"ui/tips/btnclose"};
    return b;
}

// The ids Config.xml names, with what their use needs: the marbles, boxes
// and specials of the sub-levels, the floated scores, the lives, the ranks
// and the level pictures it places.
inline std::vector<Need> ConfigNeeds(IXMLTolvaneType* c) {
    using needs::AtLeast;
    using needs::Two;
    std::vector<Need> n;
    // Gathered as sets first, since many sub-levels can name the same sprite; each one then adds
    // its needs once.
    std::set<int> marbles, boxes;
    for (int l = 0; l < c->Get_Level()->Count(); ++l) {
        IXMLLevelType* lv = c->Get_Level()->Get_Item(l);
        for (int p = 0; p < lv->Get_Pass()->Count(); ++p)
            for (int s = 0; s < lv->Get_Pass()->Get_Item(p)->Count(); ++s) {
                IXMLSubLevelType* sl = lv->Get_Pass()->Get_Item(p)->Get_SubLevel(s);
                for (int e = 0; e < sl->Get_Element()->Count(); ++e)
                    marbles.insert(sl->Get_Element()->Get_Item(e)->Get_SpriteIndex());
                for (int b = 0; b < sl->Get_Block()->Count(); ++b)
                    boxes.insert(sl->Get_Block()->Get_Item(b)->Get_SpriteIndex());
                // Boxes can stand on the map from the start without a Block item: 'x' is box 1 and
                // 'y' is box 2. Without this scan their pictures would go unchecked in a sub-level
                // that has no Block items of that kind.
                for (char ch : sl->Get_Field()->Text())
                    if (ch == 'x' || ch == 'y')
                        boxes.insert(ch == 'x' ? 1 : 2);
            }
        // The configuration counts levels from 0 and the folders from 1, so l = 0 reads
        // "levels/01/".
        const std::string dir = "levels/" + Two(l + 1) + "/";
        n.push_back(AtLeast(dir + "back", 1, 800, 600));
        n.push_back(AtLeast(dir + "tolvane", 25));
        n.push_back(AtLeast(dir + "cabin", 1));
        for (int a = 0; a < lv->Get_BackgroundAnimation()->Count(); ++a) {
            IXMLBackgroundAnimationType* an = lv->Get_BackgroundAnimation()->Get_Item(a);
            // An animation without an Engine attribute counts as simple. The comparison is
            // case-sensitive, so any other spelling falls under the looser limit of one frame.
            const bool simple =
                !an->HasAttribute("Engine") || an->ReadAttribute("Engine").AsString() == "Simple";
            // The picture ids are in lower case, while the configuration may use capitals; the
            // change is made to a local copy. The cast to unsigned char is needed because tolower
            // is undefined for negative values.
            std::string src = an->Get_Src();
            for (char& ch : src)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            n.push_back(AtLeast(dir + src, simple ? 2 : 1)); // a simple animation loops its frames
        }
    }
    // Added before the loop because this marble need not appear as an Element of a sub-level.
    marbles.insert(c->ReadAttribute("EasterEggNewElement").AsInteger());
    for (int m : marbles) {
        const std::string b = "elements/marble" + Two(m);
        n.push_back(AtLeast(b, 1, 50, 50));
        n.push_back(AtLeast(b + "sel", 2, 50, 50));
        n.push_back(AtLeast(b + "kill", 1, 50, 50));
        n.push_back(AtLeast(b + "symblink", 1, 50, 50));
    }
    // Added whether or not a sub-level uses them, so some may be checked twice. No "symblink" is
    // asked for here.
    for (int help : {11, 12, 13}) { // the help screen's marbles
        const std::string b = "elements/marble" + Two(help);
        n.push_back(AtLeast(b, 1, 50, 50));
        n.push_back(AtLeast(b + "sel", 2, 50, 50));
        n.push_back(AtLeast(b + "kill", 1, 50, 50));
    }
    for (int b : boxes) {
        const std::string id = "elements/box" + Two(b);
        n.push_back(AtLeast(id, 1, 50, 50));
        n.push_back(AtLeast(id + "light", 1));
        n.push_back(AtLeast(id + "dropped", 1));
        n.push_back(AtLeast(id + "rotate", 3));
    }
    for (int k = 1; k <= 3; ++k) { // specials appear in every level
        const std::string id = "elements/bonus" + Two(k);
        n.push_back(AtLeast(id, 1, 50, 50));
        n.push_back(AtLeast(id + "sel", 1, 50, 50));
        n.push_back(AtLeast(id + "kill", 1, 50, 50));
        n.push_back(AtLeast("elements/bonuslight" + Two(k), 1));
    }
    // Combinations worth nothing are left out, so no picture is needed for their score.
    for (const char* w : {"Three", "Four", "Five", "Six", "Seven"}) {
        const int v = c->ReadAttribute(std::string("PointsForCombinationOf") + w).AsInteger();
        if (v > 0)
            n.push_back(AtLeast(needs::ScoreId(v), 1));
    }
    for (int k = 1; k <= 3; ++k) // floated even when worth nothing
        n.push_back(
            AtLeast(needs::ScoreId(c->ReadAttribute("PointsForSpecial" + std::to_string(k)).AsInteger()), 1));
    n.push_back(AtLeast(needs::ScoreId(c->Get_PointsForWorker()), 1));
    // The larger of the two counts, so a starting count above the maximum still has its pictures.
    // With a maximum of 5 and a start of 3, life01 to life05 are needed.
    const int lives = std::max(c->ReadAttribute("MaxLifeCount").AsInteger(), c->Get_InitialLifeCount());
    for (int l = 1; l <= lives; ++l)
        n.push_back(AtLeast("stuff/life" + Two(l), 5));
    std::stringstream ranks(c->ReadAttribute("Ranks").AsString());
    std::string item;
    // Only the number of comma-separated items matters, not their text: "a,b,c" asks for rank01 to
    // rank03 and their texts. A comma at the very end adds no further rank.
    for (int r = 1; std::getline(ranks, item, ','); ++r) {
        n.push_back(AtLeast("ui/highscores/rank" + Two(r), 1));
        n.push_back(AtLeast("ui/highscores/ranktxt" + Two(r), 1));
    }
    for (int k = 1; k <= 6; ++k) // the small workers the levels place
        n.push_back(AtLeast("characters/small" + Two(k), 1));
    return n;
}

// Checks every need against the shapes; failures name the id.
inline void CheckNeeds(const std::vector<Need>& wanted, const ShapeOf& shapeOf) {
    // The EXPECT checks do not stop the loop, so one run reports the problems of the whole list.
    for (const Need& w : wanted) {
        const std::optional<Shape> s = shapeOf(w.id);
        if (!s) {
            ADD_FAILURE() << "missing " << w.id;
            // There is no shape to read, so the limits are skipped and the next need is tried.
            continue;
        }
        // Ties the id to the size and frame failures below, whose own text holds only numbers.
        SCOPED_TRACE(w.id);
        EXPECT_GE(s->frames, w.minFrames);
        EXPECT_GE(s->w, w.minW);
        EXPECT_GE(s->h, w.minH);
        // Zero must be skipped here and below, or an unlimited picture would fail for being larger
        // than 0.
        if (w.maxFrames) {
            EXPECT_LE(s->frames, w.maxFrames);
        }
        if (w.maxW) {
            EXPECT_LE(s->w, w.maxW);
        }
        if (w.maxH) {
            EXPECT_LE(s->h, w.maxH);
        }
    }
}

// The frame size of a button image set: four one-frame ids base01..04 of one
// size (and no id base), or a 4-frame strip base. {0, 0} when neither exists.
inline std::pair<int, int> ButtonSetSize(const std::string& base, const ShapeOf& shapeOf) {
    // The numbered layout is tried first, and finding base01 decides for it: from then on a
    // missing base02 to base04 is a failure, not a reason to look for a strip.
    if (const std::optional<Shape> first = shapeOf(base + "01")) {
        for (int s = 2; s <= 4; ++s) {
            const std::optional<Shape> p = shapeOf(base + "0" + std::to_string(s));
            EXPECT_TRUE(p.has_value()) << base << " state " << s;
            // EXPECT_TRUE records a missing state but carries on, so the value must be tested
            // again before it is read.
            if (p) {
                EXPECT_EQ(*p, *first) << base << " state " << s;
            }
        }
        // Checking the first is enough, since the other states must equal it in frames as well as
        // in size.
        EXPECT_EQ(first->frames, 1) << base;
        EXPECT_FALSE(shapeOf(base).has_value()) << base << " is both a set of files and a picture";
        return {first->w, first->h};
    }
    const std::optional<Shape> strip = shapeOf(base);
    EXPECT_TRUE(strip.has_value()) << "button set " << base;
    // The failure is already recorded; a caller that uses the size must allow for zeros.
    if (!strip)
        return {0, 0};
    // A wrong frame count is reported, yet the size is still returned, so the caller's own checks
    // can go on.
    EXPECT_EQ(strip->frames, 4) << base;
    return {strip->w, strip->h};
}

} // namespace demotest
