// The game screen's head-up display and frame: the level and score texts,
// the life picture and its flashing, bricks hidden while the shutter moves,
// the bursts of vanishing figures.

#include "tests/gameplay/GameFixture.h"

#include "engine/UFont.h"
#include "engine/UParticleExplosion.h"
#include "gameplay/UBrick.h"

#include <vector>

using namespace gametest;

namespace {

class GameHud : public GameTest {
protected:
    // The back buffer's pixels of a rectangle, row by row.
    static std::vector<uint32_t> Grab(int X, int Y, int W, int H) {
        std::vector<uint32_t> px;
        for (int y = Y; y < Y + H; ++y)
            for (int x = X; x < X + W; ++x)
                px.push_back(DeviceFixture::Pixel(x, y));
        return px;
    }
    // Whether the last frame shows Text in Font at (X, Y): every pixel that
    // the text covers fully has the text's colour. The text alone is drawn
    // on black and on white to tell those pixels.
    static bool TextShown(const TFont& Font, const std::string& Text, int X, int Y) {
        int w = 0, h = 0;
        Font.TextExtent(Text, w, h);
        const std::vector<uint32_t> frame = Grab(X, Y, w, h);
        DeviceFixture::ClearTo(0x000000);
        Font.TextOut(Text, X, Y);
        const std::vector<uint32_t> onBlack = Grab(X, Y, w, h);
        DeviceFixture::ClearTo(0xFFFFFF);
        Font.TextOut(Text, X, Y);
        const std::vector<uint32_t> onWhite = Grab(X, Y, w, h);
        int covered = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
            if (onBlack[i] != onWhite[i])
                continue;
            ++covered;
            if (frame[i] != onBlack[i])
                return false;
        }
        EXPECT_GT(covered, 20) << Text;
        return covered > 20;
    }
};

TEST_F(GameHud, TheLevelAndSubLevelStandAt81127) {
    TGameScreen& g = Continue(3, 5);
    // Past the fade from black.
    Frame(20);
    EXPECT_TRUE(TextShown(*g.LevelFont, "3/5", 81, 127));
    Frame();
    EXPECT_FALSE(TextShown(*g.LevelFont, "3/4", 81, 127));
}

TEST_F(GameHud, TheDisplayedScoreIsRoundedHalvesToEvenAt2583) {
    struct Case {
        double Score;
        const char* Shown;
        const char* NotShown;
    };
    for (const Case& c : {Case{1234.5, "1234", "1235"}, Case{1235.5, "1236", "1235"}, Case{0, "0", "1"}}) {
        TGameScreen& g = Continue(1, 2, 3, c.Score);
        EXPECT_EQ(g.DisplayedScore, c.Score);
        Frame(20);
        EXPECT_TRUE(TextShown(*g.ScoreFont, c.Shown, 25, 83)) << c.Score;
        Frame();
        EXPECT_FALSE(TextShown(*g.ScoreFont, c.NotShown, 25, 83)) << c.Score;
    }
}

TEST_F(GameHud, TheLifePictureShowsTheLivesAndFlashesFiveTimesInASecond) {
    for (int lives = 1; lives <= 5; ++lives) {
        TGameScreen& g = Continue(1, 2, lives);
        Frame();
        const TKey& k = g.LifeIcon->GetCurrent();
        EXPECT_EQ(k.GetSpriteName(), "stuff/life0" + std::to_string(lives));
        EXPECT_EQ(k.X, 734);
        EXPECT_EQ(k.Y, 57);
        EXPECT_EQ(k.CurrentFrameIndex(), 0);
    }
    TGameScreen& g = Continue(1, 2, 3);
    Frame();
    g.UpdateLifeIcon(true);
    std::vector<int> frames;
    for (int i = 0; i < 110; ++i) {
        frames.push_back(g.LifeIcon->GetCurrent().CurrentFrameIndex());
        Frame();
    }
    int flashes = 0;
    for (size_t i = 1; i < frames.size(); ++i)
        flashes += frames[i] < frames[i - 1] ? 1 : 0;
    EXPECT_EQ(flashes, 5);
    EXPECT_EQ(frames[12], 2) << "0.12 s into the first flash";
    EXPECT_EQ(frames.back(), 0);
}

TEST_F(GameHud, ARollingBrickIsHiddenWhileTheShutterIsNotOpen) {
    TGameScreen& g = Continue(1, 2);
    g.AddBrick(420, 220);
    IBrick* brick = g.Bricks.back().get();
    Frame(5);
    EXPECT_EQ(brick->GetState(), 0);
    EXPECT_EQ(brick->Time, 0) << "not drawn behind the closed shutter";
    StartPlaying();
    const double t = brick->Time;
    Frame(5);
    EXPECT_GT(brick->Time, t) << "drawn once the shutter is open";
}

TEST_F(GameHud, OnlyAFigureStrictlyBetweenX100And800BurstsWithItsSound) {
    TGameScreen& g = Continue(1, 2);
    TAnimation figure;
    figure.LastKey()->SetSprite("characters/worker04");
    for (double x : {100.0, 800.0, 850.0, -20.0}) {
        figure.LastKey()->X = x;
        g.ExplodeAnimation(&figure);
    }
    EXPECT_TRUE(g.Explosions.empty());
    EXPECT_EQ(Voices("fx/worker explode"), 0);
    figure.LastKey()->X = 101;
    g.ExplodeAnimation(&figure);
    ASSERT_EQ(g.Explosions.size(), 1u);
    EXPECT_FALSE(g.Explosions[0]->Finished);
    EXPECT_EQ(Voices("fx/worker explode"), 1);
}

} // namespace
