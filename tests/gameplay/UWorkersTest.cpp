// Workers: entering, fetching and carrying bricks, tiring, eating, resting,
// collapsing under the heaviest brick, leaving, celebrating and vanishing,
// each order played through the play interfaces of a stand-in game screen.

#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/UBrick.h"
#include "gameplay/UWorkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace {

using sitetest::FrameTime;
using sitetest::RunUntil;
using sitetest::Stage;
using sitetest::StandInAmbulance;
using sitetest::StandInBrick;
using sitetest::StandInHawker;
using sitetest::StandInScreen;

// The stage with a game screen that hands out a hawker at (500, 570) and the medics.
struct Site {
    Stage stage;
    StandInScreen screen;
    StandInHawker hawker{500, 570};
    StandInAmbulance ambulance;
    // The screen holds pointers to the hawker and ambulance beside it in this object. A copied or
    // moved Site would still point into the old one, so each test builds its own in place.
    explicit Site(uint64_t Seed = 1) : stage(Seed) {
        screen.Hawker = &hawker;
        screen.Ambulance = &ambulance;
    }
};

using sitetest::InitialY;
constexpr int MinY = 565, MaxY = 595;

// Only the given worker is drawn, and drawing is what moves it on; bricks and other workers stand
// still meanwhile. The result is in seconds, as is the limit.
double Until(TWorker& w, const std::function<bool()>& done, double limit = 60) {
    return RunUntil(done, limit, [&] { w.Draw(); });
}
// The states as these tests reach them: 0 not entered, 1 entering, 2 leaving, 3 idle, 4 fetching,
// 5 going to the hawker, 6 eating, 7 carrying, 8 walking to a rest or stroll, 9 resting, 10
// collapsed, 11 vanished, 12 celebrating, 13 going to a point, 14 standing there.
double UntilState(TWorker& w, int state, double limit = 60) {
    return Until(
        w, [&] { return w.GetState() == state; }, limit);
}
// Entered and idle at x 0.
void MakeIdle(TWorker& w) {
    w.Enter();
    // Entering takes at most 4 s, so 5 s is enough.
    UntilState(w, 3, 5);
}

// Idle, then sent for the brick and carrying it.
void StartCarrying(TWorker& w, IBrick& brick) {
    // With a kind-1 brick the caller must first set CollapseProb to 0. Otherwise the worker may go
    // to state 10 instead of 7, and the wait runs to its limit.
    MakeIdle(w);
    w.FetchBrick(&brick);
    UntilState(w, 7);
}

// Every picture the worker's keys show, in order, without repeats.
std::vector<std::string> Pictures(const TAnimation& a) {
    // This reads the keys laid down, including those still to come, not what has been drawn. Only
    // neighbouring repeats are dropped: walk, walk, turn, walk gives walk, turn, walk.
    std::vector<std::string> out;
    for (const auto& k : a.GetKeys())
        if (out.empty() || out.back() != k->GetSpriteName())
            out.push_back(k->GetSpriteName());
    return out;
}
bool Shows(const TAnimation& a, const std::string& picture) {
    for (const auto& k : a.GetKeys())
        if (k->GetSpriteName() == picture)
            return true;
    return false;
}

TEST(Worker, EntersInvisiblyAtTheCabinAndIsIdleAfterThreeToFourSeconds) {
    Site s;
    TWorker w(&s.screen);
    EXPECT_EQ(w.GetState(), 0);
    EXPECT_TRUE(w.IsAbsent());
    EXPECT_EQ(w.LastKey()->X, 0);
    EXPECT_EQ(w.LastKey()->Y, InitialY);
    EXPECT_EQ(std::make_tuple(w.InitialY, w.MinY, w.MaxY), std::make_tuple(InitialY, MinY, MaxY));
    w.Enter();
    EXPECT_EQ(w.GetState(), 1);
    EXPECT_FALSE(w.IsAbsent());
    // Invisible while it waits, and so is its shadow.
    const double wait = Until(w, [&] {
        DeviceFixture::ClearTo(0xFFFFFF);
        return w.GetState() != 1;
    });
    // State changes are seen only at whole frames, hence one frame of slack on both sides.
    EXPECT_GE(wait, 3 - FrameTime);
    EXPECT_LE(wait, 4 + FrameTime);
    EXPECT_EQ(w.GetState(), 3);
    for (int y = InitialY - 40; y < InitialY + 10; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(DeviceFixture::Pixel(x, y), 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(w.Shadow->Time, 0) << "a shadow that was never drawn";
    // Idle after entering: the tire count-down has started.
    EXPECT_GE(w.TireTime, 25 - 0.1);
    EXPECT_LE(w.TireTime, 45);
    EXPECT_FALSE(w.IsTired());
}

TEST(Worker, FetchesALyingBrickAndCarriesItToTheLeftEdge) {
    // Several seeds, because the worker's speed is random; the checks below are ranges or are
    // worked out from the brick itself.
    for (uint64_t seed : {1, 2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Site s(seed);
        // A kind-1 brick this far right could otherwise floor the worker, and state 7 would never
        // come.
        Stage::SetRoot("CollapseProb", "0");
        TBrick brick(&s.screen, 380, 300, true);
        // The real brick has to be drawn by itself until it lies in state 3, the state in which it
        // can be fetched.
        RunUntil([&] { return brick.GetState() == 3; }, 10, [&] { brick.Draw(); });
        TWorker w(&s.screen);
        MakeIdle(w);
        IBrick* b = &brick;
        w.FetchBrick(b);
        EXPECT_EQ(w.GetState(), 4);
        // The order claims the brick at once (state 4); it becomes 5 only when the worker picks it
        // up.
        EXPECT_EQ(brick.GetState(), 4);
        // FetchBrick lays down the whole walk in advance, so the last key is already the pick-up
        // place before a frame is drawn. Kinds count from 1, the offset table from 0.
        const double x = brick.LastKey()->X + UWorkers::PickUpOffsets[brick.Kind - 1];
        EXPECT_DOUBLE_EQ(w.LastKey()->X, x);
        EXPECT_NEAR(w.LastKey()->Y, brick.LastKey()->Y, 1e-9);
        EXPECT_FALSE(w.LastKey()->FacingRight);
        // It walks at its own speed, 28 to 52 px/s, in whole cycles plus a start and an end.
        const double walk = UntilState(w, 7);
        // For a pick-up place at x 364, say, the walk must take more than 364 / 52 = 7 s and less
        // than 364 / 28 + 3 = 16 s.
        EXPECT_GT(walk, x / 52);
        EXPECT_LT(walk, x / 28 + 3);
        EXPECT_EQ(brick.GetState(), 5);
        EXPECT_EQ(w.CarryEffect->WalkSprite, "characters/workercarry" + UUtils::IntToStr2(brick.Kind));
        // By the time the state is 7 the way back is laid down too: the last key is its end, while
        // GetCurrent further down is where the worker really stands.
        EXPECT_NEAR(w.LastKey()->X, 0, 1e-9);
        EXPECT_NEAR(w.LastKey()->Y, InitialY, 1e-9);
        UntilState(w, 3);
        EXPECT_NEAR(w.GetCurrent().X, 0, 1e-9);
        EXPECT_FALSE(w.GetCurrent().FacingRight);
        EXPECT_TRUE(Shows(w, w.CarryEffect->WalkSprite));
    }
}

struct CollapseCase {
    int kind;
    double brickX;
    const char* prob;
    bool collapses;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so it
// must stay in the namespace of CollapseCase.
void PrintTo(const CollapseCase& c, std::ostream* os) {
    *os << "kind " << c.kind << " at x " << c.brickX << ", chance " << c.prob;
}

class Collapse : public ::testing::TestWithParam<CollapseCase> {};

// Only a kind-1 brick picked up right of x 150 can floor a worker.
TEST_P(Collapse, OnlyUnderAKindOneBrickPickedUpRightOfX150) {
    const CollapseCase& c = GetParam();
    Site s(9);
    Stage::SetRoot("CollapseProb", c.prob);
    StandInBrick brick(c.kind, c.brickX, 590);
    TWorker w(&s.screen);
    MakeIdle(w);
    w.FetchBrick(&brick);
    // Waiting for the end of state 4, not for a particular next state, serves both outcomes: 7 for
    // a carry, 10 for a collapse.
    Until(w, [&] { return w.GetState() != 4; });
    const double pickedAt = brick.LastKey()->X + UWorkers::PickUpOffsets[c.kind - 1];
    EXPECT_EQ(brick.GetState(), 5);
    if (!c.collapses) {
        EXPECT_EQ(w.GetState(), 7);
        EXPECT_FALSE(Shows(w, "characters/workertravmate"));
        UntilState(w, 3);
        EXPECT_EQ(s.ambulance.Calls, 0);
        return;
    }
    ASSERT_EQ(w.GetState(), 10);
    // It stumbles left on the entry lane and lies there.
    EXPECT_GE(w.LastKey()->X, 150);
    EXPECT_LE(w.LastKey()->X, pickedAt);
    EXPECT_EQ(w.LastKey()->Y, InitialY);
    EXPECT_EQ(w.LastKey()->GetSpriteName(), "characters/workertravmate");
    EXPECT_TRUE(w.LastKey()->Reversed);
    // Calling the medics every frame once it lies, until they come.
    Until(w, [&] { return s.ambulance.Calls > 0; });
    EXPECT_EQ(s.ambulance.Last, static_cast<IWorker*>(&w));
    for (int i = 0; i < 10; ++i)
        w.Draw();
    EXPECT_EQ(s.ambulance.Calls, 11);
    EXPECT_EQ(w.GetState(), 10);
    EXPECT_FALSE(w.IsAbsent());
    w.ReturnFromHospital();
    // The state is idle at once, but the place at the cabin shows only after the next frame. That
    // frame must not call the medics again, so the count stays at 11.
    EXPECT_EQ(w.GetState(), 3);
    w.Draw();
    EXPECT_EQ(w.GetCurrent().X, 0);
    EXPECT_EQ(w.GetCurrent().Y, InitialY);
    EXPECT_EQ(s.ambulance.Calls, 11);
}

// The limit of 150 applies to the pick-up place, not to the brick's own x. The bricks at 140 and
// 130 lie on either side of it once the kind-1 offset is added, so changing that offset can turn
// these two cases round. The others vary one thing each: the kind, or the chance.
INSTANTIATE_TEST_SUITE_P(Bricks, Collapse,
                         ::testing::Values(CollapseCase{1, 300, "1", true}, CollapseCase{1, 140, "1", true},
                                           CollapseCase{1, 130, "1", false}, CollapseCase{2, 300, "1", false},
                                           CollapseCase{4, 300, "1", false},
                                           CollapseCase{1, 300, "0", false}));

TEST(Worker, TiresEatsAtTheHawkerStaysTiredAndIsFreshAfterARest) {
    Site s(4);
    TWorker w(&s.screen);
    MakeIdle(w);
    const double tire = w.TireTime;
    // The count-down runs while the worker stands idle, so waiting takes just the time read above,
    // give or take a frame.
    EXPECT_NEAR(Until(w, [&] { return w.IsTired(); }), tire, FrameTime + 1e-9);

    // The hawker refuses: nothing happens.
    s.hawker.Accepts = false;
    // An unchanged number of keys shows that no walk was laid down for the refused meal.
    const size_t keys = w.GetKeys().size();
    w.GoEat();
    EXPECT_EQ(w.GetState(), 3);
    EXPECT_EQ(w.GetKeys().size(), keys);

    s.hawker.Accepts = true;
    // Taken before the order, because afterwards the last key shows the food-taking picture, which
    // may have another width. The worker stops with its middle at the hawker's x: one 40 wide
    // would stand at 500 - 20 = 480.
    const double width = w.LastKey()->Width;
    w.GoEat();
    // Served counts when the order is accepted, Done only when the worker has taken its food;
    // eating afterwards must not raise Done again.
    EXPECT_EQ(s.hawker.Served, 1);
    EXPECT_EQ(w.GetState(), 5);
    EXPECT_EQ(w.LastKey()->GetSpriteName(), "characters/workertakefood");
    Until(w, [&] { return w.GetState() != 5; });
    EXPECT_EQ(s.hawker.Done, 1);
    EXPECT_EQ(w.GetState(), 6);
    // In this frame the worker still stands at the hawker, while its last key is already the place
    // where it will eat.
    EXPECT_NEAR(w.GetCurrent().X, 500 - width * 0.5, 1e-9);
    EXPECT_NEAR(w.GetCurrent().Y, 570, 1e-9);
    EXPECT_TRUE(w.GetCurrent().FacingRight);
    // Away from the hawker with the food, eating.
    EXPECT_GT(std::abs(w.LastKey()->X - 500), 100);
    EXPECT_GE(w.LastKey()->X, 100);
    EXPECT_LT(w.LastKey()->X, 600);
    EXPECT_TRUE(Shows(w, "characters/workerwalkwithfood") || Shows(w, "characters/workerturnwithfood"));
    EXPECT_EQ(w.LastKey()->GetSpriteName(), "characters/workereat");
    UntilState(w, 3);
    EXPECT_TRUE(w.IsTired()) << "eating does not refresh";
    EXPECT_EQ(s.hawker.Done, 1);

    // A rest at x >= 100: a rest clip and a pause, then fresh.
    ASSERT_GE(w.GetCurrent().X, 100);
    w.Rest();
    EXPECT_EQ(w.GetState(), 9);
    EXPECT_TRUE(Shows(w, "characters/workerbasta01") || Shows(w, "characters/workerbasta02"));
    EXPECT_EQ(w.LastKey()->GetSpriteName(), "characters/workerwalk");
    EXPECT_EQ(w.LastKey()->Frame, 0);
    UntilState(w, 3);
    EXPECT_FALSE(w.IsTired());
    EXPECT_GE(w.TireTime, 25 - FrameTime);
}

TEST(Worker, RestsAndWandersIntoTheMiddleOfTheSiteFromTheCabin) {
    Site s(6);
    for (bool wander : {false, true}) {
        SCOPED_TRACE(wander ? "wander" : "rest");
        TWorker w(&s.screen);
        MakeIdle(w);
        // Both orders begin with a walk from x 0, hence the same state 8. They differ in where it
        // ends: a rest keeps to the entry lane and stays left of x 400, a stroll may end at any
        // height from MinY up to MaxY and as far as x 600.
        wander ? w.Wander() : w.Rest();
        EXPECT_EQ(w.GetState(), 8);
        UntilState(w, 3);
        const TKey& at = w.GetCurrent();
        EXPECT_GE(at.X, 100);
        EXPECT_LT(at.X, wander ? 600 : 400);
        if (wander) {
            EXPECT_GE(at.Y, MinY);
            EXPECT_LT(at.Y, MaxY);
        } else {
            EXPECT_EQ(at.Y, InitialY);
        }
        EXPECT_FALSE(w.IsTired());
    }
}

TEST(Worker, LeavesWhenNextIdleAndNeverComesBack) {
    Site s(8);
    TWorker w(&s.screen);
    MakeIdle(w);
    // Action 1 is leaving. The next idle frame carries it out and sets the pending action back to
    // 0.
    w.SetPendingAction(1);
    w.Draw();
    EXPECT_EQ(w.GetState(), 2);
    EXPECT_EQ(w.GetPendingAction(), 0);
    // The worker counts as absent as soon as it sets off, though it still has the whole way to x
    // 850 to walk.
    EXPECT_TRUE(w.IsAbsent());
    const auto pictures = Pictures(w);
    EXPECT_TRUE(pictures.back() == "characters/workerout01" || pictures.back() == "characters/workerout02");
    EXPECT_NEAR(w.LastKey()->X, 850, 1e-9);
    EXPECT_TRUE(w.LastKey()->FacingRight);
    // One of two leaving clips is picked at random. They differ in their start frames, 9 or 10,
    // but share a cycle of 7.
    const int start = pictures.back() == "characters/workerout01" ? 9 : 10;
    EXPECT_EQ(w.LeaveEffect->StartFrames, start);
    EXPECT_EQ(w.LeaveEffect->CycleFrames, 7);
    for (int i = 0; i < 60 / FrameTime; ++i) {
        w.Draw();
        ASSERT_EQ(w.GetState(), 2);
    }
    EXPECT_NEAR(w.GetCurrent().X, 850, 1e-9);
}

// Told to leave while carrying: it delivers, and walks off in the frame it
// becomes idle.
TEST(Worker, ToldToLeaveWhileCarryingFinishesTheCarryFirst) {
    Site s(2);
    Stage::SetRoot("CollapseProb", "0");
    StandInBrick brick(3, 250, 590);
    TWorker w(&s.screen);
    StartCarrying(w, brick);
    w.SetPendingAction(1);
    Until(w, [&] {
        // Checked in every frame, so even a single frame of idling between the carry and the
        // leaving would fail.
        EXPECT_NE(w.GetState(), 3);
        return w.GetState() != 7;
    });
    EXPECT_EQ(w.GetState(), 2);
    EXPECT_NEAR(w.GetCurrent().X, 0, 1e-9);
    EXPECT_NEAR(w.LastKey()->X, 850, 1e-9);
}

TEST(Worker, ScorePicturesHaveAtLeastThreeDigits) {
    // Three digits are a minimum, not a cut: 7 becomes 007, while 1500 keeps all four.
    for (auto [points, picture] :
         {std::pair{0, "scores/000"}, std::pair{7, "scores/007"}, std::pair{50, "scores/050"},
          std::pair{150, "scores/150"}, std::pair{1500, "scores/1500"}})
        EXPECT_EQ(UWorkers::ScoreSprite(points), picture);
}

TEST(Worker, CelebratesUntilItVanishesWithItsPoints) {
    Site s(12);
    TWorker w(&s.screen);
    MakeIdle(w);
    w.Wander();
    // Celebrate is given in the middle of the walk, so it has to break off an order under way.
    Until(w, [&] { return w.GetCurrent().X > 150; });
    const double start = w.Time;
    w.Celebrate();
    EXPECT_EQ(w.GetState(), 12);
    const std::string clip = w.LastKey()->GetSpriteName();
    // The first 23 characters are the clip's name up to its last digit. Without a brick that digit
    // is 1 to 3, and it picks the entry in the loop table.
    ASSERT_EQ(clip.substr(0, 23), "characters/workerhappy0");
    const int n = clip.back() - '0';
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 3);
    const int loop = UWorkers::CelebrateLoopFrames[n - 1];
    const int count = Stage::Sequence(clip)->SpriteCount();
    // The first frames once, then the rest over and over.
    std::set<int> shown;
    for (int i = 0; i < 10 / FrameTime; ++i) {
        w.Draw();
        // At 15 frames a second the opening frames last loop / 15 s. One frame more is skipped, so
        // that only frames of the loop are collected: with a loop start of 5, those after 6 / 15 =
        // 0.4 s.
        if (w.Time > start + (loop + 1) / 15.0)
            shown.insert(w.GetCurrent().CurrentFrameIndex());
        ASSERT_FALSE(w.IsFinished());
    }
    // The set is sorted, so its ends are the lowest and highest frame shown: the loop must reach
    // back to its start and run to the clip's last frame.
    EXPECT_EQ(*shown.begin(), loop);
    EXPECT_EQ(*shown.rbegin(), count - 1);
    const double x = w.GetCurrent().X;

    // Unlike leaving, vanishing does not wait for the worker to be idle; it cuts the endless
    // celebration short after 0.5 s.
    w.ScheduleVanish(true, 0.5);
    EXPECT_EQ(w.GetPendingAction(), 2);
    EXPECT_NEAR(UntilState(w, 11), 0.5, FrameTime + 1e-9);
    ASSERT_EQ(s.screen.Exploded.size(), 1u);
    EXPECT_EQ(s.screen.Exploded[0].first, &w);
    EXPECT_DOUBLE_EQ(s.screen.Exploded[0].second, x);
    EXPECT_EQ(s.screen.Score, 250);
    EXPECT_TRUE(w.IsAbsent());
    // The worker has become its floating score.
    const auto& keys = w.GetKeys();
    // The score picture starts centred on the worker's place at half size, and within 1 s rises 10
    // pixels (y counts downwards) and fades out.
    const TKey& first = **std::find_if(keys.begin(), keys.end(),
                                       [](const auto& k) { return k->GetSpriteName() == "scores/250"; });
    EXPECT_EQ(first.Anchor, akCentre);
    EXPECT_DOUBLE_EQ(first.X, x);
    EXPECT_DOUBLE_EQ(first.Scale, 0.5);
    EXPECT_EQ(keys.back()->Alpha, 0);
    EXPECT_NEAR(keys.back()->Time - first.Time, 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(keys.back()->Y, first.Y - 10);
    EXPECT_EQ(w.Shadow->GetCurrent().GetSequence(), nullptr);
    Until(
        w, [&] { return w.IsFinished(); }, 2);
    EXPECT_EQ(w.GetState(), 11);
}

TEST(Worker, VanishesWithoutPointsHiddenAndWherePointsGoTheBurstIsTheScreens) {
    Site s(13);
    {
        // Both workers share one screen. This one adds no points, so the 250 below come from the
        // second alone, but its burst stays in the list, which is why the second looks at the last
        // entry.
        TWorker w(&s.screen);
        MakeIdle(w);
        w.ScheduleVanish(false, 0.2);
        UntilState(w, 11);
        w.Draw();
        EXPECT_TRUE(w.GetCurrent().Hidden);
        EXPECT_EQ(s.screen.Score, 0);
        EXPECT_EQ(s.screen.Exploded.size(), 1u);
    }
    {
        // Off the middle of the screen (at x 0) it still gives its points.
        TWorker w(&s.screen);
        MakeIdle(w);
        w.Wander();
        // With a delay of 0 the very next frame makes the worker vanish, before the stroll has
        // moved it, so x is exactly 0.
        w.ScheduleVanish(true, 0);
        w.Draw();
        EXPECT_EQ(w.GetState(), 11);
        EXPECT_EQ(s.screen.Score, 250);
        EXPECT_EQ(s.screen.Exploded.back().second, 0);
    }
}

TEST(Worker, CelebratesWithTheClipOfTheBrickItCarries) {
    // The carried kind fixes the clip: 1 gives 4, 2 and 3 share 6, and 4 gives 5. Clips 1 to 3 are
    // for workers with empty hands.
    for (auto [kind, clip] : {std::pair{1, 4}, std::pair{2, 6}, std::pair{3, 6}, std::pair{4, 5}}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        Site s(kind);
        Stage::SetRoot("CollapseProb", "0");
        StandInBrick brick(kind, 300, 590);
        TWorker w(&s.screen);
        StartCarrying(w, brick);
        w.Celebrate();
        EXPECT_EQ(w.GetState(), 12);
        EXPECT_EQ(w.LastKey()->GetSpriteName(), "characters/workerhappy" + UUtils::IntToStr2(clip));
        EXPECT_NE(w.GetLoopStart(), nullptr);
    }
}

// A clip with no frame beyond its loop start plays once and holds its last
// frame, instead of asking for a key before the previous one.
TEST(Worker, ACelebrationClipTooShortForItsLoopPlaysOnce) {
    for (int frames : {15, 10}) {
        SCOPED_TRACE(testing::Message() << frames << " frames");
        Site s;
        Stage::SetRoot("CollapseProb", "0");
        // The clip has to be shortened before Celebrate, which decides from its length whether
        // there is anything to loop.
        Stage::Sequence("characters/workerhappy04")->Sprites.resize(static_cast<size_t>(frames));
        StandInBrick brick(1, 300, 590);
        TWorker w(&s.screen);
        StartCarrying(w, brick);
        w.Celebrate();
        EXPECT_EQ(w.GetState(), 12);
        // Without a loop start the animation can finish: after 15 / 15 = 1 s, or 10 / 15 = 0.67 s.
        EXPECT_EQ(w.GetLoopStart(), nullptr);
        const double length = Until(
            w, [&] { return w.IsFinished(); }, 5);
        EXPECT_NEAR(length, frames / 15.0, FrameTime + 1e-9);
        EXPECT_EQ(w.GetCurrent().CurrentFrameIndex(), frames - 1);
        // A finished celebration must still take a vanish order, so the worker has to be drawn on
        // after its last key.
        w.ScheduleVanish(true, 0.1);
        UntilState(w, 11);
    }
}

TEST(Worker, CelebratesNotWhenInjuredAtAPointOrNotYetEntered) {
    Site s(3);
    Stage::SetRoot("CollapseProb", "1");
    TWorker fresh(&s.screen);
    TWorker toPoint(&s.screen);
    // This worker never enters; GoTo works from state 0 as well.
    toPoint.GoTo(true, 200, 580);
    TWorker injured(&s.screen);
    MakeIdle(injured);
    StandInBrick brick(1, 300, 590);
    injured.FetchBrick(&brick);
    // Only the injured worker is drawn here, so the other two keep their states 0 and 13 until the
    // loop.
    UntilState(injured, 10);
    for (TWorker* w : {&fresh, &toPoint, &injured}) {
        const uint8_t state = w->GetState();
        const size_t keys = w->GetKeys().size();
        const double last = w->LastKey()->Time;
        // Celebrate is ignored without an error in these states: state, number of keys and time of
        // the last key all stay as they were.
        w->Celebrate();
        EXPECT_EQ(w->GetState(), state);
        EXPECT_EQ(w->GetKeys().size(), keys);
        EXPECT_EQ(w->LastKey()->Time, last);
    }
    UntilState(toPoint, 14);
    toPoint.Celebrate();
    EXPECT_EQ(toPoint.GetState(), 14);
}

TEST(Worker, GoesToAPointInAnyStateAndStaysThere) {
    Site s;
    TWorker w(&s.screen);
    w.Enter();
    // Given during the entry wait, which it replaces. The worker walks right from x 0, yet ends
    // facing left, as the false asks.
    w.GoTo(false, 238, 580);
    EXPECT_EQ(w.GetState(), 13);
    UntilState(w, 14);
    EXPECT_NEAR(w.GetCurrent().X, 238, 1e-9);
    EXPECT_NEAR(w.GetCurrent().Y, 580, 1e-9);
    EXPECT_FALSE(w.GetCurrent().FacingRight);
}

TEST(Worker, OrdersInTheWrongStateAreAssertionFailures) {
    Site s;
    TWorker w(&s.screen);
    StandInBrick brick(1, 300, 590);
    const auto fails = [](const std::function<void()>& order) {
        // Searching backwards from position 0 tests whether the text begins with this prefix. The
        // line number after it is left open, so that edits to UWorkers do not break the test.
        return ErrorText(order).rfind("Assertion failure (UWorkers, line ", 0) == 0;
    };
    EXPECT_TRUE(fails([&] { w.Wander(); }));
    EXPECT_TRUE(fails([&] { w.Rest(); }));
    EXPECT_TRUE(fails([&] { w.GoEat(); }));
    EXPECT_TRUE(fails([&] { w.FetchBrick(&brick); }));
    EXPECT_TRUE(fails([&] { w.ReturnFromHospital(); }));
    // The refused fetch must fail before it claims the brick, or the brick would stay reserved in
    // state 4 with nobody coming for it.
    EXPECT_EQ(brick.GetState(), 3);
    w.Enter();
    // Entering works only once, and a worker still waiting in state 1 is not idle, so it takes no
    // stroll either.
    EXPECT_TRUE(fails([&] { w.Enter(); }));
    EXPECT_TRUE(fails([&] { w.Wander(); }));
}

} // namespace
