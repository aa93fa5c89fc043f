/*
 * Checks how progress through a sub-level becomes a numbered phase of the monument's picture, and
 * how the phases follow each other on the screen. SetProgress works out a phase; when it differs
 * from the shown one, Current moves to Previous and a new phase takes its place. Draw then moves
 * the clocks on by 0.02 s a call, which drives both the fades and the small workers' frames.
 * Workers hang on their phase through Parent, so they take over its place and fading. The expected
 * numbers therefore depend on how many Draw calls lie between two changes.
 */
#include "gameplay/UConstruction.h"

#include "tests/gameplay/SiteFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using ::testing::StartsWith;
using VisitScreen = sitetest::StandInScreen;

// The first level's monument and the small workers' pictures.
class ConstructionTest : public ::testing::Test {
protected:
    sitetest::Stage Stage{1, {"characters", "levels/01"}};
};

struct ProgressCase {
    int SubLevel;
    double Fraction;
    int Phase;
};

TEST_F(ConstructionTest, ProgressPicksThePhaseOfTheSubLevel) {
    const ProgressCase cases[] = {
        {1, 0.0, 0},
        {1, 0.5, 2},
        {1, 0.99, 3},
        {1, 1.0, 4},   // 3.96 goes to 4, not below m
        {1, 0.625, 2}, // 2.5: halves to even
        {1, 0.875, 3}, // 3.5 goes to 4, then one below m
        {2, 0.0, 5},
        {2, 0.25, 6},
        {2, 0.99, 7},
        {2, 1.0, 8}, // 0.75 goes to 1
        {3, 0.5, 11},
        /* 1.5 goes to 2 */ {4, 0.3, 14},
        {4, 0.99, 14},
        {4, 1.0, 15},
        {5, 0.0, 16},
        {6, 0.75, 20},
        /* 1.5 goes to 2, then one below m */ {7, 0.0, 22},
        {7, 0.99, 23},
        {7, 1.0, 24},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE("sub-level " + std::to_string(c.SubLevel) + " fraction " + std::to_string(c.Fraction));
        EXPECT_EQ(UConstruction::PhaseOf(c.SubLevel, c.Fraction), c.Phase);
        // A fresh construction for each row keeps the phase of the row before from fading behind
        // this one.
        VisitScreen screen;
        TConstruction construction(&screen);
        construction.SetProgress(c.SubLevel, c.Fraction);
        ASSERT_TRUE(construction.Current);
        EXPECT_EQ(construction.Current->PhaseIndex, c.Phase);
        // The phase number doubles as the frame number of the monument's picture, and it holds
        // before the first Draw.
        EXPECT_EQ(construction.Current->GetCurrent().CurrentFrameIndex(), c.Phase);
    }
    // Sub-levels run from 1 to 7, and the numbers just outside must fail instead of giving a
    // phase.
    EXPECT_THAT(ErrorText([] { UConstruction::PhaseOf(8, 0); }),
                StartsWith("Assertion failure (UConstruction"));
    EXPECT_THAT(ErrorText([] { UConstruction::PhaseOf(0, 0); }),
                StartsWith("Assertion failure (UConstruction"));
}

TEST_F(ConstructionTest, FirstPhaseShowsAtOnceOnTheMonumentsPlace) {
    VisitScreen screen;
    TConstruction construction(&screen);
    construction.SetProgress(1, 0);
    // With nothing shown before there is nothing to fade from, so the phase starts at full alpha
    // and counts as finished without a single Draw.
    EXPECT_FALSE(construction.Previous);
    TConstructionPhase& phase = *construction.Current;
    const TKey& k = phase.GetCurrent();
    EXPECT_EQ(k.GetSpriteName(), "levels/01/tolvane");
    EXPECT_EQ(k.X, 18);
    EXPECT_EQ(k.Y, 172);
    EXPECT_EQ(k.Anchor, akTopLeft);
    EXPECT_EQ(k.Alpha, 255);
    EXPECT_TRUE(phase.IsFinished());
}

// The cross-fade: the new phase in over 1 s on its own frame, the old one out
// over 2 s on its frame, both with their small workers.
TEST_F(ConstructionTest, NewPhaseCrossFadesOnItsOwnFrame) {
    VisitScreen screen;
    TConstruction construction(&screen);
    construction.SetProgress(1, 0); // phase 0, one small worker
    // These draws take the old phase's clock to 0.2 s, so the samples below also prove that its
    // fade counts from the change and not from its own start.
    for (int i = 0; i < 10; ++i)
        construction.Draw();
    construction.SetProgress(2, 0.25); // phase 6: its own small worker
    // Plain pointers, kept to show at the end that drawing replaces neither phase. They stay valid
    // only until the next change of phase.
    TConstructionPhase* old = construction.Previous.get();
    TConstructionPhase* now = construction.Current.get();
    ASSERT_TRUE(old && now);
    EXPECT_EQ(old->PhaseIndex, 0);
    EXPECT_EQ(now->PhaseIndex, 5 + 1);
    ASSERT_EQ(old->SmallWorkers.size(), 1u);
    ASSERT_EQ(now->SmallWorkers.size(), 0u);

    // Frames counts from the change, not from the row before. With t = Frames * 0.02 s the new
    // alpha is 255 * t up to 255, and the old one 255 * (1 - t / 2) down to 0: at t = 0.5 that is
    // 127.5 and 191.25.
    struct Sample {
        int Frames;
        double NewAlpha, OldAlpha;
    };
    // 25 frames are 0.5 s.
    const Sample samples[] = {{0, 0, 255},      {25, 127.5, 191.25}, {50, 255, 127.5},
                              {75, 255, 63.75}, {100, 255, 0},       {150, 255, 0}};
    // Carried over from row to row, so a row draws just the missing frames: going from 25 to 50
    // draws 25 more.
    int drawn = 0;
    for (const Sample& s : samples) {
        for (; drawn < s.Frames; ++drawn)
            construction.Draw();
        SCOPED_TRACE("after " + std::to_string(s.Frames) + " frames");
        const TKey& n = now->GetCurrent();
        const TKey& o = old->GetCurrent();
        EXPECT_NEAR(n.Alpha, s.NewAlpha, 1e-6);
        EXPECT_NEAR(o.Alpha, s.OldAlpha, 1e-6);
        EXPECT_EQ(n.Frame, 6);
        EXPECT_EQ(o.Frame, 0);
        // The worker's own key must carry the faded alpha, or it would stay solid on a vanishing
        // monument.
        EXPECT_NEAR(old->SmallWorkers[0]->GetCurrent().Alpha, s.OldAlpha, 1e-6);
    }
    // A second after its alpha reached 0 the old phase is still held.
    EXPECT_EQ(construction.Current.get(), now);
    EXPECT_EQ(construction.Previous.get(), old);
}

// Fractions 0.5 and 0.55 give 2 and 2.2, both phase 2. Building the phase anew would send its
// alpha back to 0 and make the monument flicker at each small step of progress.
TEST_F(ConstructionTest, SamePhaseAgainRestartsNothing) {
    VisitScreen screen;
    TConstruction construction(&screen);
    construction.SetProgress(1, 0);
    construction.SetProgress(1, 0.5);
    TConstructionPhase* now = construction.Current.get();
    for (int i = 0; i < 25; ++i)
        construction.Draw();
    construction.SetProgress(1, 0.55); // still phase 2
    EXPECT_EQ(construction.Current.get(), now);
    EXPECT_EQ(construction.Previous->PhaseIndex, 0);
    EXPECT_NEAR(now->GetCurrent().Alpha, 127.5, 1e-6);
    for (int i = 0; i < 25; ++i)
        construction.Draw();
    EXPECT_NEAR(now->GetCurrent().Alpha, 255, 1e-6);
}

// The phase fading out is freed when the next change comes; the one shown
// becomes the one fading out.
TEST_F(ConstructionTest, EachChangeKeepsTwoPhases) {
    VisitScreen screen;
    TConstruction construction(&screen);
    construction.SetProgress(1, 0);
    // With m = 4 these fractions give phases 1, 2, 3 and 4, so each call is a real change.
    for (double f : {0.25, 0.5, 0.75, 1.0}) {
        TConstructionPhase* shown = construction.Current.get();
        construction.SetProgress(1, f);
        EXPECT_EQ(construction.Previous.get(), shown);
        // 0.1 s is far less than the 1 s fade, so the next change arrives while this one is still
        // running.
        for (int i = 0; i < 5; ++i)
            construction.Draw();
    }
    EXPECT_EQ(construction.Current->PhaseIndex, 4);
    EXPECT_EQ(construction.Previous->PhaseIndex, 3);
}

TEST_F(ConstructionTest, SmallWorkersOfTheirPhaseStandOnTheMonument) {
    // Level 1 places small workers in phases 1, 6 and 14 (indexes 0, 5, 13).
    VisitScreen screen;
    struct Case {
        int SubLevel;
        double Fraction;
        int Phase;
        size_t Workers;
        // Measured from the monument's top-left corner, not the screen's; not looked at when
        // Workers is 0.
        double X, Y;
    };
    const Case cases[] = {{1, 0, 0, 1, 40, 294},
                          {1, 0.25, 1, 0, 0, 0},
                          {2, 0, 5, 1, 110, 226},
                          {4, 0.3, 14, 0, 0, 0},
                          {4, 0, 13, 1, 70, 116}};
    for (const Case& c : cases) {
        SCOPED_TRACE("phase " + std::to_string(c.Phase));
        TConstruction construction(&screen);
        construction.SetProgress(c.SubLevel, c.Fraction);
        TConstructionPhase& phase = *construction.Current;
        ASSERT_EQ(phase.PhaseIndex, c.Phase);
        ASSERT_EQ(phase.SmallWorkers.size(), c.Workers);
        if (!c.Workers)
            continue;
        TAnimation& w = *phase.SmallWorkers[0];
        // The link to the phase is what turns the worker's local place into one on the screen.
        EXPECT_EQ(w.Parent, &phase);
        const TKey& k = w.GetCurrent();
        EXPECT_EQ(k.X, c.X);
        EXPECT_EQ(k.Y, c.Y);
        EXPECT_EQ(k.FrameSpeed, 10);
        EXPECT_TRUE(k.AnimateAfterEnd);
        const std::string name = k.GetSpriteName();
        ASSERT_EQ(name.substr(0, 16), "characters/small");
        // The prefix has 16 letters, so "characters/small03" leaves "03", which reads as 3.
        const int n = std::stoi(name.substr(16));
        EXPECT_TRUE(n >= 1 && n <= 6) << name;
    }
}

// Each small worker gets one of the six pictures and faces either way, at random.
TEST_F(ConstructionTest, SmallWorkersPickPictureAndFacingAtRandom) {
    VisitScreen screen;
    int reversed = 0;
    std::set<std::string> pictures;
    for (int i = 0; i < 200; ++i) {
        // A phase built directly, without a construction, draws its random picks anew in each
        // round.
        TConstructionPhase phase(&screen, 0);
        const TKey& k = *phase.SmallWorkers.at(0)->LastKey();
        reversed += k.Reversed;
        pictures.insert(k.GetSpriteName());
    }
    // Even odds give 100 of 200 on average with a deviation of about 7, so these bounds lie more
    // than four deviations away and a fair pick hardly ever fails.
    EXPECT_GT(reversed, 70);
    EXPECT_LT(reversed, 130);
    EXPECT_EQ(pictures,
              (std::set<std::string>{"characters/small01", "characters/small02", "characters/small03",
                                     "characters/small04", "characters/small05", "characters/small06"}));
}

TEST_F(ConstructionTest, SmallWorkersRunTheirFramesUnlessPaused) {
    VisitScreen screen;
    TConstruction construction(&screen);
    construction.SetProgress(1, 0);
    TAnimation& worker = *construction.Current->SmallWorkers[0];
    for (int i = 0; i < 10; ++i)
        construction.Draw();
    // 0.2 s at 10 frames a second.
    EXPECT_NEAR(worker.GetCurrent().Frame, 2, 1e-9);
    EXPECT_NEAR(worker.Time, 0.2, 1e-9);
    // The pause is set on the construction and has to reach the phase and its workers, whose
    // clocks are compared below.
    construction.SetPaused(true);
    for (int i = 0; i < 10; ++i)
        construction.Draw();
    EXPECT_TRUE(worker.GetPaused());
    EXPECT_NEAR(worker.GetCurrent().Frame, 2, 1e-9);
    EXPECT_NEAR(worker.Time, 0.2, 1e-9);
    EXPECT_NEAR(construction.Current->Time, 0.2, 1e-9);
    construction.SetPaused(false);
    construction.Draw();
    // One frame past 0.2 s: the time spent paused is not made up afterwards.
    EXPECT_NEAR(worker.Time, 0.22, 1e-9);
}

// The small worker is drawn relative to the monument's top-left corner.
TEST_F(ConstructionTest, SmallWorkerIsDrawnOnTheMonument) {
    VisitScreen screen;
    TConstruction construction(&screen);
    construction.SetProgress(1, 0);
    TAnimation& worker = *construction.Current->SmallWorkers[0];
    DeviceFixture::ClearTo(0x000000);
    // Without a parent the worker's own coordinates count from the screen's corner, which gives
    // the unshifted pixels to compare with.
    worker.Parent = nullptr;
    worker.Draw();
    // Where the worker shows on its own, at (40, 294) from the screen's corner.
    std::vector<std::pair<int, int>> alone;
    for (int y = 280; y < 360; ++y)
        for (int x = 30; x < 100; ++x)
            if (DeviceFixture::Pixel(x, y) != 0)
                alone.emplace_back(x, y);
    ASSERT_FALSE(alone.empty());
    // The same worker again, on a level without a monument picture.
    UUtils::SetRandSeed(1);
    VisitScreen other;
    other.LevelFolder = "levels/09/"; // no monument picture: only the workers draw
    TConstruction bare(&other);
    // The random picks start again from seed 1, so picture and facing repeat; with another picture
    // the pixels could not match.
    bare.SetProgress(1, 0);
    EXPECT_EQ(bare.Current->GetCurrent().GetSpriteName(), "");
    ASSERT_EQ(bare.Current->SmallWorkers.size(), 1u);
    DeviceFixture::ClearTo(0x000000);
    bare.Draw();
    int lit = 0;
    // The whole screen is counted, so a stray pixel anywhere would break the equality.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            lit += DeviceFixture::Pixel(x, y) != 0;
    EXPECT_EQ(lit, static_cast<int>(alone.size()));
    // The shift is the monument's place, (18, 172): a pixel found at (40, 294) must now be at (58,
    // 466). Together with the equal count this means the worker moved as a whole and nothing else
    // was drawn.
    for (auto [x, y] : alone)
        EXPECT_NE(DeviceFixture::Pixel(x + 18, y + 172), 0u) << x << "," << y;
}

} // namespace
