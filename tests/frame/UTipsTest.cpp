// Tips over the demo pictures: placement kept inside the screen, the arrow
// and the buttons, the fade-in, and the queue: once per run, tips off,
// waiting tips, the order of events when all close, the errors, and a queue
// that outlives the widget its tips were added to (or the other way round).

#include "tests/frame/FrameFixtures.h"

#include "engine/UValueStream.h"
#include "frame/UTips.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tip's background is 260 x 250.
constexpr int BgW = 260, BgH = 250;

TEST(Tip, PlacementStaysInsideTheScreen) {
    DemoScreen screen;
    struct Case {
        uint8_t flags;
        double x, y, arrowX, arrowY, distance;
        double left, top;
    } cases[] = {
        {0, 400, 300, 0, 0, 0, 400 - BgW / 2, 300 - BgH / 2},
        {0, 50, 40, 0, 0, 0, 0, 0},
        {0, 790, 590, 0, 0, 0, 800 - BgW, 600 - BgH},
        {0, -100, 1000, 0, 0, 0, 0, 600 - BgH},
        {0, 200.5, 200, 0, 0, 0, 70.5, 75},
        // Bit 3: the centre at the distance from the arrow point, towards the
        // wanted centre: (100, 100) + (300, 400) / 500 * 250 = (250, 300).
        {tfPlaceNear, 400, 500, 100, 100, 250, 250 - BgW / 2, 300 - BgH / 2},
        // The wanted centre on the arrow point stays where it is.
        {tfPlaceNear, 400, 300, 400, 300, 250, 400 - BgW / 2, 300 - BgH / 2},
        // Without bit 3 the arrow point does not move the tip.
        {0, 400, 420, 100, 100, 250, 400 - BgW / 2, 420 - BgH / 2},
    };
    for (const Case& c : cases) {
        TTip tip(1, c.x, c.y, c.arrowX, c.arrowY, c.distance, c.flags);
        const TKey& k = tip.GetCurrent();
        EXPECT_EQ(k.X, c.left) << c.x << "," << c.y;
        EXPECT_EQ(k.Y, c.top) << c.x << "," << c.y;
        EXPECT_EQ(tip.GetImageName(), "ui/tips/bg02");
        ASSERT_EQ(tip.ChildCount(), 3); // text, tips off, close
        TGWidget* text = tip.GetChild(0);
        EXPECT_EQ(text->Parent, &tip);
        EXPECT_EQ(text->GetImageName(), "ui/tips/tip01");
        EXPECT_EQ(text->GetCurrent().X, 42);
        EXPECT_EQ(text->GetCurrent().Y, 41);
        TGWidget* off = tip.GetChild(1);
        EXPECT_EQ(off->GetImageName(), "ui/tips/btntipsoff");
        EXPECT_EQ(off->GetCurrent().X, c.left + 30);
        EXPECT_EQ(off->GetCurrent().Y, c.top + 203);
        EXPECT_EQ(off->Parent, nullptr);
        TGWidget* close = tip.GetChild(2);
        EXPECT_EQ(close->GetImageName(), "ui/tips/btnclose01");
        EXPECT_EQ(close->GetCurrent().X, c.left + 190);
        EXPECT_EQ(close->GetCurrent().Y, c.top + 15);
    }
    EXPECT_EQ(ErrorText([] { TTip(0, 0, 0, 0, 0, 0, 0); }), "TTip.Create failed");
    EXPECT_EQ(ErrorText([] { TTip(11, 0, 0, 0, 0, 0, 0); }), "TTip.Create failed");
    TTip ten(10, 400, 300, 0, 0, 0, 0);
    EXPECT_EQ(ten.GetChild(0)->GetImageName(), "ui/tips/tip10");
}

TEST(Tip, ArrowOfTheFirstSetBit) {
    DemoScreen screen;
    struct Case {
        uint8_t flags;
        std::string arrow;
        uint8_t anchor;
    } cases[] = {
        {0, "", 0},
        {tfPlaceNear, "", 0},
        {1, "ui/tips/arrow3", akBottomCentre},
        {2, "ui/tips/arrow2", akCentre},
        {4, "ui/tips/arrow1", akCentre},
        {1 | 2 | 4, "ui/tips/arrow3", akBottomCentre},
        {2 | 4 | 8, "ui/tips/arrow2", akCentre},
    };
    for (const Case& c : cases) {
        TTip tip(3, 400, 300, 123, 456, 100, c.flags);
        ASSERT_EQ(tip.ChildCount(), c.arrow.empty() ? 3 : 4) << int(c.flags);
        if (c.arrow.empty())
            continue;
        TGWidget* arrow = tip.GetChild(1);
        const TKey& k = arrow->GetCurrent();
        EXPECT_EQ(arrow->GetImageName(), c.arrow);
        EXPECT_EQ(k.Anchor, c.anchor);
        EXPECT_EQ(k.X, 123); // on screen, not relative to the tip
        EXPECT_EQ(k.Y, 456);
        EXPECT_EQ(arrow->Parent, nullptr);
        EXPECT_EQ(k.FrameSpeed, 10);
        EXPECT_TRUE(k.AnimateAfterEnd);
    }
}

TEST(Tip, FadesInOverThreeTenthsOfASecond) {
    DemoScreen screen;
    TTip tip(2, 400, 300, 0, 0, 0, 0);
    for (auto [t, alpha] : {std::pair{0.0, 0.0}, {0.15, 127.5}, {0.3, 255.0}, {1.0, 255.0}}) {
        tip.Time = t;
        EXPECT_DOUBLE_EQ(tip.GetCurrent().Alpha, alpha) << t;
    }
}

// A queue over a screen widget that records the queue's events.
struct QueueScreen {
    DemoScreen Screen;
    std::unique_ptr<TGWidget> Root = std::make_unique<TGWidget>();
    TTipQueue Queue;
    std::vector<std::string> Events;

    QueueScreen() {
        Queue.SetParent(Root.get());
        Queue.OnShowTip = [this](TTip* t) { Events.push_back("show " + Name(t)); };
        Queue.OnHideTip = [this](TTip* t) { Events.push_back("hide " + Name(t)); };
    }
    // The tip's number, read from its text picture.
    static std::string Name(TTip* t) {
        return t->GetChild(0)->GetImageName().substr(std::string("ui/tips/tip").size());
    }
    void Show(int no, double x = 400, double y = 300) { Queue.ShowTipOnce(no, 0, x, y, 0, 0, 0); }
};

TEST(TipQueue, EachNumberOncePerRunAndNoneWhileOff) {
    QueueScreen s;
    s.Show(3);
    s.Show(3);
    EXPECT_EQ(s.Root->ChildCount(), 1);
    EXPECT_EQ(s.Events, (std::vector<std::string>{"show 03"}));
    s.Queue.Reset();
    EXPECT_FALSE(s.Queue.WasShown(3));
    s.Show(3);
    EXPECT_EQ(s.Root->ChildCount(), 2);
    EXPECT_EQ(s.Queue.Count(), 1);

    // Tips off: closes what is open, shows nothing and records nothing.
    s.Queue.SetDisabled(true);
    EXPECT_TRUE(s.Queue.IsEmpty());
    s.Show(4);
    EXPECT_EQ(s.Root->ChildCount(), 2);
    EXPECT_FALSE(s.Queue.WasShown(4));
    s.Queue.SetDisabled(false);
    s.Show(4);
    EXPECT_EQ(s.Root->ChildCount(), 3);
    EXPECT_TRUE(s.Queue.WasShown(4));
    // ShowTip itself is not limited to once.
    s.Queue.ShowTip(4, 0, 400, 300, 0, 0, 0);
    EXPECT_EQ(s.Queue.Count(), 2);
}

TEST(TipQueue, WaitingTipsAndTheOrderOfEventsWhenAllClose) {
    QueueScreen s;
    s.Show(1);
    s.Show(2);
    s.Show(5);
    ASSERT_EQ(s.Queue.Count(), 3);
    EXPECT_TRUE(s.Queue.GetTip(0)->Visible);
    EXPECT_FALSE(s.Queue.GetTip(1)->Visible);
    EXPECT_FALSE(s.Queue.GetTip(2)->Visible);
    // Added as the newest children of the parent, in order.
    EXPECT_EQ(s.Root->GetChild(2), s.Queue.GetTip(2));

    s.Queue.CloseAll();
    EXPECT_EQ(s.Events,
              (std::vector<std::string>{"show 01", "hide 01", "show 02", "hide 02", "show 05", "hide 05"}));
    EXPECT_TRUE(s.Queue.IsEmpty());
    // Closed tips stay hidden children of the widget they were added to.
    ASSERT_EQ(s.Root->ChildCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s.Root->GetChild(i)->Visible);
    s.Queue.CloseAll();
    s.Queue.CloseCurrent();
    EXPECT_EQ(s.Events.size(), 6u);
}

TEST(TipQueue, MouseClosesTipsAndSwitchesThemOff) {
    QueueScreen s;
    s.Show(1); // top-left (270, 175)
    s.Show(2);
    s.Show(3);
    // A press on the tip outside its buttons closes it at once.
    Send(*s.Root, wmMouseDown, 300, 380);
    Send(*s.Root, wmMouseUp, 300, 380);
    EXPECT_EQ(s.Events, (std::vector<std::string>{"show 01", "hide 01", "show 02"}));
    // The close button (at (460, 190)) closes on the release on it.
    Send(*s.Root, wmMouseDown, 470, 200);
    EXPECT_EQ(s.Queue.Count(), 2);
    Send(*s.Root, wmMouseUp, 470, 200);
    EXPECT_EQ(s.Queue.Count(), 1);
    EXPECT_EQ(s.Events.back(), "show 03");
    // The tips-off button (at (300, 378)) switches tips off and closes them all.
    Send(*s.Root, wmMouseDown, 310, 390);
    Send(*s.Root, wmMouseUp, 310, 390);
    EXPECT_TRUE(s.Queue.GetDisabled());
    EXPECT_TRUE(s.Queue.IsEmpty());
    EXPECT_EQ(s.Events.back(), "hide 03");
    // Hidden tips take no more presses.
    s.Events.clear();
    Send(*s.Root, wmMouseDown, 300, 380);
    EXPECT_TRUE(s.Events.empty());
}

TEST(TipQueue, Errors) {
    DemoScreen screen;
    TTipQueue queue;
    EXPECT_EQ(ErrorText([&] { queue.ShowTip(1, 0, 0, 0, 0, 0, 0); }), "TTipQueue.ShowTip failed");
    EXPECT_EQ(ErrorText([&] { queue.OnCloseTip(nullptr); }), "TTipQueue.OnCloseTip failed: FTips = nil");
    TGWidget root;
    queue.SetParent(&root);
    EXPECT_EQ(ErrorText([&] { queue.ShowTipOnce(12, 0, 0, 0, 0, 0, 0); }), "TTip.Create failed");
    EXPECT_FALSE(queue.WasShown(12));
    EXPECT_EQ(root.ChildCount(), 0);
    queue.ShowTip(1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(ErrorText([&] { queue.OnCloseTip(&root); }), "TTipQueue.OnCloseTip failed: Sender <> FTips[0]");
    EXPECT_EQ(queue.Count(), 1);
}

TEST(TipQueue, TipsFreedWithTheirWidgetAreForgotten) {
    QueueScreen s;
    s.Show(1);
    s.Show(2);
    // The window closes during a game: the screen goes before the player.
    s.Root.reset();
    EXPECT_EQ(s.Queue.GetParent(), nullptr);
    EXPECT_TRUE(s.Queue.IsEmpty());
    s.Events.clear();
    s.Queue.CloseAll();
    s.Queue.Reset();
    EXPECT_TRUE(s.Events.empty());
    EXPECT_EQ(ErrorText([&] { s.Queue.ShowTip(1, 0, 0, 0, 0, 0, 0); }), "TTipQueue.ShowTip failed");
}

TEST(TipQueue, TipsOutlivingTheirQueueCloseHarmlessly) {
    DemoScreen screen;
    TGWidget root;
    auto queue = std::make_unique<TTipQueue>();
    queue->SetParent(&root);
    queue->ShowTip(1, 0, 0, 400, 300, 0, 0);
    auto* tip = static_cast<TTip*>(root.GetChild(0));
    queue.reset();
    tip->Close();
    tip->TipsOffClick();
    EXPECT_TRUE(tip->Visible);
}

TEST(TipQueue, TipsOffSwitchIsSavedWithTheProfile) {
    for (bool off : {false, true}) {
        TTipQueue queue;
        queue.SetDisabled(off);
        std::stringstream bytes;
        {
            TWriter writer(bytes, 64);
            queue.SaveToWriter(writer);
        }
        TReader reader(bytes, 64);
        EXPECT_EQ(TTipQueue::CreateFromReader(reader)->GetDisabled(), off);
    }
}

} // namespace
