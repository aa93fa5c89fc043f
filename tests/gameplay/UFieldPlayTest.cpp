// Long seeded play through the board's own mouse entries and frames: random
// boards with holes, box cells, boxes and specials; clicks and drags on
// moves the search finds, on random neighbours and on any cell; idle spells
// that bring hints and glint waves; pauses; a carrier that is sometimes busy.
// Every turn must come to rest within a bounded number of frames, and at rest
// every cell but a hole holds a live element standing on its cell, no line
// stands and no effect runs. Each board ends with its scatter.

#include "tests/gameplay/BoardFixture.h"

#include "engine/USoundEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using boardtest::Board;
using boardtest::BoardTest;
using boardtest::SubLevelSpec;

using FieldPlay = BoardTest;

// No pixel is looked at here: an empty viewport clips every draw, so a frame
// costs little more than the board's own work.
struct EmptyViewport {
    Viewport Old = DeviceFixture::Dev().GetViewport();
    EmptyViewport() { DeviceFixture::Dev().SetViewport(Viewport{0, 0, 0, 0, 0, 1}); }
    ~EmptyViewport() { DeviceFixture::Dev().SetViewport(Old); }
    EmptyViewport(const EmptyViewport&) = delete;
    EmptyViewport& operator=(const EmptyViewport&) = delete;
};

// 2000 swaps; 300 in the sanitizer build, where a frame costs some twenty times more.
#if defined(__SANITIZE_ADDRESS__)
constexpr int Boards = 2;
constexpr int SwapsPerBoard = 150;
#else
constexpr int Boards = 8;
constexpr int SwapsPerBoard = 250;
#endif
// Far above the longest turn seen (a super bonus, its cascades and a recolouring).
constexpr int TurnFrameLimit = 4000;

// A frame of 10 to 100 ms, as a busy machine draws them.
void Frame(TField& F) {
    UUtils::SetFrameTime(UUtils::RandomFloat(0.01, 0.1));
    F.Draw();
}

// Frames until the board waits in state 1; the frames drawn, -1 past the limit.
int Rest(TField& F) {
    for (int i = 1; i <= TurnFrameLimit; ++i) {
        Frame(F);
        if (F.State == 1)
            return i;
    }
    return -1;
}

// Mostly empty cells the first fill fills, some holes, box cells, boxes,
// specials and marbles.
const std::string Mix =
    std::string(8, '#') + std::string(12, '@') + "xxaabc" + std::string(14, '?') + std::string(60, '.');

// The pixel of a random point of the cell, its edges included.
TPoint RandomPixel(int Row, int Col) {
    const TPoint p = TField::CellToPixel(Row, Col);
    return TPoint{p.X + UUtils::Random(50), p.Y + UUtils::Random(50)};
}

// The board waits for the player: every cell but a hole holds a live element
// standing on its cell, no line, no effect.
::testing::AssertionResult AtRest(TField& F) {
    if (F.State != 1)
        return ::testing::AssertionFailure() << "state " << int(F.State);
    if (F.FindCombinations(false, true))
        return ::testing::AssertionFailure() << "a line stands";
    if (!F.FireBalls.empty() || !F.DelayedKills.empty() || !F.PendingSpecials.empty())
        return ::testing::AssertionFailure() << "effects still run";
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            TElement* e = F.Cells[r][c].Element.get();
            if (F.Cells[r][c].Hole != (e == nullptr))
                return ::testing::AssertionFailure() << "cell " << r << "," << c << " filled wrongly";
            if (!e)
                continue;
            const TPoint p = TField::CellToPixel(r, c);
            const TKey& k = e->GetCurrent();
            if (e->Dying || !e->IsFinished() || std::abs(k.X - p.X) > 1e-6 || std::abs(k.Y - p.Y) > 1e-6)
                return ::testing::AssertionFailure() << "element at " << r << "," << c << " dying "
                                                     << e->Dying << " at " << k.X << "," << k.Y;
        }
    return ::testing::AssertionSuccess();
}

TEST_F(FieldPlay, ThousandsOfSeededSwapsEachComeToRestAndKeepTheBoardWhole) {
    const EmptyViewport noPixels;
    SetRoot("TimeToHint", "0,5");
    SetRoot("TimeToBlink", "1");
    const std::string blocks = "<Block SpriteIndex=\"1\" LowerBound=\"0\" UpperBound=\"20\"/>"
                               "<Block SpriteIndex=\"2\" LowerBound=\"10\" UpperBound=\"40\"/>"
                               "<Block SpriteIndex=\"1\" LowerBound=\"30\" UpperBound=\"90\"/>";
    int valid = 0, refused = 0, hints = 0, longest = 0;
    size_t drops = 0;
    for (int board = 0; board < Boards; ++board) {
        SCOPED_TRACE("board " + std::to_string(board));
        UUtils::SetRandSeed(1000 + static_cast<uint64_t>(board));
        Board b(SubLevelSpec(boardtest::RandomMap(Mix, 6), "P0=\"123456\"", boardtest::Elements() + blocks));
        b.GivePlayer(board % 2 == 0);
        TField& f = b.F();
        f.Start();
        ASSERT_GT(Rest(f), 0);
        for (int swap = 0; swap < SwapsPerBoard; ++swap) {
            SCOPED_TRACE("swap " + std::to_string(swap));
            USoundEngine::SoundEngine->Performance->StopAll();
            b.Screen.Carrier.State = UUtils::Random(4) == 0 ? 1 : 0;
            // An idle spell now and then.
            if (UUtils::Random(8) == 0)
                for (int i = UUtils::Random(40); i > 0 && f.State == 1; --i)
                    Frame(f);
            hints += f.HintAnim != nullptr;
            if (f.State != 1) {
                ASSERT_GT(Rest(f), 0);
            }
            ASSERT_TRUE(AtRest(f));

            int r1 = UUtils::Random(10), c1 = UUtils::Random(10), r2 = 0, c2 = 0;
            const int how = UUtils::Random(4);
            const bool move = how == 0 && f.FindMove(r1, c1, r2, c2);
            if (!move && how <= 2) {
                static constexpr int Steps[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
                const int d = UUtils::Random(4);
                r2 = std::clamp(r1 + Steps[d][0], 0, 9);
                c2 = std::clamp(c1 + Steps[d][1], 0, 9);
            } else if (!move) {
                r2 = UUtils::Random(10);
                c2 = UUtils::Random(10);
            }
            const TPoint a = RandomPixel(r1, c1), z = RandomPixel(r2, c2);
            f.MouseMove(a.X, a.Y);
            f.MouseDown();
            if (UUtils::RandomBool()) { // a drag
                f.MouseMove(z.X, z.Y);
                f.MouseUp();
            } else {
                f.MouseUp();
                f.MouseMove(z.X, z.Y);
                f.MouseDown();
                f.MouseUp();
            }
            valid += f.State == 5;
            refused += f.State == 6;
            // A pause in the middle of the turn now and then.
            if (UUtils::Random(10) == 0) {
                for (int i = UUtils::Random(8); i > 0; --i)
                    Frame(f);
                f.Paused = true;
                for (int i = UUtils::Random(8); i > 0; --i)
                    Frame(f);
                f.Paused = false;
            }
            if (f.State == 4)
                ClickCell(f, f.Sel1.Y, f.Sel1.X); // the chosen cell again: cancelled
            const int frames = Rest(f);
            ASSERT_GT(frames, 0) << "no rest; state " << int(f.State);
            longest = std::max(longest, frames);
        }
        drops += b.Screen.Carrier.Drops.size();
        f.SetFinishMode(board % 2 == 0 ? 1 : 2);
        for (int i = 0; i < 100 && f.State != 11; ++i)
            Frame(f);
        ASSERT_EQ(f.State, 11);
    }
    // The play met what it should.
    EXPECT_GT(valid, Boards * SwapsPerBoard / 5);
    EXPECT_GT(refused, Boards * SwapsPerBoard / 5);
    EXPECT_GT(hints, 0);
    EXPECT_GT(drops, 0u);
    RecordProperty("valid", valid);
    RecordProperty("refused", refused);
    RecordProperty("longest_turn_frames", longest);
}

} // namespace
