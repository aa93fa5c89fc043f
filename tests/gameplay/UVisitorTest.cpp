// The girl and the crazy man: their walks on the entry lane, what they show
// on the way, and their vanishing.

#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/UCrazyMan.h"
#include "gameplay/UFigures.h"
#include "gameplay/UGirl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sitetest::FrameTime;
using sitetest::RunUntil;
using sitetest::Stage;
using sitetest::StandInScreen;

using sitetest::InitialY;

// What one frame of a visit showed, after it was drawn.
struct Sample {
    double Clock;
    double X, Y;
    std::string Picture;
    bool FacingRight;
};

// Frames until the visitor is idle again, checking the shadow's place in
// each; the state after every frame.
std::vector<Sample> Visit(TVisitor& V, double Limit) {
    std::vector<Sample> seen;
    RunUntil([&] { return V.IsIdle(); }, Limit,
             [&] {
                 // Where the frame draws the visitor, and so its shadow.
                 const double x = V.GetCurrent().X;
                 const double y = V.GetCurrent().Y;
                 V.Draw();
                 const TKey& shadow = V.Shadow->GetCurrent();
                 EXPECT_NEAR(shadow.X, x + 2, 1e-9);
                 EXPECT_NEAR(shadow.Y, y - 2, 1e-9);
                 const TKey& c = V.GetCurrent();
                 seen.push_back({V.Time, c.X, c.Y, c.GetSpriteName(), c.FacingRight});
             });
    return seen;
}

// The pictures of a visit in order, without repeats.
std::vector<std::string> Pictures(const std::vector<Sample>& Seen) {
    std::vector<std::string> out;
    for (const Sample& s : Seen)
        if (out.empty() || out.back() != s.Picture)
            out.push_back(s.Picture);
    return out;
}

// The first clock at which the visitor stood at X, and the last.
std::pair<double, double> TimesAt(const std::vector<Sample>& Seen, double X) {
    std::pair<double, double> t{-1, -1};
    for (const Sample& s : Seen)
        if (std::abs(s.X - X) < 1e-9) {
            if (t.first < 0)
                t.first = s.Clock;
            t.second = s.Clock;
        }
    return t;
}

struct Site {
    Stage stage{1, {"characters"}};
    StandInScreen screen;
};

TEST(Girl, IsInvisibleAndIdleUntilSheAppears) {
    Site s;
    TGirl girl(&s.screen);
    EXPECT_TRUE(girl.IsIdle());
    EXPECT_FALSE(girl.Gone);
    EXPECT_EQ(girl.LastKey()->Anchor, akBottomCentre);
    for (int i = 0; i < 50; ++i)
        girl.Draw();
    EXPECT_FALSE(UFigures::IsShown(girl));
    EXPECT_EQ(girl.Shadow->Time, 0) << "no shadow without her";
}

// In from x 850 to 650 at 20 px/s facing left, charming twice with a second
// held in between, then turning and walking back out facing right.
TEST(Girl, WalksInCharmsAndWalksBackOut) {
    Site s;
    TGirl girl(&s.screen);
    girl.Appear();
    EXPECT_FALSE(girl.IsIdle());
    const std::vector<Sample> seen = Visit(girl, 40);
    EXPECT_TRUE(girl.IsIdle());
    EXPECT_EQ(Pictures(seen), (std::vector<std::string>{"characters/girlwalk", "characters/girlcharm",
                                                        "characters/girlturn", "characters/girlwalk"}));
    // The walk in: 200 px in whole cycles of 16 frames at 15 frames a second,
    // 20 px/s: nine cycles.
    const double cycle = 16.0 / 15 - 0.00001;
    const auto at650 = TimesAt(seen, 650);
    EXPECT_NEAR(at650.first, 9 * cycle, FrameTime);
    // Two charms of 12 frames, a second held, and the turn of 6 frames.
    EXPECT_NEAR(at650.second - at650.first, 2 * (12.0 / 15) + 1 + 6.0 / 15, 2 * FrameTime);
    EXPECT_NEAR(seen.back().Clock - at650.second, 9 * cycle, 2 * FrameTime);
    EXPECT_NEAR(seen.back().X, 850, 1e-9);
    double x = 850;
    bool back = false;
    for (const Sample& smp : seen) {
        EXPECT_NEAR(smp.Y, InitialY, 1e-9);
        if (smp.Picture == "characters/girlwalk") {
            EXPECT_EQ(smp.FacingRight, back);
            if (back) {
                EXPECT_GE(smp.X, x);
            } else {
                EXPECT_LE(smp.X, x);
            }
        }
        if (smp.Picture == "characters/girlturn")
            back = true;
        x = smp.X;
    }
}

// Back at x 850 she vanishes (the screen makes no burst there, but she is
// hidden), and a gone girl does not come again.
TEST(Girl, VanishedGirlDoesNotComeAgain) {
    Site s;
    TGirl girl(&s.screen);
    girl.Appear();
    Visit(girl, 40);
    girl.SetVanishTimer(0);
    girl.Draw();
    EXPECT_TRUE(girl.Gone);
    EXPECT_TRUE(girl.IsIdle());
    ASSERT_EQ(s.screen.Exploded.size(), 1u);
    EXPECT_EQ(s.screen.Exploded[0].first, &girl);
    EXPECT_NEAR(s.screen.Exploded[0].second, 850, 1e-9);
    EXPECT_FALSE(UFigures::IsShown(girl));
    EXPECT_EQ(girl.Shadow->LastKey()->GetSpriteName(), "");
    const size_t keys = girl.GetKeys().size();
    girl.Appear();
    EXPECT_EQ(girl.GetKeys().size(), keys);
    EXPECT_TRUE(girl.IsIdle());
}

// Vanishing in the middle of her walk: hidden where she stood, at once.
TEST(Girl, VanishesMidWalkAfterHerTimer) {
    Site s;
    TGirl girl(&s.screen);
    girl.Appear();
    for (int i = 0; i < 100; ++i)
        girl.Draw();
    girl.SetVanishTimer(0.11);
    for (int i = 0; i < 5; ++i)
        girl.Draw();
    EXPECT_FALSE(girl.Gone);
    RunUntil([&] { return girl.Gone; }, 2 * FrameTime, [&] { girl.Draw(); });
    ASSERT_EQ(s.screen.Exploded.size(), 1u);
    const double x = s.screen.Exploded[0].second;
    EXPECT_LT(x, 850);
    EXPECT_GT(x, 650);
    for (int i = 0; i < 50; ++i)
        girl.Draw();
    EXPECT_NEAR(girl.GetCurrent().X, x, 1e-9);
    EXPECT_TRUE(girl.GetCurrent().Hidden);
}

// In from x 0 to 200 walking, three stares with 2 s held between them, then
// running off to x 850; facing right throughout.
TEST(CrazyMan, WalksInStaresAndRunsOffAfterHer) {
    Site s;
    TCrazyMan man(&s.screen);
    EXPECT_TRUE(man.IsIdle());
    man.Appear();
    EXPECT_FALSE(man.IsIdle());
    const std::vector<Sample> seen = Visit(man, 40);
    EXPECT_EQ(Pictures(seen), (std::vector<std::string>{"characters/workerwalk", "characters/worker04",
                                                        "characters/workerrunmad"}));
    const auto at200 = TimesAt(seen, 200);
    // Three stares of 8 frames at 15 frames a second and two holds of 2 s, the
    // end frames of the walk before and the start frames of the run after.
    EXPECT_NEAR(at200.second - at200.first, 3 * 8.0 / 15 + 4 + 3.0 / 15 + 3.0 / 15, 2 * FrameTime);
    double x = 0;
    for (const Sample& smp : seen) {
        EXPECT_TRUE(smp.FacingRight);
        EXPECT_GE(smp.X, x);
        EXPECT_NEAR(smp.Y, InitialY, 1e-9);
        x = smp.X;
    }
    EXPECT_NEAR(seen.back().X, 850, 1e-9);
    // Running is faster than walking: 650 px at 70 px/s, 200 px at 30 px/s.
    EXPECT_LT(seen.back().Clock - at200.second, 650.0 / 70 + 2);
    EXPECT_GT(at200.first, 200.0 / 30 - 1);

    man.SetVanishTimer(0);
    man.Draw();
    EXPECT_TRUE(man.Gone);
    EXPECT_FALSE(UFigures::IsShown(man));
    const size_t keys = man.GetKeys().size();
    man.Appear();
    EXPECT_EQ(man.GetKeys().size(), keys);
}

} // namespace
