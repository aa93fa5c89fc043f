#pragma once
// The whole program over the demo folder with the real main menu, driven by
// SDL events through the real window: a map, a high-score table and game
// screens that only record what they are asked (they are later stages of
// the game), profiles saved in "Data" before the start, configuration
// attributes changed in the working folder's copy, and drawings of single
// widgets on a cleared back buffer for pixel comparisons.

#include "tests/frame/NullGameScreen.h"
#include "tests/frame/ProgramFixture.h"

#include "engine/UD3DDevice.h"
#include "engine/UFont.h"
#include "engine/UUtils.h"
#include "frame/UGConfirmExit.h"
#include "frame/UGOptions.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"
#include "menus/UGConfirmDelete.h"
#include "menus/UGMainMenuScreen.h"
#include "menus/UGNewPlayer.h"
#include "menus/UGPlayAs.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

namespace menutest {

using namespace programtest;

// The map: records how it was shown and then runs Then, if set.
class TRecordingMap : public TMapScreenBase {
public:
    struct TShow {
        bool PlayAny;
        int Level;
        bool Final;
        bool operator==(const TShow&) const = default;
    };
    std::vector<TShow> Shows;
    std::function<void()> Then;
    void Show(bool PlayAny, int Level, bool Final) override {
        Shows.push_back({PlayAny, Level, Final});
        if (Then)
            Then();
    }
};

// The high-score table: counts its showings and, when shown to close by
// itself, gives the main menu back after CloseAfter frames of its own.
class TSelfClosingScores : public THighScoresScreenBase {
public:
    IManager* Manager;
    int Shown = 0;
    int CloseAfter = 50;
    int FramesLeft = -1;
    explicit TSelfClosingScores(IManager* M) : Manager(M) {}
    void Show(bool AutoClose, bool) override {
        ++Shown;
        FramesLeft = AutoClose ? CloseAfter : -1;
    }
    void BeforeDraw() override {
        if (FramesLeft > 0 && --FramesLeft == 0)
            Manager->ShowMainMenu();
    }
};

// A profile saved before the start.
struct TProfile {
    std::string Name;
    int Level = 1;
    int SubLevel = 1;
    int Pass = 0;
    bool TipsOff = false;
};

struct MenuTest : ProgramTest {
    TGMainMenuScreen* menu = nullptr;
    TRecordingMap* map = nullptr;
    TSelfClosingScores* scores = nullptr;
    // (Level, SubLevel, Lives, PlayAny) of every game screen made.
    struct TGame {
        int Level;
        int SubLevel;
        int Lives;
        bool PlayAny;
        bool operator==(const TGame&) const = default;
    };
    std::vector<TGame> games;

    void SetUp() override {
        ProgramTest::SetUp();
        factories.MainMenu = [this](IManager* m) {
            auto p = std::make_unique<TGMainMenuScreen>(m);
            menu = p.get();
            return p;
        };
        factories.Map = [this](IManager*) {
            auto p = std::make_unique<TRecordingMap>();
            map = p.get();
            return p;
        };
        factories.HighScores = [this](IManager* m) {
            auto p = std::make_unique<TSelfClosingScores>(m);
            scores = p.get();
            return p;
        };
        factories.GameScreen = [this](int Level, int SubLevel, double, double, int Lives, bool PlayAny,
                                      IManager*) {
            games.push_back({Level, SubLevel, Lives, PlayAny});
            return std::make_unique<TNullGameScreen>();
        };
        CopyBuiltBundles();
    }

    TManager* Manager() const { return form->GetManager(); }
    TGWidget* Current() const { return Manager()->GetCurrentScreen(); }

    // Sets a root attribute of the working folder's Config.xml (before Create).
    void SetConfigAttribute(const std::string& Name, const std::string& Value) {
        std::string text = FileIO::ReadWholeFile("Config.xml");
        const std::regex attribute("\\b" + Name + "=\"[^\"]*\"");
        ASSERT_TRUE(std::regex_search(text, attribute)) << Name;
        text = std::regex_replace(text, attribute, Name + "=\"" + Value + "\"",
                                  std::regex_constants::format_first_only);
        FileIO::WriteFileAtomic("Config.xml", text);
    }

    // Saves Profiles as profiles 1.. in "Data", Current the current index,
    // through a manager of their own (before Create).
    void SaveProfiles(const std::vector<TProfile>& Profiles, int Current) {
        UUtils::SetConfigFromText(FileIO::ReadWholeFile("Config.xml"));
        TManager m;
        for (size_t i = 0; i < Profiles.size(); ++i) {
            TPlayer* p = m.GetPlayer(static_cast<int>(i) + 1);
            p->Empty = false;
            p->Name = Profiles[i].Name;
            p->Level = Profiles[i].Level;
            p->SubLevel = Profiles[i].SubLevel;
            p->Pass = Profiles[i].Pass;
            p->Tips->SetDisabled(Profiles[i].TipsOff);
        }
        m.SetPlayerIdx(Current);
    }

    // The profiles "Data" holds now, read by a manager of their own.
    template <class F> void ReadSavedProfiles(F&& Inspect) {
        TManager m;
        Inspect(m);
    }

    void StartMenu() {
        StartToRunning();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(Current(), menu);
    }

    void MoveTo(int X, int Y) {
        Push(SDL_MOUSEMOTION, X, Y);
        form->Window().ProcessEvents();
    }
    // The point inside a widget's current frame, (Dx, Dy) from its top-left.
    static TPoint Inside(TGWidget* W, int Dx = -1, int Dy = -1) {
        const TKey& k = W->GetCurrent();
        return TPoint{static_cast<int>(std::lrint(k.X)) + (Dx < 0 ? k.Width / 2 : Dx),
                      static_cast<int>(std::lrint(k.Y)) + (Dy < 0 ? k.Height / 2 : Dy)};
    }
    void ClickOn(TGWidget* W) {
        const TPoint p = Inside(W);
        Click(p.X, p.Y);
    }
    TGButton* Button(TGWidget* Owner, const std::string& Name) const {
        return static_cast<TGButton*>(Owner->FindChild(Name));
    }
    void Type(std::initializer_list<int32_t> Keys) {
        for (int32_t k : Keys)
            Key(k);
    }
    void Frames(int N) {
        for (int i = 0; i < N; ++i)
            Frame();
    }

    // The back buffer after Draw ran alone on a cleared one.
    static std::vector<uint32_t> Drawn(const std::function<void()>& Draw) {
        TD3DDevice* d = UD3DDevice::D3DDevice;
        EXPECT_TRUE(d->BeginScene());
        d->Clear();
        Draw();
        const SoftDevice& dev = *d->Device;
        std::vector<uint32_t> pixels(dev.BackBuffer(),
                                     dev.BackBuffer() + dev.BackBufferWidth() * dev.BackBufferHeight());
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFF;
        d->EndScene();
        return pixels;
    }
    static int Lit(const std::vector<uint32_t>& Pixels) {
        int n = 0;
        for (uint32_t p : Pixels)
            n += p != 0;
        return n;
    }
    // Text of Font with its left edge at X.
    static std::function<void()> TextAt(const TFont& Font, const std::string& Text, int X, int Y) {
        return [&Font, Text, X, Y] { Font.TextOut(Text, X, Y); };
    }
    static int Width(const TFont& Font, const std::string& Text) {
        int w = 0;
        int h = 0;
        Font.TextExtent(Text, w, h);
        return w;
    }
};

} // namespace menutest
