// The player dialogs through the running program: the name dialog's keys and
// caret, the rows, choosing, renaming, cancelling and deleting profiles.

#include "MenuFixture.h"

using namespace menutest;

namespace {

// Only "e", the fifth entry, ends in true, which shows up later as disabled tips. Once the third
// profile is deleted, that switch must turn up at index 4.
const std::vector<TProfile> SevenProfiles = {{"a"}, {"b"}, {"c"}, {"d"}, {"e", 1, 1, 0, true}, {"f"}, {"g"}};

// Texts come in the order of Rows, so entry 0 is the new-player row and entry n belongs to profile
// n. Unused rows give an empty text instead of being left out.
std::vector<std::string> RowTexts(TGPlayAs* PlayAs) {
    std::vector<std::string> texts;
    for (TGPlayerSlot* row : PlayAs->Rows)
        texts.push_back(row->RowText());
    return texts;
}

// The rows whose highlight shows.
std::vector<int> Highlighted(TGPlayAs* PlayAs) {
    // The result is a list, not a single index, so a highlight left on an old row fails the
    // comparison as surely as a missing one.
    std::vector<int> rows;
    for (TGPlayerSlot* row : PlayAs->Rows)
        if (!row->GetCurrent().Hidden)
            rows.push_back(row->Index);
    return rows;
}

} // namespace

TEST_F(MenuTest, WithNoProfileTheNameDialogIsOpenAtOnceAndTakesOnlyTheNameKeys) {
    // No profiles are saved before the start, so none is current and the menu has to ask for a
    // name before anything else.
    StartMenu();
    TGNewPlayer* dialog = menu->NewPlayer;
    EXPECT_TRUE(dialog->Visible);
    EXPECT_FALSE(menu->PlayAs->Visible);
    EXPECT_TRUE(menu->ForcedAtStart);

    // Shift does not matter: the capital still ends up as a small "b" in the name.
    Key(SDLK_b, KMOD_LSHIFT);
    Type({SDLK_o, SDLK_b, SDLK_SPACE, SDLK_7});
    EXPECT_EQ(dialog->Name, "bob 7");
    // The keypad's digits, function keys and other keys are no name keys.
    Type({SDLK_KP_1, SDLK_KP_0, SDLK_KP_5, SDLK_F2, SDLK_MINUS, SDLK_PERIOD, SDLK_TAB, SDLK_LEFT});
    EXPECT_EQ(dialog->Name, "bob 7");
    // A held key arrives as repeated key-downs.
    for (uint8_t repeat : {0, 1, 1})
        Key(SDLK_x, 0, repeat);
    EXPECT_EQ(dialog->Name, "bob 7xxx");
    // The key of the layout, not the place on the keyboard: "z" where a
    // US keyboard has its "y".
    Key(SDLK_z, 0, 0, SDL_SCANCODE_Y);
    EXPECT_EQ(dialog->Name, "bob 7xxxz");
    // "bob 7xxxz" has nine characters, so "a", "b" and "c" fill it to twelve and "d" is dropped
    // without touching the rest.
    Type({SDLK_a, SDLK_b, SDLK_c, SDLK_d});
    EXPECT_EQ(dialog->Name, "bob 7xxxzabc") << "twelve characters at most";
    // Thirteen presses for twelve characters: the last one meets an empty name and must leave it
    // empty.
    for (int i = 0; i < 13; ++i)
        Key(SDLK_BACKSPACE);
    EXPECT_EQ(dialog->Name, "");
    // Escape and Enter belong to the dialog while it is open: the menu sees no key.
    EXPECT_FALSE(menu->ConfirmExit->Visible);
    Key(SDLK_RETURN);
    EXPECT_TRUE(dialog->Visible) << "an empty name is refused";

    // The final Enter takes the name, which fills profile 1, makes it current and opens the
    // greeting. A second Enter is needed to close that greeting, and the return to the bare menu
    // is checked after it.
    Type({SDLK_a, SDLK_n, SDLK_n, SDLK_RETURN});
    EXPECT_FALSE(dialog->Visible);
    EXPECT_TRUE(menu->Greetings->Visible);
    EXPECT_EQ(Manager()->GetPlayerIdx(), 1);
    EXPECT_FALSE(Manager()->GetPlayer(1)->Empty);
    EXPECT_EQ(Manager()->GetPlayer(1)->Name, "ann");
    Key(SDLK_RETURN);
    EXPECT_FALSE(menu->Greetings->Visible);
    EXPECT_FALSE(menu->ForcedAtStart);
    EXPECT_FALSE(menu->DialogOpen());
    EXPECT_TRUE(map->Shows.empty()) << "a name taken at the start leads back to the bare menu";
    EXPECT_EQ(Current(), menu);
}

TEST_F(MenuTest, TheNameIsCentredAndTheCaretShowsDuringTwoTenthsOfEveryHalfSecond) {
    StartMenu();
    TGNewPlayer* dialog = menu->NewPlayer;
    Type({SDLK_a, SDLK_b});
    // 0.2 s on in every 0.5 s, whatever the phase at which the typing began.
    std::vector<bool> caret;
    // A cycle is 50 frames, 20 with the caret and 30 without, so 160 frames cover a little over
    // three cycles and give several whole runs to measure.
    for (int i = 0; i < 160; ++i) {
        Frame();
        const std::string shown = dialog->ShownText();
        ASSERT_TRUE(shown == "ab" || shown == "ab_") << shown;
        caret.push_back(shown == "ab_");
    }
    // Each entry holds a caret state and the number of frames it lasted in a row: on, on, off
    // becomes {true, 2}, {false, 1}.
    std::vector<std::pair<bool, int>> runs;
    for (bool on : caret)
        if (!runs.empty() && runs.back().first == on)
            ++runs.back().second;
        else
            runs.push_back({on, 1});
    ASSERT_GE(runs.size(), 5u);
    // The first and last runs are left out because the recording may begin or end in the middle of
    // them. The runs between must have their full length.
    for (size_t i = 1; i + 1 < runs.size(); ++i)
        EXPECT_EQ(runs[i].second, runs[i].first ? 20 : 30) << "run " << i;

    // The name stands centred in the 270 pixels from X 250; the caret does not move it.
    TFont font("font03");
    // The left edge comes from the width of "ab" alone and is used again for "ab_" below. Centring
    // the text with its caret would make the name jump sideways at every blink.
    const int left = 250 + (270 - Width(font, "ab")) / 2;
    // CaretTime is set by hand and AfterDraw called directly, so the picture does not depend on
    // how many frames have run: 0 falls in the hidden part of the cycle, 0.3 in the shown part.
    const std::vector<uint32_t> off = Drawn([&] {
        dialog->CaretTime = 0;
        dialog->AfterDraw();
    });
    // Two blank pictures would also be equal, so something must be lit before the comparison means
    // anything.
    EXPECT_GT(Lit(off), 0);
    EXPECT_EQ(off, Drawn(TextAt(font, "ab", left, 258)));
    EXPECT_EQ(Drawn([&] {
                  dialog->CaretTime = 0.3;
                  dialog->AfterDraw();
              }),
              Drawn(TextAt(font, "ab_", left, 258)));
}

TEST_F(MenuTest, DeletingAProfileMovesTheLaterOnesUpWithTheirTipsSwitchAndDataKeepsThatOrder) {
    SaveProfiles(SevenProfiles, 3);
    StartMenu();
    TGPlayAs* playAs = menu->PlayAs;
    EXPECT_FALSE(menu->DialogOpen()) << "a current profile: no name dialog at the start";
    ClickOn(Button(menu, "bt_player"));
    ASSERT_TRUE(playAs->Visible);
    EXPECT_EQ(Highlighted(playAs), std::vector<int>{3});
    EXPECT_FALSE(playAs->ConfirmDelete->Visible);
    ClickOn(Button(playAs, "bt_delete"));
    ASSERT_TRUE(playAs->ConfirmDelete->Visible);
    // The first round answers no and must leave "c" in place. The second answers yes, so the
    // deletion hangs on the answer and not on opening the question.
    ClickOn(Button(playAs->ConfirmDelete, "bt_no"));
    EXPECT_FALSE(playAs->ConfirmDelete->Visible);
    EXPECT_EQ(Manager()->GetPlayer(3)->Name, "c");
    ClickOn(Button(playAs, "bt_delete"));
    ClickOn(Button(playAs->ConfirmDelete, "bt_yes"));
    EXPECT_FALSE(playAs->ConfirmDelete->Visible);

    // "d" to "g" each move up one row and the last row becomes empty. The number of rows stays at
    // eight: the new-player row and seven places.
    EXPECT_EQ(RowTexts(playAs),
              (std::vector<std::string>{"[neuer spieler]", "a", "b", "d", "e", "f", "g", ""}));
    // Profile 1 becomes current after the deletion, not the one that moved into place 3, and the
    // highlight has to follow.
    EXPECT_EQ(Manager()->GetPlayerIdx(), 1);
    EXPECT_EQ(Highlighted(playAs), std::vector<int>{1});
    EXPECT_TRUE(Manager()->GetPlayer(7)->Empty);
    // Only "e" had its tips disabled. It moved from 5 to 4, so a switch that stayed with its place
    // instead of its profile would show up at 5.
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(Manager()->GetPlayer(i)->Tips->GetDisabled(), i == 4) << "profile " << i;
    Frame(); // the rows drawn
    ClickOn(Button(playAs, "bt_ok"));
    EXPECT_FALSE(playAs->Visible);

    // The window is closed before the saved profiles are read, so names, order and tips switch are
    // checked as they were stored, besides the check on the running menu above.
    form->Window().Close();
    ASSERT_TRUE(form->Window().IsClosed());
    ReadSavedProfiles([](TManager& m) {
        EXPECT_EQ(m.GetPlayerIdx(), 1);
        const char* names[] = {"a", "b", "d", "e", "f", "g"};
        for (int i = 1; i <= 6; ++i) {
            EXPECT_FALSE(m.GetPlayer(i)->Empty);
            EXPECT_EQ(m.GetPlayer(i)->Name, names[i - 1]);
            EXPECT_EQ(m.GetPlayer(i)->Tips->GetDisabled(), i == 4) << "profile " << i;
        }
        EXPECT_TRUE(m.GetPlayer(7)->Empty);
    });
}

TEST_F(MenuTest, NewNamesAndRenamesAreRefusedWhenEmptyTakenOrWithoutRoom) {
    SaveProfiles(SevenProfiles, 3);
    StartMenu();
    TGPlayAs* playAs = menu->PlayAs;
    ClickOn(Button(menu, "bt_player"));
    // Seven used profiles: the new-player row does nothing.
    ClickOn(playAs->Rows[0]);
    EXPECT_TRUE(playAs->Visible);
    EXPECT_FALSE(menu->NewPlayer->Visible);
    EXPECT_FALSE(playAs->HasFreeSlot());
    EXPECT_FALSE(playAs->AddPlayer("x"));

    // Calling the handler directly skips the question and deletes the current profile. That leaves
    // a, b, d, e, f, g in places 1 to 6, so "g" is now profile 6 and place 7 is free.
    playAs->DeleteYes(nullptr); // c
    EXPECT_FALSE(playAs->AddPlayer("g")) << "profile 6 holds it";
    EXPECT_FALSE(playAs->AddPlayer(""));
    // The name "c" went with its profile, so it can be used again. The new profile takes the free
    // place 7 and becomes current at once, which the renames below rely on, since RenamePlayer
    // works on the current profile.
    EXPECT_TRUE(playAs->AddPlayer("c"));
    EXPECT_EQ(playAs->Rows[7]->RowText(), "c");
    EXPECT_EQ(Manager()->GetPlayerIdx(), 7);
    EXPECT_EQ(Highlighted(playAs), std::vector<int>{7});
    EXPECT_EQ(Manager()->GetPlayer(7)->Level, 1) << "a new profile starts a new game";

    EXPECT_FALSE(playAs->RenamePlayer("a")) << "another profile has it";
    EXPECT_FALSE(playAs->RenamePlayer(""));
    // The check for a taken name must leave out the profile being renamed, or confirming an
    // unchanged name would be refused.
    EXPECT_TRUE(playAs->RenamePlayer("c")) << "its own name";
    EXPECT_TRUE(playAs->RenamePlayer("zed"));
    EXPECT_EQ(Manager()->GetPlayer(7)->Name, "zed");

    // The seventh of seven deleted, its name is free again.
    playAs->DeleteYes(nullptr);
    EXPECT_TRUE(Manager()->GetPlayer(7)->Empty);
    EXPECT_TRUE(playAs->AddPlayer("zed"));
    EXPECT_EQ(Manager()->GetPlayerIdx(), 7);

    // Deleting every profile leaves the guest current and no highlight.
    for (int i = 0; i < 7; ++i)
        playAs->DeleteYes(nullptr);
    // Each deletion acts on the current profile, so seven calls empty all seven places only if
    // every call but the last leaves another used profile current. Index 0 is the guest.
    EXPECT_EQ(Manager()->GetPlayerIdx(), 0);
    EXPECT_TRUE(Highlighted(playAs).empty());
    EXPECT_EQ(RowTexts(playAs), (std::vector<std::string>{"[neuer spieler]", "", "", "", "", "", "", ""}));
    TPlayer* selected = nullptr;
    EXPECT_FALSE(playAs->GetSelected(selected));
    EXPECT_FALSE(playAs->RenamePlayer("x"));
    // Rename, delete and empty rows do nothing without a profile.
    ClickOn(Button(playAs, "bt_rename"));
    ClickOn(Button(playAs, "bt_delete"));
    // Row 3 is empty by now, so the click must not make it current: the index checked below stays
    // 0.
    ClickOn(playAs->Rows[3]);
    EXPECT_TRUE(playAs->Visible);
    EXPECT_FALSE(menu->Rename->Visible);
    EXPECT_FALSE(playAs->ConfirmDelete->Visible);
    EXPECT_EQ(Manager()->GetPlayerIdx(), 0);
    // One more frame is run so that the dialog is also drawn with no profile at all.
    Frame();
    EXPECT_FALSE(form->Stopped);
}

TEST_F(MenuTest, CancelBringsBackThePlayerOfTheOpeningAfterRenamesAndNameDialogs) {
    // Profile 2 differs from the others by its second value, 2. With it "bt_play_any" is enabled
    // at the end, while profile 1 leaves the button disabled.
    SaveProfiles({{"a"}, {"b", 2}, {"c"}}, 1);
    StartMenu();
    TGPlayAs* playAs = menu->PlayAs;
    TGButton* playAny = Button(menu, "bt_play_any");
    EXPECT_TRUE(playAny->IsDisabled());

    // A row click makes its profile current at once; the rename comes back to the dialog.
    ClickOn(Button(menu, "bt_player"));
    ClickOn(playAs->Rows[2]);
    EXPECT_EQ(Manager()->GetPlayerIdx(), 2);
    EXPECT_EQ(Highlighted(playAs), std::vector<int>{2});
    ClickOn(Button(playAs, "bt_rename"));
    ASSERT_TRUE(menu->Rename->Visible);
    EXPECT_FALSE(playAs->Visible);
    EXPECT_EQ(menu->Rename->Name, "b");
    // The rename dialog opens with the present name in it and typing adds to its end, so "b"
    // becomes "bx".
    Type({SDLK_x, SDLK_RETURN});
    EXPECT_FALSE(menu->Rename->Visible);
    EXPECT_TRUE(playAs->Visible);
    EXPECT_EQ(Manager()->GetPlayer(2)->Name, "bx");
    ClickOn(Button(playAs, "bt_cancel"));
    EXPECT_FALSE(playAs->Visible);
    // The player dialog was hidden for the rename and shown again with profile 2 current. Were the
    // player to restore noted at every showing, Cancel would leave 2 here instead of 1.
    EXPECT_EQ(Manager()->GetPlayerIdx(), 1) << "the player current when the menu opened the dialog";
    EXPECT_TRUE(playAny->IsDisabled());

    // The same after the new-player dialog was opened and cancelled.
    ClickOn(Button(menu, "bt_player"));
    ClickOn(playAs->Rows[3]);
    ClickOn(playAs->Rows[0]);
    ASSERT_TRUE(menu->NewPlayer->Visible);
    EXPECT_FALSE(playAs->Visible);
    // Escape closes the name dialog only. The player dialog behind it returns with profile 3 still
    // chosen, and it takes a separate Cancel to go back to 1.
    Key(SDLK_ESCAPE);
    EXPECT_FALSE(menu->NewPlayer->Visible);
    ASSERT_TRUE(playAs->Visible);
    EXPECT_EQ(Manager()->GetPlayerIdx(), 3);
    ClickOn(Button(playAs, "bt_cancel"));
    EXPECT_EQ(Manager()->GetPlayerIdx(), 1);

    // A refused rename keeps the rename dialog with its text.
    ClickOn(Button(menu, "bt_player"));
    ClickOn(playAs->Rows[3]);
    ClickOn(Button(playAs, "bt_rename"));
    // Backspace empties "c" and "a" makes it the name of profile 1, so Enter is refused. Escape
    // then drops the text and profile 3 is still "c".
    Type({SDLK_BACKSPACE, SDLK_a, SDLK_RETURN});
    EXPECT_TRUE(menu->Rename->Visible);
    EXPECT_EQ(menu->Rename->Name, "a");
    Key(SDLK_ESCAPE);
    EXPECT_TRUE(playAs->Visible);
    EXPECT_EQ(Manager()->GetPlayer(3)->Name, "c");

    // OK keeps the choice; so does Escape, which also updates "bt_play_any".
    ClickOn(Button(playAs, "bt_ok"));
    EXPECT_EQ(Manager()->GetPlayerIdx(), 3);
    ClickOn(Button(menu, "bt_player"));
    ClickOn(playAs->Rows[2]);
    // Unlike Cancel, Escape in this dialog does not bring back the player of the opening: profile
    // 3 was current then, and 2 stays.
    Key(SDLK_ESCAPE);
    EXPECT_FALSE(playAs->Visible);
    EXPECT_EQ(Manager()->GetPlayerIdx(), 2);
    EXPECT_FALSE(playAny->IsDisabled());
}

TEST_F(MenuTest, AHoveredRowShowsTheLevelWordThePercentageAndTheAdventure) {
    SaveProfiles({{"a"}, {"bob", 3, 4, 1}}, 1);
    StartMenu();
    TGPlayAs* playAs = menu->PlayAs;
    ClickOn(Button(menu, "bt_player"));
    TGPlayerSlot* row = playAs->Rows[2];
    const TPoint on = Inside(row);
    MoveTo(on.X, on.Y);
    EXPECT_TRUE(row->Hovered);
    EXPECT_FALSE(playAs->Rows[1]->Hovered);
    EXPECT_FALSE(playAs->Rows[3]->Hovered);

    TFont font("font03");
    // Rows are 25 pixels apart from Y 142, so row 2 lies at 192, its name at 197 and the two lines
    // shown on hovering at 187 and 209.
    const int y = 142 + 25 * 2;
    const std::vector<uint32_t> nameOnly =
        Drawn(TextAt(font, "bob", 236 + (298 - Width(font, "bob")) / 2, y + 5));
    // The parchment comes first because the texts lie on it: drawn later, it would cover them. The
    // name keeps the place it has without hovering.
    EXPECT_EQ(Drawn([&] { row->DrawTree(); }), Drawn([&] {
                  USpritePool::SpritePool->GetSequence("ui/playas/statparch")->GetSprite(0)->Draw(0, y - 25);
                  font.TextOut("bob", 236 + (298 - Width(font, "bob")) / 2, y + 5);
                  font.TextOut("corvath 45%", 40, y - 5);
                  font.TextOut("adventure 2", 40, y + 17);
              }));
    Frame();
    EXPECT_FALSE(form->Stopped);

    // Row 3 still counts as hovered although it is empty, so being hovered alone must not bring
    // out the parchment or any text.
    MoveTo(on.X, on.Y + 25); // row 3, empty
    EXPECT_FALSE(row->Hovered);
    EXPECT_TRUE(playAs->Rows[3]->Hovered);
    EXPECT_EQ(Drawn([&] { row->DrawTree(); }), nameOnly);
    EXPECT_EQ(Lit(Drawn([&] { playAs->Rows[3]->DrawTree(); })), 0) << "an empty row shows nothing";
}
