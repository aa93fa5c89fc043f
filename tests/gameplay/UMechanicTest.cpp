// The service man on his own: pottering about below the board, and the walk
// to a box and the push.

#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/UMechanic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using sitetest::FrameTime;
using sitetest::RunUntil;
using sitetest::Stage;

TEST(Mechanic, PottersAboutOnHisLineBetweenHisPlaceAndX695) {
    Stage stage(21);
    TMechanic m;
    EXPECT_EQ(m.GetState(), 0);
    EXPECT_EQ(m.LastKey()->X, 245);
    EXPECT_EQ(m.LastKey()->Y, 549);
    std::set<std::string> clips;
    int actions = 0;
    // Ten minutes of frames, with the seed fixed at 21 so that each run draws the same actions.
    for (int i = 0; i < 600 / FrameTime; ++i) {
        // The state is read before the draw because a draw that begins in state 0 picks the next
        // action and lays its keys at once; the last key then tells where that action will end.
        const uint8_t before = m.GetState();
        m.Draw();
        if (before == 0) {
            ASSERT_EQ(m.GetState(), 1);
            ++actions;
            const TKey& end = *m.LastKey();
            clips.insert(end.GetSpriteName());
            EXPECT_GE(end.X, 245 - 1e-9);
            EXPECT_LE(end.X, 695 + 1e-9);
            EXPECT_NEAR(end.Y, 549, 1e-9);
            if (end.GetSpriteName() == "characters/servicepraying") {
                EXPECT_NEAR(end.X, 245, 1e-9);
                EXPECT_FALSE(end.FacingRight);
            }
        }
    }
    // Enough actions must have been drawn for the exact set of five clips below to be a fair
    // demand.
    EXPECT_GT(actions, 20);
    EXPECT_EQ(clips,
              (std::set<std::string>{"characters/service01", "characters/service02", "characters/service03",
                                     "characters/service04", "characters/servicepraying"}));
}

TEST(Mechanic, WalksUpToTheBoxWaitsThenPushesItToTheEnd) {
    Stage stage(2);
    TMechanic m;
    m.GoTo(500);
    EXPECT_EQ(m.GetState(), 2);
    // He stops to the right of the box, half a walking picture plus 10 px from its x, so he has to
    // face left to push.
    const double standAt = 500 + Stage::Sequence("characters/servicewalk")->Width * 0.5 + 10;
    EXPECT_NEAR(m.LastKey()->X, standAt, 1e-9);
    EXPECT_FALSE(m.LastKey()->FacingRight);
    RunUntil([&] { return m.IsFinished(); }, 30, [&] { m.Draw(); });
    // Arrived, he waits for the carrier.
    for (int i = 0; i < 100; ++i)
        m.Draw();
    EXPECT_EQ(m.GetState(), 2);
    EXPECT_TRUE(m.IsFinished());
    m.PushBlock();
    EXPECT_EQ(m.GetState(), 3);
    int strokes = 0;
    // PushBlock lays the whole push as keys at once, so the strokes can be counted before any of
    // them is drawn.
    const auto& keys = m.GetKeys();
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i]->Frame == 16 && keys[i - 1]->Frame == 11) {
            ++strokes;
            EXPECT_NEAR(keys[i - 1]->X - keys[i]->X, 10, 1e-9);
            EXPECT_NEAR(keys[i]->Time - keys[i - 1]->Time, 0.4, 1e-9);
            EXPECT_TRUE(keys[i]->Reversed);
            EXPECT_EQ(keys[i]->GetSpriteName(), "characters/servicepush");
        }
    // Strokes until he stands at x 290 or left of it.
    EXPECT_EQ(strokes, static_cast<int>(std::ceil((standAt - 290) / 10)));
    // The first stroke to reach x 290 is the last, so he ends less than 10 px beyond it: from 565,
    // say, 27.5 rounds up to 28 strokes and he ends at 285.
    EXPECT_LE(m.LastKey()->X, 290);
    EXPECT_GT(m.LastKey()->X, 280);
    EXPECT_EQ(m.LastKey()->Frame, 19);
    EXPECT_NEAR(m.LastKey()->Time - keys[keys.size() - 2]->Time, 0.08, 1e-9);
    // Seen in the frame after the clock has passed the last key.
    EXPECT_NEAR(RunUntil([&] { return m.GetState() != 3; }, 60, [&] { m.Draw(); }), strokes * 0.4 + 0.08,
                2 * FrameTime + 1e-9);
    // Leaving state 3 does not itself start an action; that takes one more draw.
    m.Draw();
    EXPECT_EQ(m.GetState(), 1) << "free again, on to an idle action";
}

} // namespace
