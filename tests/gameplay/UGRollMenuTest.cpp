// The in-game menu on a game screen stand-in: its children, rolling down and
// up with the items shown only while it is down, the four events, Escape, the
// dialogs it opens and hides, the switched-off menu, presses that only its
// buttons take, and a close that comes while it is still unrolling.

#include "tests/gameplay/HudFixture.h"

#include "frame/UGConfirmExit.h"
#include "frame/UGOptions.h"
#include "gameplay/UGRollMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace hudtest;

// Centres of the buttons.
constexpr int MenuX = 103, MenuY = 33, ResumeY = 69, OptionsY = 93, HelpY = 117, ExitY = 141;
constexpr int YesX = 379, YesY = 344, NoX = 512, NoY = 344;
constexpr int OkX = 312, OkY = 476, CancelX = 459, CancelY = 476;
constexpr int Escape = 27;
// Frames of 1/64 s in which the parchment unrolls and rests, or rolls up and rests.
constexpr int RollFrames = 32;

// The screen owns the menu, so Menu is a plain pointer that Make replaces. Events keeps the names
// of the events in the order they came, and the tests compare the whole list, so an event too many
// fails as surely as a missing one.
class RollMenu : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        Make(false);
    }
    // SetUp has no menu to free yet; a later call frees the old one first, so that a single menu
    // answers the clicks. The handlers belong to the menu object and have to be set again on the
    // new one.
    void Make(bool PlayAny) {
        if (Menu)
            Screen.FreeChild(Menu);
        Menu = Screen.AddChild(std::make_unique<TGRollMenu>(&Manager, PlayAny));
        Events.clear();
        Menu->OnOpen = [this](TGWidget* s) { Log("open", s); };
        Menu->OnClose = [this](TGWidget* s) { Log("close", s); };
        Menu->OnResume = [this](TGWidget* s) { Log("resume", s); };
        Menu->OnExit = [this](TGWidget* s) { Log("exit", s); };
    }
    void Log(const char* Event, TGWidget* Sender) {
        EXPECT_EQ(Sender, Menu);
        Events.push_back(Event);
    }
    void Step(int Frames = 1) {
        for (int i = 0; i < Frames; ++i)
            Screen.DrawTree();
    }
    // The sum counts the visible items out of four. One to three is a failure in itself, reported
    // here with the count, so the answer speaks for the four together.
    bool ItemsVisible() const {
        int shown = 0;
        for (const char* item : {"bt_resume", "bt_options", "bt_help", "bt_exit"})
            shown += Menu->FindChild(item)->Visible;
        EXPECT_TRUE(shown == 0 || shown == 4) << shown;
        return shown == 4;
    }
    // Open called directly logs no event, unlike a click on the menu button, so a test may expect
    // an empty list afterwards. The menu must not be closing, since an open is dropped then. The
    // 32 frames last 0.5 s, and one more is needed to find that the time is up.
    void OpenFully() {
        Menu->Open();
        Step(RollFrames + 1);
        ASSERT_EQ(Menu->RollState, rmOpen);
    }

    TGRollMenu* Menu = nullptr;
    std::vector<std::string> Events;
};

TEST_F(RollMenu, ChildrenPicturesAndPlaces) {
    const TKey& own = Menu->GetCurrent();
    EXPECT_EQ(own.GetSpriteName(), "ui/rollmenu/menuani");
    EXPECT_EQ(own.FrameSpeed, 10);
    EXPECT_EQ(own.X, 33);
    EXPECT_EQ(own.Y, 47);
    EXPECT_EQ(own.Anchor, akTopLeft);
    EXPECT_TRUE(own.Hidden);
    EXPECT_EQ(Menu->RollState, rmClosed);
    EXPECT_TRUE(Menu->Active);

    // Each top is 12 pixels above the centre the tests click: bt_resume at 57 for ResumeY 69. The
    // items follow every 24 pixels.
    struct Row {
        const char* name;
        const char* image;
        double y;
        bool visible;
    } rows[] = {
        {"bt_menu", "ui/rollmenu/btmenu00", 21, true},     {"bt_resume", "ui/rollmenu/btmenu01", 57, false},
        {"bt_options", "ui/rollmenu/btmenu02", 81, false}, {"bt_help", "ui/rollmenu/btmenu03", 105, false},
        {"bt_exit", "ui/rollmenu/btmenu04", 129, false},
    };
    ASSERT_EQ(Menu->ChildCount(), 7);
    for (int i = 0; i < 5; ++i) {
        TGWidget* c = Menu->GetChild(i);
        ASSERT_TRUE(typeid(*c) == typeid(TGButton)) << i;
        auto* b = static_cast<TGButton*>(c);
        const TKey& k = b->GetCurrent();
        EXPECT_EQ(b->Name, rows[i].name);
        EXPECT_EQ(k.GetSpriteName(), rows[i].image) << i;
        EXPECT_EQ(b->NormalImage, "") << i; // a strip: the frame is the state
        EXPECT_EQ(k.X, 33) << i;
        EXPECT_EQ(k.Y, rows[i].y) << i;
        EXPECT_EQ(b->Visible, rows[i].visible) << i;
    }
    EXPECT_EQ(Menu->GetChild(5), Menu->ConfirmExit);
    EXPECT_EQ(Menu->GetChild(6), Menu->Options);
    EXPECT_FALSE(Menu->ConfirmExit->Visible);
    EXPECT_FALSE(Menu->Options->Visible);
    EXPECT_TRUE(Menu->Options->FromGame);
    EXPECT_EQ(Menu->Options->Manager, &Manager);

    // The exit question is the short one in a replay.
    const TKey& full = Menu->ConfirmExit->GetChild(0)->GetCurrent();
    EXPECT_EQ(full.SrcRight, full.Width);
    // This frees the first menu, so own and full must not be read after it.
    Make(true);
    const TKey& shortText = Menu->ConfirmExit->GetChild(0)->GetCurrent();
    EXPECT_EQ(shortText.SrcRight, 175);
    EXPECT_EQ(shortText.SrcBottom, 35);
}

TEST_F(RollMenu, ItemsAppearHalfASecondAfterOpening) {
    Click(MenuX, MenuY);
    EXPECT_EQ(Events, std::vector<std::string>{"open"});
    EXPECT_EQ(Menu->RollState, rmOpening);
    const int width = Menu->GetCurrent().Width;
    const int height = Menu->GetCurrent().Height;
    {
        const TKey& k = Menu->GetCurrent();
        EXPECT_FALSE(k.Hidden);
        EXPECT_EQ(k.CurrentFrameIndex(), 4);
        EXPECT_EQ(k.SrcRight, width);
        EXPECT_EQ(k.SrcBottom, 0);
    }
    for (int i = 1; i <= RollFrames; ++i) {
        Step();
        ASSERT_FALSE(ItemsVisible()) << i;
        const TKey& k = Menu->GetCurrent();
        ASSERT_EQ(k.CurrentFrameIndex(), 4) << i;
        // Down in 0.2 s, then resting.
        ASSERT_DOUBLE_EQ(k.SrcBottom, i < 13 ? height * (i / 64.0) / 0.2 : height) << i;
        // Clicks on the menu button or the hidden items do nothing meanwhile.
        if (i == 20) {
            Click(MenuX, MenuY);
            Click(MenuX, ResumeY);
            ASSERT_EQ(Events.size(), 1u);
            ASSERT_EQ(Menu->RollState, rmOpening);
        }
    }
    // The frame that begins at 0.5 s finds the parchment down.
    Step();
    EXPECT_EQ(Menu->RollState, rmOpen);
    EXPECT_TRUE(ItemsVisible());
    EXPECT_EQ(Events, std::vector<std::string>{"open"});
}

TEST_F(RollMenu, MenuButtonClosesAndResumeClosesWithoutTheCloseEvent) {
    struct Case {
        int y;
        std::vector<std::string> events;
    } cases[] = {{MenuY, {"close"}}, {ResumeY, {"resume"}}};
    // The two cases share one menu, so each has to see the roll-up through to rmClosed, or the
    // next OpenFully would be ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        OpenFully();
        Events.clear();
        Click(MenuX, c.y);
        EXPECT_EQ(Events, c.events);
        EXPECT_EQ(Menu->RollState, rmClosing);
        // The items go at once, while the parchment still has its full height.
        EXPECT_FALSE(ItemsVisible());
        const int height = Menu->GetCurrent().Height;
        EXPECT_EQ(Menu->GetCurrent().SrcBottom, height);
        Step(13);
        EXPECT_EQ(Menu->GetCurrent().SrcBottom, 0);
        // That makes 32 frames since the click, the last of them still in rmClosing; the next one,
        // at 0.5 s, closes the menu.
        Step(RollFrames - 13);
        EXPECT_EQ(Menu->RollState, rmClosing);
        Step();
        EXPECT_EQ(Menu->RollState, rmClosed);
        EXPECT_TRUE(Menu->GetCurrent().Hidden);
        EXPECT_FALSE(ItemsVisible());
    }
}

TEST_F(RollMenu, EscapeShowsTheQuestionAndOpensThenHidesItThenClosesTheOptions) {
    // Key hands back the message after the widgets have seen it; Msg left at wmKeyDown means that
    // the menu acted on the key without using it up.
    TWidgetMessage m = Key(Escape);
    EXPECT_EQ(m.Msg, wmKeyDown); // the game screen sees the key too
    EXPECT_TRUE(Menu->ConfirmExit->Visible);
    EXPECT_EQ(Menu->RollState, rmOpening);
    EXPECT_EQ(Events, std::vector<std::string>{"open"});

    // The second Escape takes back the question alone: the parchment goes on unrolling and no
    // close is logged.
    EXPECT_EQ(Key(Escape).Msg, wmKeyDown);
    EXPECT_FALSE(Menu->ConfirmExit->Visible);
    EXPECT_EQ(Menu->RollState, rmOpening);
    Step(RollFrames + 1);
    EXPECT_EQ(Menu->RollState, rmOpen);

    // Open, Escape shows the question and leaves the menu as it is.
    Key(Escape);
    EXPECT_TRUE(Menu->ConfirmExit->Visible);
    Key(Escape);
    EXPECT_FALSE(Menu->ConfirmExit->Visible);

    Click(MenuX, OptionsY);
    ASSERT_TRUE(Menu->Options->Visible);
    // An open options dialog gets the Escape first, so the key hides it and does not bring up the
    // question as it would on the bare menu.
    Key(Escape);
    EXPECT_FALSE(Menu->Options->Visible);
    EXPECT_FALSE(Menu->ConfirmExit->Visible);
    EXPECT_EQ(Menu->RollState, rmOpen);

    // Other keys are left alone.
    Key(32);
    Key(13);
    EXPECT_FALSE(Menu->ConfirmExit->Visible);
    EXPECT_EQ(Events, std::vector<std::string>{"open"});
}

TEST_F(RollMenu, ExitAsksFirstAndYesClosesTheMenuAndExits) {
    OpenFully();
    Click(MenuX, ExitY);
    EXPECT_TRUE(Menu->ConfirmExit->Visible);
    // The question is modal: the menu button behind it takes nothing.
    Click(MenuX, MenuY);
    EXPECT_EQ(Menu->RollState, rmOpen);
    Click(NoX, NoY);
    EXPECT_FALSE(Menu->ConfirmExit->Visible);
    // No logs nothing and leaves the menu open, so the exit can be asked for again.
    EXPECT_TRUE(Events.empty());

    Click(MenuX, ExitY);
    Click(YesX, YesY);
    EXPECT_FALSE(Menu->ConfirmExit->Visible);
    EXPECT_EQ(Menu->RollState, rmClosing);
    EXPECT_EQ(Events, std::vector<std::string>{"exit"});
}

TEST_F(RollMenu, OptionsRefreshedWhenShownAndHiddenByOkOrCancelHelpFromTheGame) {
    OpenFully();
    for (int x : {OkX, CancelX}) {
        // The volume differs in each round, so a value kept from the first showing would be caught
        // in the second: 40 saved against 70 set.
        Manager.MusicVolume = x == OkX ? 40 : 70;
        Click(MenuX, OptionsY);
        ASSERT_TRUE(Menu->Options->Visible);
        EXPECT_EQ(Menu->Options->SavedMusicVolume, Manager.MusicVolume);
        Click(x, x == OkX ? OkY : CancelY);
        EXPECT_FALSE(Menu->Options->Visible);
    }
    Click(MenuX, HelpY);
    EXPECT_EQ(Manager.HelpShown, std::vector<bool>{true});
    EXPECT_TRUE(Events.empty());
}

TEST_F(RollMenu, ClosingHidesAnOpenDialog) {
    for (bool active : {true, false})
        for (int item : {OptionsY, ExitY}) {
            SCOPED_TRACE(testing::Message() << active << " " << item);
            // The click below needs a menu that is switched on, and the round before may have left
            // it off.
            Menu->Active = true;
            OpenFully();
            Click(MenuX, item);
            TGWidget* dialog = item == OptionsY ? static_cast<TGWidget*>(Menu->Options) : Menu->ConfirmExit;
            ASSERT_TRUE(dialog->Visible);
            // Switched off only now, with the dialog already up: Close has to hide it whether the
            // menu takes input or not.
            Menu->Active = active;
            Menu->Close();
            EXPECT_FALSE(dialog->Visible);
            EXPECT_EQ(Menu->RollState, rmClosing);
            Step(RollFrames + 1);
        }
    EXPECT_TRUE(Events.empty());
}

TEST_F(RollMenu, SwitchedOffItTakesNoClicksOrKeysButTheScreenStillRollsIt) {
    Menu->Active = false;
    Click(MenuX, MenuY);
    Key(Escape);
    EXPECT_EQ(Menu->RollState, rmClosed);
    EXPECT_FALSE(Menu->ConfirmExit->Visible);

    // Active governs input alone; Open and Close still work when called directly, so the items do
    // show and the clicks below fall on visible buttons.
    OpenFully();
    EXPECT_TRUE(ItemsVisible());
    for (int y : {MenuY, ResumeY, OptionsY, HelpY, ExitY})
        Click(MenuX, y);
    Key(Escape);
    EXPECT_FALSE(Menu->Options->Visible);
    EXPECT_FALSE(Menu->ConfirmExit->Visible);
    EXPECT_TRUE(Manager.HelpShown.empty());
    EXPECT_EQ(Menu->RollState, rmOpen);
    Menu->Close();
    EXPECT_EQ(Menu->RollState, rmClosing);
    EXPECT_TRUE(Events.empty());
}

TEST_F(RollMenu, OnlyItsButtonsTakeTheMouse) {
    // Points on the parchment's picture (33..183 x 47..165) but on no
    // button, closed (the picture hidden) and open.
    const std::pair<int, int> points[] = {{178, 100}, {100, 160}, {175, 60}};
    for (bool open : {false, true}) {
        if (open)
            OpenFully();
        for (auto [x, y] : points)
            for (uint16_t msg : {wmMouseDown, wmDblClick}) {
                TWidgetMessage m = Send(msg, x, y);
                EXPECT_EQ(m.Msg, msg) << open << " " << x << "," << y;
                // A press that a button takes also comes back with its code unchanged, as the end
                // of this test shows, so the capture is what tells the two apart.
                EXPECT_EQ(TGWidget::GetCaptured(), nullptr);
                Send(wmMouseUp, x, y);
            }
    }
    // A button does take its press.
    EXPECT_EQ(Send(wmMouseDown, MenuX, MenuY).Msg, wmMouseDown);
    EXPECT_EQ(TGWidget::GetCaptured(), Menu->FindChild("bt_menu"));
}

TEST_F(RollMenu, CloseWhileUnrollingTakesEffectOnceDown) {
    Menu->Open();
    Step(6);
    Menu->Close();
    EXPECT_EQ(Menu->RollState, rmOpening);
    // 66 frames cover 33 for the unrolling and 33 for the roll-up that follows by itself. The
    // items are checked in each of them, for they must not flash up between the two.
    for (int i = 0; i < 2 * RollFrames + 2; ++i) {
        Step();
        ASSERT_FALSE(ItemsVisible()) << i;
    }
    EXPECT_EQ(Menu->RollState, rmClosed);
    EXPECT_TRUE(Menu->GetCurrent().Hidden);

    // An open that comes after the close, still while unrolling, wins.
    Menu->Open();
    Step(6);
    Menu->Close();
    Step(6);
    Menu->Open();
    // From the first open this makes 44 frames, enough to be down. From the second it would be 32,
    // one short, so the later open cancels the pending close and does not start the unrolling
    // again.
    Step(RollFrames);
    EXPECT_EQ(Menu->RollState, rmOpen);
    EXPECT_TRUE(ItemsVisible());

    // Closed or closing, a close does nothing; so does an open while closing.
    Menu->Close();
    Menu->Close();
    // The open is dropped and not kept for later, or the menu would be on its way down again after
    // the frames below.
    Menu->Open();
    EXPECT_EQ(Menu->RollState, rmClosing);
    Step(RollFrames + 1);
    Menu->Close();
    EXPECT_EQ(Menu->RollState, rmClosed);
    EXPECT_TRUE(Events.empty());
}

} // namespace
