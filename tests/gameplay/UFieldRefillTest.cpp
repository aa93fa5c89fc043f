// Collapse past holes, the fall of an element, the refill set's colours, the
// match-avoiding first fill, boxes released by the share of cleared cells and
// the super bonus after enough specials.

#include "tests/gameplay/BoardFixture.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using boardtest::Board;
using boardtest::BoardTest;
using boardtest::Map;
using boardtest::SubLevelSpec;

using FieldRefill = BoardTest;

// The Y of an element's position when its clock stands at 0 (where a new
// element starts its fall).
double StartY(TElement& e) {
    return e.GetCurrent().Y;
}

// Frees the elements only: TileIndex, the Blocks schedule and LastBlockCol stay as they were, so a
// second refill on the same board continues from the first one's state.
void EmptyAllCells(TField& f) {
    for (auto& row : f.Cells)
        for (TCell& cell : row)
            cell.Element.reset();
}

TEST_F(FieldRefill, ElementsFallDownTheirColumnPastHolesAndNewOnesEnterFromAbove) {
    struct Case {
        const char* Name;
        std::string Column;       // rows 0..9 of column 0; 'k' a dying marble
        std::map<int, int> Moves; // old row -> new row
        std::vector<int> NewRows; // rows the new elements land in, first entered first
    };
    // In the second case row 5 is a hole and row 7 a gap. Rows 8 and 9 stay, row 6 drops to 7, row
    // 4 skips the hole and lands in 6, and rows 0 to 3 move down by one. That leaves row 0 for a
    // single new element.
    const Case cases[] = {
        {"two dying at the bottom",
         "12345671kk",
         {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 9}},
         {1, 0}},
        {"a hole and a gap",
         "12345#6.71",
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {6, 7}, {8, 8}, {9, 9}},
         {0}},
        {"holes at the bottom", "1.2....###", {{0, 5}, {2, 6}}, {4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> rows;
        // Only column 0 is under test. The nine 'x' boxes beside it leave no gap in the other
        // columns, so nothing there may move. A 'k' enters the map as an ordinary marble and is
        // killed below.
        for (char ch : c.Column)
            rows.push_back(std::string(1, ch == 'k' ? '1' : ch) + "xxxxxxxxx");
        Board b{SubLevelSpec(Map(rows))};
        TField& f = b.F();
        // Plain pointers that serve as identities: the same object must turn up in its new row.
        // Those of the dying marbles dangle after FreeDying, but their rows are absent from Moves,
        // so they are not compared.
        std::array<TElement*, 10> before{};
        for (int r = 0; r < 10; ++r) {
            before[r] = b.At(r, 0);
            if (c.Column[r] == 'k')
                f.KillCell(r, 0, false, false, false);
        }
        // A killed element is only marked as dying and still fills its cell. It has to be freed
        // first, or Collapse would find no gap to close.
        f.FreeDying();
        f.Collapse();
        for (int r = 0; r < 10; ++r) {
            const auto move = c.Moves.find(r);
            if (move != c.Moves.end()) {
                EXPECT_EQ(b.At(move->second, 0), before[r]) << "row " << r;
            }
        }
        // Fallen elements land exactly on their new cells.
        for (const auto& [from, to] : c.Moves) {
            // Rows are 50 pixels apart and row 0 rests at Y 20, so an element that falls to row 7
            // ends at 370. One that keeps its row must have no landing sound.
            EXPECT_EQ(b.At(to, 0)->LastKey()->Y, 20 + 50 * to);
            EXPECT_EQ(b.At(to, 0)->LastKey()->Sound, from == to ? "" : "fx/gem fall");
        }
        f.SpawnNewElements(false);
        for (size_t i = 0; i < c.NewRows.size(); ++i) {
            TElement* e = b.At(c.NewRows[i], 0);
            ASSERT_TRUE(e);
            // New elements queue above the board, one cell apart. In the first case the one for
            // row 1 starts at -30 and the one for row 0 at -80, so the first to enter lands lowest
            // and they never cross.
            EXPECT_EQ(StartY(*e), 20 - 50 * static_cast<double>(i + 1));
            EXPECT_EQ(e->LastKey()->Y, 20 + 50 * c.NewRows[i]);
        }
        for (int r = 0; r < 10; ++r)
            EXPECT_EQ(b.At(r, 0) == nullptr, c.Column[r] == '#') << r;
        for (int col = 1; col < 10; ++col)
            EXPECT_EQ(b.At(5, col)->Kind, ekBox); // other columns untouched
    }
}

TEST_F(FieldRefill, AFallSpeedsUpLandsDipsAndPlaysItsSound) {
    // A marble 150 pixels above its cell: 15, 18, 21, 24, 27, 30 pixels and
    // the seventh step lands, all 0.05 s apart.
    auto e = TElement::CreateMarble(12, TPoint{2, -3});
    // Row -3 lies at 20 - 150 = -130. Each step is 3 pixels longer than the one before: -115, -97,
    // -76, -52, -25, 5. The seventh, of 33 pixels, would reach 38 and is cut to the cell's 20.
    e->FallIntoCell(TPoint{2, 0}, "fx/gem fall");
    std::vector<double> ys, times;
    for (const auto& k : e->GetKeys())
        if (k->Time > 0) {
            ys.push_back(k->Y);
            times.push_back(k->Time);
        }
    // Seven falling keys, one for the dip, one back on the cell, and a last one at the same moment
    // that carries the sound and the resting sprite.
    ASSERT_EQ(ys.size(), 10u);
    const std::vector<double> falling{-115, -97, -76, -52, -25, 5, 20};
    EXPECT_EQ(std::vector<double>(ys.begin(), ys.begin() + 7), falling);
    // The depth of the dip is checked only as a range, 0 to 9 pixels below the resting place.
    EXPECT_GE(ys[7], 20);
    EXPECT_LE(ys[7], 29);
    EXPECT_EQ(ys[8], 20);
    EXPECT_EQ(ys[9], 20);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(times[i], 0.05 * static_cast<double>(i + 1), 1e-12);
    EXPECT_EQ(times[9], times[8]);
    EXPECT_EQ(e->LastKey()->Sound, "fx/gem fall");
    EXPECT_EQ(e->LastKey()->GetSpriteName(), "elements/marble12");
    // A frame advances the clock by 0.02 s. After 22 frames it stands at 0.44 s, just before the
    // last key at 0.45 s; three more take it to 0.50 s, and the sound must have played exactly
    // once.
    for (int frame = 0; frame < 22; ++frame)
        e->Draw();
    EXPECT_EQ(Played("fx/gem fall"), 0);
    for (int frame = 0; frame < 3; ++frame)
        e->Draw();
    EXPECT_EQ(Played("fx/gem fall"), 1);

    auto box = TElement::CreateBox(1, TPoint{2, 5});
    // The box stands in column 2, row 5. A fall must stay in its column and go down by at least
    // one row, so another column, the row above and its own cell are refused in turn.
    EXPECT_EQ(ErrorText([&] { box->FallIntoCell(TPoint{3, 7}, ""); }), "FallIntoCell failed");
    EXPECT_EQ(ErrorText([&] { box->FallIntoCell(TPoint{2, 4}, ""); }), "FallIntoCell failed");
    EXPECT_EQ(ErrorText([&] { box->FallIntoCell(TPoint{2, 5}, ""); }), "FallIntoCell failed");
}

TEST_F(FieldRefill, MarbleColoursFollowTheRefillSetForTheFailedAttempts) {
    struct Case {
        const char* Name;
        std::string Attributes;
        int FailCount;
        std::map<int, double> Shares; // sprite index -> expected share of draws
    };
    std::map<int, double> evenly;
    for (int sprite = 11; sprite <= 18; ++sprite)
        evenly[sprite] = 1.0 / 8;
    // A digit d in a set stands for sprite 11 + d, and a repeated digit weighs more: in "1123" two
    // of four slots are 1, so sprite 12 gets half the draws. With two failures P3 is still out of
    // reach and P1 applies, whose 5 gives sprite 16.
    const Case cases[] = {
        {"P0 with a doubled digit", "P0=\"1123\"", 0, {{12, 0.5}, {13, 0.25}, {14, 0.25}}},
        {"the set of the most failures up to the count", "P0=\"0\" P1=\"5\" P3=\"7\"", 2, {{16, 1}}},
        {"P0 without failures", "P0=\"0\" P1=\"5\"", 0, {{11, 1}}},
        {"no set", "", 3, evenly},
        {"an empty set", "P0=\"\"", 0, evenly},
    };
    constexpr int Draws = 40000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board b(SubLevelSpec(Map({}), c.Attributes), c.FailCount);
        std::map<int, int> counts;
        for (int i = 0; i < Draws; ++i)
            ++counts[b.F().RandomElementSprite()];
        // This must run before the loop below, whose counts[sprite] inserts a zero entry for a
        // sprite that was not drawn.
        for (const auto& [sprite, count] : counts)
            EXPECT_TRUE(c.Shares.count(sprite)) << "sprite " << sprite << " drawn " << count << " times";
        // For a share of one half the standard deviation over 40000 draws is 100, so 600 leaves
        // six of them. A sprite that is missing altogether still fails, as the smallest expected
        // count is 5000.
        for (const auto& [sprite, share] : c.Shares)
            EXPECT_NEAR(counts[sprite], share * Draws, 600) << sprite;
    }
    // The empty last argument leaves the sub-level without any element to choose from, which must
    // be reported as an error.
    Board none(SubLevelSpec(Map({}), "", ""));
    EXPECT_EQ(ErrorText([&] { none.F().RandomElementSprite(); }), "Elements not defined!");
}

TEST_F(FieldRefill, TheFirstFillNeverHangsAndLeavesNoLineWhereTheSetAllowsIt) {
    // With the single colour "0" lines cannot be avoided, so for one or two colours the test asks
    // only that the fill ends, with a marble from the set in each cell.
    for (const std::string set : {"0", "01", "012", "01234"}) {
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(set + ", seed " + std::to_string(seed));
            Board b(SubLevelSpec(Map({}), "P0=\"" + set + "\""));
            // Seeded after the board is built, so that random draws made while building it cannot
            // shift those of the fill.
            UUtils::SetRandSeed(seed);
            b.F().SpawnNewElements(true);
            for (int r = 0; r < 10; ++r)
                for (int c = 0; c < 10; ++c) {
                    ASSERT_TRUE(b.At(r, c));
                    EXPECT_EQ(b.At(r, c)->Kind, ekMarble);
                    EXPECT_LT(b.At(r, c)->Value, 11 + static_cast<int>(set.size()));
                }
            // With three colours or more some colour always fits.
            if (set.size() >= 3) {
                EXPECT_FALSE(b.F().FindCombinations(false, true));
            }
        }
    }
}

TEST_F(FieldRefill, TheFirstFillAvoidsTheThirdOfALineWheneverAColourFits) {
    // One free cell among boxes; its neighbours decide. Set "12": sprites 12 and 13.
    struct Case {
        const char* Name;
        std::vector<std::string> Map;
        std::string Set;
        bool Avoid;
        std::set<int> Colours; // every colour seen over the seeds
    };
    // Sprite 12 is digit 1 and 13 is digit 2. The fill looks for a pair on one side of the cell; a
    // cell between two equal marbles is not covered, so both colours are expected there. In the
    // case with every colour excluded, the pair above rules out 13 and the pair on the left rules
    // out 12.
    const Case cases[] = {
        {"two of 12 on the left", {"11.xxxxxxx"}, "12", true, {13}},
        {"two of 12 on the right", {"xxx.11xxxx"}, "12", true, {13}},
        {"two of 12 below", {"xxxx.xxxxx", "xxxx1xxxxx", "xxxx1xxxxx"}, "12", true, {13}},
        {"two of 12 above", {"xxxx1xxxxx", "xxxx1xxxxx", "xxxx.xxxxx"}, "12", true, {13}},
        {"between two of 12", {"xxx1.1xxxx"}, "12", true, {12, 13}},
        {"a later refill", {"11.xxxxxxx"}, "12", false, {12, 13}},
        // No colour fits: the first draw stands.
        {"every colour excluded", {"xxxx2xxxxx", "xxxx2xxxxx", "xx11.xxxxx"}, "12", true, {12, 13}},
        {"one colour only", {"11.xxxxxxx"}, "1", true, {12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> rows = c.Map;
        // The missing rows become boxes, so the board has one free cell and the refill places one
        // marble.
        while (rows.size() < 10)
            rows.push_back("xxxxxxxxxx");
        const SubLevelSpec spec(Map(rows), "P0=\"" + c.Set + "\"");
        std::set<int> seen;
        for (uint64_t seed = 1; seed <= 30; ++seed) {
            Board b(spec);
            int row = 0, col = 0;
            for (int r = 0; r < 10; ++r)
                for (int cc = 0; cc < 10; ++cc)
                    if (!b.At(r, cc))
                        row = r, col = cc;
            // The only random draws before the colour's are none: one slot, no box.
            UUtils::SetRandSeed(seed);
            // Predicts the fill's first draw by making the same draw from the same seed, which is
            // then set again for the fill itself. Index 1 of "12" is the digit 2, hence sprite 13.
            const int firstDraw =
                11 + (c.Set[static_cast<size_t>(UUtils::Random(static_cast<int>(c.Set.size())))] - '0');
            UUtils::SetRandSeed(seed);
            b.F().SpawnNewElements(c.Avoid);
            ASSERT_TRUE(b.At(row, col));
            seen.insert(b.At(row, col)->Value);
            if (std::string(c.Name) == "every colour excluded") {
                EXPECT_EQ(b.At(row, col)->Value, firstDraw);
            }
        }
        // Equality works both ways: no excluded colour may appear, and each allowed one must have
        // turned up in the 30 seeds.
        EXPECT_EQ(seen, c.Colours);
    }
}

TEST_F(FieldRefill, BoxesComeOnceEnoughCellsAreClearedIntoFreeBoxCellsOfAnotherColumn) {
    SubLevelSpec spec(Map({".....@@", ".....@"}));
    spec.Children = boardtest::Elements() + "<Block SpriteIndex=\"2\" LowerBound=\"30\" UpperBound=\"50\"/>";
    Board b(spec);
    TField& f = b.F();
    // The threshold is drawn between the block's bounds when the board is built, so the cell
    // counts below are derived from it.
    const double threshold = f.Blocks[0].Threshold;
    ASSERT_GE(threshold, 30);
    ASSERT_LT(threshold, 50);
    // A TileIndex of 0 marks a cleared cell. The board has 100 cells and no holes, so the number
    // of cells is also the percentage. For a threshold of 37.4, 37 cells stay below it and 38
    // reach it.
    const auto clear = [&](int cells) {
        for (int i = 0; i < 100; ++i)
            f.Cells[9 - i / 10][i % 10].TileIndex = i < cells ? 0 : 1;
    };
    const auto countBoxes = [&] {
        int n = 0;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                n += b.At(r, c) && b.At(r, c)->Kind == ekBox;
        return n;
    };
    clear(static_cast<int>(std::ceil(threshold)) - 1); // just below
    f.SpawnNewElements(false);
    EXPECT_EQ(countBoxes(), 0);
    EXPECT_FALSE(f.Blocks[0].Done);
    EXPECT_FALSE(f.BoxSpawned);

    // The first refill filled the board, so the box cells must be freed before a box can enter.
    EmptyAllCells(f);
    clear(static_cast<int>(std::ceil(threshold)));
    f.SpawnNewElements(false);
    EXPECT_EQ(countBoxes(), 1);
    EXPECT_TRUE(f.Blocks[0].Done);
    EXPECT_TRUE(f.BoxSpawned);
    TElement* box = nullptr;
    for (TPoint cell : {TPoint{5, 0}, TPoint{6, 0}, TPoint{5, 1}})
        if (b.At(cell.Y, cell.X)->Kind == ekBox) {
            box = b.At(cell.Y, cell.X);
            EXPECT_EQ(f.LastBlockCol, cell.X);
        }
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Value, 2);
    EXPECT_EQ(box->LastKey()->GetSpriteName(), "elements/box02");
    EXPECT_EQ(box->LastKey()->Sound, "fx/cube appear");
    EXPECT_EQ(box->GlowAnim->LastKey()->GetSpriteName(), "elements/box02light");
}

TEST_F(FieldRefill, NoTwoBoxesInARowGoToOneColumn) {
    struct Case {
        const char* Name;
        std::string Map;
        std::vector<bool> Done; // after three refills
    };
    // Bounds of 0 and 0 make the three boxes due from the first refill on, with nothing cleared.
    // What holds one back is then only the column rule or a lack of free box cells.
    const std::string blocks = "<Block SpriteIndex=\"1\" LowerBound=\"0\" UpperBound=\"0\"/>"
                               "<Block SpriteIndex=\"2\" LowerBound=\"0\" UpperBound=\"0\"/>"
                               "<Block SpriteIndex=\"1\" LowerBound=\"0\" UpperBound=\"0\"/>";
    const Case cases[] = {
        {"all box cells in one column", Map({"...@", "...@", "...@", "...@"}), {true, false, false}},
        {"two columns", Map({"...@", "...@", "....@"}), {true, true, true}},
        // A box cell holding a standing element takes no box.
        {"the box cell is taken", Map({"...@1", "...1"}), {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board b(SubLevelSpec(c.Map, "", boardtest::Elements() + blocks));
        TField& f = b.F();
        // Only the last case has an element in row 0, column 4; in the others that cell is still
        // empty at this point.
        if (b.At(0, 4)) // move the marble onto the box cell
            f.Cells[0][3].Element = std::move(f.Cells[0][4].Element);
        std::vector<int> columns;
        for (int refill = 0; refill < 3; ++refill) {
            const int before = f.LastBlockCol;
            f.SpawnNewElements(false);
            if (f.LastBlockCol != before)
                columns.push_back(f.LastBlockCol);
            // Makes room for the next refill but leaves a marble that stands on a box cell, so in
            // the last case the cell stays taken through the three refills.
            for (auto& row : f.Cells)
                for (TCell& cell : row)
                    if (!cell.BlockSpawn || (cell.Element && cell.Element->Kind == ekBox))
                        cell.Element.reset();
        }
        for (size_t i = 1; i < columns.size(); ++i)
            EXPECT_NE(columns[i], columns[i - 1]);
        std::vector<bool> done;
        for (const TBlockSchedule& s : f.Blocks)
            done.push_back(s.Done);
        EXPECT_EQ(done, c.Done);
    }
}

TEST_F(FieldRefill, TheSuperBonusComesInTheRefillAfterEnoughSpecials) {
    // The runs with 2 and 3 specials lie just below and exactly at this setting; with another
    // value they would test nothing.
    ASSERT_EQ(RootInt("SuperBonusAppearance"), 3);
    for (int specials : {2, 3}) {
        SCOPED_TRACE(specials);
        Board b{SubLevelSpec(Map({"1", "2"}))};
        TField& f = b.F();
        for (int i = 0; i < specials; ++i)
            f.ApplySpecial(i % 2 + 1, 5, 5);
        f.ApplySpecial(3, 5, 5); // the super bonus itself does not count
        EXPECT_EQ(f.SpecialsSinceBonus, specials);
        // Drops the effects the specials have started, so that the refill depends on their count
        // and not on running fireballs or kills.
        f.FireBalls.clear();
        f.DelayedKills.clear();
        f.SpawnNewElements(false);
        int bonuses = 0;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                if (b.At(r, c)->Kind == ekSpecial) {
                    ++bonuses;
                    EXPECT_EQ(b.At(r, c)->Value, 3);
                    EXPECT_EQ(b.At(r, c)->LastKey()->Sound, "fx/bonus3 appear");
                }
        EXPECT_EQ(bonuses, specials >= 3 ? 1 : 0);
        EXPECT_EQ(b.Screen.Messages, specials >= 3 ? std::vector<uint8_t>{0} : std::vector<uint8_t>{});
        // The bonus uses up the count. Below the limit the refill keeps it, so specials add up
        // over several turns.
        EXPECT_EQ(f.SpecialsSinceBonus, specials >= 3 ? 0 : specials);
    }
}

} // namespace
