// Config.xml and extract.lst of the working folder.

#include "tools/demodata/DemoContent.h"
#include "tools/demodata/Folder.h"
#include "tools/demodata/Levels.h"

#include <string>
#include <utility>
#include <vector>

namespace demo {
namespace {

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Replaces characters in a single pass, so the ampersand of an inserted entity is not escaped
// again. Apostrophes can stay because Tag puts values in double quotes.
std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Attributes appear in the order of the vector. Only values are escaped, so names must already be
// valid XML. With close false the element stays open and the caller has to write the end tag.
std::string Tag(const std::string& name, const Attrs& attrs, bool close) {
    std::string s = "<" + name;
    for (const auto& [k, v] : attrs)
        s += " " + k + "=\"" + Escape(v) + "\"";
    return s + (close ? "/>" : ">");
}

std::string Str(int v) {
    return std::to_string(v);
}

std::string JoinRanks() {
    std::string s;
    // The comma goes before each entry except the first, recognised by the still empty string, so
    // no comma trails.
    for (int r : content::kRanks)
        s += (s.empty() ? "" : ",") + Str(r);
    return s;
}

// Numbers that content defines come from its constants and the rest are typed here as text.
// Fractions use a decimal comma, as in 0,6, and must be written as strings: Str takes an int and
// would cut 0.6 down to 0.
Attrs RootAttributes() {
    using namespace content;
    return {
        // typed, in binding order
        {"InitialLevel", "1"},
        {"InitialSubLevel", "1"},
        {"InitialLifeCount", Str(kInitialLifeCount)},
        {"MaxLevelCount", Str(kLevelCount)},
        {"PointsForLife", "20000"},
        {"MaxLifeCount", Str(kMaxLifeCount)},
        {"SoundsEnabled", "1"},
        {"CheatCode", ""}, // not the debug code: losing stays on
        {"ParticleMinVel", "40"},
        {"ParticleMaxVel", "160"},
        {"ParticleMinAcc", "-60"},
        {"ParticleMaxAcc", "0"},
        {"ParticleGravityAcc", "300"},
        {"ParticleMinTime", "0,6"},
        {"ParticleMaxTime", "1,2"},
        {"SuperBonusAppearance", "3"},
        {"SuperBonusEraseElements", "10"},
        {"PointsForCombinationOfThree", Str(kPointsForCombination[0])},
        {"PointsForCombinationOfFour", Str(kPointsForCombination[1])},
        {"PointsForCombinationOfFive", Str(kPointsForCombination[2])},
        {"PointsForCombinationOfSix", Str(kPointsForCombination[3])},
        {"PointsForCombinationOfSeven", Str(kPointsForCombination[4])},
        {"PointsForSpecial1", Str(kPointsForSpecial[0])},
        {"PointsForSpecial2", Str(kPointsForSpecial[1])},
        {"PointsForSpecial3", Str(kPointsForSpecial[2])},
        {"TimeToSmoke", "20"},
        {"PointsForTime", "1000"},
        {"PointsForWorker", Str(kPointsForWorker)},
        {"BrickRate", "1,5"},
        {"MinBricks", "3"},
        {"BrickMinLifeTime", "8"},
        {"BrickMaxLifeTime", "14"},
        {"MinTireTime", "25"},
        {"MaxTireTime", "45"},
        {"HawkerTime", "40"},
        {"GirlTime", "70"},
        {"MinScaryTime", "5"},
        {"AdditionalScaryTime", "5"},
        {"TimebarScaryRest", "0,25"},
        {"Jingle1Duration", Str(kJingle1Duration)},
        {"Jingle2Duration", Str(kJingle2Duration)},
        {"BlinkMinTime", "1"},
        {"BlinkMaxTime", "5"},
        {"TimeToHint", "10"},
        {"ButtonPressSound", std::string(kButtonPressSound)},
        {"ButtonReleaseSound", ""},
        {"Dithering", "1"},
        {"CollapseProb", "0,1"},
        // read by name only
        {"AllocConsole", "0"},
        {"CloseHighScoresTime", "15"},
        {"EasterEggOriginalElement", Str(kEasterEggOriginal)},
        {"EasterEggNewElement", Str(kEasterEggNew)},
        {"ExplodedSpecialsForEasterEgg", "4"},
        {"FireWorkParticleCount", "80"},
        {"FireWorkParticleMinVel", "40"},
        {"FireWorkParticleMaxVel", "220"},
        {"FireWorkParticleMinAcc", "60"},
        {"FireWorkParticleMaxAcc", "120"},
        {"FireWorkParticleMinTime", "1,0"},
        {"FireWorkParticleMaxTime", "2,0"},
        {"FireWorkFallTime", "0,8"},
        {"Force16Bit", "0"},
        {"InitialPass", "0"},
        {"MenuItemDescX", Str(kMenuItemDescX)},
        {"MenuItemDescY", Str(kMenuItemDescY)},
        {"PixelsPerYear", "0,08"},
        {"Ranks", JoinRanks()},
        {"RegKey", "Software\\7Tolvane"},
        {"ShowHighScoresTime", "60"},
        {"SplashScreenTimeout", "3,0"},
        {"TimeToBlink", "6"},
        {"Version", "1.0 demo"},
        {"YearsPerSecond", "0,5"},
    };
}

// Each row becomes one Blink element, and several rows may share a place. The position is in whole
// pixels.
struct BlinkDef {
    const char* place;
    int x, y;
};

// Sparkle points of the screens and dialogs.
constexpr BlinkDef kBlinks[] = {
    {"game", 60, 30},
    {"game", 180, 110},
    {"game", 770, 100},
    {"map", 120, 60},
    {"map", 600, 80},
    {"map", 700, 300},
    {"play_as", 250, 60},
    {"play_as", 560, 90},
    {"new_player", 230, 170},
    {"new_player", 560, 200},
    {"confirm_delete", 270, 170},
    {"confirm_delete", 530, 180},
    {"confirm_exit", 270, 170},
    {"confirm_exit", 530, 180},
    {"options", 240, 120},
    {"options", 560, 130},
};

// Appends one level to x, where li counts from 0 and must be a valid index into kLevels. The tags
// opened with close false are ended by hand further down, so a change to the nesting has to touch
// both ends.
void WriteLevel(std::string& x, int li) {
    const content::Level& lv = content::kLevels[static_cast<size_t>(li)];
    x += "  " +
         Tag("Level",
             {{"Title", std::string(lv.title)},
              {"Track", std::string(lv.track)},
              {"ConstructionX", Str(lv.constructionX)},
              {"ConstructionY", Str(lv.constructionY)},
              {"CabinX", Str(lv.cabinX)},
              {"CabinY", Str(lv.cabinY)},
              {"WorkerInitialY", Str(lv.workerInitialY)},
              {"WorkerMinY", Str(lv.workerMinY)},
              {"WorkerMaxY", Str(lv.workerMaxY)}},
             false) +
         "\n";
    // The count, not the size of the array, decides how many entries are written.
    for (int i = 0; i < lv.animationCount; ++i) {
        const content::BackgroundAnimation& a = lv.animations[static_cast<size_t>(i)];
        // A Simple animation gets neither an Engine attribute nor the period and offset attributes
        // below; those belong to the other engines.
        const bool engine = a.engine != content::Engine::Simple;
        Attrs attrs;
        if (engine)
            attrs.push_back({"Engine", std::string(content::EngineName(a.engine))});
        attrs.insert(attrs.end(), {{"X", Str(a.x)},
                                   {"Y", Str(a.y)},
                                   {"Src", std::string(a.src)},
                                   {"Mask", Str(a.mask)},
                                   {"Alpha", Str(a.alpha)}});
        // A rate of zero or less is left out altogether rather than written as 0.
        if (a.fps > 0)
            attrs.push_back({"FPS", Str(a.fps)});
        if (engine) {
            attrs.insert(attrs.end(), {{"MinPeriod", Str(a.minPeriod)},
                                       {"MaxPeriod", Str(a.maxPeriod)},
                                       {"DX", Str(a.dx)},
                                       {"DY", Str(a.dy)}});
        }
        x += "    " + Tag("BackgroundAnimation", attrs, true) + "\n";
    }
    for (int i = 0; i < lv.smallWorkerCount; ++i) {
        const content::SmallWorker& w = lv.smallWorkers[static_cast<size_t>(i)];
        // Phase and X are written as stored, while Y is worked out by SmallWorkerY from the level
        // and the worker together.
        x += "    " +
             Tag("SmallWorker",
                 {{"Phase", Str(w.phase)}, {"X", Str(w.x)}, {"Y", Str(content::SmallWorkerY(lv, w))}}, true) +
             "\n";
    }
    for (int p = 0; p < content::kPassCount; ++p) {
        x += "    <Pass>\n";
        for (int s = 0; s < content::kSubLevelCount; ++s) {
            // Level, pass and sub-level all count from 0 here. The definition is made afresh in
            // every round, and everything inside the SubLevel element comes from it.
            SubLevelDef d = MakeSubLevel(li, p, s);
            Attrs attrs = {{"ConstructionPhaseBricks", Str(d.constructionPhaseBricks)},
                           {"TimeLimit", Str(d.timeLimit)}};
            // The names P0, P1 and so on follow the position in pSets, so removing or reordering a
            // set renames those after it.
            for (size_t k = 0; k < d.pSets.size(); ++k)
                attrs.push_back({"P" + std::to_string(k), d.pSets[k]});
            x += "      " + Tag("SubLevel", attrs, false) + "\n";
            // Inside a sub-level the elements come first, then the blocks, the workers and last
            // the field.
            for (int e : d.elements)
                x += "        " + Tag("Element", {{"SpriteIndex", Str(e)}}, true) + "\n";
            for (const BlockDef& b : d.blocks)
                x += "        " +
                     Tag("Block",
                         {{"SpriteIndex", Str(b.spriteIndex)},
                          {"LowerBound", Str(b.lowerBound)},
                          {"UpperBound", Str(b.upperBound)}},
                         true) +
                     "\n";
            for (const WorkerDef& w : d.workers)
                x += "        " +
                     Tag("Worker", {{"Bricks", Str(w.bricks)}, {"LeavingTime", Str(w.leavingTime)}}, true) +
                     "\n";
            x += "        " + Tag("Field", {{"SolidCellsByDefault", Str(d.solidCellsByDefault)}}, false) +
                 "\n";
            // Rows are the text of the Field element and do not pass through Escape, so they must
            // not contain an ampersand or a less-than sign. The indent and line break around each
            // row become part of that text.
            for (const std::string& row : d.rows)
                x += "          " + row + "\n";
            x += "        </Field>\n      </SubLevel>\n";
        }
        x += "    </Pass>\n";
    }
    x += "  </Level>\n";
}

// Builds the whole document in one string: root tag, sounds, sparkle points, high scores, then the
// levels. The end tag is a literal and has to match the name given to Tag for the root.
std::string ConfigXml() {
    std::string x = "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n";
    x += "<!-- Demo configuration, written by tools/demodata. -->\n";
    std::string root = Tag("Tolvane", RootAttributes(), false);
    // one attribute a line keeps the file readable
    size_t pos = 0;
    // Looks for a quote followed by a blank, which marks the gap between two attributes. Quotes
    // inside values have been escaped and cannot match, but a value that begins with a blank
    // would, so root values must not start with one. The first attribute stays beside the tag
    // name, as no quote comes before it.
    while ((pos = root.find("\" ", pos)) != std::string::npos) {
        root.replace(pos, 2, "\"\n    ");
        // The replacement is six characters long (quote, line break, four blanks), so the search
        // resumes at the next attribute's name.
        pos += 6;
    }
    x += root + "\n";
    for (const content::Sound& s : content::kSounds) {
        Attrs a = {{"Src", std::string(s.src)}, {"Vol", std::string(s.vol)}};
        // Ka and Kb are independent: each is written only when it has text, so a sound may carry
        // both, one or neither.
        if (!s.ka.empty())
            a.push_back({"Ka", std::string(s.ka)});
        if (!s.kb.empty())
            a.push_back({"Kb", std::string(s.kb)});
        if (s.isMusic)
            a.push_back({"IsMusic", "1"});
        x += "  " + Tag("Sound", a, true) + "\n";
    }
    for (const BlinkDef& b : kBlinks)
        x += "  " + Tag("Blink", {{"Place", b.place}, {"X", Str(b.x)}, {"Y", Str(b.y)}}, true) + "\n";
    // Entries go out in array order, here from the highest score down; nothing sorts them, so a
    // new one must be put in its place by hand.
    static const std::pair<const char*, int> kHighScores[] = {
        {"mira", 42000}, {"odo", 31500}, {"tam", 18250}};
    for (const auto& [player, score] : kHighScores)
        x += "  " + Tag("HighScore", {{"Player", player}, {"Score", Str(score)}}, true) + "\n";
    for (int li = 0; li < content::kLevelCount; ++li)
        WriteLevel(x, li);
    x += "</Tolvane>\n";
    return x;
}

} // namespace
} // namespace demo

// The body stands outside namespace demo, hence the qualified call; the unnamed namespace inside
// demo is still reachable within the same source file.
DEMODATA_PAINTER(Config) {
    out.Write("Config.xml", demo::ConfigXml());
    // The copy list: one file copied at every bundle build, its source path
    // holding a blank (so it is quoted).
    out.Write("docs/about this demo.txt",
              "This working folder was written by tools/demodata: every picture,\n"
              "font and sound in it is drawn or synthesised by that program.\n");
    // Source first, then destination, with a comma between them. The source must stay the same
    // path as the text file written just above, so renaming one means renaming the other. The
    // destination has no blank and needs no quotes.
    out.Write("extract.lst", "\"docs/about this demo.txt\", docs/about.txt\n");
}
