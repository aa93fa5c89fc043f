// Every sub-level of the demo configuration has a well-formed map and can be
// won: lines can form on every cell, boxes can reach the lowest row, the
// refills bring enough colours, and there are enough workers and time.

#include "tests/tools/DemoFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using demotest::DemoConfig;
using demotest::DemoPath;

namespace {

using Grid = std::array<std::string, 10>;

Grid ParseField(const std::string& text) {
    std::string cells;
    for (char ch : text)
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r')
            cells += ch;
    EXPECT_EQ(cells.size(), 100u) << "map of " << cells.size() << " cells";
    cells.resize(100, '#');
    Grid g;
    for (int r = 0; r < 10; ++r)
        g[r] = cells.substr(static_cast<size_t>(r) * 10, 10);
    return g;
}

bool Hole(const Grid& g, int r, int c) {
    return g[r][c] == '#';
}

// Length of the run of non-hole cells through (r, c) along (dr, dc).
int Run(const Grid& g, int r, int c, int dr, int dc) {
    int n = 1;
    for (int k = 1; r + k * dr >= 0 && r + k * dr < 10 && c + k * dc >= 0 && c + k * dc < 10 &&
                    !Hole(g, r + k * dr, c + k * dc);
         ++k)
        ++n;
    for (int k = 1; r - k * dr >= 0 && r - k * dr < 10 && c - k * dc >= 0 && c - k * dc < 10 &&
                    !Hole(g, r - k * dr, c - k * dc);
         ++k)
        ++n;
    return n;
}

struct Where {
    int level, pass, sub;
};
std::string Name(const Where& w) {
    return "level " + std::to_string(w.level + 1) + " pass " + std::to_string(w.pass) + " sub-level " +
           std::to_string(w.sub + 1);
}

// Layers to clear and boxes to bring: a measure of the work of a board.
// The highest tile letter of a level's folder: fielda .. field<letter>.
int MaxTileOf(int level) {
    int maxTile = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(DemoPath("graphics/levels/0" + std::to_string(level)))) {
        const std::string name = e.path().filename().string();
        if (name.size() > 6 && name.starts_with("field") && name[6] == '.')
            maxTile = std::max(maxTile, name[5] - 'a');
    }
    return maxTile;
}

struct Work {
    int layers = 0, blocks = 0, timeLimit = 0;
    double Pressure() const { return (layers + 20.0 * blocks) / timeLimit; }
};

Work CheckSubLevel(IXMLSubLevelType* sl, const Where& w) {
    SCOPED_TRACE(Name(w));
    Work work;
    Grid g = ParseField(sl->Get_Field()->Text());
    const std::string known = ".#$@1234567abcxy";
    for (const std::string& row : g)
        for (char ch : row) {
            EXPECT_NE(known.find(ch), std::string::npos) << "unknown map character " << ch;
        }

    // colours
    IXMLElementTypeList* elements = sl->Get_Element();
    const int items = elements->Count();
    EXPECT_GE(items, 1);
    std::set<int> allColours;
    for (int e = 0; e < items; ++e)
        allColours.insert(elements->Get_Item(e)->Get_SpriteIndex());
    EXPECT_GE(allColours.size(), 3u);
    for (const std::string& row : g)
        for (char ch : row)
            if (ch >= '1' && ch <= '7') {
                EXPECT_LT(ch - '0', items) << "map digit names no Element item";
            }
    // refill sets: every set a first fill may use has at least five colours
    int sets = 0;
    while (sl->HasAttribute("P" + std::to_string(sets))) {
        std::string digits = sl->ReadAttribute("P" + std::to_string(sets)).AsString();
        std::set<int> colours;
        for (char ch : digits) {
            EXPECT_TRUE(ch >= '0' && ch - '0' < items) << "P" << sets << "=" << digits;
            if (ch < '0' || ch - '0' >= items)
                continue;
            colours.insert(elements->Get_Item(ch - '0')->Get_SpriteIndex());
        }
        EXPECT_GE(colours.size(), 5u) << "P" << sets << "=" << digits;
        ++sets;
    }
    if (sets == 0) {
        EXPECT_GE(allColours.size(), 5u);
    }

    // every cell can be part of a line
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            if (!Hole(g, r, c)) {
                EXPECT_TRUE(Run(g, r, c, 0, 1) >= 3 || Run(g, r, c, 1, 0) >= 3)
                    << "isolated cell " << r << "," << c;
            }

    // boxes: only in columns that reach the lowest row with a cell
    int lowest = 9;
    while (lowest > 0 && g[lowest].find_first_not_of('#') == std::string::npos)
        --lowest;
    std::set<int> spawnColumns;
    int mapBoxes = 0;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            const char ch = g[r][c];
            if (ch != '@' && ch != 'x' && ch != 'y')
                continue;
            EXPECT_FALSE(Hole(g, lowest, c)) << "a box in column " << c << " never reaches the lowest row";
            if (ch == '@') {
                spawnColumns.insert(c);
                for (int above = 0; above < r; ++above) {
                    EXPECT_TRUE(Hole(g, above, c)) << "\"@\" below the top of column " << c;
                }
            } else {
                ++mapBoxes;
            }
        }
    IXMLBlockTypeList* blocks = sl->Get_Block();
    work.blocks = blocks->Count();
    for (int b = 0; b < blocks->Count(); ++b) {
        IXMLBlockType* bl = blocks->Get_Item(b);
        EXPECT_TRUE(bl->Get_SpriteIndex() == 1 || bl->Get_SpriteIndex() == 2);
        EXPECT_GE(bl->Get_LowerBound(), 0);
        EXPECT_LE(bl->Get_LowerBound(), bl->Get_UpperBound());
        EXPECT_LE(bl->Get_UpperBound(), 60);
    }
    if (blocks->Count() > 0) {
        EXPECT_GE(spawnColumns.size(), 2u) << "boxes need \"@\" cells in two columns";
    }

    // workers
    IXMLWorkerTypeList* workers = sl->Get_Worker();
    EXPECT_GE(workers->Count(), 2);
    if (workers->Count() > 0) {
        EXPECT_EQ(workers->Get_Item(0)->Get_Bricks(), 0);
    }
    for (int i = 0; i < workers->Count(); ++i) {
        EXPECT_GE(workers->Get_Item(i)->Get_LeavingTime(), 20);
        if (i > 0) {
            EXPECT_GE(workers->Get_Item(i)->Get_Bricks(), workers->Get_Item(i - 1)->Get_Bricks());
        }
    }

    // time: at least a second per layer to clear and a few per box
    const int solid = sl->Get_Field()->Get_SolidCellsByDefault();
    EXPECT_TRUE(solid == 0 || solid == 1);
    const int maxTile = MaxTileOf(w.level + 1); // the level's highest tile letter
    for (const std::string& row : g)
        for (char ch : row)
            if (ch != '#')
                work.layers += ((solid != 0) != (ch == '$')) ? maxTile : 1;
    work.timeLimit = sl->ReadAttribute("TimeLimit").AsInteger();
    EXPECT_GE(work.timeLimit, 90);
    EXPECT_LE(work.timeLimit, 240);
    EXPECT_GE(work.timeLimit, work.layers + 10 * work.blocks) << "too little time";
    return work;
}

TEST(DemoMaps, EverySubLevelIsWellFormedAndWinnable) {
    IXMLTolvaneType* c = DemoConfig();
    ASSERT_EQ(c->Get_Level()->Count(), 7);
    for (int l = 0; l < 7; ++l) {
        IXMLPassTypeList* passes = c->Get_Level()->Get_Item(l)->Get_Pass();
        ASSERT_EQ(passes->Count(), 3);
        for (int p = 0; p < 3; ++p) {
            ASSERT_EQ(passes->Get_Item(p)->Count(), 7);
            for (int s = 0; s < 7; ++s)
                CheckSubLevel(passes->Get_Item(p)->Get_SubLevel(s), {l, p, s});
        }
    }
}

// The pressure (work per second of time) rises through the sub-levels of a
// pass and from pass to pass.
TEST(DemoMaps, DifficultyRises) {
    IXMLTolvaneType* c = DemoConfig();
    std::array<double, 3> passPressure{};
    for (int l = 0; l < 7; ++l)
        for (int p = 0; p < 3; ++p) {
            std::array<double, 7> pr{};
            std::array<int, 7> blocks{};
            for (int s = 0; s < 7; ++s) {
                Work w = CheckSubLevel(c->Get_Level()->Get_Item(l)->Get_Pass()->Get_Item(p)->Get_SubLevel(s),
                                       {l, p, s});
                pr[s] = w.Pressure();
                blocks[s] = w.blocks;
                passPressure[p] += w.Pressure();
            }
            const Where where{l, p, 0};
            EXPECT_LT(pr[0] + pr[1] + pr[2], pr[4] + pr[5] + pr[6]) << Name(where);
            for (int s = 1; s < 7; ++s) {
                EXPECT_GE(blocks[s], blocks[s - 1]) << Name(where);
            }
        }
    EXPECT_LT(passPressure[0], passPressure[1]);
    EXPECT_LT(passPressure[1], passPressure[2]);
}

} // namespace
