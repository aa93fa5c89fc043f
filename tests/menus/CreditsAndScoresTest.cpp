#include "ScreensFixture.h"

#include "frame/UPlayer.h"
#include "menus/UGCreditsScreen.h"
#include "menus/UGHighScoresScreen.h"

namespace {

struct CreditsTest : ScreensFixture {
    TGCreditsScreen* Credits = nullptr;
    void SetUp() override {
        ScreensFixture::SetUp();
        LoadFolders({"ui/credits", "fonts"});
        Factories.Credits = [this](IManager* m) {
            auto s = std::make_unique<TGCreditsScreen>(m);
            Credits = s.get();
            return s;
        };
        MakeManager();
    }
};

struct ScoresTest : ScreensFixture {
    TGHighScoresScreen* Scores = nullptr;
    void SetUp() override {
        ScreensFixture::SetUp();
        LoadFolders({"ui/highscores", "ui/help", "stuff", "fonts"});
        Factories.HighScores = [this](IManager* m) {
            auto s = std::make_unique<TGHighScoresScreen>(m);
            Scores = s.get();
            return s;
        };
        MakeManager();
    }
    // The current player has finished Passes adventures with Years years each.
    void FinishedAdventures(int Passes, double Years) {
        TPlayer* p = Manager->GetCurrentPlayer();
        p->SetPass(Passes);
        if (Passes > 0)
            p->Years[1][static_cast<size_t>(Passes - 1)] = Years;
    }
};

} // namespace

TEST_F(CreditsTest, TheLinesScrollUpFromTheBottomFrameAndStartAgain) {
    const auto& lines = TGCreditsScreen::CreditLines();
    EXPECT_EQ(lines.size(), 69u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " "), 31);
    for (const std::string& l : lines)
        EXPECT_LE(l.size(), 30u) << l;

    Manager->ShowCredits(false);
    ASSERT_EQ(Manager->GetCurrentScreen(), Credits);
    EXPECT_EQ(Credits->ScrollY, 514);
    Frame(0); // the first frame draws the logo's top at 514
    EXPECT_EQ(Credits->ScrollY, 514);
    for (int i = 0; i < 10; ++i)
        Frame(0.1);
    EXPECT_DOUBLE_EQ(Credits->ScrollY, 494); // 20 pixels a second
    // Once the whole block has passed the window's top it starts again at the bottom.
    Credits->ScrollY = -5000;
    Frame(0.1);
    EXPECT_EQ(Credits->ScrollY, 514);
}

TEST_F(CreditsTest, EscapeLeavesToTheGameOrTheMainMenu) {
    Manager->ShowCredits(false);
    Key(27);
    EXPECT_NE(Manager->GetCurrentScreen(), Credits) << "main menu";
    EXPECT_NE(Manager->GetCurrentScreen(), nullptr);
    Manager->ShowCredits(true);
    Key(13);
    EXPECT_EQ(Manager->GetCurrentScreen(), Credits) << "only Escape leaves";
    Key(27);
    EXPECT_EQ(Manager->GetCurrentScreen(), Manager->GetGameScreen()) << "back to the game";
}

TEST_F(ScoresTest, WithoutAFinishedAdventureDoneLeavesAtOnce) {
    Manager->ShowHighScores(false, false);
    ASSERT_EQ(Manager->GetCurrentScreen(), Scores);
    EXPECT_FALSE(Scores->HasRank);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(Scores->GetRankImage(i)->Visible);
    Frame(0.02);
    Key(13);
    EXPECT_NE(Manager->GetCurrentScreen(), Scores);
}

TEST_F(ScoresTest, TheParchmentSlidesInWithTheRankBeforeTheTableIsLeft) {
    // "Ranks" of the demo: 2400,1900,1500,1100,700,350,100; 1600 years exceed the third.
    FinishedAdventures(1, 1600);
    Manager->ShowHighScores(false, false);
    ASSERT_TRUE(Scores->HasRank);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Scores->GetRankImage(i)->Visible, i == 2) << i;
    EXPECT_TRUE(Scores->GetRankText()->Visible);
    EXPECT_EQ(Scores->GetRankText()->GetImageName(), "ui/highscores/ranktxt03");
    EXPECT_EQ(Scores->GetParchment()->GetCurrent().X, -600);

    Key(27);
    EXPECT_EQ(Scores->State, TGHighScoresScreen::psSliding);
    EXPECT_EQ(Manager->GetCurrentScreen(), Scores);
    Scores->ParchmentClick(); // a press while it slides does nothing
    EXPECT_EQ(Manager->GetCurrentScreen(), Scores);
    for (int i = 0; i < 25; ++i)
        Frame(0.02);
    Frame(0.02);
    EXPECT_EQ(Scores->State, TGHighScoresScreen::psShown);
    EXPECT_DOUBLE_EQ(Scores->GetParchment()->GetCurrent().X, 130);
    Scores->ParchmentClick();
    EXPECT_NE(Manager->GetCurrentScreen(), Scores);
}

TEST_F(ScoresTest, ARankWithoutAPictureShowsNone) {
    UUtils::Config->Node().attribute("Ranks").set_value("");
    FinishedAdventures(1, 5000);
    Manager->ShowHighScores(false, false);
    EXPECT_TRUE(Scores->HasRank);
    EXPECT_FALSE(Scores->GetRankText()->Visible);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(Scores->GetRankImage(i)->Visible);
    Manager->AddHighScore("ann", 500, 1, 9); // a damaged row's rank
    Frame(0.02);
    UseDemoConfig();
}

TEST_F(ScoresTest, AnAutomaticShowingClosesAfterTheCloseTimeUnlessTheMouseMoves) {
    const double close = 15; // "CloseHighScoresTime" of the demo
    Manager->ShowHighScores(true, false);
    for (int i = 0; i < 14; ++i)
        Frame(1.0);
    Key(65); // keys do not restart the count-down
    Manager->MouseMove(10, 10); // a mouse move does
    for (int i = 0; i < 14; ++i)
        Frame(1.0);
    EXPECT_EQ(Manager->GetCurrentScreen(), Scores);
    Frame(1.5);
    EXPECT_NE(Manager->GetCurrentScreen(), Scores);

    // A manual visit left after more than the close time does not make the
    // next automatic showing close in its first frame.
    Manager->ShowHighScores(false, false);
    Frame(close + 5);
    Key(13);
    Manager->ShowHighScores(true, false);
    Frame(0.02);
    EXPECT_EQ(Manager->GetCurrentScreen(), Scores);
}

TEST_F(ScoresTest, MedalsAreCutFromTheStripThreeAtMost) {
    // Two frames that differ only in the medals of row 0: the pixels that
    // change are those of the strip's first 3 x 44 columns at (420, 118).
    Manager->AddHighScore("a", 900, 0, -1);
    Manager->ShowHighScores(false, false);
    Frame(0);
    std::vector<uint32_t> without;
    for (int y = 118; y < 118 + 75; ++y)
        for (int x = 400; x < 600; ++x)
            without.push_back(DeviceFixture::Pixel(x, y));
    Manager->AddHighScore("b", 1000, 5, -1); // row 0 now, five medals
    Manager->AddHighScore("a", 800, 0, -1);  // lower: changes nothing
    Frame(0);
    int minX = 10000, maxX = -1;
    size_t i = 0;
    for (int y = 118; y < 118 + 75; ++y)
        for (int x = 400; x < 600; ++x, ++i)
            if (DeviceFixture::Pixel(x, y) != without[i] && y < 118 + 20) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    EXPECT_GE(minX, 420);
    EXPECT_LT(maxX, 420 + 132);
    EXPECT_GE(maxX, 420 + 88) << "the third medal shows";
}
