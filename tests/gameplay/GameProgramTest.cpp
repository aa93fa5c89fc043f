// The whole program with the game screen: the window on SDL's dummy drivers,
// a fake clock of one timer interval a frame, clicks and keys as SDL events.
// A level is played through its seven sub-levels, each won by F5 with the
// cheat name.

#include "tests/frame/ProgramFixture.h"

#include "engine/UUtils.h"
#include "frame/UManager.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"
#include "gameplay/UGameScreen.h"

#include <string>
#include <vector>

namespace {

using programtest::ProgramTest;

class GameProgram : public ProgramTest {
protected:
    struct MapLog : TMapScreenBase {
        std::vector<std::string>* Log;
        explicit MapLog(std::vector<std::string>* L) : Log(L) {}
        void Show(bool PlayAny, int Level, bool Final) override {
            Log->push_back(std::to_string(PlayAny) + " " + std::to_string(Level) + " " +
                           std::to_string(Final));
        }
    };

    void SetUp() override {
        ProgramTest::SetUp();
        factories.GameScreen = [](int Level, int SubLevel, double Score, double LifeScore, int Lives,
                                  bool PlayAny, IManager* M) {
            return std::make_unique<TGameScreen>(Level, SubLevel, Score, LifeScore, Lives, PlayAny, M);
        };
        factories.Map = [this](IManager*) { return std::make_unique<MapLog>(&Maps); };
        CopyBuiltBundles();
    }

    // Running, with a player of that name (tips off) whose game has begun.
    TGameScreen& StartGame(const std::string& Name) {
        StartToRunning();
        TManager* m = form->GetManager();
        TPlayer* p = m->GetPlayer(1);
        p->Empty = false;
        p->Name = Name;
        p->Tips->SetDisabled(true);
        m->SetPlayerIdx(1);
        UUtils::SetRandSeed(7);
        m->ContinueGame();
        return *static_cast<TGameScreen*>(m->GetGameScreen());
    }

    std::vector<std::string> Maps;
};

TEST_F(GameProgram, ALevelIsPlayedThroughAllSevenSubLevelsToTheMapWithItsTrophy) {
    TGameScreen& g = StartGame("quibzen");
    TPlayer* p = form->GetManager()->GetCurrentPlayer();
    for (int sub = 1; sub <= 7; ++sub) {
        ASSERT_TRUE(RunUntil([&] { return g.State == gsWaiting && g.Shutter == shClosed; }, 3000)) << sub;
        EXPECT_EQ(g.SubLevel, sub);
        EXPECT_EQ(p->SubLevel, sub);
        Click(400, 300);
        ASSERT_TRUE(RunUntil([&] { return g.Shutter == shOpen; }, 200)) << sub;
        ASSERT_EQ(g.State, gsPlaying) << sub;
        Key(SDLK_F5);
        EXPECT_EQ(g.State, gsWon) << sub;
    }
    ASSERT_TRUE(RunUntil([&] { return !Maps.empty(); }, 2000));
    EXPECT_EQ(Maps, std::vector<std::string>{"0 1 0"});
    EXPECT_EQ(p->Level, 2);
    EXPECT_EQ(p->SubLevel, 1);
    EXPECT_GT(p->Score, 0);
    EXPECT_GT(p->Years[1][0], 0) << "construction years for the time played";
}

TEST_F(GameProgram, F5WithAnyOtherNameLeavesTheSubLevelRunning) {
    TGameScreen& g = StartGame("Quibzen");
    ASSERT_TRUE(RunUntil([&] { return g.State == gsWaiting && g.Shutter == shClosed; }, 3000));
    Click(400, 300);
    ASSERT_TRUE(RunUntil([&] { return g.Shutter == shOpen; }, 200));
    ASSERT_EQ(g.State, gsPlaying);
    Key(SDLK_F5);
    Frame();
    EXPECT_EQ(g.State, gsPlaying);
}

} // namespace
