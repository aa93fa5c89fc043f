// The whole game, end to end: the program entry as the game runs it, twice
// in one fresh home over a copy of the demo folder. The first start builds
// the bundles, a new player types a name, visits the screens of the menu and
// leaves through the exit question; the second start finds what the first
// one saved. Every screen on the way is written to the build tree's
// "screens" folder.

#include "PlayDriver.h"

#include "engine/UUtils.h"
#include "frame/UGConfirmExit.h"
#include "frame/UGOptions.h"
#include "frame/UPlayer.h"
#include "menus/UGCongratulationsScreen.h"
#include "menus/UGCreditsScreen.h"
#include "menus/UGHelpScreen.h"
#include "menus/UGHighScoresScreen.h"
#include "menus/UGMainMenuScreen.h"
#include "menus/UGNewPlayer.h"

using namespace playtest;

namespace {

// The screens of the game, as the program entry hands them to the manager.
TScreenFactories GameScreens() {
    TScreenFactories f;
    f.MainMenu = [](IManager* m) { return std::make_unique<TGMainMenuScreen>(m); };
    f.Credits = [](IManager* m) { return std::make_unique<TGCreditsScreen>(m); };
    f.HighScores = [](IManager* m) { return std::make_unique<TGHighScoresScreen>(m); };
    f.Help = [](IManager* m) { return std::make_unique<TGHelpScreen>(m); };
    f.Congratulations = [](IManager* m) { return std::make_unique<TCongratulationsScreen>(m); };
    return f;
}

const char* const BundleIds[] = {"base",    "level01", "level02", "level03",
                                 "level04", "level05", "level06", "level07"};

// The music volume the player sets in the options, and where its slider's
// thumb then stands: the slider runs from 268 to 465 for 0 to 100.
constexpr int SetMusicVolume = 40;
constexpr int SetMusicThumbX = 347;

struct PlayThroughTest : ::testing::Test {
    TempDir dir;
    fs::path home = dir.path / "home";
    fs::path work = dir.path / "work";
    ScopedEnv homeEnv{"HOME", home.c_str()};
    ScopedEnv dataEnv{"XDG_DATA_HOME", (home / ".local/share").c_str()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", (home / ".config").c_str()};
    ScopedEnv cacheEnv{"XDG_CACHE_HOME", (home / ".cache").c_str()};
    // Each start gets a runtime folder of its own: this process keeps the
    // instance lock of the first start, which the kernel would drop when
    // the program ended.
    std::unique_ptr<ScopedEnv> runtimeEnv;
    ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
    ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    fs::path oldCwd = fs::current_path();
    TScreenShots shots{TOLVANE_SCREENS_DIR};
    TPlayDriver play;

    void SetUp() override {
        fs::create_directories(home);
        fs::copy(TOLVANE_DEMO_DIR, work, fs::copy_options::recursive);
        fs::current_path(work);
    }
    void TearDown() override { fs::current_path(oldCwd); }

    void NewRuntimeFolder(const std::string& Name) {
        const fs::path run = dir.path / Name;
        fs::create_directory(run);
        fs::permissions(run, fs::perms::owner_all);
        runtimeEnv.reset();
        runtimeEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", run.c_str());
    }

    fs::path DataFolder() const { return home / ".local/share/7Tolvane"; }

    // From the splash to the main menu: the loading, the click, the fade.
    void StartToMenu(bool TakeShots) {
        ASSERT_EQ(play.Form->State, TTolvaneForm::stSplash);
        play.Wait(1.0);
        if (TakeShots) {
            play.Shot(shots, "splash");
            EXPECT_GT(TPlayDriver::Colours(300, 200, 500, 400), 10) << "the splash picture shows";
        }
        ASSERT_TRUE(play.RunUntil([&] { return play.Form->State == TTolvaneForm::stLoading; }));
        play.Wait(1.0);
        if (TakeShots)
            play.Shot(shots, "loading");
        ASSERT_TRUE(play.RunUntil([&] { return play.Form->State == TTolvaneForm::stLoaded; }));
        play.Frames(5);
        if (TakeShots)
            play.Shot(shots, "click-to-start");
        // From here on every frame comes from the fake clock: the same
        // random numbers give the same game.
        UUtils::SetRandSeed(20240611);
        play.Click(220 + 359 / 2, 460 + 46 / 2);
        ASSERT_EQ(play.Form->State, TTolvaneForm::stClosingFade);
        ASSERT_TRUE(play.RunUntil([&] { return play.Form->State == TTolvaneForm::stRunning; }, 2));
        play.Wait(0.5);
        ASSERT_NE(play.CurrentAs<TGMainMenuScreen>(), nullptr);
    }

    // A new player: the dialog that the first start opens, the name typed,
    // the welcome and its OK.
    void NewPlayer(const std::string& Name) {
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        ASSERT_TRUE(menu->NewPlayer->Visible) << "no profile yet: the name is asked for";
        play.Shot(shots, "new-player");
        play.Type(Name);
        play.Wait(0.5);
        EXPECT_EQ(menu->NewPlayer->Name, Name);
        play.Shot(shots, "new-player-named");
        play.Key(SDLK_RETURN);
        ASSERT_FALSE(menu->NewPlayer->Visible);
        ASSERT_TRUE(menu->Greetings->Visible);
        play.Wait(0.5);
        play.Shot(shots, "welcome");
        play.ClickOn(menu->Greetings, "bt_ok");
        EXPECT_FALSE(menu->Greetings->Visible);
        EXPECT_EQ(play.Current(), menu) << "the welcome of a forced new player stays on the menu";
        EXPECT_EQ(play.Manager()->GetCurrentPlayer()->Name, Name);
        EXPECT_EQ(menu->Wellcome->GreetingText(), Name + "!");
    }

    // Options: the music slider dragged to a new volume, the way to the
    // credits and back, OK.
    void OptionsAndCredits() {
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        ASSERT_NE(menu, nullptr);
        play.ClickOn(menu, "bt_options");
        ASSERT_TRUE(menu->Options->Visible);
        TGWidget* thumb = menu->Options->FindChild("bt_music");
        const TPoint grab = TPlayDriver::Centre(*thumb);
        const int from = static_cast<int>(std::lrint(thumb->GetCurrent().X));
        EXPECT_EQ(from, 268 + 148) << "the default music volume, 75";
        play.Drag(grab.X, grab.Y, grab.X + SetMusicThumbX - from, grab.Y + 3);
        EXPECT_EQ(std::lrint(thumb->GetCurrent().X), SetMusicThumbX);
        EXPECT_EQ(play.Manager()->GetMusicVolume(), SetMusicVolume)
            << "the slider changes the volume at once";
        play.Wait(0.5);
        play.Shot(shots, "options");

        play.ClickOn(menu->Options, "bt_credits");
        auto* credits = play.CurrentAs<TGCreditsScreen>();
        ASSERT_NE(credits, nullptr);
        const double top = credits->ScrollY;
        play.Wait(3.0);
        EXPECT_LT(credits->ScrollY, top - 50) << "the credits scroll up";
        play.Shot(shots, "credits");
        play.ClickOn(credits, "bt_menu");
        ASSERT_EQ(play.Current(), menu);
        ASSERT_TRUE(menu->Options->Visible) << "back from the credits to the open options";
        play.ClickOn(menu->Options, "bt_ok");
        EXPECT_FALSE(menu->Options->Visible);
        EXPECT_EQ(play.Manager()->GetMusicVolume(), SetMusicVolume);
    }

    void Help() {
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        ASSERT_NE(menu, nullptr);
        play.ClickOn(menu, "bt_help");
        auto* help = play.CurrentAs<TGHelpScreen>();
        ASSERT_NE(help, nullptr);
        play.Wait(2.0);
        play.Shot(shots, "help");
        play.ClickOn(help, "bt_done");
        EXPECT_EQ(play.Current(), menu);
    }

    // The exit question, answered yes: the window closes at the next tick.
    void Exit(bool ByEscape) {
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        ASSERT_NE(menu, nullptr);
        if (ByEscape)
            play.Key(SDLK_ESCAPE);
        else
            play.ClickOn(menu, "bt_exit");
        ASSERT_TRUE(menu->ConfirmExit->Visible);
        play.Wait(0.3);
        play.Shot(shots, ByEscape ? "exit-question-again" : "exit-question");
        play.ClickOn(menu->ConfirmExit, "bt_yes");
        EXPECT_TRUE(play.Form->Window().IsClosed());
    }
};

} // namespace

TEST_F(PlayThroughTest, FirstStartToTheExitQuestionAndASecondStartFindsWhatItSaved) {
    const std::string name = "quibzen";
    ASSERT_EQ(name, TTolvaneForm::CheatCode) << "the player's name wins sub-levels with F5";

    // --- the first start --------------------------------------------------------------
    NewRuntimeFolder("run1");
    int status = play.RunProgram(GameScreens(), [&] {
        // The bundles were built while the form was made, the progress
        // window counting the steps.
        ASSERT_GE(play.Progress.Looks, 1) << "no progress window was shown";
        EXPECT_EQ(play.Progress.FilledPixels, 305 - 2) << "the bar counted all 25 steps";
        shots.Write("first-start-progress", play.Progress.Pixels.data(), play.Progress.Width,
                    play.Progress.Height, play.Progress.Width);
        for (const char* id : BundleIds)
            EXPECT_TRUE(fs::exists(DataFolder() / (std::string(id) + ".32.pak"))) << id;

        StartToMenu(true);
        if (HasFatalFailure())
            return;
        NewPlayer(name);
        if (HasFatalFailure())
            return;
        play.Wait(1.0);
        play.Shot(shots, "main-menu");
        OptionsAndCredits();
        if (HasFatalFailure())
            return;
        Help();
        if (HasFatalFailure())
            return;
        Exit(false);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(status, 0);

    // --- the second start ----------------------------------------------------------------
    NewRuntimeFolder("run2");
    status = play.RunProgram(GameScreens(), [&] {
        EXPECT_EQ(play.Progress.Looks, 0) << "the bundles are there: nothing is built";
        StartToMenu(false);
        if (HasFatalFailure())
            return;
        auto* menu = play.CurrentAs<TGMainMenuScreen>();
        EXPECT_FALSE(menu->NewPlayer->Visible) << "the profile was found";
        EXPECT_EQ(play.Manager()->GetPlayerIdx(), 1);
        EXPECT_EQ(play.Manager()->GetCurrentPlayer()->Name, name);
        EXPECT_EQ(menu->Wellcome->GreetingText(), name + "!");
        EXPECT_EQ(play.Manager()->GetMusicVolume(), SetMusicVolume);
        play.Shot(shots, "second-start-main-menu");

        play.ClickOn(menu, "bt_options");
        ASSERT_TRUE(menu->Options->Visible);
        EXPECT_EQ(std::lrint(menu->Options->FindChild("bt_music")->GetCurrent().X), SetMusicThumbX)
            << "the slider shows the volume set in the first run";
        play.Wait(0.3);
        play.Shot(shots, "second-start-options");
        play.ClickOn(menu->Options, "bt_cancel");
        EXPECT_EQ(play.Manager()->GetMusicVolume(), SetMusicVolume);
        Exit(true);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(status, 0);
}
