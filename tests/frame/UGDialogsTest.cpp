// The exit and options dialogs over the demo pictures, with the real game
// manager: their children, the modal mouse (every press, move and release
// reaches only the dialog's buttons, also under a sparkle), the darkened
// screen, the short exit text, the volume sliders and their rounding, Cancel
// and OK, and the check boxes set from the device and the player's tips.

#include "tests/frame/DialogFixtures.h"

#include "engine/UD3DDevice.h"
#include "frame/UBlink.h"
#include "frame/UGConfirmExit.h"
#include "frame/UGOptions.h"
#include "frame/UGRegistry.h"
#include "frame/UManager.h"
#include "frame/UTips.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// The credits screen, recording how it was opened.
class TCreditsProbe : public TCreditsScreenBase {
public:
    // The probe borrows the log and appends one entry for each opening, so the size of the log
    // tells how often the credits were opened.
    explicit TCreditsProbe(std::vector<bool>* Log) : Log(Log) {}
    void Show(bool FromGame) override { Log->push_back(FromGame); }

private:
    // Not owned. ManagerScreen declares the vector ahead of its manager, so it outlives any probe
    // the manager holds.
    std::vector<bool>* Log;
};

// Sets the registry root for as long as the object lives and clears it on destruction, so the
// setting ends with the test that made it.
struct RegistryRoot {
    explicit RegistryRoot(const std::string& Root) { TGRegistry::SetRootForTests(Root); }
    ~RegistryRoot() { TGRegistry::SetRootForTests(""); }
};

// The demo screen with the game manager ("Data" kept in a scratch folder).
struct ManagerScreen : DialogScreen {
    // The member order matters. Registry is initialised from Dir, and Manager comes last, so it is
    // built under the scratch root and destroyed first, while that root, the folder and
    // CreditsShown still exist.
    TempDir Dir;
    RegistryRoot Registry{Dir / "reg"};
    std::vector<bool> CreditsShown;
    std::unique_ptr<TManager> Manager;

    // Only the credits factory is filled in; the others stay as TScreenFactories leaves them. The
    // lambda keeps a pointer into this object, so a ManagerScreen has to stay where it was built.
    ManagerScreen() {
        TScreenFactories f;
        f.Credits = [this](IManager*) { return std::make_unique<TCreditsProbe>(&CreditsShown); };
        Manager = std::make_unique<TManager>(std::move(f));
    }
    TTipQueue& Tips() const { return *Manager->GetCurrentPlayer()->Tips; }
};

// A screen that logs every message reaching its own handlers: a message
// consumed in front of it never does.
class TScreenProbe : public TGWidget {
public:
    std::vector<uint16_t> Log;

protected:
    // The overrides record without calling the base handlers, so a message that gets this far
    // keeps its Msg value and Send returns it unconsumed.
    void WMKeyDown(TWidgetMessage& Msg) override { Log.push_back(Msg.Msg); }
    void WMMouseUp(TWidgetMessage& Msg) override { Log.push_back(Msg.Msg); }
    void WMMouseDown(TWidgetMessage& Msg) override { Log.push_back(Msg.Msg); }
    void WMMouseMove(TWidgetMessage& Msg) override { Log.push_back(Msg.Msg); }
    void WMDblClick(TWidgetMessage& Msg) override { Log.push_back(Msg.Msg); }
};

// Press and release at one point. Both are needed because a button takes the capture on the press
// and reports its click on the release.
void Click(TGWidget& Root, int X, int Y) {
    Send(Root, wmMouseDown, X, Y);
    Send(Root, wmMouseUp, X, Y);
}

// Finds a direct child by name and checks its type. FindChild raises an error of its own for an
// unknown name, so a null result here means that the child exists but is not a W.
template <class W> W* Child(TGWidget& Dialog, const std::string& Name) {
    auto* w = dynamic_cast<W*>(Dialog.FindChild(Name));
    EXPECT_NE(w, nullptr) << Name;
    return w;
}

// Drags a slider's thumb from 10 pixels inside it to screen X.
void Drag(TGWidget& Root, TGTrackedButton& Thumb, int ToX) {
    const TKey& k = Thumb.GetCurrent();
    // The coordinates are copied out before any message is sent, since the drag itself changes the
    // thumb's position.
    const int x = static_cast<int>(k.X) + 10;
    const int y = static_cast<int>(k.Y) + 10;
    Send(Root, wmMouseDown, x, y);
    // Without the capture the moves below would not drag the thumb. ASSERT returns from this
    // function only, so the calling test goes on after a failure.
    ASSERT_EQ(TGWidget::GetCaptured(), &Thumb);
    // The grab point is 10 pixels inside the thumb, so a mouse at ToX + 10 puts the thumb's left
    // edge at ToX: for 400 the mouse goes to 410.
    Send(Root, wmMouseMove, ToX + 10, y);
    Send(Root, wmMouseUp, ToX + 10, y);
}

// Centres of the dialogs' buttons.
constexpr int YesX = 379, YesY = 344, NoX = 512, NoY = 344;
// Each centre is the button's position plus half of 110 x 36. For OK that is 257 + 55 = 312 and
// 458 + 18 = 476.
constexpr int OkX = 312, OkY = 476, CancelX = 459, CancelY = 476, CreditsX = 460, CreditsY = 408;
// The check boxes show frames 28 pixels wide, so the point lies 14 pixels in from the corner: 267
// + 14 = 281 and 351 + 14 = 365.
constexpr int FullScreenX = 281, FullScreenY = 365, TipsX = 281, TipsY = 414;

struct ChildRow {
    // A reference is enough, because the object typeid yields lives until the program ends.
    const std::type_info& type;
    std::string name, image;
    double x, y;
};

// Compares the children with the rows in order, so a change in the order of creation fails as
// well. The count is asserted first, which keeps both indexes in range inside the loop.
void ExpectChildren(TGWidget& Dialog, const std::vector<ChildRow>& Rows) {
    ASSERT_EQ(Dialog.ChildCount(), static_cast<int>(Rows.size()));
    for (size_t i = 0; i < Rows.size(); ++i) {
        TGWidget& c = *Dialog.GetChild(static_cast<int>(i));
        const ChildRow& r = Rows[i];
        // Compares the exact dynamic type, so an object of a derived class does not pass for its
        // base.
        EXPECT_TRUE(typeid(c) == r.type) << i << " " << r.name;
        EXPECT_EQ(c.Name, r.name) << i;
        // A sparkle is checked by its own X and Y fields rather than by its current key, and its
        // picture is not compared.
        if (auto* blink = dynamic_cast<TBlink*>(&c)) {
            EXPECT_EQ(blink->X, r.x) << i;
            EXPECT_EQ(blink->Y, r.y) << i;
            continue;
        }
        const TKey& k = c.GetCurrent();
        EXPECT_EQ(k.X, r.x) << i << " " << r.name;
        EXPECT_EQ(k.Y, r.y) << i << " " << r.name;
        EXPECT_EQ(k.GetSpriteName(), r.image) << i << " " << r.name;
    }
}

TEST(Dialogs, ChildrenPicturesAndPositions) {
    ManagerScreen s;
    TGConfirmExit confirm(true);
    EXPECT_EQ(confirm.GetImageName(), "ui/confirm/confirm");
    EXPECT_EQ(confirm.GetCurrent().X, 250);
    EXPECT_EQ(confirm.GetCurrent().Y, 150);
    ExpectChildren(confirm, {{typeid(TGWidget), "", "ui/confirm/exit", 348, 232},
                             {typeid(TGButton), "bt_yes", "ui/confirm/btyes01", 324, 326},
                             {typeid(TGButton), "bt_no", "ui/confirm/btno", 457, 326},
                             {typeid(TBlink), "", "", 270, 170},
                             {typeid(TBlink), "", "", 530, 180}});

    // The manager starts with music 75 (thumb 268 + 147.75, rounded) and
    // effects 100; windowed; the player's tips on.
    TGOptions options(s.Manager.get(), false);
    EXPECT_EQ(options.GetImageName(), "ui/options/options");
    EXPECT_EQ(options.GetCurrent().X, 200);
    EXPECT_EQ(options.GetCurrent().Y, 30);
    ExpectChildren(options, {{typeid(TGButton), "bt_ok", "ui/options/btok01", 257, 458},
                             {typeid(TGButton), "bt_cancel", "ui/options/btcancel01", 404, 458},
                             {typeid(TGButton), "bt_credits", "ui/options/btcredits", 405, 390},
                             {typeid(TGTrackedButton), "bt_music", "ui/options/music", 416, 281},
                             {typeid(TGTrackedButton), "bt_sound", "ui/options/sound", 465, 205},
                             {typeid(TGToggleButton), "bt_fullscreen", "ui/options/red", 267, 351},
                             {typeid(TGToggleButton), "bt_tips", "ui/options/green01", 267, 400},
                             {typeid(TBlink), "", "", 240, 120},
                             {typeid(TBlink), "", "", 560, 130}});
    for (const char* name : {"bt_music", "bt_sound"}) {
        auto* thumb = Child<TGTrackedButton>(options, name);
        // The range is 465 - 268 = 197 pixels for volumes 0 to 100, which gives the 1.97 pixels a
        // step used by the slider tests.
        EXPECT_EQ(thumb->MinX, 268);
        EXPECT_EQ(thumb->MaxX, 465);
    }
    // Making the dialog already notes the manager's volumes; no call to Refresh comes before this
    // check.
    EXPECT_EQ(options.SavedMusicVolume, 75);
    EXPECT_EQ(options.SavedSoundVolume, 100);
}

// Both dialogs on a screen behind which a button stands under the dialog's
// first button, with a sparkle flashing over that first button.
struct ModalCase {
    // Names the case in failure messages.
    const char* what;
    // Builds the dialog with its callbacks appending to the given log. It runs inside the loop
    // because each case has a manager screen of its own.
    std::function<std::unique_ptr<TGWidget>(ManagerScreen&, std::vector<std::string>&)> make;
    int buttonX, buttonY;
    // The place name under which the extra sparkle is configured, so that this dialog picks it up.
    const char* place;
    std::vector<std::pair<int, int>> buttons; // centres of the dialog's buttons
    std::vector<std::string> clicks;          // what clicking them in turn reports
};

TEST(Dialogs, ShownDialogLetsNothingBehindItReact) {
    const ModalCase cases[] = {
        {"confirm",
         [](ManagerScreen&, std::vector<std::string>& log) -> std::unique_ptr<TGWidget> {
             auto d = std::make_unique<TGConfirmExit>(false);
             d->SetOnYes([&log](TGWidget*) { log.push_back("yes"); });
             d->SetOnNo([&log](TGWidget*) { log.push_back("no"); });
             return d;
         },
         YesX,
         YesY,
         "confirm_exit",
         {{YesX, YesY}, {NoX, NoY}},
         {"yes", "no"}},
        {"options",
         [](ManagerScreen& s, std::vector<std::string>& log) -> std::unique_ptr<TGWidget> {
             auto d = std::make_unique<TGOptions>(s.Manager.get(), true);
             d->OnOk = [&log](TGWidget*) { log.push_back("ok"); };
             d->OnCancel = [&log](TGWidget*) { log.push_back("cancel"); };
             return d;
         },
         OkX,
         OkY,
         "options",
         {{OkX, OkY}, {CancelX, CancelY}, {CreditsX, CreditsY}},
         {"ok", "cancel", "credits"}},
    };
    for (const ModalCase& c : cases) {
        // A fresh screen for each case keeps the sparkle settings and the recorded credits of one
        // dialog out of the other.
        ManagerScreen s;
        SetRootAttribute("BlinkMinTime", "0");
        SetRootAttribute("BlinkMaxTime", "0");
        // The extra sparkle is configured before the dialog is made, so that it is there when the
        // dialog builds its children.
        IXMLBlinkType* over = UUtils::Config->Get_Blink()->Add();
        over->Set_Place(c.place);
        over->Set_X(c.buttonX);
        over->Set_Y(c.buttonY);

        TScreenProbe screen;
        auto* behind = screen.AddChild(std::make_unique<TGButton>());
        // The button behind is 110 x 36, so subtracting 55 and 18 from the centre puts it exactly
        // under the dialog's first button. A press that leaked through would land on it.
        behind->LastKey()->X = c.buttonX - 55;
        behind->LastKey()->Y = c.buttonY - 18;
        behind->SetImageSet("ui/options/btok");
        int behindClicks = 0;
        behind->OnClick = [&](TGWidget*) { ++behindClicks; };
        std::vector<std::string> log;
        // The dialog is added after the button, which puts it in front: later children receive a
        // message first.
        TGWidget* dialog = screen.AddChild(c.make(s, log));
        screen.DrawTree();
        // The configured sparkle follows the dialog's built-in children, so it is the last one.
        // The hit test proves that it is flashing over the button; otherwise the clicks below
        // would not show that a sparkle lets them through.
        TBlink* sparkle = dynamic_cast<TBlink*>(dialog->GetChild(dialog->ChildCount() - 1));
        ASSERT_NE(sparkle, nullptr) << c.what;
        ASSERT_TRUE(sparkle->HitTest(TPoint{c.buttonX, c.buttonY})) << c.what;

        std::vector<std::pair<int, int>> points = {{0, 0}, {799, 599}, {5, 590}, {400, 300}, {760, 20}};
        points.insert(points.end(), c.buttons.begin(), c.buttons.end());
        // Each point gets a whole cycle of move, press, move and release. A hover that leaked
        // would leave the button behind in state 1 and a press would leave it in state 2, so its
        // state is checked after every message.
        for (auto [x, y] : points)
            for (uint16_t msg : {wmMouseMove, wmMouseDown, wmMouseMove, wmMouseUp}) {
                EXPECT_EQ(Send(screen, msg, x, y).Msg, wmConsumed) << c.what << " " << msg << " at " << x;
                EXPECT_EQ(behind->State, 0) << c.what << " at " << x;
            }
        EXPECT_TRUE(screen.Log.empty()) << c.what;
        EXPECT_EQ(behindClicks, 0) << c.what;
        // Each of the dialog's buttons took its press and release (the
        // sparkle over the first one too) and reported its click.
        if (c.clicks.back() == "credits")
            log.push_back(s.CreditsShown == std::vector<bool>{true} ? "credits" : "no credits");
        // The credits are recorded by the manager's probe and not by a callback of the dialog, so
        // their entry is added after the loop. The order still holds because that button is
        // clicked last. Exactly one opening, with true, counts.
        EXPECT_EQ(log, c.clicks) << c.what;

        // Double clicks and keys pass on.
        EXPECT_EQ(Send(screen, wmDblClick, 5, 5).Msg, wmDblClick) << c.what;
        TWidgetMessage key;
        TWidgetMessage::Make(key, wmKeyDown, 13, 0, 0);
        screen.DispatchTree(key);
        // The log was empty until here, so it has to hold these two messages and nothing from the
        // mouse cycles above.
        EXPECT_EQ(screen.Log, (std::vector<uint16_t>{wmDblClick, wmKeyDown})) << c.what;

        // Hidden, it stops nothing.
        screen.Log.clear();
        dialog->SetVisible(false);
        Click(screen, c.buttonX, c.buttonY);
        EXPECT_EQ(behindClicks, 1) << c.what;
        // A button does not consume its press or release, so the screen's own handlers see both
        // after the button behind has clicked.
        EXPECT_EQ(screen.Log, (std::vector<uint16_t>{wmMouseDown, wmMouseUp})) << c.what;
    }
}

TEST(Dialogs, DarkenTheScreenBeforeTheirOwnPicture) {
    ManagerScreen s;
    constexpr uint32_t White = 0xFFFFFF;
    // Black at alpha 0x90 over white leaves 0xFF - 0x90 in every channel.
    constexpr uint32_t Dimmed = 0x6F6F6F;
    struct Case {
        std::function<std::unique_ptr<TGWidget>()> make;
        const char* picture;
        int left, top;
        int bandTop, bandBottom; // rows of the picture with no child over them
    } cases[] = {
        {[] { return std::make_unique<TGConfirmExit>(true); }, "ui/confirm/confirm", 250, 150, 155, 225},
        {[&] { return std::make_unique<TGOptions>(s.Manager.get(), false); }, "ui/options/options", 200, 30,
         35, 110},
    };
    for (const Case& c : cases) {
        // The picture alone, over black and over white: where both agree it
        // is opaque.
        TGWidget plain;
        // A bare widget draws the same picture at the same place without darkening or children,
        // which gives the reference colours.
        plain.LastKey()->SetSprite(c.picture);
        plain.LastKey()->X = c.left;
        plain.LastKey()->Y = c.top;
        const int w = plain.LastKey()->Width;
        std::vector<std::pair<int, int>> points;
        std::vector<uint32_t> colours;
        WindowlessDevice::ClearTo(0);
        plain.DrawTree();
        std::vector<uint32_t> overBlack;
        // Samples every 7th row and 13th column, 3 pixels in from the sides. The second pass must
        // visit the points in this same order, because i pairs each one with its entry in
        // overBlack.
        for (int y = c.bandTop; y < c.bandBottom; y += 7)
            for (int x = c.left + 3; x < c.left + w - 3; x += 13)
                overBlack.push_back(WindowlessDevice::Pixel(x, y));
        WindowlessDevice::ClearTo(White);
        plain.DrawTree();
        size_t i = 0;
        for (int y = c.bandTop; y < c.bandBottom; y += 7)
            for (int x = c.left + 3; x < c.left + w - 3; x += 13, ++i)
                if (WindowlessDevice::Pixel(x, y) == overBlack[i] && overBlack[i] != 0) {
                    // A translucent pixel takes on some of the background and differs between the
                    // two passes, so it is dropped. Black points are left out as well.
                    points.emplace_back(x, y);
                    colours.push_back(overBlack[i]);
                }
        // Keeps the colour comparison below from passing with hardly a point to compare.
        ASSERT_GT(points.size(), 10u) << c.picture;

        auto dialog = c.make();
        WindowlessDevice::ClearTo(White);
        dialog->DrawTree();
        // The four corners of the screen and the pixel diagonally outside the picture's top left
        // corner show the background, so they must be dimmed.
        for (auto [x, y] : {std::pair{0, 0}, {799, 0}, {0, 599}, {799, 599}, {c.left - 1, c.top - 1}})
            EXPECT_EQ(WindowlessDevice::Pixel(x, y), Dimmed) << c.picture << " at " << x << "," << y;
        // The opaque points keep their full colour, which holds only if the darkening is drawn
        // before the picture. Drawn after it, the black layer would darken them too.
        for (size_t j = 0; j < points.size(); ++j)
            EXPECT_EQ(WindowlessDevice::Pixel(points[j].first, points[j].second), colours[j])
                << c.picture << " at " << points[j].first << "," << points[j].second;
        // Every frame.
        WindowlessDevice::ClearTo(White);
        dialog->DrawTree();
        EXPECT_EQ(WindowlessDevice::Pixel(0, 0), Dimmed) << c.picture;
    }
}

TEST(ConfirmExit, WithoutFullTextOnlyTheTopLeftOfTheTextShows) {
    DialogScreen s;
    // The text picture is 230 x 86 at (348, 232); the question fills its top.
    auto render = [](bool fullText, bool withText) {
        TGConfirmExit d(fullText);
        // Child 0 is the text picture. Hiding it leaves the dialog's background alone, the
        // reference for where text shows.
        d.GetChild(0)->Visible = withText;
        WindowlessDevice::ClearTo(0);
        d.DrawTree();
        std::vector<uint32_t> px;
        // Collects the text's rectangle row by row, 86 rows of 230 pixels, the order in which the
        // comparison below steps i.
        for (int y = 232; y < 232 + 86; ++y)
            for (int x = 348; x < 348 + 230; ++x)
                px.push_back(WindowlessDevice::Pixel(x, y));
        return px;
    };
    const std::vector<uint32_t> shortText = render(false, true);
    const std::vector<uint32_t> fullText = render(true, true);
    const std::vector<uint32_t> noText = render(true, false);
    int questionPixels = 0, warningPixels = 0;
    size_t i = 0;
    for (int y = 0; y < 86; ++y)
        for (int x = 0; x < 230; ++x, ++i) {
            // Inside the top left 175 x 35 the short version must match the full text; everywhere
            // else it must match the dialog without text.
            if (x < 175 && y < 35) {
                EXPECT_EQ(shortText[i], fullText[i]) << x << "," << y;
                // Adds 1 for each pixel that the text really changes.
                questionPixels += shortText[i] != noText[i];
            } else {
                EXPECT_EQ(shortText[i], noText[i]) << x << "," << y;
                warningPixels += fullText[i] != noText[i];
            }
        }
    // Both regions must hold visible text. With a blank picture the three renders would agree and
    // the comparisons would prove nothing.
    EXPECT_GT(questionPixels, 100);
    EXPECT_GT(warningPixels, 100);
}

TEST(Options, VolumeAndSliderRoundHalvesToEven) {
    ManagerScreen s;
    TGOptions d(s.Manager.get(), false);
    auto* music = Child<TGTrackedButton>(d, "bt_music");
    // One volume step is 1.97 pixels.
    const std::pair<int, int> toSlider[] = {
        {0, 268}, {1, 270}, {50, 366} /* 98.5 */, {99, 463}, {100, 465}, {-5, 268}, {150, 465},
    };
    for (auto [v, x] : toSlider)
        EXPECT_EQ(d.VolumeToSlider(*music, v), x) << v;
    // The way back divides by 1.97: 366 is 98 pixels in, 49.75, so 50 again. Rounding to a pixel
    // loses at most about a quarter of a volume step, so a volume survives the trip to the slider
    // and back.
    const std::pair<int, int> toVolume[] = {
        {268, 0}, {269, 1} /* 0.51 */, {270, 1}, {366, 50} /* 49.75 */, {367, 50}, {464, 99}, {465, 100},
    };
    for (auto [x, v] : toVolume)
        EXPECT_EQ(d.SliderToVolume(*music, x), v) << x;
    // Through Refresh.
    s.Manager->SetMusicVolume(50);
    s.Manager->SetSoundVolume(1);
    // Refresh reads the manager's volumes and moves both thumbs: 1 becomes 1.97 pixels, rounded to
    // 2, so 270.
    d.Refresh();
    EXPECT_EQ(music->GetPosition(), 366);
    EXPECT_EQ(Child<TGTrackedButton>(d, "bt_sound")->GetPosition(), 270);
}

TEST(Options, MusicSliderDraggedPastItsEnds) {
    ManagerScreen s;
    TGWidget screen;
    auto* d = screen.AddChild(std::make_unique<TGOptions>(s.Manager.get(), false));
    auto* music = Child<TGTrackedButton>(*d, "bt_music");
    // The slider's top from the child table plus 10, a height inside the thumb.
    const int y = 281 + 10;
    Send(screen, wmMouseDown, music->GetPosition() + 10, y);
    ASSERT_EQ(TGWidget::GetCaptured(), music);
    // The position stops at 268 and 465 while the mouse goes on, and the volume follows the
    // stopped position: 300 is 32 pixels in, 32 / 1.97 = 16.2, so 16. Coming back from beyond an
    // end, the thumb follows the mouse again.
    for (auto [toX, position, volume] :
         {std::tuple{700, 465, 100}, {1000, 465, 100}, {300, 300, 16}, {-50, 268, 0}, {900, 465, 100}}) {
        Send(screen, wmMouseMove, toX + 10, y);
        EXPECT_EQ(music->GetPosition(), position) << toX;
        EXPECT_EQ(s.Manager->GetMusicVolume(), volume) << toX;
    }
    // The release far from the thumb ends the drag and leaves thumb and volume where the last move
    // put them.
    Send(screen, wmMouseUp, 900, y);
    EXPECT_EQ(music->GetPosition(), 465);
    EXPECT_EQ(s.Manager->GetMusicVolume(), 100);
    // The effects volume is still the one the manager started with: dragging one slider leaves the
    // other alone.
    EXPECT_EQ(s.Manager->GetSoundVolume(), 100);
}

TEST(Options, CancelGivesBackTheVolumesOfTheLastRefreshAndOkKeepsTheDragged) {
    for (bool ok : {false, true}) {
        ManagerScreen s;
        TGWidget screen;
        auto* d = screen.AddChild(std::make_unique<TGOptions>(s.Manager.get(), false));
        std::vector<std::pair<std::string, TGWidget*>> events;
        d->OnOk = [&](TGWidget* sender) { events.emplace_back("ok", sender); };
        d->OnCancel = [&](TGWidget* sender) { events.emplace_back("cancel", sender); };
        // Volumes changed after the dialog was made count from the next Refresh.
        s.Manager->SetMusicVolume(30);
        s.Manager->SetSoundVolume(60);
        // Refresh replaces the saved volumes 75 and 100 with 30 and 60, the values that Cancel has
        // to bring back.
        d->Refresh();
        auto* music = Child<TGTrackedButton>(*d, "bt_music");
        auto* sound = Child<TGTrackedButton>(*d, "bt_sound");
        Drag(screen, *music, 400); // (400 - 268) / 197 = 67.0 %
        EXPECT_EQ(s.Manager->GetMusicVolume(), 67);
        Drag(screen, *sound, 300); // 16.2 %
        EXPECT_EQ(s.Manager->GetSoundVolume(), 16);
        // A second drag of the same slider shows that Cancel returns to 30, from the last Refresh,
        // and not to the 67 of the first drag.
        Drag(screen, *music, 330); // 31.5 %
        EXPECT_EQ(s.Manager->GetMusicVolume(), 31);
        Click(screen, ok ? OkX : CancelX, ok ? OkY : CancelY);
        // Exactly one event, and its sender is the dialog rather than the button that was clicked.
        EXPECT_EQ(events, (std::vector<std::pair<std::string, TGWidget*>>{{ok ? "ok" : "cancel", d}}));
        EXPECT_EQ(s.Manager->GetMusicVolume(), ok ? 31 : 30) << ok;
        EXPECT_EQ(s.Manager->GetSoundVolume(), ok ? 16 : 60) << ok;
        // Neither button touches the saved volumes. After OK they still differ from the manager's
        // 31 and 16.
        EXPECT_EQ(d->SavedMusicVolume, 30);
        EXPECT_EQ(d->SavedSoundVolume, 60);
    }
}

TEST(Options, OkAppliesTheCheckBoxesAndCancelledChangesArePutBack) {
    ManagerScreen s;
    TD3DDevice& device = *UD3DDevice::D3DDevice;
    // Input is handled between frames: the device can be reset.
    WindowlessDevice::Dev().EndScene();
    int resets = 0;
    // Counts every reset of the device over the whole test; the expected counts below are running
    // totals.
    device.OnBeforeReset = [&](TD3DDevice*) { ++resets; };
    TGWidget screen;
    auto* d = screen.AddChild(std::make_unique<TGOptions>(s.Manager.get(), false));
    auto* fullScreen = Child<TGToggleButton>(*d, "bt_fullscreen");
    auto* tips = Child<TGToggleButton>(*d, "bt_tips");

    auto toggleBoth = [&] {
        Click(screen, FullScreenX, FullScreenY);
        Click(screen, TipsX, TipsY);
    };
    // Checks what the boxes show, which may differ from what is in force until OK is clicked.
    auto boxes = [&](const char* step, bool full, bool tipsOn) {
        EXPECT_EQ(fullScreen->Checked, full) << step;
        EXPECT_EQ(tips->Checked, tipsOn) << step;
    };
    // Checks what is in force. The tips flag is the reverse of the box: an unchecked tips box,
    // once confirmed, means that the queue is disabled.
    auto applied = [&](const char* step, int resetCount, bool full, bool tipsOff) {
        EXPECT_EQ(resets, resetCount) << step;
        EXPECT_EQ(device.FullScreen, full) << step;
        EXPECT_EQ(s.Tips().GetDisabled(), tipsOff) << step;
    };

    // Unchanged: the device is not reset, the tips stay on.
    Click(screen, OkX, OkY);
    applied("ok unchanged", 0, false, false);

    // Changed, then cancelled: nothing applied, and the next Refresh puts
    // both boxes back, so the next OK applies nothing either.
    toggleBoth();
    boxes("toggled", true, false);
    Click(screen, CancelX, CancelY);
    applied("cancel", 0, false, false);
    d->Refresh();
    boxes("refresh after cancel", false, true);
    EXPECT_EQ(fullScreen->GetImageName(), "ui/options/red");
    // A prefix check, because the last digits of this set follow the button's state. The red
    // picture is a single strip and has the same name in every state.
    EXPECT_EQ(tips->GetImageName().rfind("ui/options/green0", 0), 0u);
    Click(screen, OkX, OkY);
    applied("ok after cancel", 0, false, false);

    // Changed and confirmed: full screen (one reset), tips off.
    toggleBoth();
    Click(screen, OkX, OkY);
    applied("ok changed", 1, true, true);

    // From full screen with tips off: Refresh shows that; a cancelled change
    // is put back the other way round too; OK unchanged resets nothing.
    d->Refresh();
    boxes("refresh in full screen", true, false);
    toggleBoth();
    Click(screen, CancelX, CancelY);
    d->Refresh();
    boxes("refresh after second cancel", true, false);
    Click(screen, OkX, OkY);
    // The total stays at 1: the box agrees with the device, so OK leaves the device alone.
    applied("ok unchanged in full screen", 1, true, true);
    // The hook refers to the local counter, so it is taken off before the counter goes out of
    // scope.
    device.OnBeforeReset = nullptr;
}

TEST(Options, CreditsOpenWithWhereTheDialogWasOpenedFrom) {
    for (bool fromGame : {false, true}) {
        ManagerScreen s;
        TGWidget screen;
        screen.AddChild(std::make_unique<TGOptions>(s.Manager.get(), fromGame));
        Click(screen, CreditsX, CreditsY);
        // The flag given to the dialog's constructor must reach the credits screen unchanged, and
        // one click must open it once.
        EXPECT_EQ(s.CreditsShown, std::vector<bool>{fromGame});
    }
}

} // namespace
