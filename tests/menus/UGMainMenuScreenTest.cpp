// The main menu through the running program: the way from the first start
// into a game, the greetings, the buttons and their hints, Escape, and the
// idle high-score table.

#include "MenuFixture.h"

#include "menus/UGHighScoresScreen.h"

using namespace menutest;

namespace {

// The map calls the menu is expected to make. They differ only in PlayAny, and the comparison
// covers all three fields, so another level or a set Final fails too.
const TRecordingMap::TShow PlayMap{false, -1, false};
const TRecordingMap::TShow PlayAnyMap{true, -1, false};

} // namespace

// No profile is saved here, so the menu comes up with the name dialog already open. The loop then
// repeats the whole path to the map once for each way of closing the greetings.
TEST_F(MenuTest, FromTheFirstStartThroughTheGreetingsIntoANewGame) {
    StartMenu();
    // Cancelled at the start, the name dialog leaves the bare menu.
    ASSERT_TRUE(menu->NewPlayer->Visible);
    Key(SDLK_ESCAPE);
    EXPECT_FALSE(menu->DialogOpen());
    EXPECT_FALSE(menu->ForcedAtStart);
    EXPECT_EQ(Manager()->GetPlayerIdx(), 0);

    // "bt_start" without a profile asks for a name; the greetings, however
    // closed, then open the map.
    const std::function<void()> closers[] = {
        [&] { ClickOn(Button(menu->Greetings, "bt_ok")); },
        [&] { Key(SDLK_RETURN); },
        [&] { Key(SDLK_ESCAPE); },
    };
    // Counts the map calls expected so far. Each round must add exactly one, so a closing that
    // opens the map twice, or not at all, fails at once.
    size_t shows = 0;
    for (const auto& close : closers) {
        ClickOn(Button(menu, "bt_start"));
        ASSERT_TRUE(menu->NewPlayer->Visible);
        EXPECT_TRUE(menu->OpenedByStart);
        Type({SDLK_a, SDLK_n, SDLK_n, SDLK_RETURN});
        ASSERT_TRUE(menu->Greetings->Visible);
        EXPECT_EQ(Current(), menu);
        Frame(); // the greetings drawn
        close();
        EXPECT_FALSE(menu->Greetings->Visible);
        EXPECT_FALSE(menu->OpenedByStart);
        ASSERT_EQ(map->Shows.size(), ++shows);
        EXPECT_EQ(map->Shows.back(), PlayMap);
        EXPECT_EQ(Current(), map);
        // The map has no Then yet and stays the current screen, so the test goes back to the menu
        // by hand.
        Manager()->ShowMainMenu();
        // Deleting the new profile puts the player index back to 0. Without this the next round's
        // "bt_start" would find a profile and not ask for a name.
        menu->PlayAs->DeleteYes(nullptr);
        ASSERT_EQ(Manager()->GetPlayerIdx(), 0);
    }

    // With a profile, "bt_start" opens the map, and the map starts the game.
    map->Then = [&] { Manager()->ContinueGame(); };
    ClickOn(Button(menu, "bt_start"));
    Type({SDLK_b, SDLK_o, SDLK_b, SDLK_RETURN});
    ClickOn(Button(menu->Greetings, "bt_ok"));
    ClickOn(Button(menu, "bt_player")); // the map took over: no reaction
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0], (TGame{1, 1, UUtils::Config->Get_InitialLifeCount(), false}));
    EXPECT_EQ(Current(), Manager()->GetGameScreen());
    Manager()->ShowMainMenu();
    ClickOn(Button(menu, "bt_start"));
    // One call came from closing the greetings and one from this press: 3 rounds before, now 5.
    // Each call ran Then, which made a game screen of its own, hence two games.
    EXPECT_EQ(map->Shows.size(), shows + 2);
    EXPECT_EQ(games.size(), 2u);
    Frame();
    EXPECT_FALSE(form->Stopped);
}

TEST_F(MenuTest, TheGreetingLineIsCentredOnX690AndDrawsOnlyWhatItsFontHas) {
    SaveProfiles({{"Bob"}}, 1);
    StartMenu();
    TFont font04("font04");
    TFont font03("font03");
    TGlyph glyph;
    // Makes sure both fonts really lack 0xC3, the first byte of the damaged name. If they had it,
    // the cases below would not exercise the skipping of characters.
    ASSERT_NE(ErrorText([&] { font04.FindGlyph('\xC3', glyph); }), "(no failure)");
    ASSERT_NE(ErrorText([&] { font03.FindGlyph('\xC3', glyph); }), "(no failure)");
    struct Case {
        std::string name;
        std::string drawn;
    };
    // The line is drawn in lower case with "!" added, bytes without a glyph drop out, and an empty
    // name becomes "gast". The literal is split before its last "b" because a hex escape would
    // otherwise take that letter in as another digit.
    const Case cases[] = {{"Bob", "bob!"},
                          {"B\xC3\xB6"
                           "b",
                           "bb!"},
                          {"", "gast!"}};
    for (const Case& c : cases) {
        Manager()->GetCurrentPlayer()->Name = c.name;
        const std::vector<uint32_t> line = Drawn([&] { menu->Wellcome->DrawTree(); });
        // Two blank pictures would also compare equal, so something must be lit first.
        EXPECT_GT(Lit(line), 0);
        EXPECT_EQ(line, Drawn(TextAt(font04, c.drawn, 690 - Width(font04, c.drawn) / 2, 33))) << c.drawn;
    }

    // A damaged name in the rows and in the greetings: its drawable characters, no failure.
    Manager()->GetCurrentPlayer()->Name = "B\xC3\xB6"
                                          "b";
    ClickOn(Button(menu, "bt_player"));
    Frames(3);
    // The name is centred in 298 pixels from x = 236, at y = 172: a text 40 wide would start at
    // 236 + 129 = 365. Unlike the greeting line, the row keeps the capital letter.
    EXPECT_EQ(Drawn([&] { menu->PlayAs->Rows[1]->AfterDraw(); }),
              Drawn(TextAt(font03, "Bb", 236 + (298 - Width(font03, "Bb")) / 2, 142 + 25 + 5)));
    menu->PlayAs->SetVisible(false);
    menu->Greetings->SetVisible(true);
    Frames(3);
    EXPECT_EQ(Drawn([&] { menu->Greetings->AfterDraw(); }),
              Drawn(TextAt(font03, "Bb", (800 - Width(font03, "Bb")) / 2, 160)));
    EXPECT_FALSE(form->Stopped);
}

TEST_F(MenuTest, PlayAnyIsDisabledUntilLevel2OrTheSecondAdventureAndItsHintSaysSo) {
    // Profile 1 is at level 1 with Pass 0, profile 2 has reached level 2, and profile 3 is at
    // level 1 with Pass 1. So each of the last two meets just one of the conditions.
    SaveProfiles({{"a"}, {"b", 2}, {"c", 1, 1, 1}}, 1);
    StartMenu();
    TGButton* playAny = Button(menu, "bt_play_any");
    Frame();
    EXPECT_TRUE(playAny->IsDisabled());
    EXPECT_EQ(playAny->GetCurrent().CurrentFrameIndex(), 3) << "the disabled frame of its strip";
    EXPECT_FALSE(menu->Hint->Visible && !menu->Hint->GetImageName().empty());
    const TPoint on = Inside(playAny);
    MoveTo(on.X, on.Y);
    EXPECT_TRUE(menu->Hint->Visible);
    EXPECT_EQ(menu->Hint->GetImageName(), "ui/mainmenu/hint02b");
    ClickOn(playAny);
    EXPECT_TRUE(map->Shows.empty());
    // At this point the hint goes away, so the next hint seen must come from a new move onto a
    // button.
    MoveTo(500, 20);
    EXPECT_FALSE(menu->Hint->Visible);
    const TPoint exit = Inside(Button(menu, "bt_exit"));
    MoveTo(exit.X, exit.Y);
    EXPECT_EQ(menu->Hint->GetImageName(), "ui/mainmenu/hint07");
    MoveTo(500, 20);

    for (int profile : {2, 3}) {
        ClickOn(Button(menu, "bt_player"));
        // Row 0 opens the name dialog, so profile n is found in Rows[n].
        ClickOn(menu->PlayAs->Rows[static_cast<size_t>(profile)]);
        ClickOn(Button(menu->PlayAs, "bt_ok"));
        EXPECT_FALSE(playAny->IsDisabled()) << profile;
        MoveTo(on.X, on.Y);
        EXPECT_EQ(menu->Hint->GetImageName(), "ui/mainmenu/hint02a");
        Click(on.X, on.Y);
        ASSERT_FALSE(map->Shows.empty());
        EXPECT_EQ(map->Shows.back(), PlayAnyMap);
        Manager()->ShowMainMenu();
        MoveTo(500, 20);
    }
}

TEST_F(MenuTest, TheHintPictureLeavesPressesToTheButtonsBelowIt) {
    SetConfigAttribute("MenuItemDescX", "599");
    SetConfigAttribute("MenuItemDescY", "100");
    SaveProfiles({{"a"}}, 1);
    StartMenu();
    TGButton* player = Button(menu, "bt_player");
    const TPoint on = Inside(player);
    MoveTo(on.X, on.Y);
    ASSERT_TRUE(menu->Hint->Visible);
    // Without this overlap the press would reach the button anyway and the test would prove
    // nothing.
    ASSERT_TRUE(menu->Hint->HitTest(on)) << "the hint lies over the button";
    Click(on.X, on.Y);
    EXPECT_TRUE(menu->PlayAs->Visible);
}

TEST_F(MenuTest, EscapeOpensTheExitQuestionAndASecondEscapeClosesIt) {
    // With a profile saved, no name dialog opens at the start to take the first Escape.
    SaveProfiles({{"a"}}, 1);
    StartMenu();
    Key(SDLK_ESCAPE);
    EXPECT_TRUE(menu->ConfirmExit->Visible);
    Key(SDLK_ESCAPE);
    EXPECT_FALSE(menu->ConfirmExit->Visible);
    ClickOn(Button(menu, "bt_options"));
    EXPECT_TRUE(menu->Options->Visible);
    Key(SDLK_ESCAPE);
    EXPECT_FALSE(menu->Options->Visible);
    EXPECT_FALSE(menu->ConfirmExit->Visible);

    ClickOn(Button(menu, "bt_exit"));
    ASSERT_TRUE(menu->ConfirmExit->Visible);
    ClickOn(Button(menu->ConfirmExit, "bt_no"));
    EXPECT_FALSE(menu->ConfirmExit->Visible);
    EXPECT_FALSE(Manager()->IsTerminated());
    ClickOn(Button(menu, "bt_exit"));
    ClickOn(Button(menu->ConfirmExit, "bt_yes"));
    EXPECT_TRUE(Manager()->IsTerminated());
    // "bt_yes" only marks the manager as terminated; the window is found closed after the next
    // frame.
    Frame();
    EXPECT_TRUE(form->Window().IsClosed());
    EXPECT_EQ(form->ExitCode(), 0);
}

TEST_F(MenuTest, TheGreetingsTakeTheMouseSoNothingBehindThemReacts) {
    StartMenu();
    Type({SDLK_a, SDLK_RETURN});
    ASSERT_TRUE(menu->Greetings->Visible);
    TGButton* exit = Button(menu, "bt_exit");
    const TPoint on = Inside(exit);
    MoveTo(on.X, on.Y);
    EXPECT_EQ(exit->State, 0);
    EXPECT_FALSE(exit->Hovering);
    Click(on.X, on.Y);
    EXPECT_FALSE(menu->ConfirmExit->Visible);
    // Where two of its pictures meet, none of them is hit: the greetings
    // themselves take the press.
    TGButton* playerButton = Button(menu, "bt_player");
    const int x = Inside(playerButton).X;
    ASSERT_TRUE(playerButton->HitTest(TPoint{x, 147}));
    // Press and release are sent apart, so that the button's state and the mouse capture can be
    // checked while the button is held down.
    Push(SDL_MOUSEBUTTONDOWN, x, 147);
    form->Window().ProcessEvents();
    EXPECT_EQ(playerButton->State, 0);
    EXPECT_EQ(TGWidget::GetCaptured(), nullptr);
    Push(SDL_MOUSEBUTTONUP, x, 147);
    form->Window().ProcessEvents();
    EXPECT_FALSE(menu->PlayAs->Visible);
    ClickOn(Button(menu->Greetings, "bt_ok"));
    EXPECT_FALSE(menu->Greetings->Visible);
    MoveTo(on.X, on.Y);
    EXPECT_TRUE(exit->Hovering);
}

TEST_F(MenuTest, TheIdleTableOpensAndClosesItselfButNeverWhileADialogIsOpen) {
    SetConfigAttribute("ShowHighScoresTime", "2");
    SaveProfiles({{"a"}}, 1);
    StartMenu();
    // 150 frames stay below the limit, which lies between 190 and 210 frames. Without the restart,
    // the 190 after the move would make 340 and the table would be open.
    Frames(150);
    MoveTo(500, 20); // restarts the count-down
    Frames(190);
    EXPECT_EQ(Current(), menu);
    EXPECT_EQ(scores->Shown, 0);
    Frames(20);
    EXPECT_EQ(Current(), scores);
    EXPECT_EQ(scores->Shown, 1);
    // The table counts CloseAfter down, one for each frame it draws, and calls the menu back at 0.
    Frames(scores->CloseAfter + 1);
    EXPECT_EQ(Current(), menu) << "the table closed itself";

    // Held while a dialog is open, whatever the dialog.
    for (const char* button : {"bt_player", "bt_options", "bt_exit"}) {
        ClickOn(Button(menu, button));
        ASSERT_TRUE(menu->DialogOpen()) << button;
        // Well past the limit, so only the open dialog can be holding the table back.
        Frames(300);
        EXPECT_EQ(Current(), menu) << button;
        Key(SDLK_ESCAPE);
        ASSERT_FALSE(menu->DialogOpen()) << button;
    }
    ClickOn(Button(menu, "bt_player"));
    ClickOn(menu->PlayAs->Rows[0]);
    ASSERT_TRUE(menu->NewPlayer->Visible);
    Frames(300);
    EXPECT_EQ(Current(), menu) << "never while a name is typed";
    Type({SDLK_b, SDLK_RETURN});
    Frames(300);
    EXPECT_EQ(Current(), menu) << "nor over the greetings";
    Key(SDLK_RETURN);
    // Neither long wait added a showing. With the greetings closed, 210 frames are enough again.
    EXPECT_EQ(scores->Shown, 1);
    Frames(210);
    EXPECT_EQ(Current(), scores);
    EXPECT_EQ(scores->Shown, 2);
}

TEST_F(MenuTest, AnIdleTimeOfZeroOrLessNeverShowsTheTable) {
    SaveProfiles({{"a"}}, 1);
    for (const char* time : {"0", "-3"}) {
        SetConfigAttribute("ShowHighScoresTime", time);
        StartMenu();
        Frames(300);
        EXPECT_EQ(scores->Shown, 0) << time;
        EXPECT_EQ(Current(), menu) << time;
        // Ends this run before the next round changes the configuration, which has to happen
        // before the program is created. The next start sets menu and scores anew.
        form.reset();
    }
}

TEST_F(MenuTest, TheRealTableShownWhenIdleGivesTheMenuBackByItself) {
    // Replaces the factory from SetUp and must come before the start. The scores pointer is then
    // never set, so this test watches the current screen instead.
    factories.HighScores = [](IManager* m) { return std::make_unique<TGHighScoresScreen>(m); };
    SetConfigAttribute("ShowHighScoresTime", "2");
    SetConfigAttribute("CloseHighScoresTime", "1");
    SaveProfiles({{"a"}}, 1);
    StartMenu();
    // The second round shows that the idle count starts over once the table has given the menu
    // back.
    for (int round = 0; round < 2; ++round) {
        Frames(190);
        EXPECT_EQ(Current(), menu) << round;
        ASSERT_TRUE(RunUntil([&] { return Current() != menu; }, 20)) << round;
        EXPECT_NE(dynamic_cast<TGHighScoresScreen*>(Current()), nullptr);
        // It closes after its own second.
        Frames(95);
        EXPECT_NE(Current(), menu);
        ASSERT_TRUE(RunUntil([&] { return Current() == menu; }, 10)) << round;
    }
}
