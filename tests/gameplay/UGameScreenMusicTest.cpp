// The game screen's music cues, heard through the mixer pulled offline: the
// level music and the silent scary track from the start, the jingle after a
// won sub-level with the level music stopped and started again, the scary
// music while time runs short, both tracks faded and stopped at the end.

#include "tests/gameplay/GameFixture.h"

#include <algorithm>
#include <cmath>

using namespace gametest;

namespace {

class GameMusic : public GameTest {
protected:
    GameMusic() { MusicTone = true; }
    // The loudest sample of the last frame's output.
    double Loudness() const {
        double peak = 0;
        for (float s : Audio)
            peak = std::max(peak, std::fabs(static_cast<double>(s)));
        return peak;
    }
    static double Controller(const std::string& Id) {
        return USoundEngine::SoundEngine->Performance->PathController(Sound(Id)->AudioPath);
    }
};

TEST_F(GameMusic, TheLevelMusicPlaysFromTheStartWithTheScaryTrackRunningSilently) {
    Continue(1, 2);
    Frame(5);
    EXPECT_EQ(Voices("tracks/level01"), 1);
    EXPECT_EQ(Voices("tracks/scary"), 1);
    EXPECT_EQ(Controller("tracks/level01"), 127);
    EXPECT_EQ(Controller("tracks/scary"), 0);
    EXPECT_GT(Loudness(), 0);
}

TEST_F(GameMusic, AfterAWinTheMusicStopsTheJinglePlaysAndTheMusicStartsAgainLater) {
    TGameScreen& g = Continue(1, 2);
    StartPlaying();
    Frame(10);
    ASSERT_GT(Loudness(), 0);
    Manager->CompleteSubLevel();
    EXPECT_EQ(Voices("fx/jingle 2"), 1) << "the jingle is set for 1 s after the win";
    // "Jingle2Duration" is 4: the music starts again 5 s after the win.
    std::vector<double> loudness;
    for (int i = 0; i < 600; ++i) {
        Frame();
        loudness.push_back(Loudness());
    }
    EXPECT_EQ(g.State, gsWaiting) << "the next sub-level leaves the music alone";
    EXPECT_GT(loudness[50], 0) << "fading out";
    for (size_t i = 103; i < 500; ++i)
        ASSERT_EQ(loudness[i], 0) << "silent " << (i + 1) * 0.01 << " s after the win";
    EXPECT_GT(loudness[503], 0) << "a stop and a later start of the same track leave the start playing";
    EXPECT_GT(loudness[599], 0);
    EXPECT_EQ(Voices("tracks/level01"), 1);
}

TEST_F(GameMusic, WhenTimeRunsShortTheScaryMusicTakesOverOnceAndTheEndFadesItOut) {
    // The empty bar does not end the sub-level, which would end the scary music.
    SetRoot("CheatCode", UGameScreen::NoLoseCode);
    TGameScreen& g = Continue(1, 2);
    StartPlaying();
    SetTimeLimit("4");
    ASSERT_TRUE(RunUntil([&] { return g.TimeBar->IsScary(); }, 600));
    Frame();
    EXPECT_TRUE(g.ScaryPlaying);
    EXPECT_EQ(g.MessageRoll->Kind, 1) << "the hurry message";
    EXPECT_EQ(g.ScaryTimer, 10000);
    Frame(210);
    EXPECT_EQ(Controller("tracks/scary"), 127);
    EXPECT_EQ(Controller("tracks/level01"), 0);

    g.FinishGame(nullptr);
    Frame(50);
    EXPECT_LT(Controller("tracks/scary"), 127) << "the scary track is the one faded out";
    EXPECT_GT(Voices("tracks/scary"), 0);
    Frame(55);
    EXPECT_EQ(Voices("tracks/scary"), 0);
    EXPECT_EQ(Voices("tracks/level01"), 0);
    EXPECT_EQ(Loudness(), 0);
}

} // namespace
