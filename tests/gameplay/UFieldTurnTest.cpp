// The turn cycle played frame by frame: a swap through kill, collapse,
// refill and cascade to rest; lines of the map killed before the first move;
// boxes handed to the carrier; swapped specials; the recolouring of a board
// without moves; the easter egg; the scatter at the end of a sub-level; and
// the board's progress queries.

#include "tests/gameplay/BoardFixture.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using boardtest::Board;
using boardtest::BoardTest;
using boardtest::SubLevelSpec;
using boardtest::TestCarrier;

using FieldTurn = BoardTest;

// A map of ten rows from a digit per cell; Override may replace any cell's character.
std::string PatternMap(const std::function<int(int, int)>& Digit,
                       const std::function<char(int, int, char)>& Override = nullptr) {
    std::string text;
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            const char ch = static_cast<char>('0' + Digit(r, c));
            text += Override ? Override(r, c, ch) : ch;
        }
        text += "\n";
    }
    return text;
}

// Pairs along the rows, three colours down the columns: no line, and moves
// (the marble of (0, 4) moved down completes 3, 3, 3 in row 1).
int Pairs(int r, int c) {
    return 1 + (c / 2 + r) % 3;
}

// Four colours with no line and no move anywhere.
int NoMove(int r, int c) {
    return 1 + (r + 2 * c) % 4;
}

// Three rows on holes. The swap of (1, 2) and (2, 2) makes 2, 2, 2 in row 2;
// after the fall row 2 reads 3, 3, 3 from column 0 (the cascade). The refill
// set is one colour (sprite 11), and the hole above column 2 keeps the new
// marbles out of line.
std::string CascadeMap() {
    std::string map = "74#67#####\n"
                      "63246#####\n"
                      "32325#####\n";
    for (int r = 3; r < 10; ++r)
        map += "##########\n";
    return map;
}

// The sprite indexes of rows 0..2, columns 0..4; 0 for a hole.
std::vector<std::vector<int>> TopLeftValues(Board& b) {
    std::vector<std::vector<int>> rows;
    for (int r = 0; r < 3; ++r) {
        rows.emplace_back();
        for (int c = 0; c < 5; ++c)
            rows.back().push_back(b.At(r, c) ? b.At(r, c)->Value : 0);
    }
    return rows;
}

// No line, no dying element and no running effect; every cell but a hole filled.
void ExpectAtRest(Board& b) {
    TField& f = b.F();
    EXPECT_EQ(f.State, 1);
    EXPECT_FALSE(f.FindCombinations(false, true));
    EXPECT_TRUE(f.FireBalls.empty());
    EXPECT_TRUE(f.DelayedKills.empty());
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            EXPECT_EQ(b.At(r, c) == nullptr, f.Cells[r][c].Hole) << r << "," << c;
            if (b.At(r, c)) {
                EXPECT_FALSE(b.At(r, c)->Dying) << r << "," << c;
            }
        }
}

TEST_F(FieldTurn, ASwapRunsThroughKillCollapseRefillAndTheCascadeToRest) {
    Board b(SubLevelSpec(CascadeMap(), "P0=\"0\""));
    TField& f = b.F();
    StartToRest(f);
    EXPECT_EQ(b.Screen.Score, 0);
    SetUp();

    ClickCell(f, 1, 2);
    EXPECT_EQ(f.State, 4);
    ClickCell(f, 2, 2);
    EXPECT_EQ(f.State, 5);
    EXPECT_EQ(StatesUntil(f, [&] { return f.State == 1; }), (std::vector<int>{5, 7, 8, 3, 2, 7, 8, 3, 2, 1}));
    EXPECT_EQ(b.Screen.Score, 2 * RootInt("PointsForCombinationOfThree"));
    EXPECT_EQ(Played("fx/combination3 delete"), 2);
    EXPECT_EQ(f.LastKilled, (TPoint{2, 2})); // the last cell of the cascade's line
    // Sprite index = map digit + 11; the new marbles are 11.
    EXPECT_EQ(TopLeftValues(b), (std::vector<std::vector<int>>{
                                    {11, 11, 0, 11, 18}, {18, 11, 11, 17, 17}, {17, 15, 11, 15, 16}}));
    ExpectAtRest(b);
    // At rest every element stands on its own cell.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            if (TElement* e = b.At(r, c)) {
                const TPoint p = TField::CellToPixel(r, c);
                EXPECT_EQ(e->GetCurrent().X, p.X);
                EXPECT_EQ(e->GetCurrent().Y, p.Y);
            }
}

TEST_F(FieldTurn, LinesOfTheMapAreKilledBeforeTheFirstMove) {
    // In the bottom row, where the first fill can make no other line beside it.
    Board b{SubLevelSpec(boardtest::Map({"", "", "", "", "", "", "", "", "", "111"}))};
    TField& f = b.F();
    EXPECT_EQ(ErrorText([&] { f.Draw(); }), "(no failure)"); // state 0: nothing moves on
    EXPECT_EQ(f.State, 0);
    f.Start();
    EXPECT_EQ(ErrorText([&] { f.Start(); }), "TField.Start failed!");
    // Clicks while the first fill falls are ignored.
    ClickCell(f, 9, 0);
    EXPECT_EQ(f.State, 2);
    ASSERT_GT(RunUntil(f, [&] { return f.State != 2; }), 0);
    EXPECT_EQ(f.State, 7);
    EXPECT_EQ(b.Dying(), (std::vector<std::pair<int, int>>{{9, 0}, {9, 1}, {9, 2}}));
    EXPECT_EQ(b.Screen.Score, RootInt("PointsForCombinationOfThree"));
    ASSERT_GT(RunToRest(f), 0);
    ExpectAtRest(b);
}

TEST_F(FieldTurn, BoxesGoToTheCarrierOnePerRestFromTheLowestRowWithCells) {
    // Row 9 is all holes: row 8 is the lowest row.
    const std::string map = PatternMap(Pairs, [](int r, int c, char ch) {
        if (r == 9)
            return '#';
        if (r == 8 && c == 2)
            return 'x';
        if (r == 8 && c == 5)
            return 'y';
        return ch;
    });
    Board b(SubLevelSpec(map, "P0=\"123\""));
    TField& f = b.F();
    TestCarrier& carrier = b.Screen.Carrier;
    EXPECT_EQ(f.CountBottomBoxes(), 2);
    carrier.State = 1; // busy
    StartToRest(f);
    for (int i = 0; i < 100; ++i)
        f.Draw();
    EXPECT_TRUE(carrier.Drops.empty());
    EXPECT_EQ(f.State, 1);

    carrier.State = 0;
    f.Draw();
    ASSERT_EQ(carrier.Drops.size(), 1u);
    EXPECT_EQ(carrier.Drops[0], (TestCarrier::TDrop{1, 320, 420}));
    EXPECT_EQ(f.State, 7);
    EXPECT_TRUE(b.At(8, 2)->Dying);
    EXPECT_EQ(f.CountBottomBoxes(), 1);

    // The next box only after the column has fallen and refilled.
    const std::vector<int> states = StatesUntil(f, [&] { return carrier.Drops.size() == 2; });
    ASSERT_EQ(carrier.Drops.size(), 2u);
    EXPECT_EQ(carrier.Drops[1], (TestCarrier::TDrop{2, 470, 420}));
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 4), (std::vector<int>{7, 8, 3, 2}));
    EXPECT_EQ(f.CountBottomBoxes(), 0);
    ASSERT_GT(RunToRest(f), 0);
    for (int i = 0; i < 100; ++i)
        f.Draw();
    EXPECT_EQ(carrier.Drops.size(), 2u);
}

TEST_F(FieldTurn, TwoSwappedSpecialsBothGoOffWithTheirPointsAndNoSearch) {
    const std::string map = PatternMap(Pairs, [](int r, int c, char ch) {
        return r == 5 && c == 4 ? 'a' : r == 5 && c == 5 ? 'b' : ch;
    });
    Board b{SubLevelSpec(map)};
    TField& f = b.F();
    StartToRest(f);
    ClickCell(f, 5, 4);
    ClickCell(f, 5, 5);
    ASSERT_EQ(f.State, 5);
    // A line out of the specials' reach, which a search would kill.
    for (int c = 7; c < 10; ++c)
        b.At(0, c)->Value = 11;
    ASSERT_GT(RunUntil(f, [&] { return f.State != 5; }), 0);
    EXPECT_EQ(f.State, 7);
    EXPECT_EQ(b.Screen.Score, RootInt("PointsForSpecial1") + RootInt("PointsForSpecial2"));
    EXPECT_EQ(f.ScoreFloats.size(), 2u);
    EXPECT_EQ(f.ExplodedSpecials, 2);
    // Sel1's cell now holds the level-2 special, Sel2's the level-1 one.
    EXPECT_EQ(b.At(5, 4)->Value, 2);
    EXPECT_TRUE(b.At(5, 4)->Dying && b.At(5, 5)->Dying);
    for (int c = 7; c < 10; ++c)
        EXPECT_FALSE(b.At(0, c)->Dying) << c;
    ASSERT_GT(RunToRest(f), 0);
    ExpectAtRest(b);
    f.Draw(); // the first frame at rest
    EXPECT_EQ(f.ExplodedSpecials, 0);
}

TEST_F(FieldTurn, ABoardWithoutMovesIsRecolouredAndItsNewLinesScore) {
    Board b(SubLevelSpec(PatternMap(NoMove), "P0=\"012\""));
    TField& f = b.F();
    int r1, c1, r2, c2;
    ASSERT_FALSE(f.FindMove(r1, c1, r2, c2));
    f.Start();
    ASSERT_GT(RunUntil(f, [&] { return f.State == 9; }), 0);
    EXPECT_EQ(b.Screen.Messages, std::vector<uint8_t>{2});
    EXPECT_EQ(f.ReshufflePhase, 1);

    // The spin up: frames 0 .. n div 4 (n = 16), the first 0.05 s after the
    // marble's last key (at the clock before this frame), each interval
    // 0.005 s shorter, never below 0.03 s.
    const auto spinKeys = [](TElement& e) {
        std::vector<std::pair<double, double>> keys; // (time, frame) of the spin's keys
        for (const PKey& k : e.GetKeys())
            if (k->GetSpriteName().ends_with("sel") && !k->AnimateAfterEnd)
                keys.emplace_back(k->Time, k->Frame);
        return keys;
    };
    TElement& m = *b.At(3, 3);
    const int oldValue = m.Value;
    const auto up = spinKeys(m);
    ASSERT_EQ(up.size(), 6u); // the key at the clock, frames 0..4
    EXPECT_NEAR(up[0].first, m.Time - 0.02, 1e-12);
    const double upIntervals[] = {0.05, 0.045, 0.04, 0.035, 0.03};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(up[i + 1].first - up[i].first, upIntervals[i], 1e-12) << i;
        EXPECT_EQ(up[i + 1].second, static_cast<double>(i));
    }
    EXPECT_EQ(m.LastKey()->GetSpriteName(), "elements/marble" + std::to_string(oldValue));

    ASSERT_GT(RunUntil(f, [&] { return f.ReshufflePhase == 2; }), 0);
    EXPECT_EQ(f.State, 9);
    // The spin down in the new colour: frames 5..15, the first at once, then
    // 0.032 s, 0.034 s and so on.
    const auto down = spinKeys(m);
    ASSERT_EQ(down.size(), 11u);
    EXPECT_NEAR(down[0].first, m.Time - 0.02, 1e-12);
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(down[i].second, static_cast<double>(5 + i));
    for (size_t i = 1; i < 11; ++i)
        EXPECT_NEAR(down[i].first - down[i - 1].first, 0.03 + 0.002 * static_cast<double>(i), 1e-12);
    EXPECT_EQ(m.LastKey()->GetSpriteName(), "elements/marble" + std::to_string(m.Value));
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_TRUE(b.At(r, c)->Value >= 11 && b.At(r, c)->Value <= 13);
    ASSERT_TRUE(f.FindCombinations(false, true)); // three colours: lines almost certainly
    ASSERT_GT(RunUntil(f, [&] { return f.State != 9; }), 0);
    EXPECT_EQ(f.State, 7);
    EXPECT_GT(b.Screen.Score, 0);
    ASSERT_GT(RunToRest(f), 0);
    ExpectAtRest(b);
}

TEST_F(FieldTurn, ARecolouringThatLeavesNoMoveStartsAgain) {
    // Marbles between holes like the squares of a chessboard: never a line.
    const std::string map = PatternMap(NoMove, [](int r, int c, char ch) { return (r + c) % 2 ? '#' : ch; });
    Board b{SubLevelSpec(map)};
    TField& f = b.F();
    f.Start();
    std::vector<int> states;
    ASSERT_GT(RunUntil(f,
                       [&] {
                           if (states.empty() || states.back() != f.State)
                               states.push_back(f.State);
                           return b.Screen.Messages.size() == 2;
                       }),
              0);
    EXPECT_EQ(states, (std::vector<int>{1, 9, 1, 9})); // after each frame
    EXPECT_EQ(b.Screen.Messages, (std::vector<uint8_t>{2, 2}));
}

TEST_F(FieldTurn, ASpecialCountsAsAMove) {
    const std::string map = PatternMap(NoMove, [](int r, int c, char ch) { return r + c == 0 ? 'c' : ch; });
    Board b{SubLevelSpec(map)};
    TField& f = b.F();
    StartToRest(f);
    for (int i = 0; i < 200; ++i)
        f.Draw();
    EXPECT_EQ(f.State, 1);
    EXPECT_TRUE(b.Screen.Messages.empty());
    EXPECT_TRUE(f.HasSpecial());
}

// Item 1 is the easter egg's original marble (11), item 2 its new one (18).
std::string EggElements() {
    std::string xml;
    for (int sprite : {13, 11, 18, 14, 15, 16, 17})
        xml += "<Element SpriteIndex=\"" + std::to_string(sprite) + "\"/>";
    return xml;
}

// Four level-1 specials in row 5 on the left; column 5 holes; on the right
// row 9 reads 11, 18, 18 from column 6.
std::string EggMap() {
    return PatternMap([](int r, int c) { return 3 + (c / 2 + r) % 3; },
                      [](int r, int c, char ch) {
                          if (c == 5)
                              return '#';
                          if (r == 5 && c < 4)
                              return 'a';
                          if (r == 9 && c == 6)
                              return '1';
                          if (r == 9 && (c == 7 || c == 8))
                              return '2';
                          return ch;
                      });
}

TEST_F(FieldTurn, FourSpecialsInATurnEarnTheEasterEggOnceAndItsNewLineDies) {
    ASSERT_EQ(RootInt("ExplodedSpecialsForEasterEgg"), 4);
    ASSERT_EQ(RootInt("EasterEggOriginalElement"), 11);
    ASSERT_EQ(RootInt("EasterEggNewElement"), 18);
    const SubLevelSpec spec(EggMap(), "P0=\"03456\"", EggElements());
    Board b(spec);
    TPlayer& player = b.GivePlayer();
    TField& f = b.F();
    StartToRest(f);
    ClickCell(f, 5, 1);
    ClickCell(f, 5, 2);
    ASSERT_EQ(f.State, 5);
    ASSERT_GT(RunUntil(f, [&] { return f.EggPending; }), 0);
    EXPECT_TRUE(player.EasterEgg);
    EXPECT_EQ(b.Screen.Messages.back(), 5);
    // Until the transformation, refills of the board that earned it still bring the original marble.
    Board set1(SubLevelSpec(boardtest::Map({}), "P0=\"1\"", EggElements()));
    set1.Manager.Player = &player;
    set1.F().EggPending = true;
    EXPECT_EQ(set1.F().RandomElementSprite(), 11);
    set1.F().EggPending = false;

    ASSERT_GT(RunUntil(f, [&] { return f.State == 12; }), 0);
    EXPECT_EQ(f.ExplodedSpecials, 0);
    EXPECT_EQ(b.At(9, 6)->Value, 11);
    EXPECT_TRUE(b.At(9, 6)->LastKey()->Time > b.At(9, 9)->LastKey()->Time); // only it spins
    const double before = b.Screen.Score;
    ASSERT_GT(RunUntil(f, [&] { return f.EggPhase == 2; }), 0);
    EXPECT_EQ(b.At(9, 6)->Value, 18);
    // The new marble completes 18, 18, 18: it dies before the board rests.
    ASSERT_GT(RunUntil(f, [&] { return f.State != 12; }), 0);
    EXPECT_EQ(f.State, 7);
    EXPECT_TRUE(b.At(9, 6)->Dying && b.At(9, 7)->Dying && b.At(9, 8)->Dying);
    EXPECT_EQ(b.Screen.Score, before + RootInt("PointsForCombinationOfThree"));
    ASSERT_GT(RunToRest(f), 0);
    ExpectAtRest(b);

    // From now on refills bring the new marble in place of the old, on later boards too.
    EXPECT_EQ(set1.F().RandomElementSprite(), 18);
    TPlayer other;
    set1.Manager.Player = &other;
    EXPECT_EQ(set1.F().RandomElementSprite(), 11);

    // Another board, four specials again: no message.
    Board again(spec);
    again.Manager.Player = &player;
    TField& g = again.F();
    StartToRest(g);
    ClickCell(g, 5, 1);
    ClickCell(g, 5, 2);
    ASSERT_GT(RunToRest(g), 0);
    EXPECT_EQ(std::count(again.Screen.Messages.begin(), again.Screen.Messages.end(), 5), 0);
    EXPECT_FALSE(g.EggPending);
}

TEST_F(FieldTurn, ALostSubLevelScattersDownAtOnceTheChosenMarbleFromItsCell) {
    const std::string map = PatternMap(Pairs, [](int r, int c, char ch) {
        return r == 0 && c == 0 ? 'x' : r == 0 && c == 9 ? 'b' : ch;
    });
    Board b{SubLevelSpec(map)};
    TField& f = b.F();
    StartToRest(f);
    ClickCell(f, 3, 3);
    ASSERT_EQ(f.State, 4);
    f.SetFinishMode(1);
    f.Draw();
    EXPECT_EQ(f.State, 10);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            TElement& e = *b.At(r, c);
            if (e.Kind != ekMarble) {
                EXPECT_EQ(e.GetCurrent().GetSpriteName(), "");
                EXPECT_EQ((e.GlowAnim ? e.GlowAnim : e.LightAnim)->LastKey()->GetSpriteName(), "");
                continue;
            }
            const TPoint p = TField::CellToPixel(r, c);
            const TKey& now = e.GetCurrent();
            EXPECT_EQ(now.X, p.X) << r << "," << c;
            EXPECT_NEAR(now.Y, p.Y, 200 * 0.02 / 0.5 + 1e-9) << r << "," << c;
            EXPECT_EQ(now.GetSpriteName(), "elements/marble" + std::to_string(e.Value) + "kill");
            EXPECT_EQ(e.LastKey()->X, p.X);
            EXPECT_EQ(e.LastKey()->Y, p.Y + 200);
            EXPECT_EQ(e.LastKey()->Frame, 9);
        }
    const int frames = RunUntil(f, [&] { return f.State == 11; });
    ASSERT_GT(frames, 0);
    EXPECT_LE(frames * 0.02, 1.0 + 2 * 0.02);
    for (int i = 0; i < 50; ++i)
        f.Draw();
    EXPECT_EQ(f.State, 11);
}

TEST_F(FieldTurn, ASubLevelWonDuringACascadeScattersUpOnceTheCascadeHasScored) {
    Board b(SubLevelSpec(CascadeMap(), "P0=\"0\""));
    TField& f = b.F();
    StartToRest(f);
    ClickCell(f, 1, 2);
    ClickCell(f, 2, 2);
    f.Draw();
    f.SetFinishMode(2);
    const std::vector<int> states = StatesUntil(f, [&] { return f.State == 11; });
    EXPECT_EQ(states, (std::vector<int>{5, 7, 8, 3, 2, 7, 8, 3, 2, 1, 10, 11}));
    EXPECT_EQ(b.Screen.Score, 2 * RootInt("PointsForCombinationOfThree"));
    const TPoint p = TField::CellToPixel(2, 4);
    EXPECT_EQ(b.At(2, 4)->GetCurrent().Y, p.Y - 200);
}

TEST_F(FieldTurn, ProgressQueriesLookAtTheBoardsCells) {
    struct Case {
        const char* Name;
        std::vector<std::string> Map;
        int Cleared; // cells but holes whose layers are set to 0, row by row from the top
        bool IsCleared;
        double Fraction;
        int BottomBoxes;
        bool Special;
    };
    const std::string holes(10, '#');
    const std::vector<Case> cases = {
        {"nothing cleared", {}, 0, false, 0, 0, false},
        {"a quarter", {"x.x.a"}, 25, false, 0.25, 0, true},
        {"all", {}, 100, true, 1, 0, false},
        // Holes do not count; row 9 all holes: row 8 is the lowest.
        {"holes",
         {holes, holes, holes, holes, holes, holes, holes, "xx.......y", "x.x..b...y", holes},
         20,
         true,
         1,
         3,
         true},
        {"half of the cells that are no holes",
         {holes, holes, holes, holes, holes, holes, holes, "xx.......y", "x.x..b...y", holes},
         10,
         false,
         0.5,
         3,
         true},
        {"only holes", std::vector<std::string>(10, holes), 0, true, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board b{SubLevelSpec(boardtest::Map(c.Map))};
        TField& f = b.F();
        int left = c.Cleared;
        for (auto& row : f.Cells)
            for (TCell& cell : row)
                if (!cell.Hole && left > 0) {
                    cell.TileIndex = 0;
                    --left;
                }
        EXPECT_EQ(f.IsCleared(), c.IsCleared);
        EXPECT_EQ(f.ClearedFraction(), c.Fraction);
        EXPECT_EQ(f.CountBottomBoxes(), c.BottomBoxes);
        EXPECT_EQ(f.HasSpecial(), c.Special);
    }
}

} // namespace
