// The medics: the run to a collapsed worker, the pick-up, the carry off to
// the right, one worker at a time, and their vanishing; seen through
// IAmbulance as the workers and the game screen see them.

#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/UAmbulance.h"
#include "gameplay/UFigures.h"
#include "gameplay/UWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using sitetest::FrameTime;
using sitetest::RunUntil;
using sitetest::Stage;
using sitetest::StandInBrick;
using sitetest::StandInScreen;

using sitetest::InitialY;

// A collapsed worker as the medics see him: lying at (X, Y) and calling them
// every frame until they send him back, then standing at x 0 on the entry lane.
class InjuredWorker : public IWorker {
public:
    IAmbulance* Medics;
    bool Lying = true;
    int Returns = 0;
    InjuredWorker(IAmbulance* Medics, double X, double Y) : Medics(Medics) {
        LastKey()->X = X;
        LastKey()->Y = Y;
    }
    void BeforeDraw() override {
        if (Lying)
            Medics->Call(this);
    }
    void ReturnFromHospital() override {
        ++Returns;
        Lying = false;
        UFigures::PlaceAt(*this, 0, InitialY, true, 15);
    }
    uint8_t GetPendingAction() override { return 0; }
    void SetPendingAction(uint8_t) override {}
    uint8_t GetState() override { return Lying ? 10 : 3; }
    bool IsTired() override { return false; }
    void Celebrate() override {}
    void GoTo(bool, double, double) override {}
    void Rest() override {}
    void Wander() override {}
    void GoEat() override {}
    void FetchBrick(IBrick*) override {}
    void Enter() override {}
    void ScheduleVanish(bool, double) override {}
    bool IsAbsent() override { return false; }
};

struct Site {
    Stage stage;
    StandInScreen screen;
    TAmbulance medics{&screen};
    explicit Site(uint64_t Seed = 1) : stage(Seed, {"characters"}) { screen.Ambulance = &medics; }
};

TEST(Ambulance, IsFreeAndInvisibleUntilCalled) {
    Site s;
    IAmbulance& medics = s.medics;
    EXPECT_EQ(s.medics.State, 0);
    EXPECT_TRUE(medics.IsIdle());
    EXPECT_EQ(medics.LastKey()->Anchor, akBottomCentre);
    for (int i = 0; i < 50; ++i)
        medics.Draw();
    EXPECT_FALSE(UFigures::IsShown(medics));
    EXPECT_EQ(s.medics.LeftShadow->Time, 0);
    EXPECT_EQ(s.medics.RightShadow->Time, 0);
}

// From x 0 on the entry lane to just right of the worker, the pick-up (the
// worker is back at x 0 then), and the carry off to x 850; free again after.
TEST(Ambulance, RunsToTheWorkerPicksHimUpAndCarriesHimOff) {
    Site s;
    InjuredWorker worker(&s.medics, 400, 590);
    worker.Draw();
    EXPECT_EQ(s.medics.State, 1);
    EXPECT_EQ(s.medics.Target, &worker);
    EXPECT_FALSE(s.medics.IsIdle());
    EXPECT_NEAR(s.medics.LastKey()->X, 417, 1e-9);
    EXPECT_NEAR(s.medics.LastKey()->Y, 591, 1e-9);
    EXPECT_TRUE(s.medics.LastKey()->FacingRight);
    EXPECT_EQ(s.medics.LastKey()->GetSpriteName(), "characters/medicrun");

    // One medic's shadow each side, under them.
    auto frame = [&] {
        const TKey& c = s.medics.GetCurrent();
        const double x = c.X, y = c.Y;
        worker.Draw();
        s.medics.Draw();
        EXPECT_NEAR(s.medics.LeftShadow->GetCurrent().X, x - 27, 1e-9);
        EXPECT_NEAR(s.medics.RightShadow->GetCurrent().X, x + 27, 1e-9);
        EXPECT_NEAR(s.medics.LeftShadow->GetCurrent().Y, y - 3, 1e-9);
        EXPECT_NEAR(s.medics.RightShadow->GetCurrent().Y, y - 3, 1e-9);
        EXPECT_EQ(s.medics.LeftShadow->GetCurrent().Alpha, 128);
    };
    frame();
    EXPECT_EQ(s.medics.GetCurrent().X, 0) << "the start frames play on the spot";
    EXPECT_EQ(s.medics.GetCurrent().Y, InitialY);
    // 417 px at 60 px/s in cycles of 8 frames at 10 frames a second, plus the
    // start and end frames.
    const double run = RunUntil([&] { return s.medics.State != 1; }, 30, frame);
    EXPECT_GT(run, 417.0 / 60);
    EXPECT_LT(run, 417.0 / 60 + 0.8 + 0.8);
    EXPECT_EQ(s.medics.State, 2);
    EXPECT_EQ(worker.Returns, 1);
    EXPECT_EQ(worker.GetCurrent().X, 0);
    EXPECT_NEAR(s.medics.GetCurrent().X, 417, 1e-9);
    EXPECT_EQ(s.medics.GetCurrent().GetSpriteName(), "characters/medicpickingup");
    EXPECT_NEAR(s.medics.LastKey()->X, 850, 1e-9);
    EXPECT_NEAR(s.medics.LastKey()->Y, InitialY, 1e-9);
    EXPECT_EQ(s.medics.LastKey()->GetSpriteName(), "characters/mediccarrying");
    EXPECT_FALSE(s.medics.IsIdle());

    RunUntil([&] { return s.medics.State != 2; }, 30, frame);
    EXPECT_EQ(s.medics.State, 0);
    EXPECT_EQ(s.medics.Target, nullptr);
    EXPECT_TRUE(s.medics.IsIdle());
    EXPECT_NEAR(s.medics.GetCurrent().X, 850, 1e-9);
    EXPECT_EQ(worker.Returns, 1);
}

// Two workers calling every frame: the medics fetch the first, ignore the
// second meanwhile, and fetch him once they are free again.
TEST(Ambulance, FetchesOneWorkerAtATime) {
    Site s;
    InjuredWorker first(&s.medics, 300, 590);
    InjuredWorker second(&s.medics, 500, 588);
    std::vector<IWorker*> targets;
    auto frame = [&] {
        first.Draw();
        second.Draw();
        s.medics.Draw();
        IWorker* t = s.medics.Target;
        if (targets.empty() || targets.back() != t)
            targets.push_back(t);
        if (t == &second) {
            EXPECT_EQ(first.Returns, 1);
        }
    };
    RunUntil([&] { return second.Returns == 1 && s.medics.State == 0; }, 120, frame);
    EXPECT_EQ(targets, (std::vector<IWorker*>{&first, nullptr, &second, nullptr}));
    EXPECT_EQ(first.Returns, 1);
    EXPECT_EQ(second.Returns, 1);
}

// Real workers floored by kind-1 bricks call the medics themselves and are
// fetched in turn, each idle at x 0 on the entry lane once sent back.
TEST(Ambulance, FetchesRealCollapsedWorkersInTurn) {
    Site s(3);
    Stage::SetRoot("CollapseProb", "1");
    StandInBrick near(1, 300, 590);
    StandInBrick far(1, 500, 592);
    std::vector<std::unique_ptr<TWorker>> workers;
    for (int i = 0; i < 2; ++i)
        workers.push_back(std::make_unique<TWorker>(&s.screen));
    auto frame = [&] {
        for (auto& w : workers)
            w->Draw();
        s.medics.Draw();
    };
    for (auto& w : workers)
        w->Enter();
    RunUntil([&] { return workers[0]->GetState() == 3 && workers[1]->GetState() == 3; }, 10, frame);
    workers[0]->FetchBrick(&near);
    workers[1]->FetchBrick(&far);
    RunUntil([&] { return s.medics.State != 0; }, 60, frame);
    ASSERT_NE(s.medics.Target, nullptr);
    TWorker* fetched = static_cast<TWorker*>(s.medics.Target);
    TWorker* waiting = fetched == workers[0].get() ? workers[1].get() : workers[0].get();
    RunUntil([&] { return fetched->GetState() != 10; }, 60, frame);
    EXPECT_EQ(fetched->GetState(), 3);
    EXPECT_NEAR(fetched->GetCurrent().X, 0, 1e-9);
    EXPECT_EQ(fetched->GetCurrent().Y, InitialY);
    RunUntil([&] { return waiting->GetState() == 10; }, 60, frame);
    EXPECT_EQ(s.medics.Target, fetched) << "the second waits until the first is carried off";
    RunUntil([&] { return s.medics.Target == waiting; }, 60, frame);
    EXPECT_EQ(s.medics.State, 1);
    RunUntil([&] { return waiting->GetState() != 10; }, 60, frame);
    EXPECT_EQ(waiting->GetState(), 3);
    RunUntil([&] { return s.medics.IsIdle(); }, 60, frame);
}

// Ten minutes of a worker who collapses again as soon as he is back: the
// medics' keys and their shadows' keys stay few.
TEST(Ambulance, KeysStayFewOverManyFetches) {
    Site s;
    InjuredWorker worker(&s.medics, 400, 590);
    size_t most = 0;
    for (int i = 0; i < static_cast<int>(600 / FrameTime); ++i) {
        worker.Draw();
        s.medics.Draw();
        worker.Lying = true;
        most = std::max({most, s.medics.GetKeys().size(), s.medics.LeftShadow->GetKeys().size(),
                         s.medics.RightShadow->GetKeys().size()});
    }
    EXPECT_GT(worker.Returns, 20);
    EXPECT_LT(most, 60u);
    EXPECT_LE(s.medics.LeftShadow->GetKeys().size(), 3u);
}

// Through IAmbulance, as the game screen ends a sub-level: they vanish in
// the next frame wherever they are, and stay gone and idle.
TEST(Ambulance, VanishWhenTheirTimerRunsOut) {
    Site s;
    InjuredWorker worker(&s.medics, 400, 590);
    IAmbulance& medics = s.medics;
    for (int i = 0; i < 100; ++i) {
        worker.Draw();
        medics.Draw();
    }
    ASSERT_EQ(s.medics.State, 1);
    EXPECT_FALSE(medics.IsIdle());
    const double x = medics.GetCurrent().X;
    medics.SetVanishTimer(0);
    medics.Draw();
    EXPECT_TRUE(s.medics.Gone);
    EXPECT_TRUE(medics.IsIdle());
    ASSERT_EQ(s.screen.Exploded.size(), 1u);
    EXPECT_EQ(s.screen.Exploded[0].first, &medics);
    EXPECT_NEAR(s.screen.Exploded[0].second, x, 1e-9);
    EXPECT_FALSE(UFigures::IsShown(medics));
    const double shadowClock = s.medics.LeftShadow->Time;
    for (int i = 0; i < 600; ++i) {
        worker.Draw();
        medics.Draw();
    }
    EXPECT_EQ(worker.Returns, 0);
    EXPECT_EQ(s.medics.State, 1);
    EXPECT_TRUE(medics.IsIdle());
    EXPECT_FALSE(UFigures::IsShown(medics));
    EXPECT_EQ(s.medics.LeftShadow->Time, shadowClock) << "no shadows once gone";
    EXPECT_EQ(s.screen.Exploded.size(), 1u);
}

} // namespace
