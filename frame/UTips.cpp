/*
 * Builds the tip windows and queues them so that they are shown one after another. ShowTip gives
 * each tip to the parent widget, which owns it, and keeps only a guard, so a tip freed with its
 * screen drops out at the next Forget. Closing a tip fires its OnClose, which leads back to
 * OnCloseTip; that hides it, takes it off the queue and shows the next. A parent must be set
 * before ShowTip is called.
 */
#include "frame/UTips.h"

#include "engine/UUtils.h"
#include "engine/UValueStream.h"

#include <cmath>

namespace {

// The background picture of each tip (index TipNo - 1).
constexpr int TipBackgrounds[10] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2};

constexpr double FadeInSeconds = 0.3;

} // namespace

// --- TTip -----------------------------------------------------------------------

TTip::TTip(int TipNo, double X, double Y, double ArrowX, double ArrowY, double ArrowDistance, uint8_t Flags) {
    // Must come before the table lookup, which has ten entries.
    if (TipNo < 1 || TipNo > 10) {
        UUtils::RaiseError("TTip.Create failed");
    }
    const int background = TipBackgrounds[TipNo - 1];
    TKey* key = LastKey();
    key->SetSprite("ui/tips/bg" + UUtils::IntToStr2(background));
    const int w = key->Width;
    const int h = key->Height;

    if (Flags & tfPlaceNear) {
        PlaceNear(X, Y, ArrowX, ArrowY, ArrowDistance);
    }
    // X and Y come in as the tip's centre and become its top left corner, which is then kept on
    // the screen. With a width of 300, a centre at 100 gives -50 and is moved to 0.
    X -= w / 2;
    Y -= h / 2;
    if (X < 0) {
        X = 0;
    }
    if (X > UGWidget::ScreenWidth - w) {
        X = UGWidget::ScreenWidth - w;
    }
    if (Y < 0) {
        Y = 0;
    }
    if (Y > UGWidget::ScreenHeight - h) {
        Y = UGWidget::ScreenHeight - h;
    }
    key->X = X;
    key->Y = Y;
    // The two keys, 0.3 seconds apart, take the tip from invisible to opaque.
    AddKey(0)->Alpha = 0;
    AddKey(FadeInSeconds)->Alpha = 255;

    auto text = std::make_unique<TGDummyWidget>();
    text->Parent = this;
    TKey* textKey = text->LastKey();
    textKey->SetSprite("ui/tips/tip" + UUtils::IntToStr2(TipNo));
    textKey->X = 42;
    textKey->Y = 41;
    AddChild(std::move(text));

    const char* arrow = nullptr;
    uint8_t anchor = akCentre;
    // If several arrow flags are set, down wins over centre 2, and that over centre 1. With none
    // set, no arrow is made.
    if (Flags & tfArrowDown) {
        arrow = "ui/tips/arrow3";
        anchor = akBottomCentre;
    } else if (Flags & tfArrowCentre2) {
        arrow = "ui/tips/arrow2";
    } else if (Flags & tfArrowCentre1) {
        arrow = "ui/tips/arrow1";
    }
    if (arrow) {
        auto pointer = std::make_unique<TGDummyWidget>();
        TKey* k = pointer->LastKey();
        k->SetSprite(arrow);
        k->Anchor = anchor;
        // The arrow stays at the point it was given, even when the tip itself was moved to fit the
        // screen.
        k->X = ArrowX;
        k->Y = ArrowY;
        k->FrameSpeed = 10;
        k->AnimateAfterEnd = true;
        AddChild(std::move(pointer));
    }

    auto tipsOff = std::make_unique<TGButton>();
    TKey* offKey = tipsOff->LastKey();
    offKey->X = X + 30;
    offKey->Y = Y + (background == 1 ? 270 : 203);
    offKey->SetSprite("ui/tips/btntipsoff");
    // Capturing this is sound because the button is a child of the tip and is owned by it.
    tipsOff->OnClick = [this](TGWidget*) { TipsOffClick(); };
    AddChild(std::move(tipsOff));

    OnClick = [this](TGWidget*) { Close(); };

    auto close = std::make_unique<TGButton>();
    TKey* closeKey = close->LastKey();
    closeKey->X = X + 190;
    closeKey->Y = Y + 15;
    close->SetImageSet("ui/tips/btnclose");
    close->OnClick = [this](TGWidget*) { Close(); };
    AddChild(std::move(close));
}

// Moves the point along the line from the arrow until it is ArrowDistance away. For an arrow at
// (100, 100), a point at (130, 140) and a distance of 100, the length is 50 and the result is
// (160, 180). A point on the arrow itself has no direction and stays, which also avoids a division
// by zero.
void TTip::PlaceNear(double& X, double& Y, double ArrowX, double ArrowY, double ArrowDistance) {
    const double dx = X - ArrowX;
    const double dy = Y - ArrowY;
    const double l = std::sqrt(dx * dx + dy * dy);
    if (l >= 0.00001) {
        X = ArrowX + dx / l * ArrowDistance;
        Y = ArrowY + dy / l * ArrowDistance;
    }
}

// The tip does not hide itself; the queue does that in OnCloseTip.
void TTip::Close() {
    Fire(OnClose);
}

void TTip::TipsOffClick() {
    Fire(OnTipsOff);
}

// --- TTipQueue ------------------------------------------------------------------

TTipQueue::TTipQueue() : Self(std::make_shared<TTipQueue*>(this)) {}

// Tips belong to their parent widget and can outlive the queue. Clearing the shared pointer's
// target tells their handlers that it is gone.
TTipQueue::~TTipQueue() {
    *Self = nullptr;
}

std::unique_ptr<TTipQueue> TTipQueue::CreateFromReader(TReader& Reader) {
    auto queue = std::make_unique<TTipQueue>();
    // Only the off switch is stored, so tips shown in an earlier run count as not shown.
    queue->SetDisabled(Reader.ReadBoolean());
    return queue;
}

void TTipQueue::SaveToWriter(TWriter& Writer) const {
    Writer.WriteBoolean(Disabled);
}

void TTipQueue::SetParent(TGWidget* Widget) {
    Parent = Widget ? std::make_unique<TGWidget::TGuard>(Widget) : nullptr;
}

// Called before the queue is read, because a guard whose widget has died must not be used as a
// tip.
void TTipQueue::Forget() {
    std::erase_if(Tips, [](const auto& g) { return !g->Alive(); });
}

// Shown has 16 bits, one for each number from 0 to 15; other numbers count as not shown.
bool TTipQueue::WasShown(int TipNo) const {
    return TipNo >= 0 && TipNo <= 15 && (Shown & (1u << TipNo)) != 0;
}

void TTipQueue::ShowTipOnce(int TipNo, uint8_t Flags, double X, double Y, double ArrowX, double ArrowY,
                            double ArrowDistance) {
    if (WasShown(TipNo) || Disabled) {
        return;
    }
    ShowTip(TipNo, Flags, X, Y, ArrowX, ArrowY, ArrowDistance);
    // Marked only after ShowTip has returned, so a tip that failed to open can be tried again.
    if (TipNo >= 0 && TipNo <= 15) {
        Shown = static_cast<uint16_t>(Shown | (1u << TipNo));
    }
}

void TTipQueue::ShowTip(int TipNo, uint8_t Flags, double X, double Y, double ArrowX, double ArrowY,
                        double ArrowDistance) {
    TGWidget* parent = GetParent();
    if (!parent) {
        UUtils::RaiseError("TTipQueue.ShowTip failed");
    }
    TGWidget::TGuard parentGuard(parent);
    Forget();
    auto tip = std::make_unique<TTip>(TipNo, X, Y, ArrowX, ArrowY, ArrowDistance, Flags);
    TTip* raw = tip.get();
    Tips.push_back(std::make_unique<TGWidget::TGuard>(raw));
    // A lone tip is shown at once, and OnShowTip runs before the tip has its handlers or its
    // parent. A later tip waits hidden until those before it are closed.
    if (Tips.size() == 1) {
        ShowFirst();
    } else {
        raw->SetVisible(false);
    }
    std::weak_ptr<TTipQueue*> self = Self;
    raw->OnClose = [self](TGWidget* sender) {
        if (auto q = self.lock(); q && *q) {
            (*q)->OnCloseTip(sender);
        }
    };
    raw->OnTipsOff = [self](TGWidget* sender) {
        if (auto q = self.lock(); q && *q) {
            (*q)->DisableTips(sender);
        }
    };
    // A show handler that freed the widget frees the tip with it.
    if (!parentGuard.Alive()) {
        return;
    }
    parent->AddChild(std::move(tip));
}

void TTipQueue::ShowFirst() {
    Forget();
    if (Tips.empty()) {
        return;
    }
    TTip* tip = static_cast<TTip*>(Tips.front()->Get());
    tip->SetVisible(true);
    if (OnShowTip) {
        OnShowTip(tip);
    }
}

void TTipQueue::HideFirst() {
    Forget();
    if (Tips.empty()) {
        return;
    }
    TTip* tip = static_cast<TTip*>(Tips.front()->Get());
    tip->SetVisible(false);
    if (OnHideTip) {
        OnHideTip(tip);
    }
}

void TTipQueue::OnCloseTip(TGWidget* Sender) {
    Forget();
    if (Tips.empty()) {
        UUtils::RaiseError("TTipQueue.OnCloseTip failed: FTips = nil");
    }
    // Only the front tip is visible, so a close from another one means that the queue is out of
    // step.
    if (Tips.front()->Get() != Sender) {
        UUtils::RaiseError("TTipQueue.OnCloseTip failed: Sender <> FTips[0]");
    }
    // Kept only to compare addresses. The hide event may already have removed the guard, and then
    // nothing is erased below.
    const TGWidget::TGuard* first = Tips.front().get();
    HideFirst();
    // The hide event may have changed the queue; drop the closed tip where
    // it stands now.
    std::erase_if(Tips, [&](const auto& g) { return g.get() == first; });
    ShowFirst();
}

void TTipQueue::CloseAll() {
    Forget();
    // The count is fixed beforehand: closing one tip shows the next, and a handler may add more.
    // Tips added meanwhile go to the end and do not prolong the loop.
    const size_t n = Tips.size();
    for (size_t i = 0; i < n; ++i) {
        CloseCurrent();
    }
}

void TTipQueue::CloseCurrent() {
    Forget();
    if (!Tips.empty()) {
        static_cast<TTip*>(Tips.front()->Get())->Close();
    }
}

bool TTipQueue::IsEmpty() {
    Forget();
    return Tips.empty();
}

int TTipQueue::Count() {
    Forget();
    return static_cast<int>(Tips.size());
}

TTip* TTipQueue::GetTip(int Index) {
    Forget();
    return static_cast<TTip*>(Tips.at(static_cast<size_t>(Index))->Get());
}

void TTipQueue::DisableTips(TGWidget* Sender) {
    (void)Sender;
    SetDisabled(true);
}

void TTipQueue::SetDisabled(bool Value) {
    // Set before the tips are closed, so that a ShowTipOnce called by a handler during the closing
    // is already refused. ShowTip itself does not look at the switch.
    Disabled = Value;
    CloseAll();
}

void TTipQueue::Reset() {
    Disabled = false;
    CloseAll();
    // Cleared last, so that tips marked as shown while the queue was closing are forgotten too.
    Shown = 0;
}

void TTipQueue::CopyStateTo(TTipQueue& Dest) const {
    Dest.Shown = Shown;
    Dest.Disabled = Disabled;
}
