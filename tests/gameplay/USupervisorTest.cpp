// The foreman: random idle clips at the left edge over a shadow that never moves.

#include "tests/gameplay/SiteFixtures.h"

#include "gameplay/USupervisor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using sitetest::FrameTime;
using sitetest::Stage;

TEST(Supervisor, PlaysRandomIdleClipsOrStandsThreeToFiveSeconds) {
    Stage stage(17);
    TSupervisor s;
    const TKey& first = *s.GetKeys().front();
    EXPECT_EQ(first.X, 0);
    EXPECT_EQ(first.Y, 430);
    EXPECT_EQ(first.Anchor, akTopLeft);
    EXPECT_EQ(first.FrameSpeed, 10);
    // Clips by number, and the stands on frame 0 of the first clip.
    std::map<std::string, int> clips;
    int stands = 0;
    double lastEnd = -1;
    const auto look = [&] {
        const TKey& end = *s.LastKey();
        if (end.Time == lastEnd)
            return;
        lastEnd = end.Time;
        const TKey& start = *s.GetKeys()[s.GetKeys().size() - 2];
        if (end.Frame == 0) {
            EXPECT_EQ(end.GetSpriteName(), "characters/prorab01");
            EXPECT_GE(end.Time - start.Time, 3);
            EXPECT_LT(end.Time - start.Time, 5);
            ++stands;
        } else {
            const int frames = Stage::Sequence(end.GetSpriteName())->SpriteCount();
            EXPECT_NEAR(end.Time - start.Time, frames / 10.0 - 0.00001, 1e-9);
            ++clips[end.GetSpriteName()];
        }
        EXPECT_EQ(end.X, 0);
        EXPECT_EQ(end.Y, 430);
        EXPECT_TRUE(end.FacingRight);
        EXPECT_FALSE(end.Reversed);
    };
    look();
    for (int i = 0; i < 1800 / FrameTime; ++i) {
        s.Draw();
        look();
        const TKey& shadow = s.Shadow->GetCurrent();
        ASSERT_EQ(shadow.GetSpriteName(), "characters/shadow");
        ASSERT_EQ(shadow.X, 17);
        ASSERT_EQ(shadow.Y, 481);
        ASSERT_EQ(shadow.Alpha, 128);
    }
    int played = 0;
    for (const auto& [name, n] : clips)
        played += n;
    // Half the actions are clips, drawn from 1, 1, 1, 1, 2, 2, 3, 4, 5, 5.
    EXPECT_GT(played, 100);
    EXPECT_GT(stands, 100);
    ASSERT_EQ(clips.size(), 5u);
    EXPECT_GT(clips["characters/prorab01"], clips["characters/prorab02"]);
    EXPECT_GT(clips["characters/prorab02"], clips["characters/prorab03"]);
    EXPECT_GT(clips["characters/prorab05"], clips["characters/prorab04"]);
}

TEST(Supervisor, DrawsHisShadowUnderHim) {
    Stage stage(3);
    TSupervisor s;
    DeviceFixture::ClearTo(0xFFFFFF);
    s.Draw();
    // The shadow below his feet is drawn; the back buffer shows more than white there.
    int marked = 0;
    for (int y = 481; y < 481 + Stage::Sequence("characters/shadow")->Height; ++y)
        for (int x = 17; x < 17 + Stage::Sequence("characters/shadow")->Width; ++x)
            marked += DeviceFixture::Pixel(x, y) != 0xFFFFFF;
    EXPECT_GT(marked, 0);
}

} // namespace
