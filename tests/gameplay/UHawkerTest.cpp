// The hawker: his walk in from the right, his stops, whom he serves, and his
// leaving across the left edge; with real workers coming to eat.

#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/UFigures.h"
#include "gameplay/UHawker.h"
#include "gameplay/UWorkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using sitetest::FrameTime;
using sitetest::RunUntil;
using sitetest::Stage;
using sitetest::StandInScreen;

using sitetest::InitialY;
// One walking picture: 16 frames at 15 frames a second.
constexpr double StepTime = 16.0 / 15 - 0.00001;
// One round of calls: three times the call (10 frames) and the stand (4 frames).
constexpr double CallRound = 3 * (10.0 / 15 + 4.0 / 15 - 2 * 0.00001);

struct Site {
    Stage stage;
    StandInScreen screen;
    THawker hawker{&screen};
    explicit Site(uint64_t Seed = 1) : stage(Seed, {"characters"}) { screen.Hawker = &hawker; }
    double Until(const std::function<bool()>& Done, double Limit = 60) {
        return RunUntil(Done, Limit, [&] { hawker.Draw(); });
    }
};

TEST(Hawker, WaitsAwayUntilHeArrives) {
    Site s;
    EXPECT_EQ(s.hawker.GetState(), 2);
    EXPECT_TRUE(s.hawker.IsAway());
    EXPECT_FALSE(s.hawker.TryServe());
    EXPECT_EQ(s.hawker.LastKey()->Anchor, akBottomCentre);
    for (int i = 0; i < 100; ++i)
        s.hawker.Draw();
    EXPECT_EQ(s.hawker.GetState(), 2);
    EXPECT_FALSE(UFigures::IsShown(s.hawker));
    EXPECT_EQ(s.hawker.GetKeys().size(), 1u);
    EXPECT_EQ(s.hawker.Shadow->Time, 0) << "no shadow while away";
    EXPECT_EQ(s.hawker.Customers, 0);
}

// In from x 850, facing left, in steps of 80/3 px a walking picture, to his
// first stop one step beyond x 600; no customers while he walks.
TEST(Hawker, WalksInFromTheRightToHisFirstStop) {
    Site s;
    s.hawker.Arrive();
    EXPECT_EQ(s.hawker.GetState(), 0);
    EXPECT_FALSE(s.hawker.IsAway());
    EXPECT_FALSE(s.hawker.TryServe());
    EXPECT_NEAR(s.hawker.LastKey()->X, 850 - 10 * 80.0 / 3, 1e-9);
    EXPECT_EQ(s.hawker.LastKey()->Y, InitialY);
    EXPECT_FALSE(s.hawker.LastKey()->FacingRight);
    EXPECT_EQ(s.hawker.LastKey()->GetSpriteName(), "characters/hawkerwalk");
    EXPECT_EQ(s.hawker.LastKey()->FrameSpeed, 15);

    s.hawker.Draw();
    EXPECT_EQ(s.hawker.GetCurrent().X, 850 - 80.0 / 3 * FrameTime / StepTime);
    // The shadow under him, half transparent.
    const TKey& shadow = s.hawker.Shadow->GetCurrent();
    EXPECT_EQ(shadow.GetSpriteName(), "characters/shadow");
    EXPECT_EQ(shadow.X, 850 + 2);
    EXPECT_EQ(shadow.Y, InitialY - 2);
    EXPECT_EQ(shadow.Alpha, 128);
    EXPECT_EQ(shadow.Anchor, akCentre);

    const double walk = s.Until([&] { return s.hawker.GetState() != 0; });
    EXPECT_NEAR(walk, 10 * StepTime, FrameTime);
    EXPECT_EQ(s.hawker.GetState(), 1);
    EXPECT_NEAR(s.hawker.GetCurrent().X, 850 - 10 * 80.0 / 3, 1e-9);
}

// Three customers a stop; he keeps calling while they are on their way and
// moves on once they have their food; at the next stop three more.
TEST(Hawker, ServesAtMostThreeAStopAndWaitsForThem) {
    Site s;
    s.hawker.Arrive();
    s.Until([&] { return s.hawker.GetState() == 1; });
    const double stop = s.hawker.GetCurrent().X;
    EXPECT_TRUE(s.hawker.TryServe());
    EXPECT_TRUE(s.hawker.TryServe());
    EXPECT_TRUE(s.hawker.TryServe());
    EXPECT_FALSE(s.hawker.TryServe());
    EXPECT_EQ(s.hawker.Customers, 3);
    EXPECT_EQ(s.hawker.Pending, 3);

    // Three rounds of calls later he still stands there.
    for (int i = 0; i < static_cast<int>(3 * CallRound / FrameTime); ++i)
        s.hawker.Draw();
    EXPECT_EQ(s.hawker.GetState(), 1);
    EXPECT_EQ(s.hawker.GetCurrent().X, stop);
    s.hawker.CustomerDone();
    s.hawker.CustomerDone();
    for (int i = 0; i < static_cast<int>(2 * CallRound / FrameTime); ++i)
        s.hawker.Draw();
    EXPECT_EQ(s.hawker.GetState(), 1);
    EXPECT_FALSE(s.hawker.TryServe());
    s.hawker.CustomerDone();

    // He finishes the round of calls and walks on 50 to 100 px.
    EXPECT_LE(s.Until([&] { return s.hawker.GetState() != 1; }), CallRound + FrameTime);
    EXPECT_EQ(s.hawker.GetState(), 0);
    EXPECT_FALSE(s.hawker.TryServe());
    const double next = s.hawker.LastKey()->X;
    EXPECT_LE(stop - next, 100 + 80.0 / 3);
    EXPECT_GE(stop - next, 50);
    s.Until([&] { return s.hawker.GetState() == 1; });
    EXPECT_EQ(s.hawker.Customers, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(s.hawker.TryServe());
    EXPECT_FALSE(s.hawker.TryServe());
}

// One round of calls at a stop: the call played three times, each followed
// by the stand picture, played or held on frame 0 for as long.
TEST(Hawker, CallsThreeTimesAStop) {
    bool held = false, played = false;
    for (uint64_t seed : {1, 2, 3, 4}) {
        Site s(seed);
        s.hawker.Arrive();
        s.Until([&] { return s.hawker.GetState() == 1; });
        // The round began in the frame just drawn.
        EXPECT_NEAR(s.hawker.LastKey()->Time - s.hawker.Time, CallRound - FrameTime, 1e-9);
        std::vector<std::string> pictures;
        std::vector<double> standEnds;
        for (const PKey& k : s.hawker.GetKeys()) {
            const std::string& name = k->GetSpriteName();
            if (name == "characters/hawkerwalk")
                continue;
            if (pictures.empty() || pictures.back() != name) {
                pictures.push_back(name);
                if (name == "characters/hawkerstand")
                    standEnds.push_back(0);
            }
            if (name == "characters/hawkerstand")
                standEnds.back() = k->Frame;
        }
        EXPECT_EQ(pictures,
                  (std::vector<std::string>{"characters/hawkercallfeeder", "characters/hawkerstand",
                                            "characters/hawkercallfeeder", "characters/hawkerstand",
                                            "characters/hawkercallfeeder", "characters/hawkerstand"}));
        for (double end : standEnds) {
            if (end == 0)
                held = true;
            else if (std::abs(end - 4) < 0.001)
                played = true;
            else
                ADD_FAILURE() << "stand picture ends on frame " << end;
        }
    }
    EXPECT_TRUE(held);
    EXPECT_TRUE(played);
}

// Without customers he stops every 50 to 100 px while he is at x 400 or
// more, then leaves across the left edge and is away.
TEST(Hawker, WalksStopByStopAndLeavesAcrossTheLeftEdge) {
    Site s(5);
    s.hawker.Arrive();
    std::vector<double> stops;
    uint8_t was = s.hawker.GetState();
    s.Until(
        [&] {
            const uint8_t now = s.hawker.GetState();
            if (now == 1 && was != 1)
                stops.push_back(s.hawker.GetCurrent().X);
            was = now;
            return now == 2;
        },
        300);
    ASSERT_GE(stops.size(), 2u);
    EXPECT_NEAR(stops[0], 850 - 10 * 80.0 / 3, 1e-9);
    for (size_t i = 1; i < stops.size(); ++i) {
        EXPECT_GE(stops[i - 1] - stops[i], 50);
        EXPECT_LT(stops[i - 1] - stops[i], 100 + 80.0 / 3);
        EXPECT_GT(stops[i], 400 - 80.0 / 3);
    }
    // The last stop left of which the next one would lie below x 400.
    EXPECT_LT(stops.back() - 100, 400);
    const double gone = s.hawker.GetCurrent().X;
    EXPECT_LE(gone, -50);
    EXPECT_GT(gone, -50 - 80.0 / 3);
    EXPECT_TRUE(s.hawker.IsAway());
    const double shadowClock = s.hawker.Shadow->Time;
    const size_t keys = s.hawker.GetKeys().size();
    for (int i = 0; i < 200; ++i)
        s.hawker.Draw();
    EXPECT_EQ(s.hawker.GetState(), 2);
    EXPECT_EQ(s.hawker.Shadow->Time, shadowClock) << "no shadow while away";
    EXPECT_LE(s.hawker.GetKeys().size(), keys);

    // He can come again.
    s.hawker.Arrive();
    EXPECT_EQ(s.hawker.GetState(), 0);
    EXPECT_NEAR(s.hawker.LastKey()->X, 850 - 10 * 80.0 / 3, 1e-9);
}

TEST(Hawker, VanishesWhenHisTimerRunsOutEvenWhilePaused) {
    Site s;
    s.hawker.Arrive();
    s.Until([&] { return s.hawker.GetState() == 1; });
    IHawker& h = s.hawker;
    h.SetPaused(true);
    h.SetVanishTimer(0.51);
    const double x = h.GetCurrent().X;
    for (int i = 0; i < 25; ++i)
        h.Draw();
    EXPECT_EQ(h.GetState(), 1);
    EXPECT_TRUE(s.screen.Exploded.empty());
    h.Draw();
    EXPECT_EQ(h.GetState(), 3);
    EXPECT_TRUE(h.IsAway());
    EXPECT_FALSE(h.TryServe());
    ASSERT_EQ(s.screen.Exploded.size(), 1u);
    EXPECT_EQ(s.screen.Exploded[0].first, &h);
    EXPECT_EQ(s.screen.Exploded[0].second, x);
    EXPECT_FALSE(UFigures::IsShown(h));
    EXPECT_EQ(s.hawker.Shadow->LastKey()->GetSpriteName(), "");
    const size_t keys = h.GetKeys().size();
    h.SetPaused(false);
    for (int i = 0; i < 100; ++i)
        h.Draw();
    EXPECT_EQ(s.screen.Exploded.size(), 1u);
    EXPECT_EQ(h.GetState(), 3);
    EXPECT_FALSE(UFigures::IsShown(h));
    EXPECT_LE(h.GetKeys().size(), keys);
}

// Four tired workers at his first stop: three are served and he waits for
// them; the fourth is refused there and served at his next stop.
TEST(Hawker, ServesRealWorkersThreeAStop) {
    Site s(7);
    std::vector<std::unique_ptr<TWorker>> workers;
    for (int i = 0; i < 4; ++i) {
        workers.push_back(std::make_unique<TWorker>(&s.screen));
        workers.back()->Enter();
    }
    auto frame = [&] {
        s.hawker.Draw();
        for (auto& w : workers)
            w->Draw();
    };
    RunUntil([&] { return workers[3]->GetState() == 3; }, 10, frame);
    s.hawker.Arrive();
    RunUntil([&] { return s.hawker.GetState() == 1; }, 20, frame);
    const double stop = s.hawker.GetCurrent().X;
    for (auto& w : workers) {
        ASSERT_EQ(w->GetState(), 3);
        w->TireTime = -1;
        w->GoEat();
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(workers[static_cast<size_t>(i)]->GetState(), 5);
    EXPECT_EQ(workers[3]->GetState(), 3);
    EXPECT_EQ(s.hawker.Pending, 3);

    // He keeps calling at the same place until all three have their food.
    RunUntil(
        [&] {
            if (s.hawker.Pending > 0) {
                EXPECT_EQ(s.hawker.GetState(), 1);
                EXPECT_EQ(s.hawker.GetCurrent().X, stop);
            }
            return s.hawker.GetState() == 0;
        },
        60, frame);
    EXPECT_EQ(s.hawker.Pending, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(workers[static_cast<size_t>(i)]->GetState(), 5);
    workers[3]->GoEat();
    EXPECT_EQ(workers[3]->GetState(), 3) << "refused while he walks";
    RunUntil([&] { return s.hawker.GetState() == 1; }, 20, frame);
    workers[3]->GoEat();
    EXPECT_EQ(workers[3]->GetState(), 5);
    EXPECT_EQ(s.hawker.Customers, 1);
}

} // namespace
