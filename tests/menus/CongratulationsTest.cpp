#include "ScreensFixture.h"

#include "engine/UFont.h"
#include "engine/UParticleExplosion.h"
#include "engine/USprite.h"
#include "frame/UPlayer.h"
#include "menus/UFireWork.h"
#include "menus/UGCongratulationsScreen.h"

#include <algorithm>
#include <cmath>

namespace {

TSprite* Frame0(const std::string& Id) {
    return USpritePool::SpritePool->GetSequence(Id)->GetSprite(0);
}

struct CongratsTest : ScreensFixture {
    TCongratulationsScreen* Congrats = nullptr;
    mgrtest::TScreenLog ScoresLog;
    void SetUp() override {
        ScreensFixture::SetUp();
        LoadFolders({"ui/credits", "ui/congrats", "ui/options", "ui/highscores", "fonts"});
        SilentSounds();
        UUtils::SetRandSeed(11);
        Factories.Congratulations = [this](IManager* m) {
            auto s = std::make_unique<TCongratulationsScreen>(m);
            Congrats = s.get();
            return s;
        };
        Factories.HighScores = [this](IManager* m) {
            return std::make_unique<mgrtest::TFakeHighScores>(&ScoresLog, "HighScores", m);
        };
        MakeManager();
    }
    // The current player has finished Passes adventures (0 to 3), the last
    // one with Years construction years.
    void Finished(int Passes, double Years) {
        ASSERT_LE(Passes, TPlayer::PassesWithYears);
        TPlayer* p = Manager->GetCurrentPlayer();
        p->SetPass(Passes);
        p->Years = {};
        if (Passes > 0)
            p->Years[3][static_cast<size_t>(Passes - 1)] = Years;
    }
    // The screen shown for that player, drawn once without fireworks.
    TShot ShownFor(int Passes, double Years) {
        Finished(Passes, Years);
        Manager->ShowCongratulations();
        Frame(0);
        return Shot();
    }
    TFireWork& Fire() { return *Congrats->FireWork->FireWork; }
};

} // namespace

TEST_F(CongratsTest, TheYearsRoundHalvesToEvenAndEndAtX395WithTheRankTextBelow) {
    Congrats->FireWork->SetEnabled(false);
    TFont font("font02");
    int w = 0, h = 0;
    font.TextExtent("1234", w, h);
    const std::set<int> text = Footprint([&] { font.TextOut("1234", 395 - w, 290); });
    // 1234.5 years exceed the fourth threshold of the demo's "Ranks" (1100).
    const std::set<int> rank = Footprint([] { Frame0("ui/highscores/ranktxt04")->Draw(205, 343); });
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(rank.empty());

    const TShot years = ShownFor(1, 1234.5);
    const TShot none = ShownFor(0, 0); // no adventure finished: neither years nor rank
    const std::set<int> changed = Changed(years, none);
    size_t onText = 0, onRank = 0;
    for (int i : changed) {
        EXPECT_TRUE(text.count(i) || rank.count(i)) << "x " << i % 800 << " y " << i / 800;
        onText += text.count(i);
        onRank += rank.count(i);
    }
    // The pictures drawn over the text (the congratulations picture's lines)
    // hide a few of its pixels.
    EXPECT_GT(onText, text.size() * 8 / 10);
    EXPECT_GT(onRank, rank.size() * 8 / 10);

    EXPECT_EQ(ShownFor(1, 1233.5), years) << "1233.5 is 1234 too";
    EXPECT_NE(ShownFor(1, 1235.5), years) << "1235.5 is 1236";
    EXPECT_EQ(ShownFor(2, 1234.5), years) << "the years of the adventure just finished";
}

TEST_F(CongratsTest, ThePictureIsCutAfterTheThirdAdventureAndWholeForAnEarlierPass) {
    Congrats->FireWork->SetEnabled(false);
    struct Case {
        int Passes;
        bool Cut;
    };
    const TShot whole = ShownFor(1, 100);
    // A lower pass after a higher one sees the whole picture again.
    for (Case c : {Case{3, true}, Case{1, false}, Case{3, true}, Case{2, false}}) {
        const TShot shot = ShownFor(c.Passes, 100);
        const TKey& k = Congrats->RankWidget->GetCurrent();
        EXPECT_EQ(k.GetSpriteName(), "ui/congrats/congrats01");
        EXPECT_EQ(k.X, 193);
        EXPECT_EQ(k.Y, 136);
        EXPECT_EQ(k.SrcLeft, 0);
        EXPECT_EQ(k.SrcTop, 0);
        EXPECT_EQ(k.SrcRight, c.Cut ? 399 : k.Width) << c.Passes;
        EXPECT_EQ(k.SrcBottom, c.Cut ? 250 : k.Height) << c.Passes;
        // Only the picture's part right of or below the cut differs.
        const std::set<int> changed = Changed(shot, whole);
        EXPECT_EQ(changed.empty(), !c.Cut) << c.Passes;
        for (int i : changed)
            EXPECT_TRUE(i % 800 >= 193 + 399 || i / 800 >= 136 + 250) << "x " << i % 800 << " y " << i / 800;
    }
}

TEST_F(CongratsTest, TheFirstBurstComesInTheSecondFrameThenOneEveryFifthToWholeSecond) {
    Finished(1, 100);
    Manager->ShowCongratulations();
    ASSERT_EQ(Congrats->GetChild(Congrats->ChildCount() - 1), Congrats->FireWork) << "drawn over everything";
    TFireWork& fire = Fire();
    EXPECT_TRUE(fire.Enabled);
    Frame(0.02);
    EXPECT_TRUE(fire.Explosions.empty());
    EXPECT_EQ(Voices("fx/firework"), 0);

    // A frame that bursts takes no time, so the points of the new burst
    // still stand where it started.
    int bursts = 0;
    double sinceLast = 0;
    double interval = 0;
    std::set<uint32_t> colours;
    for (int frame = 0; frame < 400; ++frame) {
        const bool due = fire.Countdown < 0;
        if (frame == 0) {
            EXPECT_TRUE(due) << "the second frame bursts";
        }
        Frame(due ? 0 : 0.02);
        if (!due) {
            sinceLast += 0.02;
            continue;
        }
        ++bursts;
        if (bursts > 1) {
            // The count-down drawn at the last burst, run out to below 0.
            EXPECT_GE(sinceLast, interval - 1e-9);
            EXPECT_LE(sinceLast, interval + 0.02 + 1e-9);
        }
        sinceLast = 0;
        interval = fire.Countdown;
        EXPECT_GE(interval, 0.2);
        EXPECT_LT(interval, 1.0);
        EXPECT_EQ(Voices("fx/firework"), bursts);
        const TParticleExplosion& e = *fire.Explosions.back();
        ASSERT_EQ(e.Particles.size(), 80u);
        const TParticle& first = e.Particles.front();
        EXPECT_GE(first.X, 200);
        EXPECT_LT(first.X, 600);
        EXPECT_GE(first.Y, 100);
        EXPECT_LT(first.Y, 200);
        for (const TParticle& p : e.Particles) {
            EXPECT_EQ(p.X, first.X);
            EXPECT_EQ(p.Y, first.Y);
        }
        const uint32_t rgb = first.Colour | 0xFF000000u;
        EXPECT_NE(std::find(FireworkColours.begin(), FireworkColours.end(), rgb), FireworkColours.end())
            << std::hex << rgb;
        colours.insert(rgb);
    }
    EXPECT_GE(bursts, 6);
    EXPECT_EQ(colours.size(), 4u);
}

TEST_F(CongratsTest, FinishedBurstsLeaveTheFirework) {
    // Two minutes of fireworks: no burst lives longer than the longest
    // particle life ("FireWorkParticleMaxTime" 2 s and a frame for each of
    // its ten steps), and they come at least 0.2 s apart.
    TFireWork fire;
    fire.SetEnabled(true);
    UUtils::SetFrameTime(0.02);
    size_t most = 0;
    for (int frame = 0; frame < 6000; ++frame) {
        fire.Update();
        most = std::max(most, fire.Explosions.size());
        for (const auto& e : fire.Explosions)
            ASSERT_FALSE(e->Finished);
    }
    EXPECT_GE(most, 3u);
    EXPECT_LE(most, 12u);
    // Disabled, it starts nothing more and lets the bursts in the air end.
    fire.SetEnabled(false);
    for (int frame = 0; frame < 150; ++frame)
        fire.Update();
    EXPECT_TRUE(fire.Explosions.empty());
}

TEST_F(CongratsTest, OkOpensTheTableWithoutAutomaticClosingAndNothingElseTakesAClick) {
    Finished(1, 100);
    Manager->ShowCongratulations();
    Frame(0.02);
    // The pictures, the firework's area and the frames.
    for (auto [x, y] :
         std::vector<std::pair<int, int>>{{300, 80}, {400, 150}, {300, 300}, {100, 560}, {650, 540}})
        Click(x, y);
    Frame(0.02);
    EXPECT_EQ(Manager->GetCurrentScreen(), Congrats);
    EXPECT_TRUE(ScoresLog.Lines.empty() || ScoresLog.Lines.back().find("Show") == std::string::npos);

    Click(656 + 10, 542 + 10);
    ASSERT_FALSE(ScoresLog.Lines.empty());
    EXPECT_EQ(ScoresLog.Lines.back(), "HighScores.Show(0,1)");
    EXPECT_NE(Manager->GetCurrentScreen(), Congrats);
}

TEST_F(CongratsTest, TheFireworkGoesOnFromWhereItStoppedAtTheNextVisit) {
    Finished(1, 100);
    Manager->ShowCongratulations();
    for (int i = 0; i < 30; ++i)
        Frame(0.02);
    const double countdown = Fire().Countdown;
    const size_t flying = Fire().Explosions.size();
    ASSERT_GT(flying, 0u);
    Manager->ShowMainMenu();
    for (int i = 0; i < 30; ++i)
        Frame(0.02);
    Manager->ShowCongratulations();
    EXPECT_EQ(Fire().Countdown, countdown);
    EXPECT_EQ(Fire().Explosions.size(), flying);
}
