// The map screen through a real manager over the demo folder, with a fixed
// frame time of 1/16 s (exact in binary, so key times fall on frames).

#include "ScreensFixture.h"

#include "tests/frame/NullGameScreen.h"

#include "engine/UFont.h"
#include "engine/USoundEngine.h"
#include "engine/USprite.h"
#include "frame/UFader.h"
#include "frame/UPlayer.h"
#include "menus/UGMapScreen.h"
#include "menus/UHistorian.h"
#include "platform/Mixer.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr double Dt = 1.0 / 16;

struct TStubMenu : TMainMenuScreenBase {
    void Show() override {}
};
struct TStubCongratulations : TCongratulationsScreenBase {
    void Show() override {}
};

// The global sound engine, offline, holding the menu music and the press
// sound of the buttons.
struct MenuTrack {
    MenuTrack() {
        USoundEngine::SoundEngine = std::make_unique<TSoundEngine>(0, true, true);
        auto buffer = std::make_shared<SoundBuffer>();
        buffer->Samples.assign(100, 0.25f);
        for (const char* id : {"tracks/menu", "fx/click"})
            USoundEngine::SoundEngine->Sounds.push_back(
                {id, std::make_unique<TSound>(buffer, USoundEngine::SoundEngine->Performance.get(), 0), 2});
    }
    ~MenuTrack() { USoundEngine::SoundEngine.reset(); }
    MenuTrack(const MenuTrack&) = delete;
    MenuTrack& operator=(const MenuTrack&) = delete;
};

struct TStarted {
    int Level = 0;
    int SubLevel = 0;
    bool PlayAny = false;
};

TSprite* Picture(const std::string& Id, int Frame = 0) {
    return USpritePool::SpritePool->GetSequence(Id)->GetSprite(Frame);
}

std::string Lower(const std::string& S) {
    return UUtils::LowerAscii(S);
}

struct MapTest : ScreensFixture {
    MenuTrack Track;
    TMapScreen* Map = nullptr;
    TStubMenu* Menu = nullptr;
    TStubCongratulations* Congratulations = nullptr;
    std::optional<TStarted> Started;
    std::optional<bool> InputEnabled;

    void SetUp() override {
        ScreensFixture::SetUp();
        UUtils::SetRandSeed(7);
        LoadFolders({"ui/mapscreen", "characters", "stuff", "fonts"});
        Factories.Map = [this](IManager* m) {
            auto s = std::make_unique<TMapScreen>(m);
            Map = s.get();
            return s;
        };
        Factories.MainMenu = [this](IManager*) {
            auto s = std::make_unique<TStubMenu>();
            Menu = s.get();
            return s;
        };
        Factories.Congratulations = [this](IManager*) {
            auto s = std::make_unique<TStubCongratulations>();
            Congratulations = s.get();
            return s;
        };
        Factories.GameScreen = [this](int Level, int SubLevel, double, double, int, bool PlayAny, IManager*) {
            Started = TStarted{Level, SubLevel, PlayAny};
            return std::make_unique<TNullGameScreen>();
        };
        MakeManager();
        Manager->SetInputCallback([this](bool Enabled) { InputEnabled = Enabled; });
    }

    // Player 1, a saved profile, at that level, sub-level and adventure.
    TPlayer* UsePlayer(int Level, int SubLevel, int Pass) {
        TPlayer* p = Manager->GetPlayer(1);
        p->Empty = false;
        p->Name = "ann";
        p->Level = Level;
        p->SubLevel = SubLevel;
        p->SetPass(Pass);
        Manager->SetPlayerIdx(1);
        return p;
    }
    void Run(double Seconds) {
        const long n = std::lrint(Seconds / Dt);
        for (long i = 0; i < n; ++i)
            Frame(Dt);
    }
    void Click(int X, int Y) {
        Manager->MouseDown(X, Y);
        Manager->MouseUp(X, Y);
    }
    void DoubleClick(int X, int Y) {
        Click(X, Y);
        Manager->DblClick(X, Y);
        Click(X, Y);
    }
    // A point inside pin i.
    static TPoint OnPin(int I) {
        const TPoint& p = UGMapScreen::PinPositions[static_cast<size_t>(I - 1)];
        return TPoint{p.X + 10, p.Y + 9};
    }
    void ClickPin(int I) { Click(OnPin(I).X, OnPin(I).Y); }
    std::string PinImage(int I) { return Lower(Map->Pin(I)->GetImageName()); }

    // The back buffer's pixels of a rectangle, row by row.
    static std::vector<uint32_t> Pixels(int Left, int Top, int Right, int Bottom) {
        std::vector<uint32_t> out;
        for (int y = Top; y < Bottom; ++y)
            for (int x = Left; x < Right; ++x)
                out.push_back(DeviceFixture::Pixel(x, y));
        return out;
    }
};

int SlotX(int I) {
    return (I - 1) * 57;
}

// The map picture with the seven rings and, where Ribbons holds a frame, the
// ribbon and the small trophy of the slot.
void DrawShelf(const std::array<int, 7>& Ribbons) {
    Picture("ui/mapscreen/mapscreen")->Draw(0, 0);
    for (int i = 1; i <= 7; ++i) {
        Picture("ui/mapscreen/trophyring")->Draw(SlotX(i) + 38, 92);
        const int r = Ribbons[static_cast<size_t>(i - 1)];
        if (r >= 0) {
            Picture("ui/mapscreen/trophyribbon", r)->Draw(SlotX(i) + 55, 144);
            Picture("ui/mapscreen/smalltrophy" + UUtils::IntToStr2(i))->Draw(SlotX(i) + 42, 97);
        }
    }
}

} // namespace

TEST(MapPath, AnglesAreTurnsClockwiseFromPlusX) {
    struct Case {
        double dx, dy, turns;
    } cases[] = {{1, 0, 0}, {0, 1, 0.25}, {-1, 0, 0.5}, {0, -1, 0.75}, {1, 1, 0.125}, {1, -1, 0.875}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(UGMapScreen::PathAngle(c.dx, c.dy), c.turns) << c.dx << "," << c.dy;
    EXPECT_EQ(UGMapScreen::MakePoint(3, -4), (TPoint{3, -4}));
}

TEST_F(MapTest, AWonLevelSendsItsTrophyToTheShelfAndDrawsTheRoadToTheNextSite) {
    TPlayer* p = UsePlayer(4, 1, 0);
    Manager->ShowMap(false, 3, false);
    ASSERT_EQ(Manager->GetCurrentScreen(), Map);
    EXPECT_EQ(p->Completions[3], 1);

    // The trophy: centred at (450, 250) at full size, on its slot at 54/185 one second later.
    const TKey& t0 = Map->FlyingTrophy->GetCurrent();
    EXPECT_EQ(t0.GetSpriteName(), "ui/mapscreen/trophy03");
    EXPECT_EQ(t0.Anchor, akCentre);
    EXPECT_EQ(t0.X, 450);
    EXPECT_EQ(t0.Y, 250);
    EXPECT_EQ(t0.Scale, 1);
    EXPECT_FALSE(t0.Hidden);
    // The information: level 3 completed, the road to pin 4 not begun.
    EXPECT_EQ(Map->GetShownLevel(), 3);
    EXPECT_EQ(Map->InfoPicture->GetCurrent().GetSpriteName(), "ui/mapscreen/nfoscrollpic32");
    EXPECT_EQ(Map->InfoPercent->GetCurrent().CurrentFrameIndex(), 7);
    EXPECT_EQ(Map->InfoScroll->GetCurrent().CurrentFrameIndex(), 13) << "open at once";

    Run(0.5);
    const TKey& t1 = Map->FlyingTrophy->GetCurrent();
    EXPECT_DOUBLE_EQ(t1.X, (450 + 183) / 2.0);
    EXPECT_DOUBLE_EQ(t1.Y, (250 + 124) / 2.0);
    EXPECT_DOUBLE_EQ(t1.Scale, (1 + 54 / 185.0) / 2);
    EXPECT_FALSE(Map->FlyingTrophy->IsFinished());
    Run(0.5);
    EXPECT_TRUE(Map->FlyingTrophy->IsFinished());
    const TKey& t2 = Map->FlyingTrophy->GetCurrent();
    EXPECT_EQ(t2.X, 183);
    EXPECT_EQ(t2.Y, 124);
    EXPECT_DOUBLE_EQ(t2.Scale, 54 / 185.0);
    EXPECT_TRUE(t2.Hidden);

    // The road from pin 3 to pin 4 (stretch 2) is wiped in from 1.5 s for 2 s.
    Run(0.4375); // 1.4375 s
    EXPECT_EQ(Map->PathImage->GetCurrent().GetSpriteName(), "");
    EXPECT_EQ(Map->Arrow->GetCurrent().GetSpriteName(), "");
    Run(Dt); // 1.5 s
    const TKey& w0 = Map->PathImage->GetCurrent();
    EXPECT_EQ(w0.GetSpriteName(), "ui/mapscreen/path03");
    EXPECT_EQ(w0.SrcRight - w0.SrcLeft, 0);
    const TKey& a0 = Map->Arrow->GetCurrent();
    EXPECT_EQ(a0.GetSpriteName(), "ui/mapscreen/arrow");
    EXPECT_EQ(a0.X, 154);
    EXPECT_EQ(a0.Y, 213);
    Run(1.0); // 2.5 s: half of it shows
    const TKey& w1 = Map->PathImage->GetCurrent();
    EXPECT_DOUBLE_EQ(w1.SrcRight - w1.SrcLeft, w1.Width / 2.0);
    EXPECT_EQ(Map->GetInfoLevel(), 3) << "the arrow has not arrived";
    EXPECT_EQ(Map->GetSelection()->GetCurrent().GetSpriteName(), "") << "the ring waits";
    // The arrow arrives at 1.5 + 2 x 50 / 67 s, and the information turns to
    // level 4, sub-level 1.
    Run(0.5); // 3.0 s
    EXPECT_TRUE(Map->Arrow->IsFinished());
    EXPECT_EQ(Map->Arrow->GetCurrent().X, 104);
    EXPECT_EQ(Map->Arrow->GetCurrent().Y, 222);
    EXPECT_EQ(Map->GetInfoLevel(), 4);
    Run(0.4375); // 3.4375 s
    const TKey& w2 = Map->PathImage->GetCurrent();
    EXPECT_LT(w2.SrcRight - w2.SrcLeft, w2.Width);
    EXPECT_EQ(Map->GetSelection()->GetCurrent().GetSpriteName(), "");
    Run(Dt); // 3.5 s: the whole road, and the ring on pin 4
    const TKey& w3 = Map->PathImage->GetCurrent();
    EXPECT_EQ(w3.SrcRight - w3.SrcLeft, w3.Width);
    const TKey& ring = Map->GetSelection()->GetCurrent();
    EXPECT_EQ(ring.GetSpriteName(), "ui/mapscreen/selection");
    EXPECT_EQ(ring.X, 86 + 7);
    EXPECT_EQ(ring.Y, 213 + 7);
    EXPECT_EQ(ring.Alpha, 255);
    Run(1.5); // 5.0 s: the new information has faded in
    EXPECT_EQ(Map->GetShownLevel(), 4);
    EXPECT_EQ(Map->InfoPicture->GetCurrent().GetSpriteName(), "ui/mapscreen/nfoscrollpic41");
    EXPECT_EQ(Map->InfoPicture->GetCurrent().Alpha, 255);
    EXPECT_EQ(Map->InfoPercent->GetCurrent().CurrentFrameIndex(), 0);

    // The completion is saved.
    Manager.reset();
    MakeManager();
    EXPECT_EQ(Manager->GetPlayer(1)->Completions[3], 1);
    EXPECT_EQ(Manager->GetPlayer(1)->Completions[4], 0);
}

// A level won: the shelf while its trophy flies and once it has landed.
struct ShelfCase {
    int pass, won;
    std::array<int, 7> completions;
    std::array<int, 7> inFlight, landed; // ribbon frames, -1 for an empty slot
    int flightRight;                     // the shelf left of this X is clear of the flying trophy
};

struct ShelfTest : MapTest {
    // Each case in a fresh screen: the glints of the shelf trophies (a first
    // pause of at least 1 s) must not have flashed yet.
    void Check(const ShelfCase& c) {
        TPlayer* p = UsePlayer(c.won + 1, 1, c.pass);
        for (int i = 1; i <= 7; ++i)
            p->Completions[static_cast<size_t>(i)] = c.completions[static_cast<size_t>(i - 1)];
        Manager->ShowMap(false, c.won, false);
        Run(0.625); // the opening fade is over, the trophy still flies
        const auto flying = Pixels(38, 92, c.flightRight, 163);
        Run(0.375);
        Frame(Dt); // drawn at 1.0 s: landed
        const auto landed = Pixels(38, 92, 477, 163);

        DeviceFixture::ClearTo(0);
        DrawShelf(c.inFlight);
        EXPECT_EQ(flying, Pixels(38, 92, c.flightRight, 163));
        DeviceFixture::ClearTo(0);
        DrawShelf(c.landed);
        EXPECT_EQ(landed, Pixels(38, 92, 477, 163));
    }
};

TEST_F(ShelfTest, InTheFirstAdventureTheWonSlotStaysEmptyUntilItsTrophyLands) {
    Check({0, 3, {1, 1, 0, 0, 0, 0, 0}, {0, 0, -1, -1, -1, -1, -1}, {0, 0, 0, -1, -1, -1, -1}, 230});
}

TEST_F(ShelfTest, LaterTheWonSlotShowsTheRibbonOfTheEarlierCountUntilTheTrophyLands) {
    // Three and more completions share the last ribbon.
    Check({1, 2, {3, 1, 5, 0, 2, 0, 1}, {2, 0, 2, -1, 1, -1, 0}, {2, 1, 2, -1, 1, -1, 0}, 195});
}

TEST_F(MapTest, TheTimeLineStacksTheYearsOfTheRunningAdventureAndMarksTheFinishedOnes) {
    // "PixelsPerYear" 0,08 of the demo: 100 years are 8 pixels.
    const std::array<double, 7> first{100, 250, 36.5, 31.25, 0.75, 0, 0}; // 8, 20, 3, 2, 0 pixels
    const std::array<double, 7> second{50, 0, 0, 0, 0, 0, 0};             // 4 pixels
    const std::array<double, 7> third{125, 0, 0, 0, 0, 0, 0};             // 10 pixels
    struct TFill {
        int level, top, height;
    };
    struct TMark {
        int number, y;
    };
    struct Case {
        const char* name;
        int pass;
        bool final;
        std::vector<TFill> fills;
        std::vector<TMark> marks;
        int indicatorY; // -1: no indicator and no years
        std::string years;
    } cases[] = {
        // 418.5 years: rounded half to even.
        {"first adventure", 0, false, {{1, 524, 8}, {2, 504, 20}, {3, 501, 3}, {4, 499, 2}}, {}, 492, "418"},
        {"second adventure", 1, false, {{1, 528, 4}}, {{1, 491}}, 521, "50"},
        {"final mode of the second", 2, true, {{1, 528, 4}}, {{1, 491}}, 521, "50"},
        {"fourth adventure", 3, false, {}, {{1, 491}, {2, 520}, {3, 514}}, -1, ""},
    };
    TFont font("font05");
    for (const Case& c : cases) {
        TPlayer* p = UsePlayer(1, 2, c.pass);
        for (int i = 1; i <= 7; ++i) {
            p->Years[static_cast<size_t>(i)][0] = first[static_cast<size_t>(i - 1)];
            p->Years[static_cast<size_t>(i)][1] = second[static_cast<size_t>(i - 1)];
            p->Years[static_cast<size_t>(i)][2] = third[static_cast<size_t>(i - 1)];
        }
        Manager->ShowMap(false, c.final ? 7 : -1, c.final);
        Run(1.0);
        Frame(Dt); // the opening fade is over and a flying trophy has landed
        // Clear of the shelf (small trophy 7 ends at X 476 and Y 151) and of
        // the label below (Y 545).
        const auto upper = Pixels(478, 0, 512, 160);
        const auto lower = Pixels(440, 160, 512, 545);

        DeviceFixture::ClearTo(0);
        Picture("ui/mapscreen/mapscreen")->Draw(0, 0);
        Picture("ui/mapscreen/timeline")->Draw(478, 5);
        for (const TFill& f : c.fills) {
            TSprite* fill = Picture("ui/mapscreen/timelinefill" + UUtils::IntToStr2(f.level));
            fill->DrawRect(TRect{0, 0, fill->Width, f.height}, 128, 483, f.top, 1, 0);
        }
        for (const TMark& m : c.marks)
            Picture("ui/mapscreen/mark" + UUtils::IntToStr2(m.number))->Draw(445, m.y);
        if (c.indicatorY >= 0) {
            Picture("ui/mapscreen/timelineindicator")->Draw(459, c.indicatorY);
            int w = 0, h = 0;
            font.TextExtent(c.years, w, h);
            font.TextOut(c.years, 493 - w, c.indicatorY + 3);
        }
        EXPECT_EQ(upper, Pixels(478, 0, 512, 160)) << c.name;
        EXPECT_EQ(lower, Pixels(440, 160, 512, 545)) << c.name;
    }
}

TEST_F(MapTest, PlayAnyOffersTheLevelsReachedAndPlaysTheChosenOne) {
    // With a finished adventure every level is open.
    UsePlayer(4, 3, 1);
    Manager->ShowMap(true, -1, false);
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(PinImage(i).rfind("ui/mapscreen/yellowpin" + UUtils::IntToStr2(i), 0), 0u) << i;

    UsePlayer(4, 3, 0);
    Manager->ShowMap(true, -1, false);
    for (int i = 1; i <= 7; ++i) {
        const std::string colour = i < 4 ? "yellowpin" : "redpin";
        EXPECT_EQ(PinImage(i).rfind("ui/mapscreen/" + colour + UUtils::IntToStr2(i), 0), 0u) << i;
        EXPECT_EQ(Map->Pin(i)->Checked, i == 1) << i;
    }
    EXPECT_EQ(Map->SelectedPin, 1);
    EXPECT_EQ(Map->GetShownLevel(), 1);
    EXPECT_EQ(Map->InfoPicture->GetCurrent().GetSpriteName(), "ui/mapscreen/nfoscrollpic11");
    EXPECT_EQ(Map->InfoPercent->GetCurrent().GetSpriteName(), "") << "no progress in play-any";
    EXPECT_EQ(Map->GetSelection()->GetCurrent().X, 219 + 7) << "the ring on pin 1 at once";
    EXPECT_EQ(Map->GetSelection()->GetCurrent().GetSpriteName(), "ui/mapscreen/selection");
    Run(0.625);

    // A locked pin shows "locked" for 1 s, then fades out over the next.
    ClickPin(5);
    const TKey& n0 = Map->PinNotice->GetCurrent();
    EXPECT_EQ(n0.GetSpriteName(), "ui/mapscreen/locked");
    EXPECT_EQ(n0.X, 152 + 7);
    EXPECT_EQ(n0.Y, 226 + 7);
    EXPECT_EQ(n0.Alpha, 255);
    EXPECT_FALSE(n0.Hidden);
    Run(1.0);
    EXPECT_EQ(Map->PinNotice->GetCurrent().Alpha, 255);
    Run(0.5);
    EXPECT_EQ(Map->PinNotice->GetCurrent().Alpha, 127.5);
    Run(0.5);
    EXPECT_TRUE(Map->PinNotice->GetCurrent().Hidden);
    EXPECT_EQ(Map->SelectedPin, 1) << "a locked pin is not chosen";

    // An open pin is chosen; a click on the chosen pin unchecks it only.
    ClickPin(2);
    EXPECT_EQ(Map->SelectedPin, 2);
    EXPECT_TRUE(Map->Pin(2)->Checked);
    EXPECT_FALSE(Map->Pin(1)->Checked);
    EXPECT_EQ(Map->GetSelection()->GetCurrent().X, 400 + 7);
    ClickPin(2);
    EXPECT_FALSE(Map->Pin(2)->Checked);
    EXPECT_EQ(Map->SelectedPin, 2);
    Run(2.0);
    EXPECT_EQ(Map->GetShownLevel(), 2);
    EXPECT_EQ(Map->InfoPicture->GetCurrent().GetSpriteName(), "ui/mapscreen/nfoscrollpic21");

    // Play closes an iris on pin 2 in 1 s, then level 2 starts in play-any mode.
    Click(580, 560);
    EXPECT_EQ(Map->Fader->Kind, fkIris);
    EXPECT_EQ(Map->Fader->Centre, (TPoint{400 + 8, 313 + 8}));
    EXPECT_EQ(InputEnabled, false);
    Run(1.0);
    EXPECT_FALSE(Started);
    Run(2 * Dt);
    ASSERT_TRUE(Started);
    EXPECT_EQ(Started->Level, 2);
    EXPECT_EQ(Started->SubLevel, 1);
    EXPECT_TRUE(Started->PlayAny);
    EXPECT_NE(Manager->GetCurrentScreen(), Map);
}

TEST_F(MapTest, PlayClosesAnIrisOnTheCurrentPinAndContinuesTheGame) {
    struct Case {
        const char* name;
        double pressAt;   // seconds after the showing
        bool doubleClick; // on the current pin instead of the play button
        double startsAt;  // the first frame that finds the fader done
        uint8_t kind;     // of the fader after the press
    } cases[] = {
        {"play", 0.625, false, 0.625 + 1.0625, fkIris},
        {"double click on the pin", 0.625, true, 0.625 + 1.0625, fkIris},
        // The opening fade ignores the iris; the game starts when it is done.
        {"play during the opening fade", 0.125, false, 0.5625, fkPlain},
    };
    for (const Case& c : cases) {
        Started.reset();
        UsePlayer(4, 5, 0);
        Manager->ShowMap(false, -1, false);
        Run(c.pressAt);
        if (c.doubleClick) {
            DoubleClick(OnPin(3).X, OnPin(3).Y); // a pin already done: no play
            EXPECT_FALSE(Map->PlayPressed) << c.name;
            DoubleClick(OnPin(4).X, OnPin(4).Y);
        } else {
            Click(580, 560);
        }
        EXPECT_TRUE(Map->PlayPressed) << c.name;
        EXPECT_EQ(Map->Fader->Kind, c.kind) << c.name;
        if (c.kind == fkIris) {
            EXPECT_FALSE(Map->Fader->Reverse);
            EXPECT_EQ(Map->Fader->Duration, 1.0);
            EXPECT_EQ(Map->Fader->Centre, (TPoint{86 + 8, 213 + 8})) << c.name;
        }
        Key(vkEscape);
        EXPECT_EQ(Manager->GetCurrentScreen(), Map) << "Escape does nothing once play is pressed";
        Run(c.startsAt - c.pressAt);
        EXPECT_FALSE(Started) << c.name;
        Frame(Dt);
        ASSERT_TRUE(Started) << c.name;
        EXPECT_EQ(Started->Level, 4);
        EXPECT_EQ(Started->SubLevel, 5);
        EXPECT_FALSE(Started->PlayAny);
    }
}

TEST_F(MapTest, TheMenuMusicPlaysFadesOutWithPlayAndBackInWithTheNextShowing) {
    TSound* music = USoundEngine::SoundEngine->GetSound("tracks/menu");
    EXPECT_TRUE(music->Played) << "started with the screen";
    std::vector<float> out;
    // The music's fade controller after Seconds more of mixing.
    auto controller = [&](double Seconds) {
        const size_t frames = static_cast<size_t>(Seconds * Mixer::SampleRate);
        out.resize(frames * 2);
        music->Performance->Render(out.data(), frames);
        return music->Performance->PathController(music->AudioPath);
    };
    UsePlayer(4, 5, 0);
    Manager->ShowMap(false, -1, false);
    EXPECT_EQ(controller(2.1), 127);
    Run(0.625);
    Click(580, 560);
    const double half = controller(1.0);
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 127);
    EXPECT_EQ(controller(1.1), 0) << "faded out over 2 s";
    Manager->ShowMap(false, -1, false);
    const double rising = controller(1.0);
    EXPECT_GT(rising, 0);
    EXPECT_LT(rising, 127);
    EXPECT_EQ(controller(1.1), 127) << "faded in over 2 s";
}

TEST_F(MapTest, FinalModeShowsTheCompletedSitesAndLeadsToTheCongratulations) {
    UsePlayer(1, 1, 1); // the first adventure is finished
    // An earlier play-any visit leaves pin 1 checked.
    Manager->ShowMap(true, -1, false);
    ASSERT_TRUE(Map->Pin(1)->Checked);

    Manager->ShowMap(false, 7, true);
    EXPECT_FALSE(Map->FindChild("bt_play")->Visible);
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(PinImage(i).rfind("ui/mapscreen/greenpin" + UUtils::IntToStr2(i), 0), 0u) << i;
        EXPECT_FALSE(Map->Pin(i)->Checked) << i;
    }
    EXPECT_EQ(Map->GetShownLevel(), 7);
    EXPECT_EQ(Map->InfoPicture->GetCurrent().GetSpriteName(), "ui/mapscreen/nfoscrollpic72");
    Run(4.0);
    EXPECT_EQ(Map->GetSelection()->GetCurrent().GetSpriteName(), "") << "no ring";

    // The first click on pin 1 shows level 1, completed.
    ClickPin(1);
    EXPECT_EQ(Map->GetInfoLevel(), 1);
    Run(2.0);
    EXPECT_EQ(Map->GetShownLevel(), 1);
    EXPECT_EQ(Map->InfoPicture->GetCurrent().GetSpriteName(), "ui/mapscreen/nfoscrollpic12");
    EXPECT_EQ(Map->GetSelection()->GetCurrent().GetSpriteName(), "") << "moves of the ring stay invisible";

    // Pin 2, then pin 1 again while the title still shows level 1: the
    // information ends on level 1.
    ClickPin(2);
    Run(0.5);
    EXPECT_EQ(Map->GetShownLevel(), 1);
    ClickPin(1);
    Run(4.0);
    EXPECT_EQ(Map->GetShownLevel(), 1);
    EXPECT_EQ(Map->GetTitle()->GetCurrent().Alpha, 255);
    EXPECT_EQ(Map->InfoPicture->GetCurrent().GetSpriteName(), "ui/mapscreen/nfoscrollpic12");

    // A double click plays nothing; Escape opens the congratulations.
    DoubleClick(OnPin(3).X, OnPin(3).Y);
    EXPECT_FALSE(Map->PlayPressed);
    Key(vkEscape);
    EXPECT_EQ(Manager->GetCurrentScreen(), Congratulations);
}

TEST_F(MapTest, TheExitButtonLeadsToTheMainMenuOrTheCongratulations) {
    UsePlayer(2, 3, 1);
    Manager->ShowMap(false, -1, false);
    Click(700, 560);
    EXPECT_EQ(Manager->GetCurrentScreen(), Menu);
    Manager->ShowMap(false, 7, true);
    Click(700, 560);
    EXPECT_EQ(Manager->GetCurrentScreen(), Congratulations);
    Manager->ShowMap(true, -1, false);
    Key(vkEscape);
    EXPECT_EQ(Manager->GetCurrentScreen(), Menu);
}

TEST_F(MapTest, TheLandedTrophyLeavesPressesToThePinsBelowIt) {
    // Trophy 3 lands centred on (183, 124); its picture is 185 pixels wide
    // and tall, over pins 3 and 4.
    UsePlayer(4, 1, 0);
    Manager->ShowMap(false, 3, false);
    Run(1.5);
    ASSERT_TRUE(Map->FlyingTrophy->IsFinished());
    Click(160, 210); // pin 3: done
    const TKey& n = Map->PinNotice->GetCurrent();
    EXPECT_EQ(n.GetSpriteName(), "ui/mapscreen/completed");
    EXPECT_EQ(n.X, 146 + 7);
    EXPECT_EQ(n.Y, 205 + 7);
    DoubleClick(100, 200); // pin 4: the current one
    EXPECT_TRUE(Map->PlayPressed);
}

TEST_F(MapTest, TheRingWaitsForTheRoadOnlyAtTheFirstSubLevel) {
    struct Case {
        int subLevel;
        const char* path;  // the road's picture at once
        double ringAt;     // seconds
        int info, percent; // information: level and progress frame
    } cases[] = {
        {1, "ui/mapscreen/path03", 2.0, 3, 7},
        {5, "", 0, 4, 4},
    };
    for (const Case& c : cases) {
        UsePlayer(4, c.subLevel, 0);
        Manager->ShowMap(false, -1, false);
        EXPECT_EQ(Map->PathImage->GetCurrent().GetSpriteName(), c.path) << c.subLevel;
        EXPECT_EQ(Map->GetShownLevel(), c.info) << c.subLevel;
        EXPECT_EQ(Map->InfoPercent->GetCurrent().CurrentFrameIndex(), c.percent) << c.subLevel;
        if (c.ringAt > 0) {
            Run(c.ringAt - Dt);
            EXPECT_EQ(Map->GetSelection()->GetCurrent().GetSpriteName(), "") << c.subLevel;
            Run(Dt);
        }
        const TKey& ring = Map->GetSelection()->GetCurrent();
        EXPECT_EQ(ring.GetSpriteName(), "ui/mapscreen/selection") << c.subLevel;
        EXPECT_EQ(ring.X, 93);
        EXPECT_EQ(ring.Y, 220);
    }
}

TEST_F(MapTest, EachStretchOpensFromItsFixedEdgeWhileTheArrowRunsItsLength) {
    enum TEdge { Left, Right, Top };
    struct Case {
        TEdge edge;
        TPoint start, end; // of the arrow
        int along;         // pixels from the first to the second-to-last point along the wipe
    } cases[] = {
        {Left, {227, 387}, {396, 311}, 169}, {Right, {409, 326}, {162, 207}, 247},
        {Right, {154, 213}, {104, 222}, 50}, {Left, {94, 221}, {153, 238}, 59},
        {Top, {159, 234}, {160, 250}, 16},   {Top, {165, 262}, {192, 340}, 78},
    };
    for (int s = 0; s < 6; ++s) {
        const Case& c = cases[s];
        const UGMapScreen::TPathRow& row = UGMapScreen::PathTable[static_cast<size_t>(s)];
        TSequence* picture =
            USpritePool::SpritePool->GetSequence("ui/mapscreen/path" + UUtils::IntToStr2(s + 1));
        const int w = picture->Width;
        const int h = picture->Height;
        UsePlayer(s + 2, 1, 0);
        Manager->ShowMap(false, -1, false); // no level won: no delay
        EXPECT_EQ(Map->GetInfoLevel(), s + 1);
        // The arrow's frames turn the short way: directions 67 to 153.
        for (const PKey& key : Map->Arrow->GetKeys())
            if (key->Anchor == akCentre) {
                EXPECT_GE(key->Frame, 67) << s;
                EXPECT_LE(key->Frame, 153) << s;
            }

        const TKey& a0 = Map->Arrow->GetCurrent();
        EXPECT_EQ(a0.X, c.start.X) << s;
        EXPECT_EQ(a0.Y, c.start.Y) << s;
        // The drawn part of the picture half way through.
        Run(1.0);
        const TKey& k = Map->PathImage->GetCurrent();
        // The source rectangle has opened by half from the fixed edge, which
        // stays in place.
        const double halfW = w / 2.0, halfH = h / 2.0;
        const std::array<double, 4> src = c.edge == Left ? std::array<double, 4>{0, 0, halfW, 1.0 * h}
                                          : c.edge == Right
                                              ? std::array<double, 4>{halfW, 0, 1.0 * w, 1.0 * h}
                                              : std::array<double, 4>{0, 0, 1.0 * w, halfH};
        EXPECT_EQ((std::array<double, 4>{k.SrcLeft, k.SrcTop, k.SrcRight, k.SrcBottom}), src) << s;
        EXPECT_EQ(k.X - k.AnchorX(), row.OriginX + src[0]) << s;
        EXPECT_EQ(k.Y - k.AnchorY(), row.OriginY + src[1]) << s;

        // The arrow stops on the second-to-last point after 2 s x along / extent.
        const double end = 2.0 * c.along / (c.edge == Top ? h : w);
        Run(std::floor(end / Dt) * Dt - 1.0);
        EXPECT_FALSE(Map->Arrow->IsFinished()) << s;
        EXPECT_EQ(Map->GetInfoLevel(), s + 1) << s;
        Run(Dt);
        EXPECT_TRUE(Map->Arrow->IsFinished()) << s;
        const TKey& a1 = Map->Arrow->GetCurrent();
        EXPECT_EQ(a1.X, c.end.X) << s;
        EXPECT_EQ(a1.Y, c.end.Y) << s;
        EXPECT_EQ(Map->GetInfoLevel(), s + 2) << "the information follows the arrow";
    }
}

TEST_F(MapTest, TheArrowKeepsTurningTheShortWayAcrossPlusX) {
    // Stretch 0 turns from up-right to down-right: frames rise past 144
    // instead of falling back by a whole turn.
    UsePlayer(2, 1, 0);
    Manager->ShowMap(false, -1, false);
    std::vector<double> frames;
    for (const PKey& key : Map->Arrow->GetKeys())
        if (key->Anchor == akCentre)
            frames.push_back(key->Frame);
    ASSERT_EQ(frames.size(), 13u);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LT(std::fabs(frames[i] - frames[i - 1]), 36) << i;
    EXPECT_LT(frames.front(), 144);
    EXPECT_GT(frames.back(), 144);
    // Drawn: the integer part modulo 72.
    Run(2.0);
    const TKey& last = Map->Arrow->GetCurrent();
    EXPECT_EQ(last.CurrentFrameIndex(), static_cast<int>(std::trunc(frames.back())) % 72);
}

TEST_F(MapTest, TheHistorianPlaysRandomClipsMirroredOneAfterAnother) {
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        UUtils::SetRandSeed(seed);
        const int expected = UHistorian::ClipTable[static_cast<size_t>(UUtils::Random(10))];
        UUtils::SetRandSeed(seed);
        THistorian h;
        const TKey& k = h.GetCurrent();
        EXPECT_EQ(k.GetSpriteName(), "characters/master" + UUtils::IntToStr2(expected)) << seed;
        EXPECT_TRUE(k.Reversed);
        EXPECT_EQ(k.X, 220);
        EXPECT_EQ(k.Y, 485);
        // The clip plays once at 10 frames a second; the next follows at once.
        UUtils::SetFrameTime(Dt);
        const double length = k.FrameCount * 0.1;
        int frames = 0;
        while (!h.IsFinished() && frames < 1000) {
            h.Update();
            ++frames;
        }
        EXPECT_EQ(frames, static_cast<int>(std::ceil(length / Dt - 0.001))) << seed;
        h.Update();
        EXPECT_FALSE(h.IsFinished()) << "a new clip";
        EXPECT_TRUE(h.GetCurrent().Reversed);
    }
}
