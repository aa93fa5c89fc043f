// The player's hand on the board: choosing cells by click and by drag at
// cell edges, which swaps stand, the swap and swap-back animations, the move
// search against its literal definition, the hint after the idle time, the
// tips, the glint under the mouse, the four glint waves, and the mouse while
// the board is paused.

#include "tests/gameplay/BoardFixture.h"

#include "engine/USoundEngine.h"
#include "engine/USprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using boardtest::Board;
using boardtest::BoardTest;
using boardtest::SubLevelSpec;

// Pairs along the rows, three colours down the columns: no line. Moving the
// marble of (0, 4) down completes 3, 3, 3 in row 1; (5, 0) and (5, 1) are equal.
std::string PairsMap(const std::vector<std::pair<TPoint, char>>& Cells = {}) {
    std::string text;
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            char ch = static_cast<char>('1' + (c / 2 + r) % 3);
            for (const auto& [at, replacement] : Cells)
                if (at == TPoint{c, r})
                    ch = replacement;
            text += ch;
        }
        text += "\n";
    }
    return text;
}

// The only move: the marble of (5, 9) down completes row 6.
const char* const ColumnNineMap = "1313131313\n2424242424\n3131313131\n4242424242\n1313131313\n"
                                  "2424242425\n3131313551\n4242424242\n1313131313\n2424242423\n";
// Two moves, both along rows: (1, 6) to (1, 7) and, found last, (3, 6) to (3, 7).
const char* const TwoMovesMap = "1313131314\n2424242422\n3131313131\n4242424244\n1313131313\n"
                                "2424242424\n3131313131\n4242424242\n1313131313\n2424242424\n";

using FieldInput = BoardTest;

TEST_F(FieldInput, APressChoosesTheCellUnderTheLastMousePositionButNeverABoxOrAHole) {
    struct Case {
        const char* Name;
        TPoint Pixel;
        bool Chosen;
        TPoint Cell; // X column, Y row
    };
    const Case cases[] = {
        {"top-left pixel of the board", {220, 20}, true, {0, 0}},
        {"bottom-right pixel of cell (0, 0)", {269, 69}, true, {0, 0}},
        {"first pixel of column 1", {270, 69}, true, {1, 0}},
        {"first pixel of row 1", {269, 70}, true, {0, 1}},
        {"bottom-right pixel of the board", {719, 519}, true, {9, 9}},
        {"left of the board", {219, 20}, false, {}},
        {"above the board", {220, 19}, false, {}},
        {"right of the board", {720, 300}, false, {}},
        {"below the board", {300, 520}, false, {}},
        {"a box", {475, 225}, false, {}},
        {"a hole", {525, 225}, false, {}},
    };
    const std::string map = PairsMap({{{5, 4}, 'x'}, {{6, 4}, '#'}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board b{SubLevelSpec(map)};
        TField& f = b.F();
        StartToRest(f);
        SetUp();
        ClickAt(f, c.Pixel);
        EXPECT_EQ(f.State, c.Chosen ? 4 : 1);
        EXPECT_EQ(Played("fx/gem select"), c.Chosen ? 1 : 0);
        if (c.Chosen) {
            EXPECT_EQ(f.Sel1, c.Cell);
            TElement& e = *b.At(c.Cell.Y, c.Cell.X);
            EXPECT_EQ(e.LastKey()->GetSpriteName(), "elements/marble" + std::to_string(e.Value) + "sel");
        }
    }
}

TEST_F(FieldInput, TheSecondCellSwapsANeighbourCancelsOthersAndIgnoresBoxes) {
    struct Case {
        const char* Name;
        TPoint First, Second; // X column, Y row
        int State;
        bool FirstStaysChosen;
    };
    const Case cases[] = {
        {"a neighbour completing a line", {4, 0}, {4, 1}, 5, false},
        {"a neighbour completing no line", {0, 0}, {0, 1}, 6, false},
        {"two equal marbles", {0, 5}, {1, 5}, 6, false},
        {"a special and a marble", {7, 7}, {7, 8}, 5, false},
        {"a box next to it", {5, 3}, {5, 4}, 4, true},
        {"the same marble", {3, 3}, {3, 3}, 1, false},
        {"a marble two cells away", {3, 3}, {5, 3}, 1, false},
        {"a diagonal neighbour", {3, 3}, {4, 4}, 1, false},
    };
    const std::string map = PairsMap({{{5, 4}, 'x'}, {{7, 7}, 'a'}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board b{SubLevelSpec(map)};
        TField& f = b.F();
        StartToRest(f);
        TElement* first = b.At(c.First.Y, c.First.X);
        TElement* second = b.At(c.Second.Y, c.Second.X);
        ClickCell(f, c.First.Y, c.First.X);
        ClickCell(f, c.Second.Y, c.Second.X);
        EXPECT_EQ(f.State, c.State);
        EXPECT_EQ(f.Sel1, c.First);
        // A swap that stands has exchanged the cells; a refused one has not.
        EXPECT_EQ(b.At(c.First.Y, c.First.X), c.State == 5 ? second : first);
        const std::string name = first->LastKey()->GetSpriteName();
        EXPECT_EQ(name.ends_with("sel"), c.FirstStaysChosen) << name;
        if (c.State == 1) {
            // Cancelled: the second marble is not chosen instead, and a
            // further click chooses afresh.
            EXPECT_FALSE(second->LastKey()->GetSpriteName().ends_with("sel"));
            ClickCell(f, 2, 2);
            EXPECT_EQ(f.State, 4);
            EXPECT_EQ(f.Sel1, (TPoint{2, 2}));
        }
    }
}

TEST_F(FieldInput, AValidSwapTakes0_27sAndARefusedOneComesBackAfter0_495s) {
    struct Case {
        const char* Name;
        TPoint First, Second;
        int State, After;
        double Seconds;
    };
    const Case cases[] = {
        {"valid", {4, 0}, {4, 1}, 5, 7, 0.27},
        {"refused", {0, 0}, {1, 0}, 6, 1, 0.495},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board b{SubLevelSpec(PairsMap())};
        TField& f = b.F();
        StartToRest(f);
        TElement& a = *b.At(c.First.Y, c.First.X);
        TElement& e = *b.At(c.Second.Y, c.Second.X);
        ClickCell(f, c.First.Y, c.First.X);
        ClickCell(f, c.Second.Y, c.Second.X);
        ASSERT_EQ(f.State, c.State);
        // The keys of the first marble: every 0.045 s on the eased path from
        // its cell to the other and, refused, back.
        const TPoint p0 = TField::CellToPixel(c.First), p1 = TField::CellToPixel(c.Second);
        // After them the plain picture; before them only the still keys at the clock.
        const auto& keys = a.GetKeys();
        const int n = c.State == 5 ? 5 : 10;
        const size_t path = keys.size() - static_cast<size_t>(n + 2);
        for (size_t i = 0; i < path; ++i)
            EXPECT_EQ(keys[i]->Time, a.Time);
        for (int i = 0; i <= n; ++i) {
            const TKey& k = *keys[path + static_cast<size_t>(i)];
            const double s = std::sin(i * 3.1415926 * 0.1);
            EXPECT_NEAR(k.Time - a.Time, 0.045 * (i + 1), 1e-12) << i;
            EXPECT_NEAR(k.X, p0.X + (p1.X - p0.X) * s * s, 1e-9) << i;
            EXPECT_NEAR(k.Y, p0.Y + (p1.Y - p0.Y) * s * s, 1e-9) << i;
        }
        const TPoint end = c.State == 5 ? p1 : p0;
        EXPECT_NEAR(a.LastKey()->X, end.X, 1e-9);
        EXPECT_NEAR(a.LastKey()->Y, end.Y, 1e-9);
        EXPECT_EQ(a.LastKey()->GetSpriteName(), "elements/marble" + std::to_string(a.Value));
        EXPECT_NEAR(e.LastKey()->X, c.State == 5 ? p0.X : p1.X, 1e-9);
        EXPECT_NEAR(e.LastKey()->Y, c.State == 5 ? p0.Y : p1.Y, 1e-9);

        // The state moves on in the first frame that finds the marbles' clocks past the end.
        const int frames = RunUntil(f, [&] { return f.State != c.State; });
        ASSERT_GT(frames, 0);
        EXPECT_EQ(f.State, c.After);
        const double dt = UUtils::FrameTime();
        EXPECT_GE((frames - 1) * dt, c.Seconds);
        EXPECT_LT((frames - 2) * dt, c.Seconds);
    }
}

TEST_F(FieldInput, DraggingOntoANeighbourSwapsWithoutTheRelease) {
    struct Case {
        const char* Name;
        TPoint Press, Move; // pixels
        bool Button;
        int State;
    };
    // Cell (0, 4) spans x 420..469, y 20..69.
    const Case cases[] = {
        {"onto the cell below", {445, 69}, {445, 70}, true, 5},
        {"within the cell", {420, 20}, {469, 69}, true, 4},
        {"without the button", {445, 69}, {445, 70}, false, 4},
        {"onto a diagonal cell", {469, 69}, {470, 70}, true, 1},
        {"off the board", {445, 20}, {445, 19}, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board b{SubLevelSpec(PairsMap())};
        TField& f = b.F();
        StartToRest(f);
        f.MouseMove(c.Press.X, c.Press.Y);
        f.MouseDown();
        if (!c.Button)
            f.MouseUp();
        ASSERT_EQ(f.State, 4);
        f.MouseMove(c.Move.X, c.Move.Y);
        EXPECT_EQ(f.State, c.State);
        if (c.State == 5) {
            EXPECT_EQ(f.Sel2, (TPoint{4, 1}));
            // Releasing and moving on does nothing more.
            f.MouseUp();
            f.MouseMove(445, 120);
            EXPECT_EQ(f.State, 5);
            EXPECT_EQ(f.Sel2, (TPoint{4, 1}));
        }
    }
}

// The move search as written out: each pair in row order, the move of A into
// B tried before that of B into A, the whole board searched with the moved
// element's old cell left empty; the last success of the orientation tried
// first, else of the other.
struct Move {
    bool Found = false;
    TPoint From, To;
    bool operator==(const Move&) const = default;
};

Move LiteralMove(TField& f, bool VerticalFirst) {
    const auto test = [&](TPoint F, TPoint T) {
        auto& from = f.Cells[F.Y][F.X].Element;
        auto& to = f.Cells[T.Y][T.X].Element;
        if (!from || !to || from->Kind == ekBox || to->Kind == ekBox)
            return false;
        std::swap(from, to);
        auto out = std::move(from);
        const bool found = f.FindCombinations(false, true);
        from = std::move(out);
        std::swap(from, to);
        return found;
    };
    const auto scan = [&](bool vertical) {
        Move m;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c) {
                const TPoint a{c, r}, b = vertical ? TPoint{c, r + 1} : TPoint{c + 1, r};
                if (b.X > 9 || b.Y > 9)
                    continue;
                if (test(a, b))
                    m = Move{true, a, b};
                else if (test(b, a))
                    m = Move{true, b, a};
            }
        return m;
    };
    const Move first = scan(VerticalFirst);
    return first.Found ? first : scan(!VerticalFirst);
}

Move FoundMove(TField& f) {
    int r1 = -1, c1 = -1, r2 = -1, c2 = -1;
    if (!f.FindMove(r1, c1, r2, c2))
        return Move{};
    return Move{true, TPoint{c1, r1}, TPoint{c2, r2}};
}

TEST_F(FieldInput, TheMoveSearchFindsTheLastMoveOfTheOrientationTriedFirst) {
    struct Case {
        const char* Name;
        std::string Map;
        Move Expected;
    };
    const Case cases[] = {
        {"only in column 9", ColumnNineMap, {true, {9, 5}, {9, 6}}},
        {"two along rows: the later row", TwoMovesMap, {true, {6, 3}, {7, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board b{SubLevelSpec(c.Map)};
        for (uint64_t seed = 1; seed <= 4; ++seed) {
            UUtils::SetRandSeed(seed);
            EXPECT_EQ(FoundMove(b.F()), c.Expected);
        }
    }

    // Boards of every kind of cell, with and without standing lines: the
    // same result as the literal search for the same orientation draw.
    int found = 0, withLines = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        UUtils::SetRandSeed(seed);
        // Filled by the first fill (few lines), or marbles of four colours at random (many).
        const bool fill = seed % 2 == 0;
        const std::string map =
            fill ? boardtest::RandomMap(std::string(10, '#') + "xxxxaa" + std::string(84, '.'), 4)
                 : boardtest::RandomMap("########xxxxbb...." + std::string(82, '?'), 4);
        Board b(SubLevelSpec(map, "P0=\"0123\""));
        TField& f = b.F();
        if (fill)
            f.SpawnNewElements(true);
        withLines += f.FindCombinations(false, true);
        UUtils::SetRandSeed(seed);
        const bool verticalFirst = UUtils::Random(2) == 0;
        const Move literal = LiteralMove(f, verticalFirst);
        UUtils::SetRandSeed(seed);
        EXPECT_EQ(FoundMove(f), literal);
        found += literal.Found;
    }
    // Boards with standing lines and boards without, most with a move.
    EXPECT_GT(withLines, 50);
    EXPECT_LT(withLines, 250);
    EXPECT_GT(found, 200);
}

TEST_F(FieldInput, AfterTheIdleTimeTheHintCirclesTheMovesFirstCellUntilACellIsChosen) {
    UUtils::SetFrameTime(0.125);
    for (const char* timeToHint : {"1", "0,5"}) {
        SCOPED_TRACE(timeToHint);
        SetRoot("TimeToHint", timeToHint);
        const int wait = std::string(timeToHint) == "1" ? 9 : 5; // frames until the time is exceeded
        Board b{SubLevelSpec(TwoMovesMap)};
        TField& f = b.F();
        StartToRest(f);
        USoundEngine::SoundEngine->Performance->StopAll();
        for (int i = 1; i < wait; ++i) {
            f.Draw();
            ASSERT_FALSE(f.HintAnim) << i;
        }
        f.Draw();
        ASSERT_TRUE(f.HintAnim);
        EXPECT_EQ(f.HintTimer, 0);
        EXPECT_EQ(Played("fx/hint"), 1);

        // Around the centre of (3, 6): (545, 195). The frame drew it once and
        // dropped its first key: the loop start, 11 keys 0.3 s apart, the loop end.
        const auto& keys = f.HintAnim->GetKeys();
        ASSERT_EQ(keys.size(), 1u + 11 + 1);
        EXPECT_EQ(keys[0]->GetSpriteName(), "stuff/meblink01");
        EXPECT_EQ(keys[0]->BlendMode, bmAdditive);
        EXPECT_EQ(keys[0]->Anchor, akCentre);
        EXPECT_EQ(f.HintAnim->GetLoopStart(), keys[0].get());
        EXPECT_EQ(f.HintAnim->GetLoopEnd(), keys[12].get());
        EXPECT_NEAR(keys[12]->Time - keys[0]->Time, 3.0, 1e-12);
        const int frames = keys[0]->FrameCount;
        for (int i = 0; i <= 10; ++i) {
            const TKey& k = *keys[static_cast<size_t>(i + 1)];
            const double a = i / 10.0 * 6.2831852;
            EXPECT_NEAR(k.Time - keys[0]->Time, 0.3 * i, 1e-12) << i;
            EXPECT_NEAR(k.X, 545 + 15 * std::cos(a), 1e-9) << i;
            EXPECT_NEAR(k.Y, 195 + 15 * std::sin(a), 1e-9) << i;
            EXPECT_NEAR(k.Frame, i / 10.0 * 2 * frames, 1e-9) << i;
        }
        // One hint at a time; it loops and stays.
        TAnimation* hint = f.HintAnim.get();
        for (int i = 0; i < 40; ++i)
            f.Draw();
        EXPECT_EQ(f.HintAnim.get(), hint);
        EXPECT_FALSE(hint->IsFinished());
        EXPECT_EQ(Played("fx/hint"), 1);

        ClickCell(f, 0, 0);
        f.Draw();
        EXPECT_FALSE(f.HintAnim);
        EXPECT_EQ(f.HintTimer, 0);
    }
}

// The tip numbers in the player's queue, the shown one first, with their arrows.
struct ShownTip {
    int No;
    std::string Arrow;
    double ArrowX, ArrowY;
    bool operator==(const ShownTip&) const = default;
};

std::vector<ShownTip> Tips(TPlayer& Player) {
    std::vector<ShownTip> tips;
    for (int i = 0; i < Player.Tips->Count(); ++i) {
        TTip& tip = *Player.Tips->GetTip(i);
        ShownTip t{std::stoi(tip.GetChild(0)->GetImageName().substr(11)), "", 0, 0};
        if (tip.ChildCount() == 4) {
            const TKey& k = *tip.GetChild(1)->LastKey();
            t = ShownTip{t.No, k.GetSpriteName(), k.X, k.Y};
        }
        tips.push_back(t);
    }
    return tips;
}

TEST_F(FieldInput, BoardTipsPointAtTheMoveTheLastKillTheFirstSpecialOfEachLevelAndTheFirstBox) {
    // Specials of level 2, 1, 1 and 3 and two boxes, in row order.
    std::string map = TwoMovesMap;
    for (auto [row, col, ch] : std::vector<std::tuple<int, int, char>>{
             {2, 7, 'b'}, {4, 1, 'a'}, {6, 3, 'a'}, {7, 8, 'c'}, {3, 2, 'x'}, {8, 0, 'y'}})
        map[static_cast<size_t>(row * 11 + col)] = ch;
    Board b{SubLevelSpec(map)};
    TPlayer& player = b.GivePlayer(true);
    TField& f = b.F();
    StartToRest(f);
    f.Draw(); // the first frame at rest
    // Tip 1 between the cells of the move (3, 6) to (3, 7), both in one row:
    // the arrow "ui/tips/arrow2"; the others "ui/tips/arrow3" at cell centres.
    const std::vector<ShownTip> first{{1, "ui/tips/arrow2", 570, 195},
                                      {4, "ui/tips/arrow3", 595, 145},
                                      {3, "ui/tips/arrow3", 295, 245},
                                      {8, "ui/tips/arrow3", 645, 395},
                                      {7, "ui/tips/arrow3", 345, 195}};
    EXPECT_EQ(Tips(player), first);
    // Placed 300 (tip 1) and 200 pixels from the arrow towards the screen's centre (400, 300).
    const TKey& t1 = *player.Tips->GetTip(0)->LastKey();
    const double d = std::hypot(400 - 570.0, 300 - 195.0);
    EXPECT_NEAR(t1.X, 570 + (400 - 570) / d * 300 - 130, 1e-9);
    EXPECT_NEAR(t1.Y, 195 + (300 - 195) / d * 300 - 125, 1e-9);
    for (int i = 0; i < 20; ++i)
        f.Draw();
    EXPECT_EQ(Tips(player), first); // each once

    // The last killed cell once something died; tip 6 at the screen's centre
    // when a cell is chosen after a box came.
    f.LastKilled = TPoint{2, 5};
    f.Draw();
    f.BoxSpawned = true;
    ClickCell(f, 0, 0);
    std::vector<ShownTip> later = first;
    later.push_back({2, "ui/tips/arrow3", 345, 295});
    later.push_back({6, "", 0, 0});
    EXPECT_EQ(Tips(player), later);
    const TKey& t6 = *player.Tips->GetTip(6)->LastKey();
    EXPECT_EQ(t6.X, 400 - 130);
    EXPECT_EQ(t6.Y, 300 - 125);

    // A vertical move: the arrow "ui/tips/arrow1".
    Board column{SubLevelSpec(ColumnNineMap)};
    TPlayer& other = column.GivePlayer(true);
    StartToRest(column.F());
    EXPECT_EQ(Tips(other), (std::vector<ShownTip>{{1, "ui/tips/arrow1", 695, 320}}));
    // Tips off: none.
    Board off{SubLevelSpec(map)};
    TPlayer& quiet = off.GivePlayer(false);
    StartToRest(off.F());
    off.F().Draw();
    EXPECT_EQ(quiet.Tips->Count(), 0);
}

TEST_F(FieldInput, TheMarbleUnderTheMouseGlintsAgainAndAgainUnlessItIsChosen) {
    Board b{SubLevelSpec(PairsMap())};
    TField& f = b.F();
    StartToRest(f);
    TElement& m = *b.At(3, 3);
    const auto glintsOver = [&](int frames) {
        int starts = 0;
        PKey last = m.HoverAnim->GetKeys().back(); // held, so no new key can take its address
        for (int i = 0; i < frames; ++i) {
            f.Draw();
            if (m.HoverAnim->GetKeys().back() != last) {
                ++starts;
                last = m.HoverAnim->GetKeys().back();
            }
        }
        return starts;
    };
    EXPECT_EQ(glintsOver(20), 0); // the mouse is elsewhere

    const TPoint p = CellPixel(3, 3, 0, 49);
    f.MouseMove(p.X, p.Y);
    f.Draw();
    const TAnimation& glint = *m.HoverAnim;
    EXPECT_EQ(glint.Parent, &m);
    const auto& keys = glint.GetKeys();
    ASSERT_GE(keys.size(), 4u);
    const TKey& k = *keys[keys.size() - 4];
    EXPECT_EQ(k.GetSpriteName(), "elements/marble" + std::to_string(m.Value) + "symblink");
    EXPECT_EQ(k.Alpha, 160);
    EXPECT_EQ(k.BlendMode, bmAdditive);
    EXPECT_EQ(k.FrameSpeed, 30);
    EXPECT_NEAR(keys[keys.size() - 3]->Time - k.Time, k.FrameCount / 30.0, 1e-4);
    EXPECT_TRUE(keys[keys.size() - 2]->Hidden);
    const double pause = keys.back()->Time - keys[keys.size() - 2]->Time;
    EXPECT_GE(pause, 0.5);
    EXPECT_LT(pause, 1.0);

    // 10 s: one glint every 0.77 to 1.27 s.
    const int glints = glintsOver(500);
    EXPECT_GE(glints, 7);
    EXPECT_LE(glints, 13);

    // Chosen, it shows its "sel" picture and does not glint.
    ClickAt(f, p);
    ASSERT_EQ(f.State, 4);
    EXPECT_EQ(glintsOver(200), 0);
    // Paused, nothing glints.
    f.MouseMove(p.X + 50, p.Y);
    f.Paused = true;
    TElement& n = *b.At(3, 4);
    EXPECT_TRUE(n.HoverAnim->IsFinished());
    f.Draw();
    EXPECT_EQ(n.HoverAnim->LastKey()->GetSpriteName(), "");
}

TEST_F(FieldInput, GlintWaveDelaysRunFromTheCentreOrFromTheTopLeftCorner) {
    struct Case {
        int Kind, Row, Col;
        double Delay;
    };
    const Case cases[] = {
        {0, 4, 4, 0.1 * std::sqrt(0.5)},
        {0, 5, 5, 0.1 * std::sqrt(0.5)},
        {0, 0, 0, 0.1 * std::sqrt(40.5)},
        {0, 9, 4, 0.1 * std::sqrt(20.5)},
        // The spiral: (0, 0) is 0, column 0 down, row 9 right, column 9 up,
        // row 0 left, then column 1 down ... (5, 5) is 98 and (4, 5) 99.
        {1, 4, 5, 0},
        {1, 5, 5, 0.01},
        {1, 5, 4, 0.02},
        {1, 4, 4, 0.03},
        {1, 0, 0, 0.99},
        {1, 9, 0, 0.90},
        {1, 9, 9, 0.81},
        {1, 0, 9, 0.72},
        {1, 0, 1, 0.64},
        {1, 1, 1, 0.63},
        {1, 8, 1, 0.56},
        {2, 0, 0, 0},
        {2, 9, 9, 0.9},
        {2, 3, 4, 0.35},
        {3, 0, 0, 0},
        {3, 0, 9, 0.09},
        {3, 1, 9, 0.10},
        {3, 1, 0, 0.19},
        {3, 9, 0, 0.99},
        {3, 9, 9, 0.90},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TField::BlinkDelay(c.Kind, c.Row, c.Col), c.Delay, 1e-12)
            << c.Kind << " " << c.Row << "," << c.Col;
    // Spiral and snake number every cell once.
    for (int kind : {1, 3}) {
        std::set<long> delays;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                delays.insert(std::lrint(TField::BlinkDelay(kind, r, c) * 100));
        EXPECT_EQ(delays.size(), 100u);
        EXPECT_EQ(*delays.begin(), 0);
        EXPECT_EQ(*delays.rbegin(), 99);
    }
}

TEST_F(FieldInput, AGlintWaveStartsEveryTimeToBlinkWhileTheBoardRestsInStateOne) {
    SetRoot("TimeToBlink", "3,5");
    UUtils::SetFrameTime(0.125); // 28 frames a wave
    const std::string map = PairsMap({{{0, 0}, 'x'}});
    Board b{SubLevelSpec(map)};
    TField& f = b.F();
    f.Start();
    TElement& probe = *b.At(9, 9);
    std::vector<int> starts;
    std::set<int> kinds;
    PKey last = probe.WaveAnim->GetKeys().back();
    for (int frame = 1; frame <= 200; ++frame) {
        // Chosen over the fourth wave's time (frame 112), cancelled before frame 120.
        if (frame == 100)
            ClickCell(f, 5, 5);
        if (frame == 120)
            ClickCell(f, 5, 5);
        f.Draw();
        if (probe.WaveAnim->GetKeys().back() == last)
            continue;
        last = probe.WaveAnim->GetKeys().back();
        starts.push_back(frame);
        // Each marble's delay matches one of the four waves.
        const double start = probe.WaveAnim->Time - 0.125;
        int kind = -1;
        for (int k = 0; k < 4; ++k) {
            bool all = true;
            for (int r = 0; r < 10; ++r)
                for (int c = 0; c < 10; ++c) {
                    if (b.At(r, c)->Kind != ekMarble)
                        continue;
                    const TAnimation& w = *b.At(r, c)->WaveAnim;
                    const TKey& shown = *w.GetKeys()[w.GetKeys().size() - 3];
                    all = all && std::abs(shown.Time - start - TField::BlinkDelay(k, r, c)) < 1e-9;
                }
            if (all)
                kind = k;
        }
        EXPECT_GE(kind, 0) << frame;
        kinds.insert(kind);
        const TAnimation& w = *probe.WaveAnim;
        const TKey& shown = *w.GetKeys()[w.GetKeys().size() - 3];
        EXPECT_EQ(w.Parent, &probe);
        EXPECT_EQ(shown.GetSpriteName(), "elements/marble" + std::to_string(probe.Value) + "symblink");
        EXPECT_EQ(shown.Alpha, 80);
        EXPECT_EQ(shown.BlendMode, bmAdditive);
        EXPECT_EQ(shown.FrameSpeed, 30);
        EXPECT_TRUE(w.LastKey()->Hidden);
        EXPECT_FALSE(b.At(0, 0)->WaveAnim); // a box has none
    }
    EXPECT_EQ(starts, (std::vector<int>{28, 56, 84, 120, 148, 176}));
    EXPECT_GE(kinds.size(), 2u);
}

TEST_F(FieldInput, WhilePausedTheMousePositionIsKeptButTheButtonCountsAsReleased) {
    Board b{SubLevelSpec(PairsMap())};
    TField& f = b.F();
    StartToRest(f);

    // A press after the pause acts where the mouse went meanwhile.
    const TPoint before = CellPixel(1, 1), during = CellPixel(3, 3);
    f.MouseMove(before.X, before.Y);
    f.Paused = true;
    f.Draw();
    f.MouseMove(during.X, during.Y);
    f.MouseDown(); // taken by a tip: chooses nothing
    EXPECT_EQ(f.State, 1);
    EXPECT_FALSE(f.ButtonDown);
    f.Paused = false;
    f.Draw();
    f.MouseDown();
    f.MouseUp();
    EXPECT_EQ(f.State, 4);
    EXPECT_EQ(f.Sel1, (TPoint{3, 3}));
    ClickAt(f, during); // cancelled
    ASSERT_EQ(f.State, 1);

    // Pressed on (0, 4), then a dialog takes the release: no drag afterwards.
    const TPoint press = CellPixel(0, 4), below = CellPixel(1, 4);
    f.MouseMove(press.X, press.Y);
    f.MouseDown();
    ASSERT_TRUE(f.ButtonDown);
    f.Paused = true;
    f.MouseMove(below.X, below.Y); // no swap while paused
    EXPECT_EQ(f.State, 4);
    f.Draw();
    EXPECT_FALSE(f.ButtonDown);
    f.Paused = false;
    f.MouseMove(press.X, press.Y);
    f.MouseMove(below.X, below.Y);
    EXPECT_EQ(f.State, 4);
    // Pressed again, the drag works.
    f.MouseMove(press.X, press.Y);
    f.MouseDown(); // the same cell: cancelled
    ASSERT_EQ(f.State, 1);
    f.MouseDown();
    f.MouseMove(below.X, below.Y);
    EXPECT_EQ(f.State, 5);
}

} // namespace
