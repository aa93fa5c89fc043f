#include "ScreensFixture.h"

#include "engine/UFont.h"
#include "engine/USprite.h"
#include "frame/UPlayer.h"
#include "menus/UGCreditsScreen.h"
#include "menus/UGHighScoresScreen.h"

#include <cmath>

namespace {

TSprite* Frame0(const std::string& Id) {
    return USpritePool::SpritePool->GetSequence(Id)->GetSprite(0);
}

struct CreditsTest : ScreensFixture {
    TGCreditsScreen* Credits = nullptr;
    void SetUp() override {
        ScreensFixture::SetUp();
        LoadFolders({"ui/credits", "fonts"});
        WithGameScreen();
        Factories.Credits = [this](IManager* m) {
            auto s = std::make_unique<TGCreditsScreen>(m);
            Credits = s.get();
            return s;
        };
        MakeManager();
    }
    // The logo and the lines as they stand with the logo's top at Top;
    // returns the height of the block.
    static int DrawBlock(int Top) {
        TFont font("font03");
        TSprite* logo = Frame0("ui/credits/vesmarklogo");
        logo->Draw((800 - logo->Width) / 2 - 10, Top);
        int y = Top + logo->Height;
        for (const std::string& line : TGCreditsScreen::CreditLines()) {
            const std::string text = UUtils::LowerAscii(line);
            int w = 0, h = 0;
            font.TextExtent(text, w, h);
            font.TextOut(text, (800 - w) / 2 - 10, y);
            y += static_cast<int>(std::nearbyint(h * 1.5));
        }
        return y - Top;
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
    // The main menu (an empty screen here).
    bool AtMainMenu() const {
        TGWidget* s = Manager->GetCurrentScreen();
        return s != Scores && s != nullptr;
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
    // The block starts again at the bottom once its bottom is above the
    // window's top (147).
    const int height = DrawBlock(0);
    Credits->ScrollY = 147 - height;
    Frame(0);
    EXPECT_EQ(Credits->ScrollY, 147 - height) << "its bottom at 147 is not above it";
    Credits->ScrollY = 146.5 - height; // rounds to 146, halves to even
    Frame(0);
    EXPECT_EQ(Credits->ScrollY, 514);
}

TEST_F(CreditsTest, TheLogoAndTheLinesAreCentredTenPixelsLeftInTheWindow) {
    // The block at 200.5 (drawn from 200) against a block out of sight: the
    // pixels that differ are those of the block drawn by hand, inside the
    // window between the frames.
    const std::set<int> block = Footprint([] { DrawBlock(200); });
    Manager->ShowCredits(false);
    Credits->ScrollY = 200.5;
    Frame(0);
    const TShot shown = Shot();
    Credits->ScrollY = -100000;
    Frame(0);
    size_t inWindow = 0;
    for (int i : block)
        inWindow += i / 800 >= 147 && i / 800 < 514;
    size_t matched = 0;
    for (int i : Changed(shown, Shot())) {
        EXPECT_TRUE(block.count(i)) << "x " << i % 800 << " y " << i / 800;
        EXPECT_TRUE(i / 800 >= 147 && i / 800 < 514) << "y " << i / 800;
        matched += block.count(i);
    }
    // The title picture and the button cover a few of them.
    EXPECT_GT(matched, inWindow * 9 / 10);
}

TEST_F(CreditsTest, EscapeLeavesToTheGameOrTheMainMenu) {
    Manager->ContinueGame();
    ASSERT_NE(Manager->GetGameScreen(), nullptr);
    Manager->ShowCredits(false);
    Key(27);
    EXPECT_NE(Manager->GetCurrentScreen(), Credits) << "main menu";
    EXPECT_NE(Manager->GetCurrentScreen(), Manager->GetGameScreen());
    EXPECT_NE(Manager->GetCurrentScreen(), nullptr);
    Manager->ShowCredits(true);
    Key(13);
    EXPECT_EQ(Manager->GetCurrentScreen(), Credits) << "only Escape leaves";
    Key(27);
    EXPECT_EQ(Manager->GetCurrentScreen(), Manager->GetGameScreen()) << "back to the game";
}

TEST_F(ScoresTest, TheTableShowsSevenRowsWithNamesInCapitalsMedalsAndRanks) {
    // Three rows and four empty ones; the table drawn by hand from the
    // pictures and fonts: background, rows, the button over them.
    Manager->AddHighScore("ann b2", 900, 5, 2);
    Manager->AddHighScore("zed", 500, 0, -1);
    Manager->AddHighScore("x", 300, 2, 9); // a damaged row's rank: no picture
    Manager->ShowHighScores(false, false);
    Frame(0);
    const TShot shown = Shot();

    TFont names("font01"), scores("font03");
    DeviceFixture::ClearTo(0);
    Frame0("ui/highscores/highscores")->Draw(0, 0);
    struct Row {
        const char* Name;
        const char* Score;
        int MedalsWidth;
        const char* Rank;
    };
    const Row rows[7] = {{"ANN B2", "900", 132, "ui/highscores/rank02"},
                         {"ZED", "500", 0, nullptr},
                         {"X", "300", 88, nullptr},
                         {"KEINE", "0", 0, nullptr},
                         {"KEINE", "0", 0, nullptr},
                         {"KEINE", "0", 0, nullptr},
                         {"KEINE", "0", 0, nullptr}};
    for (int i = 0; i < 7; ++i) {
        const Row& r = rows[i];
        if (r.MedalsWidth > 0)
            Frame0("ui/highscores/medals")
                ->DrawRect(TRect{0, 0, r.MedalsWidth, 75}, 255, 420, 61 * i + 118, 1, 0);
        names.TextOut(r.Name, 110, 61 * i + 140);
        scores.TextOut(r.Score, 560, 61 * i + 144);
        if (r.Rank)
            Frame0(r.Rank)->Draw(690, 61 * i + 117);
    }
    Frame0("ui/help/btdone")->Draw(670, 542);
    const std::set<int> differ = Changed(shown, Shot());
    EXPECT_TRUE(differ.empty()) << differ.size() << " pixels differ, the first at x " << *differ.begin() % 800
                                << " y " << *differ.begin() / 800;
}

TEST_F(ScoresTest, WithoutAFinishedAdventureDoneLeavesAtOnce) {
    Manager->ShowHighScores(false, false);
    ASSERT_EQ(Manager->GetCurrentScreen(), Scores);
    EXPECT_FALSE(Scores->HasRank);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(Scores->GetRankImage(i)->Visible);
    Frame(0.02);
    Key(13);
    EXPECT_TRUE(AtMainMenu());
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
    Frame(0.02);
    const TShot table = Shot();

    Key(27);
    EXPECT_EQ(Scores->State, TGHighScoresScreen::psSliding);
    EXPECT_EQ(Manager->GetCurrentScreen(), Scores);
    for (int i = 0; i < 12; ++i)
        Frame(0.02);
    Scores->ParchmentClick(); // a press while it slides does nothing
    Click(100, 300);
    EXPECT_EQ(Manager->GetCurrentScreen(), Scores);
    EXPECT_DOUBLE_EQ(Scores->GetParchment()->GetCurrent().X, -600 + 730 * 0.24 / 0.5);
    for (int i = 0; i < 14; ++i)
        Frame(0.02);
    EXPECT_EQ(Scores->State, TGHighScoresScreen::psShown);
    EXPECT_DOUBLE_EQ(Scores->GetParchment()->GetCurrent().X, 130);
    // The table is darkened below the parchment.
    EXPECT_LT(DeviceFixture::Pixel(20, 20) & 0xFF, table[20 * 800 + 20] & 0xFF);
    Click(130 + 100, 50 + 100); // on the parchment, through the rank board
    EXPECT_TRUE(AtMainMenu());
}

TEST_F(ScoresTest, DoneWhileTheParchmentSlidesGoesToTheMainMenu) {
    FinishedAdventures(2, 500);
    Manager->ShowHighScores(false, false);
    Frame(0.02);
    Key(13);
    Frame(0.02);
    ASSERT_EQ(Scores->State, TGHighScoresScreen::psSliding);
    Key(13);
    EXPECT_TRUE(AtMainMenu());
    // The next visit starts with the table alone, the parchment away.
    Manager->ShowHighScores(false, false);
    EXPECT_EQ(Scores->State, TGHighScoresScreen::psAway);
    EXPECT_EQ(Scores->GetParchment()->GetCurrent().X, -600);
}

TEST_F(ScoresTest, ARankWithoutAPictureShowsNone) {
    // An empty "Ranks" ranks 0; one with eight thresholds ranks 8 below them all.
    for (const char* ranks : {"", "900,800,700,600,500,400,300,200"}) {
        UUtils::Config->Node().attribute("Ranks").set_value(ranks);
        FinishedAdventures(1, 10);
        Manager->ShowHighScores(false, false);
        EXPECT_TRUE(Scores->HasRank);
        EXPECT_FALSE(Scores->GetRankText()->Visible) << ranks;
        for (int i = 0; i < 7; ++i)
            EXPECT_FALSE(Scores->GetRankImage(i)->Visible) << ranks;
        Frame(0.02);
        Key(13); // the parchment slides in, without a rank
        for (int i = 0; i < 30; ++i)
            Frame(0.02);
        EXPECT_EQ(Scores->State, TGHighScoresScreen::psShown);
        Key(13);
        EXPECT_TRUE(AtMainMenu());
    }
}

TEST_F(ScoresTest, AnAutomaticShowingClosesAfterTheCloseTime) {
    const int close = 15; // "CloseHighScoresTime" of the demo
    struct Case {
        const char* What;
        bool KeyAt14, MoveAt14;
        int SecondsToClose;
    };
    for (Case c : {Case{"untouched", false, false, close + 1}, Case{"a key", true, false, close + 1},
                   Case{"a mouse move", false, true, 14 + close + 1}}) {
        Manager->ShowHighScores(true, false);
        int seconds = 0;
        while (Manager->GetCurrentScreen() == Scores && seconds < 60) {
            if (seconds == 14 && c.KeyAt14)
                Key(65);
            if (seconds == 14 && c.MoveAt14)
                Manager->MouseMove(10, 10);
            Frame(1.0);
            ++seconds;
        }
        EXPECT_EQ(seconds, c.SecondsToClose) << c.What;
        EXPECT_TRUE(AtMainMenu()) << c.What;
    }
}

TEST_F(ScoresTest, AnAutomaticShowingForAFinishedAdventureSlidesTheParchmentInFirst) {
    FinishedAdventures(1, 1600);
    Manager->ShowHighScores(true, false);
    for (int i = 0; i < 15; ++i)
        Frame(1.0);
    EXPECT_EQ(Scores->State, TGHighScoresScreen::psAway);
    Frame(1.0);
    EXPECT_EQ(Scores->State, TGHighScoresScreen::psSliding);
    for (int i = 0; i < 15; ++i)
        Frame(1.0);
    EXPECT_EQ(Scores->State, TGHighScoresScreen::psShown);
    EXPECT_EQ(Manager->GetCurrentScreen(), Scores);
    Frame(1.0);
    EXPECT_TRUE(AtMainMenu());
}

TEST_F(ScoresTest, AnAutomaticShowingAfterALongManualVisitCountsDownFromTheStart) {
    // Shown without automatic closing and left with Enter long after the
    // close time: the next automatic showing waits the whole close time.
    Manager->ShowHighScores(false, false);
    Frame(20);
    EXPECT_EQ(Manager->GetCurrentScreen(), Scores) << "no automatic close";
    Key(13);
    Manager->ShowHighScores(true, false);
    Frame(0.02);
    EXPECT_EQ(Manager->GetCurrentScreen(), Scores);
    Frame(14.9);
    EXPECT_EQ(Manager->GetCurrentScreen(), Scores);
    Frame(0.2);
    EXPECT_TRUE(AtMainMenu());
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
