#include "tools/demodata/Levels.h"

#include "tools/demodata/Canvas.h"
#include "tools/demodata/DemoContent.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace demo {
namespace {

using Shape = std::array<const char*, 10>;

// Board shapes: "#" holes, "." cells. Every cell lies in a row or column run
// of at least three cells, so every cell can be part of a line.
constexpr std::array<Shape, 10> kShapes = {{
    {"..........", "..........", "..........", "..........", "..........", "..........", "..........",
     "..........", "..........", ".........."},
    {"..........", "..........", "..........", "..........", "....##....", "....##....", "..........",
     "..........", "..........", ".........."},
    {"##......##", "#........#", "..........", "..........", "..........", "..........", "..........",
     "..........", "#........#", "##......##"},
    {"..........", "..........", "...#..#...", "...#..#...", "..........", "..........", "...#..#...",
     "...#..#...", "..........", ".........."},
    {"###....###", "##......##", "#........#", "..........", "..........", "..........", "..........",
     "#........#", "##......##", "###....###"},
    {"....##....", "....##....", "....##....", "..........", "..........", "..........", "..........",
     "....##....", "....##....", "....##...."},
    {"..........", "..........", "..#....#..", "...#..#...", "..........", "..........", "...#..#...",
     "..#....#..", "..........", ".........."},
    {"#.#.#.#.#.", "..........", "..........", "..........", "..........", "..........", "..........",
     "..........", "..........", ".........."},
    {"..........", "..........", "..........", "..........", "..........", "..........", "..........",
     "..........", "..........", "###....###"},
    {"..........", "#........#", "##......##", "###....###", "####..####", "####..####", "###....###",
     "##......##", "#........#", ".........."},
}};

// Shapes by difficulty tier.
constexpr std::array<std::array<int, 4>, 3> kTiers = {{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 6, 4}}};

bool IsHole(const std::array<std::string, 10>& rows, int r, int c) {
    return rows[r][c] == '#';
}

} // namespace

SubLevelDef MakeSubLevel(int level, int pass, int sub) {
    Rng rng = Rng::FromName("sublevel " + std::to_string(level) + "/" + std::to_string(pass) + "/" +
                            std::to_string(sub));
    const int diff = sub + 2 * pass; // 0 .. 18
    const int tier = diff < 5 ? 0 : diff < 11 ? 1 : 2;
    const Shape& shape = kShapes[kTiers[tier][(level + sub) % 4]];

    SubLevelDef d;
    for (int r = 0; r < 10; ++r)
        d.rows[r] = shape[r];
    d.solidCellsByDefault = (pass == 2 && sub >= 3) ? 1 : 0;

    // the lowest row that has a cell, and the columns that reach it: only
    // there can a box be taken from the board
    int lowest = 9;
    while (lowest > 0 && d.rows[lowest].find('.') == std::string::npos)
        --lowest;
    std::vector<int> boxColumns;
    for (int c = 0; c < 10; ++c)
        if (!IsHole(d.rows, lowest, c))
            boxColumns.push_back(c);
    auto topOf = [&](int c) {
        int r = 0;
        while (IsHole(d.rows, r, c))
            ++r;
        return r;
    };

    // double layers: "$" has the other layer count than "."
    // (a solid board keeps about 1.7 layers a cell whatever the level's
    // highest tile, so that its time limit stays within reach)
    const int maxTile = content::kLevels[static_cast<size_t>(level)].maxTile;
    const double doubleShare =
        d.solidCellsByDefault ? (maxTile - 1.7) / (maxTile - 1) : 0.04 * sub + 0.1 * pass;
    for (auto& row : d.rows)
        for (char& ch : row)
            if (ch == '.' && rng.Uniform() < doubleShare)
                ch = '$';

    // boxes released by refills, into the "@" cells at the top of their columns
    int blocks =
        sub == 0 ? (pass > 0 ? 1 : 0) : 1 + (sub >= 3) + (sub >= 5 && pass >= 1) + (pass == 2 && sub == 6);
    for (int i = 0; i < blocks; ++i) {
        int lower = std::min(10 * i + 5 * pass, 40);
        d.blocks.push_back({1 + (i + level) % 2, lower, std::min(lower + 20, 60)});
    }
    std::vector<int> spawnColumns;
    if (blocks > 0) {
        std::vector<int> pool = boxColumns;
        int want = std::min<int>(std::max(2, std::min(blocks + 1, 4)), static_cast<int>(pool.size()));
        while (static_cast<int>(spawnColumns.size()) < want) {
            int k = rng.Int(0, static_cast<int>(pool.size()) - 1);
            spawnColumns.push_back(pool[static_cast<size_t>(k)]);
            pool.erase(pool.begin() + k);
        }
        std::sort(spawnColumns.begin(), spawnColumns.end());
        for (int c : spawnColumns)
            d.rows[topOf(c)][c] = '@';
    }

    auto isFree = [&](int r, int c) { return d.rows[r][c] == '.' || d.rows[r][c] == '$'; };

    // a box standing on the board from the start (a spare)
    if (sub % 3 == 2) {
        std::vector<int> pool;
        for (int c : boxColumns)
            if (std::find(spawnColumns.begin(), spawnColumns.end(), c) == spawnColumns.end())
                pool.push_back(c);
        if (!pool.empty()) {
            int c = pool[static_cast<size_t>(rng.Int(0, static_cast<int>(pool.size()) - 1))];
            int r = std::min(topOf(c) + rng.Int(1, 3), lowest - 1);
            if (isFree(r, c))
                d.rows[r][c] = pass % 2 ? 'y' : 'x';
        }
    }

    // colours: 5 to 7 Element items, each a different marble
    const int colours = 5 + (diff >= 4) + (diff >= 10);
    const int first = (level + pass) % 7;
    for (int i = 0; i < colours; ++i)
        d.elements.push_back(content::kMarbleSprites[static_cast<size_t>((first + i) % 7)]);
    const std::string all = std::string("0123456").substr(0, static_cast<size_t>(colours));
    // after a lost attempt the refills bring fewer colours (never below five)
    d.pSets.push_back(all);
    if (colours > 5) {
        d.pSets.push_back(all.substr(0, static_cast<size_t>(colours - 1)));
        d.pSets.push_back(colours - 1 > 5 ? all.substr(0, 5) : all.substr(0, 5) + "0");
    } else {
        d.pSets.push_back(all + "0");
        d.pSets.push_back(all + "01");
    }

    // a few marbles set by the map, never next to each other
    if (sub % 2 == 1) {
        for (int placed = 0, tries = 0; placed < 3 && tries < 200; ++tries) {
            int r = rng.Int(1, 9), c = rng.Int(0, 9);
            if (!isFree(r, c))
                continue;
            bool lonely = true;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    int rr = r + dr, cc = c + dc;
                    if (rr >= 0 && rr < 10 && cc >= 0 && cc < 10 && d.rows[rr][cc] >= '1' &&
                        d.rows[rr][cc] <= '9')
                        lonely = false;
                }
            if (!lonely)
                continue;
            d.rows[r][c] = static_cast<char>('1' + rng.Int(0, colours - 2));
            ++placed;
        }
    }
    // a ready special as a gift on some later boards
    if (pass >= 1 && sub == 4) {
        for (int tries = 0; tries < 100; ++tries) {
            int r = rng.Int(2, 8), c = rng.Int(1, 8);
            if (isFree(r, c)) {
                d.rows[r][c] = pass == 1 ? 'a' : 'b';
                break;
            }
        }
    }

    // workers: the first comes at once, the others as bricks fall
    static constexpr int kBricks[] = {0, 8, 20, 35, 55, 80};
    const int workers = std::min(6, 3 + (sub >= 2) + (sub >= 5) + (pass >= 2));
    const int leaving = std::max(22, 40 - 2 * sub - 4 * pass);
    for (int i = 0; i < workers; ++i)
        d.workers.push_back({kBricks[i], leaving});

    // time: enough for every layer of every cell and the boxes, a little
    // tighter with every sub-level and pass
    int work = 0;
    for (const auto& row : d.rows)
        for (char ch : row) {
            if (ch == '#')
                continue;
            bool other = ch == '$';
            bool solid = d.solidCellsByDefault != 0;
            work += (solid != other) ? maxTile : 1;
        }
    const double perLayer = 1.5 - 0.04 * sub - 0.08 * pass;
    d.timeLimit = std::clamp(static_cast<int>(std::lrint(work * perLayer + 20 * blocks + 30)), 90, 240);
    d.constructionPhaseBricks = 20 + 5 * sub;
    return d;
}

} // namespace demo
