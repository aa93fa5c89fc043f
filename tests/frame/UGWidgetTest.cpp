// The widget toolkit: hit areas, the order in which a message travels the
// tree and is consumed, the mouse capture, the button's states and pictures,
// the slider thumb, the check box, the press sound, and trees that change
// under a walk.

#include "tests/frame/FrameFixtures.h"

#include "engine/USoundEngine.h"
#include "frame/UCore.h"
#include "frame/UGWidget.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A widget at (X, Y) showing a plain picture of the given size.
template <class W = TGWidget> std::unique_ptr<W> Box(double X, double Y, int Width, int Height) {
    // The sprite name is put together from the size, such as fix/w40x20, so a fixture picture of
    // that size has to exist. The result is still unowned, ready to be handed to AddChild.
    auto w = std::make_unique<W>();
    TKey* k = w->LastKey();
    k->X = X;
    k->Y = Y;
    k->SetSprite("fix/w" + std::to_string(Width) + "x" + std::to_string(Height));
    return w;
}

// Counts what reaches its handlers and how often it is drawn.
class TProbe : public TGWidget {
public:
    // Borrowed and optional: while it is null the probe counts but logs nothing.
    std::vector<uint16_t>* Log = nullptr;
    int Draws = 0;
    int Shows = 0;
    int Hides = 0;
    void BeforeDraw() override { ++Draws; }
    void DoShow() override { ++Shows; }
    void DoHide() override { ++Hides; }

protected:
    // Notes the message before passing it to the base class, which may mark it as consumed and so
    // change Msg.
    void WMMouseUp(TWidgetMessage& Msg) override {
        if (Log)
            Log->push_back(Msg.Msg);
        TGWidget::WMMouseUp(Msg);
    }
};

TEST(WidgetHitTest, EdgesAreStrictWithAnchorAndParentOffset) {
    DemoScreen screen;
    // The frame is 40 x 20 with its anchor at the centre: a plain widget's
    // area starts 20 and 10 pixels before the key's position; a drawing
    // parent adds its own position (not its anchor); a button ignores both.
    TGWidget parent;
    // The parent's size and centre anchor are there to show that they do not count; only its
    // position of 10 and 5 may shift the child.
    parent.LastKey()->X = 10;
    parent.LastKey()->Y = 5;
    parent.LastKey()->Anchor = akCentre;
    parent.LastKey()->Width = 100;
    parent.LastKey()->Height = 100;
    struct Case {
        bool withParent;
        int x, y;
        bool widgetHits, buttonHits;
    } cases[] = {
        {false, 80, 45, false, false},  {false, 81, 45, true, false},   {false, 119, 45, true, false},
        {false, 120, 45, false, false}, {false, 100, 40, false, false}, {false, 100, 41, true, false},
        {false, 101, 59, true, true},   {false, 101, 60, false, true},  {false, 101, 51, true, true},
        {false, 139, 69, false, true},  {false, 140, 60, false, false}, {false, 100, 70, false, false},
        {true, 90, 50, false, false},   {true, 91, 50, true, false},    {true, 129, 64, true, true},
        {true, 130, 55, false, true},   {true, 100, 45, false, false},  {true, 100, 46, true, false},
    };
    // With strict edges the plain widget covers x from 81 to 119 and y from 41 to 59, and the
    // button 101 to 139 and 51 to 69. With the parent the widget moves to 91 to 129 and 46 to 64,
    // while the button stays.
    for (const Case& c : cases) {
        auto w = Box(100, 50, 40, 20);
        auto b = Box<TGButton>(100, 50, 40, 20);
        w->LastKey()->Anchor = akCentre;
        b->LastKey()->Anchor = akCentre;
        if (c.withParent) {
            // Parent is set directly and not through AddChild, so both widgets stay owned by the
            // test and only the drawing offset changes.
            w->Parent = &parent;
            b->Parent = &parent;
        }
        EXPECT_EQ(w->HitTest({c.x, c.y}), c.widgetHits) << c.withParent << " " << c.x << "," << c.y;
        EXPECT_EQ(b->HitTest({c.x, c.y}), c.buttonHits) << c.withParent << " " << c.x << "," << c.y;
    }
}

TEST(WidgetDispatch, LaterAndDeeperWidgetsTakeThePressFirst) {
    DemoScreen screen;
    std::vector<std::string> clicks;
    TGWidget root;
    auto* under = root.AddChild(Box(0, 0, 100, 100));
    auto* over = root.AddChild(Box(50, 50, 100, 100));
    // The position is a screen position although over owns the widget: AddChild alone adds no
    // offset, so the point (65, 65) hits it.
    auto* inner = over->AddChild(Box(60, 60, 10, 10));
    under->OnClick = [&](TGWidget*) { clicks.push_back("under"); };
    over->OnClick = [&](TGWidget*) { clicks.push_back("over"); };
    inner->OnClick = [&](TGWidget*) { clicks.push_back("inner"); };

    struct Case {
        int x, y;
        std::string clicked;
    } cases[] = {{65, 65, "inner"}, {75, 75, "over"}, {20, 20, "under"}, {120, 20, ""}};
    // At (75, 75) under and over both hit, and over wins as the later child. At (65, 65) inner
    // goes before its owner. The point (120, 20) lies outside all three, so the press comes back
    // unconsumed and nothing is captured.
    for (const Case& c : cases) {
        clicks.clear();
        TWidgetMessage m = Send(root, wmMouseDown, c.x, c.y);
        EXPECT_EQ(clicks,
                  c.clicked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.clicked})
            << c.x << "," << c.y;
        EXPECT_EQ(m.Msg, c.clicked.empty() ? wmMouseDown : wmConsumed);
        EXPECT_EQ(TGWidget::GetCaptured() != nullptr, !c.clicked.empty());
        // Releasing frees the capture; otherwise the next case would start with a widget already
        // captured.
        Send(root, wmMouseUp, c.x, c.y);
    }

    // A consumed message reaches no handler at all.
    clicks.clear();
    Send(root, wmConsumed, 65, 65);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(TGWidget::GetCaptured(), nullptr);

    // A double click consumes and fires with no regard to the capture.
    int dbl = 0;
    over->OnDblClick = [&](TGWidget*) { ++dbl; };
    // The capture is given to another widget on purpose: over must still take the double click.
    TGWidget::SetCaptured(under);
    EXPECT_EQ(Send(root, wmDblClick, 120, 120).Msg, wmConsumed);
    EXPECT_EQ(dbl, 1);
    // The point (120, 120) lies outside under, so with over disabled nobody is left to consume the
    // message.
    over->Enabled = false;
    EXPECT_EQ(Send(root, wmDblClick, 120, 120).Msg, wmDblClick);
    EXPECT_EQ(dbl, 1);
}

TEST(WidgetDispatch, HiddenWidgetStillLetsItsVisibleChildrenReact) {
    DemoScreen screen;
    int parentClicks = 0, childClicks = 0;
    TGWidget root;
    auto* parent = root.AddChild(Box(0, 0, 200, 200));
    auto* child = parent->AddChild(Box(10, 10, 20, 20));
    parent->OnClick = [&](TGWidget*) { ++parentClicks; };
    child->OnClick = [&](TGWidget*) { ++childClicks; };
    // Writes the field alone, so the child keeps its own Visible, unlike with SetVisible further
    // down.
    parent->Visible = false;

    Send(root, wmMouseDown, 100, 100);
    Send(root, wmMouseUp, 100, 100);
    EXPECT_EQ(parentClicks, 0);
    // Inside the child's 20 x 20 area. The walk still goes through the hidden parent to reach it.
    Send(root, wmMouseDown, 15, 15);
    EXPECT_EQ(childClicks, 1);
    Send(root, wmMouseUp, 15, 15);

    // Hiding through SetVisible hides the children too.
    parent->SetVisible(false);
    EXPECT_FALSE(child->Visible);
    Send(root, wmMouseDown, 15, 15);
    EXPECT_EQ(childClicks, 1);
}

TEST(WidgetDispatch, PlainWidgetUnderButtonSeesThePressButFindsItCaptured) {
    DemoScreen screen;
    int plainClicks = 0, buttonClicks = 0;
    TGWidget root;
    auto* plain = root.AddChild(Box(0, 0, 200, 200));
    auto* button = root.AddChild(Box<TGButton>(10, 10, 50, 20));
    plain->OnClick = [&](TGWidget*) { ++plainClicks; };
    button->OnClick = [&](TGWidget*) { ++buttonClicks; };

    // The button is the later child, so it captures first and lets the message go on. The plain
    // widget then finds the capture taken and does not click.
    TWidgetMessage down = Send(root, wmMouseDown, 20, 20);
    EXPECT_EQ(down.Msg, wmMouseDown); // a button's press is not consumed
    EXPECT_EQ(TGWidget::GetCaptured(), button);
    EXPECT_EQ(plainClicks, 0);
    EXPECT_EQ(buttonClicks, 0); // a button clicks on the release
    Send(root, wmMouseUp, 20, 20);
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_EQ(plainClicks, 0);

    // A dummy widget never takes the press, though it hits.
    auto* dummy = root.AddChild(Box<TGDummyWidget>(0, 0, 200, 200));
    int dummyClicks = 0;
    dummy->OnClick = [&](TGWidget*) { ++dummyClicks; };
    // This point is outside the button. The dummy is in front and is hit, yet the press goes on to
    // the plain widget, which clicks at once.
    Send(root, wmMouseDown, 100, 100);
    EXPECT_EQ(dummyClicks, 0);
    EXPECT_EQ(plainClicks, 1);
}

TEST(WidgetTree, FindChildSearchesDirectChildrenOnly) {
    TGWidget root;
    auto* a = root.AddChild(std::make_unique<TGWidget>());
    a->Name = "bt_ok";
    auto* grandchild = a->AddChild(std::make_unique<TGWidget>());
    grandchild->Name = "bt_deep";
    EXPECT_EQ(root.FindChild("bt_ok"), a);
    // A missing name raises an error instead of giving null, and names are compared with regard to
    // case.
    EXPECT_EQ(ErrorText([&] { root.FindChild("bt_deep"); }), "Child widget \"bt_deep\" not found!");
    EXPECT_EQ(ErrorText([&] { root.FindChild("BT_OK"); }), "Child widget \"BT_OK\" not found!");
}

TEST(WidgetTree, SetVisibleReachesEveryChildAndShowsOnlyAfterConstruction) {
    TProbe root;
    EXPECT_TRUE(root.Visible);
    EXPECT_EQ(root.Shows, 0); // SetVisible(true) of the constructor shows nothing
    auto* child = root.AddChild(std::make_unique<TProbe>());
    root.SetVisible(true); // also when nothing changes
    root.SetVisible(false);
    // The one count comes from the repeated SetVisible(true): DoShow runs on each such call, also
    // when the widget was visible already, and the child gets the same calls as the root.
    EXPECT_EQ(root.Shows, 1);
    EXPECT_EQ(root.Hides, 1);
    EXPECT_EQ(child->Shows, 1);
    EXPECT_EQ(child->Hides, 1);
    EXPECT_FALSE(child->Visible);
}

// --- buttons ----------------------------------------------------------------------

// One step of the mouse: a move, a press or a release at a point on (in) or
// off the button, and the state and counts expected after it.
struct Step {
    uint16_t msg;
    bool on;
    // The state after the step: 0 idle, 1 hovered, 2 pressed, 3 disabled.
    int state;
    // The total since the start of the scenario, not the clicks of this step alone.
    int clicks;
};

struct Scenario {
    const char* name;
    bool disabled;
    std::vector<Step> steps;
    // Totals compared once, after the last step.
    int enters, leaves;
};

// A press keeps the button in state 2 while the mouse is away, and the place of the release
// decides: on the button it clicks and becomes hovered, elsewhere it goes idle without a click. A
// release with no press before it does nothing.
TEST(Button, StateMachineOfPressMoveAndRelease) {
    const Scenario scenarios[] = {
        {"hover and click",
         false,
         {{wmMouseMove, true, 1, 0},
          {wmMouseDown, true, 2, 0},
          {wmMouseUp, true, 1, 1},
          {wmMouseMove, false, 0, 1}},
         1,
         1},
        {"press without hover first", false, {{wmMouseDown, true, 2, 0}, {wmMouseUp, true, 1, 1}}, 0, 0},
        {"move off and release elsewhere",
         false,
         {{wmMouseMove, true, 1, 0},
          {wmMouseDown, true, 2, 0},
          {wmMouseMove, false, 2, 0},
          {wmMouseUp, false, 0, 0}},
         1,
         1},
        {"move off and back before the release",
         false,
         {{wmMouseDown, true, 2, 0},
          {wmMouseMove, false, 2, 0},
          {wmMouseMove, true, 2, 0},
          {wmMouseUp, true, 1, 1}},
         1,
         0},
        {"press elsewhere, release on it",
         false,
         {{wmMouseDown, false, 0, 0}, {wmMouseUp, true, 0, 0}},
         0,
         0},
        {"disabled",
         true,
         {{wmMouseMove, true, 3, 0},
          {wmMouseDown, true, 3, 0},
          {wmMouseUp, true, 3, 0},
          {wmMouseMove, false, 3, 0}},
         1,
         1},
    };
    DemoScreen screen;
    for (const Scenario& s : scenarios) {
        // The capture is shared by all widgets, so each scenario starts and ends with it cleared.
        CaptureReset capture;
        TGWidget root;
        auto* b = root.AddChild(Box<TGButton>(100, 100, 50, 20));
        b->PressSound = ""; // no configuration here: none
        int clicks = 0, enters = 0, leaves = 0;
        b->OnClick = [&](TGWidget*) { ++clicks; };
        b->OnMouseEnter = [&](TGWidget*) { ++enters; };
        b->OnMouseLeave = [&](TGWidget*) { ++leaves; };
        b->SetDisabled(s.disabled);
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& st = s.steps[i];
            // (120, 110) lies inside the button at 100, 100 with size 50 x 20; (300, 300) lies
            // well off it.
            Send(root, st.msg, st.on ? 120 : 300, st.on ? 110 : 300);
            EXPECT_EQ(b->State, st.state) << s.name << " step " << i;
            EXPECT_EQ(clicks, st.clicks) << s.name << " step " << i;
            // The new key shows the state's frame of the strip.
            EXPECT_EQ(b->GetCurrent().Frame, st.state) << s.name << " step " << i;
        }
        // Enter and leave come from moves and not from presses. When a button is pressed without a
        // hover, moving off reports no leave, since no enter came before, and moving back reports
        // one enter. A disabled button reports both while its state stays 3.
        EXPECT_EQ(enters, s.enters) << s.name;
        EXPECT_EQ(leaves, s.leaves) << s.name;
        EXPECT_EQ(TGWidget::GetCaptured(), nullptr) << s.name;
    }
}

TEST(Button, HidingAPressedButtonClearsTheCaptureAndItsState) {
    DemoScreen screen;
    TGWidget root;
    auto* b = root.AddChild(Box<TGButton>(0, 0, 50, 20));
    Send(root, wmMouseDown, 10, 10);
    ASSERT_EQ(TGWidget::GetCaptured(), b);
    ASSERT_EQ(b->State, 2);
    // Hiding the root reaches the button, which has to let go of the mouse: no release would find
    // it any more, and it would come back looking pressed.
    root.SetVisible(false);
    EXPECT_EQ(TGWidget::GetCaptured(), nullptr);
    EXPECT_EQ(b->State, 0);
}

TEST(Button, AButtonHiddenAgainAndAgainKeepsItsKeysFew) {
    // A question inside a dialog is hidden each time the dialog opens, and a
    // hidden widget is never drawn to drop its keys.
    DemoScreen screen;
    TGWidget root;
    auto* b = root.AddChild(Box<TGButton>(0, 0, 50, 20));
    for (int i = 0; i < 1000; ++i) {
        root.SetVisible(true);
        root.SetVisible(false);
    }
    // Each hiding may add a key for the new state, so without a limit the list would grow with the
    // 1000 rounds. The current key must survive the trimming with its picture, hence the width
    // check.
    EXPECT_LE(b->GetKeys().size(), 2u);
    EXPECT_EQ(b->State, 0);
    EXPECT_EQ(b->GetCurrent().Width, 50);
}

TEST(Button, FreedWidgetGivesUpTheCapture) {
    DemoScreen screen;
    TGWidget root;
    auto* b = root.AddChild(Box<TGButton>(0, 0, 50, 20));
    Send(root, wmMouseDown, 10, 10);
    ASSERT_EQ(TGWidget::GetCaptured(), b);
    // Freeing destroys the button, so a capture left behind would point at a dead widget.
    root.FreeChild(b);
    EXPECT_EQ(TGWidget::GetCaptured(), nullptr);
    EXPECT_EQ(root.ChildCount(), 0);
}

TEST(Button, StatePicturesAndImageSets) {
    DemoScreen screen;
    TGButton b;
    // Separate pictures: a disabled button shows its disabled picture, or
    // the normal one when it has none.
    b.SetNormalImage("ui/options/btok01");
    b.SetDisabled(true);
    EXPECT_EQ(b.GetImageName(), "ui/options/btok01");
    b.SetDisabledImage("ui/options/btok04");
    EXPECT_EQ(b.GetImageName(), "ui/options/btok04");
    b.SetDisabled(false);
    EXPECT_EQ(b.GetImageName(), "ui/options/btok01");
    // In state 1 the button falls back to the normal picture as long as no hover picture is set.
    b.SetState(1);
    EXPECT_EQ(b.GetImageName(), "ui/options/btok01"); // no hover picture yet
    // Replaces the pictures of the enabled states and leaves the disabled picture alone.
    b.SetAllImages("ui/options/btok02");
    EXPECT_EQ(b.GetImageName(), "ui/options/btok02");
    EXPECT_EQ(b.DisabledImage, "ui/options/btok04");

    struct Case {
        std::string base;
        std::vector<std::string> pictures; // per state; all one strip when equal
        bool strip;
    } cases[] = {
        {"ui/options/btok",
         {"ui/options/btok01", "ui/options/btok02", "ui/options/btok03", "ui/options/btok04"},
         false},
        {"ui/options/red", {"ui/options/red", "ui/options/red", "ui/options/red", "ui/options/red"}, true},
    };
    for (const Case& c : cases) {
        TGButton set;
        set.SetImageSet(c.base);
        // A strip uses one picture for all states and leaves NormalImage empty; a set of separate
        // pictures fills it.
        EXPECT_EQ(set.NormalImage.empty(), c.strip) << c.base;
        for (uint8_t s = 0; s < 4; ++s) {
            set.SetState(s);
            EXPECT_EQ(set.GetImageName(), c.pictures[s]) << c.base << " state " << int(s);
            if (c.strip) {
                // With a strip the name cannot show the state, so the frame number has to.
                EXPECT_EQ(set.GetCurrent().Frame, s) << c.base;
            }
        }
        // The hit area is the frame: 110 x 36 for the set, a quarter of the
        // 112-pixel strip.
        EXPECT_EQ(set.GetCurrent().Width, c.strip ? 28 : 110) << c.base;
    }
    TGButton none;
    none.SetImageSet("");
    EXPECT_EQ(none.GetImageName(), "");
}

TEST(Slider, ThumbIsClampedToItsRangeAndReportsEveryMove) {
    DemoScreen screen;
    TGWidget root;
    auto* thumb = root.AddChild(Box<TGTrackedButton>(150, 50, 10, 10));
    thumb->MinX = 100;
    thumb->MaxX = 200;
    std::vector<int> changes;
    thumb->OnChange = [&](TGWidget* w) {
        changes.push_back(static_cast<TGTrackedButton*>(w)->GetPosition());
    };

    Send(root, wmMouseMove, 155, 55); // not dragged: no change
    EXPECT_TRUE(changes.empty());
    Send(root, wmMouseDown, 157, 53);
    // The grab offset is the press point minus the thumb's position: 157 - 150 = 7 and 53 - 50 =
    // 3.
    EXPECT_EQ(thumb->GrabX, 7);
    EXPECT_EQ(thumb->GrabY, 3);
    // The moves run at y 90, off the thumb, and reach it through the capture.
    for (int x : {167, 500, 500, -50, 130})
        Send(root, wmMouseMove, x, 90);
    // Each position is the mouse x minus 7, limited to 100 to 200: 167 gives 160, 500 gives 493
    // and so 200, -50 gives 100. The second 500 is reported too, although the thumb did not move.
    EXPECT_EQ(changes, (std::vector<int>{160, 200, 200, 100, 123}));
    EXPECT_EQ(thumb->GetCurrent().Y, 50); // Y never follows
    EXPECT_EQ(thumb->State, 2);
    Send(root, wmMouseUp, 130, 90);
    Send(root, wmMouseMove, 180, 55);
    // After the release the thumb is free again: the move to 180 adds no sixth report.
    EXPECT_EQ(changes.size(), 5u);
    thumb->SetPosition(111);
    EXPECT_EQ(thumb->GetPosition(), 111);
}

TEST(ToggleButton, ClickOnItFlipsTheCheckAndItsPictures) {
    DemoScreen screen;
    TGWidget root;
    auto toggle = std::make_unique<TGToggleButton>();
    // The position is set before the pictures, on the key the widget starts with. The red frame is
    // 28 pixels wide, so (110, 110) falls on it.
    toggle->LastKey()->X = 100;
    toggle->LastKey()->Y = 100;
    auto* t = root.AddChild(std::move(toggle));
    t->SetCheckedImageSet("ui/options/green");
    t->SetUncheckedImageSet("ui/options/red");
    EXPECT_EQ(t->GetImageName(), "ui/options/red");
    int clicks = 0;
    t->OnClick = [&](TGWidget*) { ++clicks; };

    Send(root, wmMouseDown, 110, 110);
    Send(root, wmMouseUp, 110, 110);
    EXPECT_TRUE(t->Checked);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(t->GetImageName(), "ui/options/green02"); // checked, hovered after the click
    // Released off it: no change and no click.
    Send(root, wmMouseDown, 110, 110);
    // The toggle held the capture, so it sees this release, but a release off it counts as given
    // up.
    Send(root, wmMouseUp, 300, 300);
    EXPECT_TRUE(t->Checked);
    EXPECT_EQ(clicks, 1);
    Send(root, wmMouseDown, 110, 110);
    Send(root, wmMouseUp, 110, 110);
    EXPECT_FALSE(t->Checked);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(t->GetImageName(), "ui/options/red");
    // The red set is a strip, so the hover after the click shows in the frame and not in the name.
    EXPECT_EQ(t->GetCurrent().Frame, 1);

    // Disabled: the disabled set (here the checked set's disabled picture).
    t->SetChecked(true);
    t->SetDisabled(true);
    // The set is given while the button is already disabled, and the picture changes at once.
    t->SetDisabledImageSet("ui/options/green");
    EXPECT_EQ(t->GetImageName(), "ui/options/green04");
    Send(root, wmMouseDown, 110, 110);
    Send(root, wmMouseUp, 110, 110);
    EXPECT_TRUE(t->Checked);
    EXPECT_EQ(clicks, 2);
}

// --- the press sound ----------------------------------------------------------------

struct OfflineSounds {
    OfflineSounds() {
        USoundEngine::SoundEngine = std::make_unique<TSoundEngine>(0, true, true);
        // Both sounds share one short buffer; the tests look at the Played flag and not at what is
        // heard.
        auto buffer = std::make_shared<SoundBuffer>();
        buffer->Samples.assign(100, 0.25f);
        for (const char* id : {"fx/click", "fx/own"})
            USoundEngine::SoundEngine->Sounds.push_back(
                {id,
                 std::make_unique<TSound>(buffer, USoundEngine::SoundEngine->Performance.get(),
                                          USoundEngine::SoundEngine->DefaultAudioPath),
                 1});
    }
    // The engine is global, so it is dropped with this object and the next case starts with no
    // sound played.
    ~OfflineSounds() { USoundEngine::SoundEngine.reset(); }
    // For the two ids added above; the result of GetSound is used without a null check.
    bool Played(const std::string& id) const { return USoundEngine::SoundEngine->GetSound(id)->Played; }
};

TEST(Button, PressSoundComesFromTheButtonOrTheConfiguration) {
    struct Case {
        const char* config;
        std::string pressSound;
        bool click, own;
    } cases[] = {
        {"<Tolvane ButtonPressSound=\"fx/click\"/>", "", true, false},
        {"<Tolvane ButtonPressSound=\"fx/click\"/>", "fx/own", false, true},
        {"<Tolvane ButtonPressSound=\"\"/>", "", false, false},
        {"<Tolvane/>", "", false, false}, // missing: no sound, and the press still works
    };
    DemoScreen screen;
    for (const Case& c : cases) {
        CaptureReset capture;
        // Made anew for each case, because a Played flag set in one case would hide a missing
        // sound in the next.
        OfflineSounds sounds;
        UUtils::SetConfigFromText(c.config);
        TGWidget root;
        auto* b = root.AddChild(Box<TGButton>(0, 0, 50, 20));
        // The button's own sound wins over the configured one. When it is empty, the configuration
        // decides.
        b->PressSound = c.pressSound;
        int clicks = 0;
        b->OnClick = [&](TGWidget*) { ++clicks; };
        Send(root, wmMouseDown, 10, 10);
        EXPECT_EQ(b->State, 2) << c.config;
        // Checked between press and release, which ties the sound to the press and not to the
        // click.
        EXPECT_EQ(sounds.Played("fx/click"), c.click) << c.config;
        EXPECT_EQ(sounds.Played("fx/own"), c.own) << c.config;
        Send(root, wmMouseUp, 10, 10);
        EXPECT_EQ(clicks, 1) << c.config;
    }
    // The configuration is global too, and the tests that follow must not find the last case's
    // text.
    UUtils::FreeConfig();
}

TEST(Button, HoverSoundOnEnteringOnlyWhenEnabled) {
    DemoScreen screen;
    OfflineSounds sounds;
    TGWidget root;
    auto* b = root.AddChild(Box<TGButton>(0, 0, 50, 20));
    b->HoverSound = "fx/own";
    b->SetDisabled(true);
    Send(root, wmMouseMove, 10, 10);
    EXPECT_FALSE(sounds.Played("fx/own"));
    // Moves off first, since the sound belongs to entering; a further move on the button would not
    // count as a new enter.
    Send(root, wmMouseMove, 100, 100);
    b->SetDisabled(false);
    Send(root, wmMouseMove, 10, 10);
    EXPECT_TRUE(sounds.Played("fx/own"));
}

// --- trees that change under a walk -------------------------------------------------

TEST(WidgetWalk, ClickThatFreesItsDialogLeavesTheRestOfTheWalkSound) {
    DemoScreen screen;
    std::vector<uint16_t> seen;
    TGWidget root;
    // The walk runs from the last child to the first, so the order of adding decides who sees the
    // release before the dialog is freed and who after.
    auto* first = root.AddChild(std::make_unique<TProbe>());
    first->Log = &seen;
    auto* dialog = root.AddChild(std::make_unique<TProbe>());
    dialog->Log = &seen;
    auto* ok = dialog->AddChild(Box<TGButton>(0, 0, 50, 20));
    auto* last = root.AddChild(std::make_unique<TProbe>());
    last->Log = &seen;
    TProbe* added = nullptr;
    // Runs while the walk is still inside the dialog, so the handler destroys both the button
    // being handled and its owner, then lengthens the list being walked.
    ok->OnClick = [&](TGWidget*) {
        root.FreeChild(dialog);
        added = root.AddChild(std::make_unique<TProbe>());
        added->Log = &seen;
    };
    Send(root, wmMouseDown, 10, 10);
    seen.clear();
    Send(root, wmMouseUp, 10, 10);
    // The last child saw the release before the dialog, the first after it;
    // the freed dialog and the child added during the walk saw nothing.
    EXPECT_EQ(seen, (std::vector<uint16_t>{wmMouseUp, wmMouseUp}));
    // The new child stands at the end, and the others closed up over the freed dialog.
    ASSERT_EQ(root.ChildCount(), 3);
    EXPECT_EQ(root.GetChild(0), first);
    EXPECT_EQ(root.GetChild(1), last);
    EXPECT_EQ(root.GetChild(2), added);
}

TEST(WidgetWalk, HandlerRemovingWidgetsNotYetVisited) {
    DemoScreen screen;
    std::vector<uint16_t> firstSeen, secondSeen;
    TGWidget root;
    auto* first = root.AddChild(std::make_unique<TProbe>());
    first->Log = &firstSeen;
    auto* second = root.AddChild(std::make_unique<TProbe>());
    second->Log = &secondSeen;
    auto* button = root.AddChild(Box<TGButton>(0, 0, 50, 20));
    // The release frees the child that would be visited next, and itself.
    button->OnClick = [&](TGWidget* b) {
        // The walk goes backwards, so second comes right after the button. If the walk kept an old
        // pointer or index it would visit a freed widget or miss first.
        root.FreeChild(second);
        root.FreeChild(b);
    };
    Send(root, wmMouseDown, 10, 10);
    Send(root, wmMouseUp, 10, 10);
    EXPECT_TRUE(secondSeen.empty());
    EXPECT_EQ(firstSeen, (std::vector<uint16_t>{wmMouseUp}));
    ASSERT_EQ(root.ChildCount(), 1);
    EXPECT_EQ(root.GetChild(0), first);
}

TEST(WidgetWalk, WidgetFreeingItselfWhileDrawnOrHidden) {
    TGWidget root;
    auto* a = root.AddChild(std::make_unique<TProbe>());
    auto* b = root.AddChild(std::make_unique<TProbe>());
    auto* c = root.AddChild(std::make_unique<TProbe>());
    // b's animation ends at once and frees b from its OnFinished while it is drawn.
    b->OnFinished = [&](TAnimation*) { root.FreeChild(b); };
    // Freeing b moves c down into its place in the middle of the walk. Each neighbour must still
    // be drawn exactly once, neither skipped nor repeated.
    root.DrawTree();
    ASSERT_EQ(root.ChildCount(), 2);
    EXPECT_EQ(a->Draws, 1);
    EXPECT_EQ(c->Draws, 1);
    // A second pass shows that the tree is still whole after the removal.
    root.DrawTree();
    EXPECT_EQ(a->Draws, 2);
    EXPECT_EQ(c->Draws, 2);

    // Hiding: a's DoHide frees the child after it; the walk goes on to the end.
    struct THider : TProbe {
        // Set after the children exist, so that the hook can name the one to free.
        std::function<void()> Action;
        void DoHide() override {
            if (Action)
                Action();
        }
    };
    auto* hider = root.AddChild(std::make_unique<THider>());
    auto* after = root.AddChild(std::make_unique<TProbe>());
    // The children are now a, c, hider and after. Freeing c shortens the list ahead of the hider,
    // and after must still be hidden exactly once.
    hider->Action = [&] { root.FreeChild(c); };
    root.SetVisible(false);
    EXPECT_FALSE(a->Visible);
    EXPECT_FALSE(after->Visible);
    EXPECT_EQ(after->Hides, 1);
    // Left are a, hider and after.
    EXPECT_EQ(root.ChildCount(), 3);
}

TEST(WidgetWalk, RemovedChildComesBackOwnedAndOthersAreUntouched) {
    TGWidget root;
    auto* a = root.AddChild(std::make_unique<TGWidget>());
    TGWidget stranger;
    // A widget that is no child gives null instead of an error and is not touched; here it lives
    // on the stack, so freeing it would be fatal.
    EXPECT_EQ(root.RemoveChild(&stranger), nullptr);
    // Ownership passes to the caller and the owner link is cleared, so the widget can live on
    // without the root.
    std::unique_ptr<TGWidget> back = root.RemoveChild(a);
    EXPECT_EQ(back.get(), a);
    EXPECT_EQ(back->GetOwner(), nullptr);
    EXPECT_EQ(root.ChildCount(), 0);
}

// The play interfaces are abstract classes that a test can implement.
TEST(CoreInterfaces, ManagerDeclaresItsOperations) {
    // These checks run at compile time: a broken declaration stops the build, and the test body
    // itself has nothing to do.
    static_assert(std::is_abstract_v<IManager>);
    static_assert(std::is_abstract_v<IGameScreen>);
    static_assert(std::is_base_of_v<TGWidget, IGameScreen>);
    static_assert(std::is_base_of_v<TAnimation, IBrick> && std::is_base_of_v<TAnimation, IWorker> &&
                  std::is_base_of_v<TAnimation, IMechanic> && std::is_base_of_v<TAnimation, IBlockCarrying> &&
                  std::is_base_of_v<TAnimation, IHawker> && std::is_base_of_v<TAnimation, IAmbulance>);
    // The time bar is an interface of its own and, unlike those above, no animation.
    static_assert(!std::is_base_of_v<TAnimation, ITimeBar> && std::is_abstract_v<ITimeBar>);
    SUCCEED();
}

} // namespace
