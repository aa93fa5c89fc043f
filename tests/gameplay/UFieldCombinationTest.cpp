// Lines and groups of equal marbles, their points, floating scores, sounds
// and earned specials; what a kill does to a cell's tile, its element and the
// site; and how far each special reaches.

#include "tests/gameplay/BoardFixture.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using boardtest::Board;
using boardtest::BoardTest;
using boardtest::Map;
using boardtest::SubLevelSpec;

// The board's dying cells as map rows ('k' dying, '.' not), trailing dots cut.
std::vector<std::string> DyingRows(Board& b) {
    // Empty rows at the top are kept and those at the bottom dropped, so a kill in row 2 alone
    // reads as two empty strings and then the row.
    std::vector<std::string> rows;
    for (int r = 0; r < 10; ++r) {
        std::string row;
        for (int c = 0; c < 10; ++c)
            row += b.At(r, c) && b.At(r, c)->Dying ? 'k' : '.';
        // For a row without kills the search returns npos, and npos + 1 wraps to 0, which erases
        // the whole row. For "..k......." it finds 2 and cuts from 3.
        row.erase(row.find_last_not_of('.') + 1);
        rows.push_back(row);
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// A copy of a pending special, row first, that can be compared and written as a literal.
struct Special {
    int Row, Col, Level;
    bool operator==(const Special&) const = default;
};

std::vector<Special> Pending(TField& f) {
    std::vector<Special> s;
    for (const TPendingSpecial& p : f.PendingSpecials)
        s.push_back(Special{p.Row, p.Col, p.Level});
    return s;
}

using FieldCombinations = BoardTest;

// Size alone sets the points of the groups of 3 to 7: 10, 20, 50, 100 and 200. Size 4 earns a
// special of level 1, larger groups one of level 2. Lines that cross in a marble join, while lines
// that merely touch stay apart, as the two rows side by side show with two floats and two sounds.
TEST_F(FieldCombinations, LinesJoinIntoGroupsThatScoreByTheirSize) {
    struct Case {
        const char* Name;
        std::vector<std::string> Map; // from row 2 down
        std::vector<std::string> Killed;
        double Points;
        size_t Floats;
        std::vector<int> SpecialLevels;
        std::multiset<std::string> Sounds;
    };
    const std::string c3 = "fx/combination3 delete", c4 = "fx/combination4 delete",
                      c5 = "fx/combination5-7 delete", appear = "fx/bonus1-2 appear";
    const std::vector<Case> cases = {
        {"line of 3", {"111"}, {"kkk"}, 10, 1, {}, {c3}},
        {"column of 3", {"2", "2", "2", "3"}, {"k", "k", "k"}, 10, 1, {}, {c3}},
        {"line of 4", {".1111"}, {".kkkk"}, 20, 1, {1}, {c4, appear}},
        {"line of 5", {"11111"}, {"kkkkk"}, 50, 1, {2}, {c5, appear}},
        {"line of 6", {"111111"}, {"kkkkkk"}, 100, 1, {2}, {c5, appear}},
        {"line of 7", {"1111111"}, {"kkkkkkk"}, 200, 1, {2}, {c5, appear}},
        {"L", {"1", "1", "111"}, {"k", "k", "kkk"}, 50, 1, {2}, {c5, appear}},
        {"T", {"111", ".1", ".1"}, {"kkk", ".k", ".k"}, 50, 1, {2}, {c5, appear}},
        {"plus", {".1", "111", ".1"}, {".k", "kkk", ".k"}, 50, 1, {2}, {c5, appear}},
        {"two rows side by side", {"111", "111"}, {"kkk", "kkk"}, 20, 2, {}, {c3, c3}},
        {"two colours in one row", {"111222"}, {"kkkkkk"}, 20, 2, {}, {c3, c3}},
        // A cross of two lines of 5: one group of 9, no points, but a special.
        {"cross of 9",
         {"..1", "..1", "11111", "..1", "..1"},
         {"..k", "..k", "kkkkk", "..k", "..k"},
         0,
         0,
         {2},
         {c5, appear}},
        {"broken line", {"1121", "2", "2", "12"}, {}, 0, 0, {}, {}},
        // Boxes and specials are never alike.
        {"boxes and specials", {"xxx", "aaa", "bbb", "ccc", "yyy"}, {}, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Two empty rows push the map down to row 2, so the expected kills get the same two rows
        // in front.
        std::vector<std::string> rows{"", ""};
        rows.insert(rows.end(), c.Map.begin(), c.Map.end());
        Board b(SubLevelSpec(Map(rows)));
        // The swapped cells point at an empty corner outside all groups, so a special lands on a
        // random cell of its group. That is why just the levels are compared below.
        b.F().Sel1 = b.F().Sel2 = TPoint{9, 9};
        // A score other than 0 shows that points are added and not assigned.
        b.Screen.Score = 1000;
        SetUp(); // no sound of the board's making counts
        // The first flag lets groups earn specials; the second, when true, makes the search answer
        // without killing.
        EXPECT_EQ(b.F().FindCombinations(true, false), !c.Killed.empty());
        std::vector<std::string> killed{"", ""};
        killed.insert(killed.end(), c.Killed.begin(), c.Killed.end());
        // DyingRows gives an empty list when nothing dies, so the two leading rows must go as
        // well.
        if (c.Killed.empty())
            killed.clear();
        EXPECT_EQ(DyingRows(b), killed);
        EXPECT_EQ(b.Screen.Score, 1000 + c.Points);
        EXPECT_EQ(b.F().ScoreFloats.size(), c.Floats);
        std::vector<int> levels;
        for (const TPendingSpecial& p : b.F().PendingSpecials)
            levels.push_back(p.Level);
        EXPECT_EQ(levels, c.SpecialLevels);
        // A multiset ignores the order of the sounds but not their number, so two groups of 3 need
        // their sound twice.
        EXPECT_EQ(PlayedSounds(), c.Sounds);
        // A combination wears one layer and drops five bricks per cell.
        size_t cells = 0;
        for (const std::string& r : c.Killed)
            cells += static_cast<size_t>(std::count(r.begin(), r.end(), 'k'));
        // Counted by cell and not by line: the cross of 9 drops 45 bricks, although its middle
        // cell lies in both lines.
        EXPECT_EQ(b.Screen.Bricks.size(), 5 * cells);
    }
}

TEST_F(FieldCombinations, AGroupsSpecialGoesToASwappedCellOfItElseToARandomOne) {
    // Two groups of 4: row 2 (cols 1..4) and column 8 (rows 4..7).
    const std::string map = Map({"", "", ".1111", "", "........2", "........2", "........2", "........2"});
    // Groups come in the order of their last merge: columns are searched first.
    struct Case {
        // The points hold the column first and the specials the row first, so the swapped cell {3,
        // 2} comes back as {2, 3, 1}.
        TPoint Sel1, Sel2;             // X column, Y row
        std::vector<Special> Specials; // Row -1: a random cell of that group
    };
    const Case cases[] = {
        {{3, 2}, {8, 6}, {{6, 8, 1}, {2, 3, 1}}}, // one swapped cell in each group
        {{8, 5}, {2, 2}, {{5, 8, 1}, {2, 2, 1}}},
        {{1, 2}, {4, 2}, {{-1, 8, 1}, {2, 1, 1}}}, // both in one group: the first chosen wins
    };
    for (const Case& c : cases) {
        Board b{SubLevelSpec(map)};
        b.F().Sel1 = c.Sel1;
        b.F().Sel2 = c.Sel2;
        ASSERT_TRUE(b.F().FindCombinations(true, false));
        std::vector<Special> got = Pending(b.F());
        ASSERT_EQ(got.size(), 2u);
        // A random row is replaced by -1 only when it lies within the group's rows 4 to 7; any
        // other row stays as it is and fails the comparison.
        for (size_t i = 0; i < 2; ++i)
            if (c.Specials[i].Row < 0 && got[i].Row >= 4 && got[i].Row <= 7)
                got[i].Row = -1;
        EXPECT_EQ(got, c.Specials);
    }

    // Neither swapped cell: the (k + 1)-th cell of the group, k = Random(size).
    std::set<int> cols;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        Board b{SubLevelSpec(Map({"", "", ".1111"}))};
        b.F().Sel1 = b.F().Sel2 = TPoint{0, 0};
        UUtils::SetRandSeed(seed);
        // The draw is foretold by making it here and setting the seed back. This holds as long as
        // the search takes no other random number before choosing the cell.
        const int k = UUtils::Random(4);
        UUtils::SetRandSeed(seed);
        b.F().FindCombinations(true, false);
        ASSERT_EQ(Pending(b.F()), (std::vector<Special>{{2, 1 + k, 1}}));
        cols.insert(1 + k);
    }
    // Forty seeds must reach all four cells, so neither end of the group is left out of the draw.
    EXPECT_EQ(cols, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(FieldCombinations, TheScoreFloatsAtTheGroupsMeanCellCentre) {
    // A group of 6: row 0 cols 0..3 and column 1 rows 0..2. The mean of the
    // top-left pixels is (286.67, 45), rounded and moved to the centre.
    Board b{SubLevelSpec(Map({"1111", ".1", ".1"}))};
    // The corner marble counts once. The columns 0, 1, 2, 3, 1, 1 average 4/3, so x is 220 +
    // 66.67, rounded to 287, plus 25 for half a cell: 312. The rows average 0.5, so y is 20 + 25 +
    // 25 = 70.
    b.F().FindCombinations(true, false);
    ASSERT_EQ(b.F().ScoreFloats.size(), 1u);
    TAnimation& s = *b.F().ScoreFloats[0];
    const TKey& k = s.GetCurrent();
    EXPECT_EQ(k.X, 312);
    EXPECT_EQ(k.Y, 70);
    EXPECT_EQ(k.Scale, 0.5);
    EXPECT_EQ(k.Anchor, akCentre);
    EXPECT_EQ(k.GetSpriteName(), "scores/100");
    // It grows and rises for 0.8 s, fades out in 0.2 s more, and is dropped.
    EXPECT_EQ(s.LastKey()->Time, 1.0);
    EXPECT_EQ(s.LastKey()->Alpha, 0);
    EXPECT_EQ(s.LastKey()->Y, 60);
    EXPECT_EQ(s.LastKey()->Scale, 1);
    // 60 frames are 1.2 s, a little more than the float's life of 1 s.
    for (int frame = 0; frame < 60; ++frame)
        b.F().Draw();
    EXPECT_TRUE(b.F().ScoreFloats.empty());
}

TEST_F(FieldCombinations, ACheckOnlySearchChangesNothingAndSpecialsNeedAllowing) {
    Board b{SubLevelSpec(Map({"", "", "11111"}))};
    // A marker left from an earlier search: the checking search must leave it, the real one must
    // clear it.
    b.F().PendingSpecials.push_back(TPendingSpecial{9, 9, 1});
    EXPECT_TRUE(b.F().FindCombinations(true, true));
    EXPECT_TRUE(b.Dying().empty());
    EXPECT_EQ(b.F().PendingSpecials.size(), 1u);
    EXPECT_EQ(b.Screen.Score, 0);
    EXPECT_TRUE(PlayedSounds().empty());
    // Column and row -1 mean that nothing has been killed yet.
    EXPECT_EQ(b.F().LastKilled, (TPoint{-1, -1}));

    // The same line of 5 would earn a special, but with the first flag off it is just killed and
    // the marker goes too.
    EXPECT_TRUE(b.F().FindCombinations(false, false));
    EXPECT_EQ(b.Dying().size(), 5u);
    EXPECT_TRUE(b.F().PendingSpecials.empty());
    EXPECT_EQ(PlayedSounds(), (std::multiset<std::string>{"fx/combination5-7 delete"}));
    // The last cell of the line, column 4 in row 2.
    EXPECT_EQ(b.F().LastKilled, (TPoint{4, 2}));
    // Dying marbles still count as lines.
    EXPECT_TRUE(b.F().FindCombinations(false, true));
    // The longest run here is 2, so the answer is no. The temporary board lives until the end of
    // the statement.
    EXPECT_FALSE(Board{SubLevelSpec(Map({"11211"}))}.F().FindCombinations(true, true));
}

// TileIndex is the number of layers left. A plain kill takes one, a clearing kill takes all, and
// either drops five bricks if there was a layer to take: 2 layers give 5, 10 and again 10 bricks
// over three plain kills.
TEST_F(FieldCombinations, KillsWearTilesAndDropBricksWhileALayerIsLeft) {
    struct Case {
        const char* Name;
        int Layers;
        bool ClearTile;
        std::vector<int> LayersAfter; // after each kill
        std::vector<size_t> Bricks;   // in all, after each kill
    };
    const Case cases[] = {
        {"combination on 2 layers", 2, false, {1, 0, 0}, {5, 10, 10}},
        {"special on 2 layers", 2, true, {0, 0}, {5, 5}},
        {"cleared cell", 0, false, {0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board b{SubLevelSpec(Map({"", "", "", "...1"}))};
        b.F().Cells[3][3].TileIndex = c.Layers;
        for (size_t i = 0; i < c.LayersAfter.size(); ++i) {
            // The marble is dying from the second round on, yet a further kill still wears the
            // tile.
            b.F().KillCell(3, 3, false, false, c.ClearTile);
            EXPECT_EQ(b.F().Cells[3][3].TileIndex, c.LayersAfter[i]);
            EXPECT_EQ(b.Screen.Bricks.size(), c.Bricks[i]);
        }
        for (const auto& [x, y] : b.Screen.Bricks) {
            // Bricks start from the cell's top-left pixel: 220 + 3 * 50 across and 20 + 3 * 50
            // down.
            EXPECT_EQ(x, 370);
            EXPECT_EQ(y, 170);
        }
        EXPECT_EQ(b.F().LastKilled, (TPoint{3, 3}));
        EXPECT_TRUE(b.At(3, 3)->Dying);
    }
}

TEST_F(FieldCombinations, ADyingElementPlaysItsKillPictureThenHidesUntilFreed) {
    Board b{SubLevelSpec(Map({"1x2a"}))};
    TField& f = b.F();
    f.KillCell(0, 0, false, false, false);
    f.KillCell(0, 1, false, false, false);
    // A killed element stays in its cell until FreeDying, so this pointer holds for the draws
    // below and not beyond that call.
    TElement* marble = b.At(0, 0);
    EXPECT_EQ(marble->GetCurrent().GetSpriteName(), "elements/marble12kill");
    EXPECT_FALSE(marble->GetCurrent().Hidden);
    EXPECT_TRUE(b.At(0, 1)->GetCurrent().Hidden); // a box at once
    // Ten kill frames at 40 frames per second.
    for (int frame = 0; frame < 13; ++frame)
        f.Draw();
    EXPECT_TRUE(marble->GetCurrent().Hidden);
    EXPECT_EQ(ErrorText([&] { b.At(0, 1)->DescribeKill(); }), "DescribeKill failed");
    EXPECT_EQ(ErrorText([&] { b.At(0, 1)->DescribeSelect(); }), "DescribeSelect failed");
    f.FreeDying();
    EXPECT_FALSE(b.At(0, 0));
    EXPECT_FALSE(b.At(0, 1));
    // The special and the marble beside the freed cells were never killed, so they stay.
    EXPECT_TRUE(b.At(0, 2) && b.At(0, 3));
}

TEST_F(FieldCombinations, AShakenKillMakesTheElementsAboveHopLessTheFurtherUpTheyStand) {
    Board b{SubLevelSpec(Map({"...1", "...2", "", "...3", "...4", "...5", "...6"}))};
    // The height of the hop in pixels: the resting y of the row less the smallest y among the keys
    // after time 0. Smaller y is higher up; 1e9 left untouched means that no such key exists and
    // the element does not hop.
    const auto hop = [&](int row) {
        double top = 1e9;
        for (const auto& k : b.At(row, 3)->GetKeys())
            if (k->Time > 0)
                top = std::min(top, k->Y);
        if (top == 1e9)
            return 0.0;
        return 20 + 50 * row - top;
    };
    b.F().KillCell(5, 3, true, false, false);
    // Works the random strength d back out of the nearest element's hop. The sine is at its peak
    // in the fifth of ten steps, so the hop there is practically 50 * d, between 15 and 30 pixels.
    const double d = hop(4) / 50 / std::sqrt(std::sin(5 * 3.1415926 * 0.1));
    EXPECT_GE(d, 0.3);
    EXPECT_LT(d, 0.6);
    // The hop is divided by the distance in rows from the killed cell: row 3 is 2 away, row 1 is 4
    // away and row 0 is 5 away. An empty row on the way still counts.
    EXPECT_NEAR(hop(3), hop(4) / 2, 1e-9);
    EXPECT_NEAR(hop(1), hop(4) / 4, 1e-9); // row 2 is empty
    EXPECT_NEAR(hop(0), hop(4) / 5, 1e-9);
    EXPECT_EQ(hop(6), 0); // below the cell
    EXPECT_DOUBLE_EQ(b.At(4, 3)->LastKey()->Time, 0.4);
    // Pi cut to 3.1415926 keeps the sine just above 0, so the root exists. The last key then lies
    // less than a hundredth of a pixel above the resting place, which is why the full formula is
    // compared.
    EXPECT_EQ(b.At(4, 3)->LastKey()->Y, 20 + 50 * 4 - std::sqrt(std::sin(10 * 3.1415926 * 0.1)) * 50 * d);
}

TEST_F(FieldCombinations, AnExplodedCellBurstsAndRaisesDust) {
    Board b{SubLevelSpec(Map({"", "", "..1"}))};
    TCell& cell = b.F().Cells[2][2];
    b.F().KillCell(2, 2, false, true, true);
    EXPECT_FALSE(cell.Explosion->Finished);
    EXPECT_FALSE(cell.Explosion->Particles.empty());
    for (auto& dust : cell.Dust) {
        const TKey* shown = nullptr;
        // The first key with a picture is the moment the dust appears; keys before it show
        // nothing.
        for (const auto& k : dust->GetKeys())
            if (!shown && !k->GetSpriteName().empty())
                shown = k.get();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->GetSpriteName(), "stuff/dust");
        EXPECT_GE(shown->Time, 0);
        EXPECT_LT(shown->Time, 0.3);
        // Column 2 starts at x 320, so the dust begins within 20 pixels of the cell's centre, at
        // 345.
        EXPECT_GE(shown->X, 320 + 25 - 20);
        EXPECT_LT(shown->X, 320 + 25 + 20);
        EXPECT_GE(shown->Alpha, 50);
        // Each puff lasts 0.95 s from its own random start and sinks by less than 50 pixels.
        EXPECT_NEAR(dust->LastKey()->Time, shown->Time + 0.95, 1e-12);
        EXPECT_TRUE(dust->LastKey()->Hidden);
        EXPECT_GE(dust->LastKey()->Y, shown->Y);
        EXPECT_LT(dust->LastKey()->Y, shown->Y + 50);
    }
}

using FieldSpecials = BoardTest;

TEST_F(FieldSpecials, EachLevelReachesAlongItsLinesUpToAnEdgeAGapAHoleOrABox) {
    struct Case {
        const char* Name;
        std::vector<std::string> Map;
        int Row, Col;
        std::vector<std::string> Killed;
        // How many specials go off in all, the triggered one included; just the two chain cases
        // need another number.
        int Exploded = 1;
    };
    // The box or hole that stops a fireball is not killed. In "1a12x12" the special in column 1
    // reaches column 0 to the left and columns 2 and 3 to the right, and the box in column 4 saves
    // the marbles behind it.
    const std::vector<Case> cases = {
        {"level 1 in column 0", {"", "a123123123"}, 1, 0, {"", "kkkkkkkkkk"}},
        {"level 1 up to a box", {"", "1a12x12"}, 1, 1, {"", "kkkk"}},
        {"level 1 up to a hole", {"", "21a1#1"}, 1, 2, {"", "kkkk"}},
        {"level 1 up to a gap", {"", "21a12.1"}, 1, 2, {"", "kkkkk"}},
        {"level 2",
         {"....1", "....2", "1231b3123", "....3", "....x", "....1"},
         2,
         4,
         {"....k", "....k", "kkkkkkkkk", "....k"}},
        // The level-2 fireball going down sets off the level-1 special.
        {"level 2 sets off level 1 below",
         {"..b", "..1", "..1", "12a3121231"},
         0,
         2,
         {"..k", "..k", "..k", "kkkkkkkkkk"},
         2},
        // Going right, while the fireball going down is still to be walked.
        {"level 2 sets off level 1 beside",
         {"b1a1231231", "1", "2", "1"},
         0,
         0,
         {"kkkkkkkkkk", "k", "k", "k"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board b{SubLevelSpec(Map(c.Map))};
        TField& f = b.F();
        const int level = b.At(c.Row, c.Col)->Value;
        f.TriggerSpecial(c.Row, c.Col);
        // One fireball for each direction, even where the special stands at the edge and there is
        // no cell to strike.
        EXPECT_EQ(f.FireBalls.size(), level == 1 ? 2u : 4u);
        // The checks below need all effects at rest, including fireballs sent out by a second
        // special that was struck on the way.
        RunEffects(f);
        EXPECT_TRUE(f.FireBalls.empty());
        EXPECT_EQ(DyingRows(b), c.Killed);
        // Every special effect clears the whole tile of every cell it reaches.
        for (const auto& [r, col] : b.Dying())
            EXPECT_EQ(f.Cells[r][col].TileIndex, 0);
        // Only the swapped special scores.
        EXPECT_EQ(b.Screen.Score, RootInt(level == 1 ? "PointsForSpecial1" : "PointsForSpecial2"));
        EXPECT_EQ(f.ScoreFloats.size(), 1u);
        EXPECT_EQ(f.ExplodedSpecials, c.Exploded);
        EXPECT_EQ(f.SpecialsSinceBonus, f.ExplodedSpecials);
    }
}

TEST_F(FieldSpecials, FireballsStrikeOneCellPer0_2sAndLeaveTheBoardAtTheEdge) {
    // Steps of 1/64 s add up without rounding: 12 of them are 0.1875 s, short of 0.2 s, and the
    // 13th makes 0.203 s.
    UUtils::SetFrameTime(1.0 / 64); // exact clock steps
    Board b{SubLevelSpec(Map({"", "", "a1111"}))};
    TField& f = b.F();
    f.TriggerSpecial(2, 0);
    EXPECT_EQ(PlayedSounds(), (std::multiset<std::string>{"fx/bonus1 explode"}));
    // The first pass: the right fireball strikes (2, 1), the left one leaves.
    f.UpdateFireBalls();
    // The fireball that left empties its slot but the list keeps its length, so the other one can
    // still be reached by its index.
    ASSERT_EQ(f.FireBalls.size(), 2u);
    ASSERT_TRUE(f.FireBalls[0]);
    EXPECT_FALSE(f.FireBalls[1]);
    // The special itself and the first marble.
    EXPECT_EQ(b.Dying().size(), 2u);
    const TKey* to = f.FireBalls[0]->LastKey();
    // The aim is the centre of the next cell, column 1, at x 295; the height sways by a sine, here
    // about 13.6 pixels below the centre line.
    EXPECT_NEAR(to->X, 220 + 25 + 50, 1e-12);
    EXPECT_NEAR(to->Y, 120 + 25 + std::sin(2.0) * 15, 1e-12);
    EXPECT_EQ(to->GetSpriteName(), "stuff/fireball01");
    // 0.2 s later (13 frames of 1/64 s) the next cell.
    for (int frame = 0; frame < 12; ++frame)
        f.UpdateFireBalls();
    EXPECT_EQ(b.Dying().size(), 2u);
    f.UpdateFireBalls();
    EXPECT_EQ(b.Dying().size(), 3u);
    RunEffects(f);
    EXPECT_EQ(b.Dying().size(), 5u);
}

TEST_F(FieldSpecials, AFireballClearsTheTileOfACellACombinationWoreAlready) {
    SubLevelSpec spec(Map({"", "", "", "a12111"}));
    spec.Solid = 1; // 2 layers
    Board b(spec);
    TField& f = b.F();
    // The three equal marbles in columns 3 to 5 lose one of their two layers, which makes 3 * 5
    // bricks.
    f.FindCombinations(true, false);
    EXPECT_EQ(b.Screen.Bricks.size(), 15u);
    // The combination's marbles are dying but still in their cells, so the fireball goes on
    // through them instead of stopping as at a gap.
    f.TriggerSpecial(3, 0);
    RunEffects(f);
    for (int c = 0; c <= 5; ++c)
        EXPECT_EQ(f.Cells[3][c].TileIndex, 0) << c;
    // The row's marbles end in column 5; the empty cell after them keeps both layers.
    EXPECT_EQ(f.Cells[3][6].TileIndex, 2);
    // Added to the first 15: 5 for the special's own cell, 10 for columns 1 and 2, and 15 for the
    // layer that columns 3 to 5 had left.
    EXPECT_EQ(b.Screen.Bricks.size(), 15u + 5 + 10 + 15);
}

TEST_F(FieldSpecials, TheSuperBonusKillsMarblesUnderBoxesFirstEachAfterItsOwnDelay) {
    SetRoot("SuperBonusEraseElements", "5");
    // The boxes stand at row 1, column 0 and row 5, column 7, so the marbles right below them, (2,
    // 0) and (6, 7), must head the list. The other three kills are drawn at random and may name
    // the same marble twice.
    Board b{SubLevelSpec(Map({"1212121212", "x212121212", "1212121212", "2121212c21", "1212121212",
                              ".......y", ".......1", "1"}))};
    TField& f = b.F();
    f.TriggerSpecial(3, 7);
    EXPECT_EQ(PlayedSounds(), (std::multiset<std::string>{"fx/bonus3 explode"}));
    EXPECT_EQ(b.Screen.Score, RootInt("PointsForSpecial3"));
    // A super bonus is not counted here, unlike specials of levels 1 and 2.
    EXPECT_EQ(f.SpecialsSinceBonus, 0);
    ASSERT_EQ(f.DelayedKills.size(), 5u);
    EXPECT_EQ(f.DelayedKills[0].Row, 2);
    EXPECT_EQ(f.DelayedKills[0].Col, 0);
    EXPECT_EQ(f.DelayedKills[1].Row, 6);
    EXPECT_EQ(f.DelayedKills[1].Col, 7);
    for (const TDelayedKill& k : f.DelayedKills) {
        EXPECT_TRUE(b.At(k.Row, k.Col)->Kind == ekMarble);
        EXPECT_GE(k.Delay, 0);
        EXPECT_LT(k.Delay, 1.5);
    }
    // Each marble dies in the first frame that takes its delay below 0 (a
    // marble drawn twice, at its shorter delay).
    std::vector<TDelayedKill> kills = f.DelayedKills;
    const auto allDone = [&] {
        return std::all_of(f.DelayedKills.begin(), f.DelayedKills.end(),
                           [](const TDelayedKill& k) { return k.Done; });
    };
    // Delays are below 1.5 s, or 75 frames, so 76 frames are enough for all of them.
    for (int frame = 1; frame <= 76 && !allDone(); ++frame) {
        f.UpdateDelayedKills();
        for (const TDelayedKill& k : kills) {
            double delay = k.Delay;
            for (const TDelayedKill& other : kills)
                if (other.Row == k.Row && other.Col == k.Col)
                    delay = std::min(delay, other.Delay);
            // A delay of 0.05 s gives floor(2.5) = 2: after two frames 0.01 s is left, and the
            // third takes it below 0. The marble must be alive through frame 2 and dying from
            // frame 3.
            EXPECT_EQ(b.At(k.Row, k.Col)->Dying, frame > static_cast<int>(std::floor(delay / 0.02))) << frame;
        }
    }
    // Finished entries stay in the list until a later pass finds them all done, so one more call
    // is needed to empty it.
    EXPECT_EQ(f.DelayedKills.size(), 5u);
    f.UpdateDelayedKills();
    EXPECT_TRUE(f.DelayedKills.empty());
}

TEST_F(FieldSpecials, TheSuperBonusOnABoardWithoutMarblesGivesUpAfter100nPlus1Draws) {
    SetRoot("SuperBonusEraseElements", "3");
    Board b{SubLevelSpec(Map({"x", "y", "", "a"}))};
    UUtils::SetRandSeed(5);
    b.F().ApplySpecial(3, 4, 4);
    // The number that follows the bonus's own draws marks how far it moved the random sequence on.
    const int next = UUtils::Random(1 << 30);
    EXPECT_TRUE(b.F().DelayedKills.empty());
    UUtils::SetRandSeed(5);
    // From the same seed, 301 tries with two draws each are used up by hand. If the next number is
    // the same, the bonus stopped after exactly that many, and did not search forever for a marble
    // that is not there.
    for (int i = 0; i < 2 * (100 * 3 + 1); ++i)
        UUtils::Random(10);
    EXPECT_EQ(UUtils::Random(1 << 30), next);
}

TEST_F(FieldSpecials, EffectsAddedWhileTheirListIsWalkedWaitForTheNextPass) {
    SetRoot("SuperBonusEraseElements", "4");
    Board b{SubLevelSpec(Map({"1212121212", "2121212121", "1212c21212", "2121212121"}))};
    TField& f = b.F();
    // A delayed kill that falls on a super bonus schedules four more.
    f.DelayedKills.push_back(TDelayedKill{2, 4, 0.01, false});
    // The delay of 0.01 s is shorter than a frame, so the kill falls in this very pass, while the
    // list is being walked.
    f.UpdateDelayedKills();
    ASSERT_EQ(f.DelayedKills.size(), 5u);
    EXPECT_TRUE(f.DelayedKills[0].Done);
    std::vector<double> delays;
    // Entry 0 is the kill that fell; those after it were added by the bonus and must still have
    // their full delays.
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_FALSE(f.DelayedKills[i].Done);
        delays.push_back(f.DelayedKills[i].Delay);
    }
    f.UpdateDelayedKills();
    // Now the added kills have lost one frame of 0.02 s, no more.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_NEAR(f.DelayedKills[i].Delay, delays[i - 1] - 0.02, 1e-12);
    RunEffects(f);
    EXPECT_TRUE(f.DelayedKills.empty());
}

TEST_F(FieldSpecials, SpecialsAppearInTheirEmptyCellsAndFadeIn) {
    Board b{SubLevelSpec(Map({"1"}))};
    TField& f = b.F();
    // Pending specials are written column first, so {3, 2, 1} appears in row 2, column 3 with
    // level 1.
    f.PendingSpecials = {{3, 2, 1}, {5, 6, 2}};
    f.SpawnSpecials();
    EXPECT_TRUE(f.PendingSpecials.empty());
    ASSERT_TRUE(b.At(2, 3) && b.At(6, 5));
    EXPECT_EQ(b.At(2, 3)->Value, 1);
    EXPECT_EQ(b.At(6, 5)->Kind, ekSpecial);
    EXPECT_EQ(b.At(6, 5)->GetCurrent().Alpha, 0);
    EXPECT_EQ(b.At(6, 5)->LastKey()->Time, 0.1);
    EXPECT_EQ(b.At(6, 5)->LastKey()->Alpha, 255);
    EXPECT_EQ(b.At(6, 5)->LastKey()->X, 470);
    // The light plays once, holds its last frame 10 to 15 s, and again.
    TAnimation& light = *b.At(6, 5)->LightAnim;
    ASSERT_TRUE(light.GetLoopStart() && light.GetLoopEnd());
    // The time between the last two keys of the loop is how long the final frame stands still.
    const double hold = light.GetLoopEnd()->Time - light.GetKeys()[light.GetKeys().size() - 2]->Time;
    EXPECT_GE(hold, 10);
    EXPECT_LT(hold, 15);
    EXPECT_EQ(light.GetLoopStart()->Frame, 0);

    // A special needs an empty cell, and the marble at (0, 0) is in the way.
    f.PendingSpecials = {{0, 0, 1}};
    EXPECT_EQ(ErrorText([&] { f.SpawnSpecials(); }), "SpawnSpecials failed");
    // Level 4 has no effect to apply, so it fails instead of being passed over.
    EXPECT_EQ(ErrorText([&] { f.ApplySpecial(4, 5, 5); }), "ApplySpecial failed");
    // Only a special can be set off.
    f.TriggerSpecial(0, 0);
    EXPECT_FALSE(b.At(0, 0)->Dying);
    EXPECT_EQ(b.Screen.Score, 0);
}

TEST_F(FieldSpecials, APausedBoardHoldsItsElementsFireballsAndDelayedKills) {
    Board b{SubLevelSpec(Map({"a1111", "1"}))};
    TField& f = b.F();
    f.TriggerSpecial(0, 0);
    // Row 1, column 0 lies off the special's row, so this marble can die by the delayed kill
    // alone.
    f.DelayedKills.push_back(TDelayedKill{1, 0, 0.5, false});
    f.Paused = true;
    const double clock = b.At(0, 1)->Time;
    // 30 frames are 0.6 s, longer than the delay of 0.5 s, so the kill would fall in this loop if
    // the pause did not hold it.
    for (int frame = 0; frame < 30; ++frame)
        f.Draw();
    EXPECT_EQ(b.At(0, 1)->Time, clock);
    EXPECT_EQ(f.FireBalls.size(), 2u);
    // The special died when it was set off, before the pause; no fireball has struck since.
    EXPECT_EQ(b.Dying().size(), 1u);
    EXPECT_EQ(f.DelayedKills[0].Delay, 0.5);
    f.Paused = false;
    // 1.2 s cover the four strikes at 0.2 s apart as well as the delayed kill.
    for (int frame = 0; frame < 60; ++frame)
        f.Draw();
    EXPECT_GT(b.At(0, 1)->Time, clock);
    EXPECT_TRUE(f.FireBalls.empty());
    EXPECT_TRUE(f.DelayedKills.empty());
    // Five cells of row 0 and the marble below.
    EXPECT_EQ(b.Dying().size(), 6u);
}

TEST_F(FieldSpecials, ABoardFreedInTheMiddleOfATurnFreesItsEffects) {
    // The sanitizer build reports anything left behind.
    Board b{SubLevelSpec(Map({"b1111", "1", "1", "1"}))};
    b.F().TriggerSpecial(0, 0);
    // One pass leaves fireballs in flight; the next two calls add a super bonus and groups with
    // floating scores, so several kinds of effect are alive at once.
    b.F().UpdateFireBalls();
    b.F().ApplySpecial(3, 5, 5);
    b.F().FindCombinations(true, false);
    // Makes sure there is something left to free, or the reset would prove nothing.
    EXPECT_FALSE(b.F().FireBalls.empty());
    EXPECT_FALSE(b.F().ScoreFloats.empty());
    b.Field.reset();
}

} // namespace
