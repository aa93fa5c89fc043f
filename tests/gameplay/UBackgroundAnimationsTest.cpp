#include "gameplay/UBackgroundAnimations.h"

#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/UFigures.h"

#include "engine/UConfig.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A frame time that adds up exactly: 16 frames a second.
constexpr double Tick = 1.0 / 16;
const std::string Folder = "levels/01/";

// A "BackgroundAnimation" element of the test's own.
class BgNode {
public:
    explicit BgNode(const std::string& Attributes) {
        const std::string xml = "<BackgroundAnimation " + Attributes + "/>";
        if (!Doc.load_string(xml.c_str()))
            throw std::runtime_error("bad element: " + xml);
        Node = std::make_unique<TXMLBackgroundAnimationType>(Doc.document_element());
    }
    IXMLBackgroundAnimationType* get() const { return Node.get(); }

private:
    pugi::xml_document Doc;
    std::unique_ptr<TXMLBackgroundAnimationType> Node;
};

// The keys one appearance added, and the clock when it came.
struct Visit {
    double Clock;
    std::vector<PKey> Keys;
};

// A visible key, the picture's 8 frames played once at 16 frames a second,
// and the hidden key HideAfter seconds after the appearance began.
void ExpectFramesPlayedOnce(const Visit& v, double HideAfter) {
    ASSERT_EQ(v.Keys.size(), 4u);
    EXPECT_FALSE(v.Keys[0]->Hidden);
    EXPECT_EQ(v.Keys[1]->Frame, 0);
    EXPECT_EQ(v.Keys[1]->Time, v.Clock);
    EXPECT_DOUBLE_EQ(v.Keys[2]->Time, v.Clock + 0.5 - 0.00001);
    EXPECT_FALSE(v.Keys[2]->Hidden);
    EXPECT_TRUE(v.Keys[3]->Hidden);
    EXPECT_DOUBLE_EQ(v.Keys[3]->Time, v.Clock + HideAfter);
    EXPECT_EQ(v.Keys[3]->X, v.Keys[0]->X);
}

// An engine that keeps copies of the keys of each appearance as its frame
// logic added them.
template <class Engine> class Watched : public Engine {
public:
    std::vector<Visit> Visits;
    size_t MostKeys = 0;

    Watched(const BgNode& Node) : Engine(Folder, Node.get()) {}
    void BeforeDraw() override {
        const TKey* last = this->LastKey();
        Engine::BeforeDraw();
        if (this->LastKey() != last) {
            Visit v{this->Time, {}};
            bool after = false;
            for (const PKey& k : this->GetKeys()) {
                if (after) {
                    // A copy: the last key moves on to the clock when the next appearance is added.
                    auto copy = std::make_shared<TKey>();
                    copy->Assign(*k);
                    v.Keys.push_back(copy);
                }
                after = after || k.get() == last;
            }
            Visits.push_back(std::move(v));
        }
        MostKeys = std::max(MostKeys, this->GetKeys().size());
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            this->Draw();
    }
    void Run(double Seconds) { Frames(static_cast<int>(Seconds / Tick)); }
};

// The first level's pictures.
class BgAnimationTest : public ::testing::Test {
protected:
    void SetUp() override { UUtils::SetFrameTime(Tick); }
    sitetest::Stage Stage{1, {"levels/01"}};
};

// The demo's flag of level 1: at its place, looping from a random frame at its "FPS".
TEST_F(BgAnimationTest, SimpleLoopsItsPictureForEver) {
    IXMLBackgroundAnimationType* flag =
        UUtils::Config->Get_Level()->Get_Item(0)->Get_BackgroundAnimation()->Get_Item(0);
    ASSERT_EQ(flag->Get_Src(), "flag");
    TSimpleBgAnimation a(Folder, flag);
    const TKey& k = a.GetCurrent();
    EXPECT_EQ(k.GetSpriteName(), "levels/01/flag");
    EXPECT_EQ(k.X, 176);
    EXPECT_EQ(k.Y, 440);
    EXPECT_EQ(k.Anchor, akTopLeft);
    EXPECT_EQ(k.BlendMode, 0);
    EXPECT_EQ(k.Alpha, 255);
    EXPECT_EQ(k.FrameSpeed, 10);
    const double start = k.Frame;
    EXPECT_EQ(start, static_cast<int>(start));
    EXPECT_TRUE(start >= 0 && start < 8);
    for (int i = 0; i < 16 * 60; ++i)
        a.Draw();
    // A minute at 10 frames a second.
    EXPECT_DOUBLE_EQ(a.GetCurrent().Frame, start + 600);
    EXPECT_FALSE(a.GetCurrent().Hidden);
    EXPECT_EQ(a.GetKeys().size(), 1u);
}

TEST_F(BgAnimationTest, SimpleWithoutFpsRunsAtARandomFixedSpeed) {
    BgNode node("X='10' Y='20' Src='flag' Mask='1' Alpha='160'");
    std::set<double> speeds;
    std::set<double> frames;
    for (int seed = 1; seed <= 20; ++seed) {
        UUtils::SetRandSeed(seed);
        TSimpleBgAnimation a(Folder, node.get());
        const TKey& k = a.GetCurrent();
        EXPECT_EQ(k.BlendMode, 2);
        EXPECT_EQ(k.Alpha, 160);
        EXPECT_GE(k.FrameSpeed, 8);
        EXPECT_LT(k.FrameSpeed, 12);
        speeds.insert(k.FrameSpeed);
        frames.insert(k.Frame);
        const double speed = k.FrameSpeed;
        const double frame = k.Frame;
        for (int i = 0; i < 32; ++i)
            a.Draw();
        EXPECT_DOUBLE_EQ(a.GetCurrent().FrameSpeed, speed);
        EXPECT_DOUBLE_EQ(a.GetCurrent().Frame, frame + 2 * speed);
    }
    EXPECT_EQ(speeds.size(), 20u);
    EXPECT_GT(frames.size(), 3u);
}

// "MinPeriod" 5 and "MaxPeriod" 5: every engine shows up every 5 s of play,
// one frame later each time (the count-down is seen run out below 0), and is
// hidden until then and between appearances.
TEST_F(BgAnimationTest, EnginesShowUpEveryPeriod) {
    const std::string attrs = "X='300' Y='100' Src='flag' Mask='0' Alpha='255' FPS='16' MinPeriod='5' "
                              "MaxPeriod='5' DX='0' DY='0'";
    BgNode node(attrs);
    auto check = [](auto& a) {
        EXPECT_FALSE(UFigures::IsShown(a));
        EXPECT_EQ(a.Countdown, 5);
        a.Run(16);
        ASSERT_EQ(a.Visits.size(), 3u);
        EXPECT_EQ(a.Visits[0].Clock, 5);
        EXPECT_EQ(a.Visits[1].Clock, 5 + 5 + Tick);
        EXPECT_EQ(a.Visits[2].Clock, 5 + 2 * (5 + Tick));
        EXPECT_FALSE(UFigures::IsShown(a));
    };
    {
        SCOPED_TRACE("lightning");
        Watched<TLightningBgAnimation> a(node);
        check(a);
    }
    {
        SCOPED_TRACE("meteor");
        Watched<TMeteorBgAnimation> a(node);
        check(a);
    }
    {
        SCOPED_TRACE("bug");
        Watched<TBugBgAnimation> a(node);
        check(a);
    }
}

TEST_F(BgAnimationTest, CountdownStandsStillWhilePaused) {
    BgNode node(
        "X='300' Y='100' Src='flag' Mask='0' Alpha='255' FPS='16' MinPeriod='5' MaxPeriod='5' DX='0' DY='0'");
    Watched<TBugBgAnimation> a(node);
    a.Frames(40);
    EXPECT_EQ(a.Countdown, 2.5);
    a.SetPaused(true);
    a.Frames(200);
    EXPECT_EQ(a.Countdown, 2.5);
    EXPECT_TRUE(a.Visits.empty());
    a.SetPaused(false);
    a.Frames(40);
    EXPECT_TRUE(a.Visits.empty());
    a.Frames(1);
    ASSERT_EQ(a.Visits.size(), 1u);
    EXPECT_EQ(a.Visits[0].Clock, 5);
}

// Periods drawn between "MinPeriod" and "MaxPeriod"; one to three flashes of
// 0.1..0.2 s, each followed by 0.2..0.5 s of dark.
TEST_F(BgAnimationTest, LightningFlashesOneToThreeTimes) {
    BgNode node(
        "X='700' Y='0' Src='flag' Mask='1' Alpha='255' FPS='10' MinPeriod='2' MaxPeriod='6' DX='0' DY='0'");
    Watched<TLightningBgAnimation> a(node);
    EXPECT_GE(a.Countdown, 2);
    EXPECT_LT(a.Countdown, 6);
    a.Run(300);
    ASSERT_GT(a.Visits.size(), 40u);
    std::set<size_t> counts;
    double previous = -1;
    for (const auto& v : a.Visits) {
        if (previous >= 0) {
            EXPECT_GE(v.Clock - previous, 2);
            EXPECT_LE(v.Clock - previous, 6 + Tick);
        }
        previous = v.Clock;
        ASSERT_EQ(v.Keys.size() % 3, 0u);
        counts.insert(v.Keys.size() / 3);
        double t = v.Clock;
        for (size_t i = 0; i < v.Keys.size(); i += 3) {
            const TKey& on = *v.Keys[i];
            const TKey& off = *v.Keys[i + 1];
            const TKey& dark = *v.Keys[i + 2];
            EXPECT_EQ(on.Time, t);
            EXPECT_FALSE(on.Hidden);
            EXPECT_TRUE(off.Hidden);
            EXPECT_TRUE(dark.Hidden);
            EXPECT_GE(off.Time - on.Time, 0.1 - 1e-12);
            EXPECT_LT(off.Time - on.Time, 0.2);
            EXPECT_GE(dark.Time - off.Time, 0.2 - 1e-12);
            EXPECT_LT(dark.Time - off.Time, 0.5);
            t = dark.Time;
        }
    }
    EXPECT_EQ(counts, (std::set<size_t>{1, 2, 3}));
}

// The meteor plays its frames once somewhere within its spread, then hides.
TEST_F(BgAnimationTest, MeteorFallsOnceWithinItsSpread) {
    BgNode node(
        "X='640' Y='10' Src='flag' Mask='1' Alpha='255' FPS='16' MinPeriod='1' MaxPeriod='2' DX='30' DY='6'");
    Watched<TMeteorBgAnimation> a(node);
    EXPECT_EQ(a.BaseX, 640);
    EXPECT_EQ(a.BaseY, 10);
    EXPECT_EQ(a.SpreadX, 30);
    EXPECT_EQ(a.SpreadY, 6);
    a.Run(60);
    ASSERT_GT(a.Visits.size(), 20u);
    std::set<bool> leftOfBase;
    for (const auto& v : a.Visits) {
        ExpectFramesPlayedOnce(v, 0.5 - 0.00001);
        const TKey& at = *v.Keys.at(0);
        EXPECT_GE(at.X, 610);
        EXPECT_LT(at.X, 670);
        EXPECT_GE(at.Y, 4);
        EXPECT_LT(at.Y, 16);
        leftOfBase.insert(at.X < 640);
    }
    EXPECT_EQ(leftOfBase.size(), 2u);
}

TEST_F(BgAnimationTest, BugPlaysItsFramesWhereItStands) {
    BgNode node(
        "X='742' Y='560' Src='flag' Mask='0' Alpha='255' FPS='16' MinPeriod='3' MaxPeriod='3' DX='9' DY='9'");
    Watched<TBugBgAnimation> a(node);
    a.Run(10);
    ASSERT_EQ(a.Visits.size(), 3u);
    for (const auto& v : a.Visits) {
        ExpectFramesPlayedOnce(v, 0.6 - 0.00001);
        EXPECT_EQ(v.Keys.at(0)->X, 742);
        EXPECT_EQ(v.Keys.at(0)->Y, 560);
    }
    // Shown during the appearance, hidden after it.
    Watched<TBugBgAnimation> b(node);
    b.Run(3 + 0.5);
    EXPECT_TRUE(UFigures::IsShown(b));
    b.Run(0.125);
    EXPECT_FALSE(UFigures::IsShown(b));
}

// The seagull crosses in 20 s from one side to the other, facing its way.
TEST_F(BgAnimationTest, SeagullCrossesTheSky) {
    BgNode node(
        "X='0' Y='60' Src='gull' Mask='0' Alpha='255' FPS='12' MinPeriod='20' MaxPeriod='40' DX='0' DY='30'");
    Watched<TSeagullBgAnimation> a(node);
    EXPECT_EQ(a.BaseY, 60);
    EXPECT_EQ(a.SpreadY, 30);
    a.Run(600);
    ASSERT_GT(a.Visits.size(), 10u);
    std::set<bool> directions;
    for (const auto& v : a.Visits) {
        ASSERT_EQ(v.Keys.size(), 3u);
        const TKey& from = *v.Keys[0];
        const TKey& to = *v.Keys[1];
        const bool toRight = from.X < 0;
        directions.insert(toRight);
        EXPECT_EQ(from.X, toRight ? -100 : 900);
        EXPECT_EQ(to.X, toRight ? 900 : -100);
        EXPECT_EQ(from.Reversed, !toRight);
        EXPECT_EQ(to.Reversed, !toRight);
        EXPECT_FALSE(from.Hidden);
        EXPECT_FALSE(to.Hidden);
        for (const TKey* k : {&from, &to}) {
            EXPECT_GE(k->Y, 30);
            EXPECT_LT(k->Y, 90);
        }
        EXPECT_EQ(to.Time - from.Time, 20);
        EXPECT_TRUE(v.Keys[2]->Hidden);
        EXPECT_EQ(v.Keys[2]->Time, to.Time);
    }
    EXPECT_EQ(directions.size(), 2u);
}

// A period shorter than the 20 s flight: each flight waits until the last has
// ended, so the keys never pile up.
TEST_F(BgAnimationTest, AppearanceLongerThanThePeriodWaitsForTheLast) {
    BgNode node(
        "X='0' Y='60' Src='gull' Mask='0' Alpha='255' FPS='12' MinPeriod='5' MaxPeriod='5' DX='0' DY='30'");
    Watched<TSeagullBgAnimation> a(node);
    a.Run(400);
    EXPECT_LE(a.MostKeys, 6u);
    ASSERT_EQ(a.Visits.size(), 20u);
    for (size_t i = 0; i < a.Visits.size(); ++i)
        EXPECT_EQ(a.Visits[i].Clock, 5 + 20.0 * static_cast<double>(i));
}

} // namespace
