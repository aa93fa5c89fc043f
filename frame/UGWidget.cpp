/*
 * Implements the widget tree and the buttons, sliders and check boxes built on it. Drawing runs
 * from a widget to its children, first to last; messages run the other way, so what is drawn on
 * top gets them first. One global capture ties a press to the moves and the release that follow.
 * Event handlers may free widgets, so code that continues after a handler or a child call holds a
 * TGuard and stops once it is no longer alive. Button looks all go through SetState, which appends
 * an animation key.
 */
#include "frame/UGWidget.h"

#include "engine/UConfig.h"
#include "engine/USoundEngine.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"

#include <algorithm>
#include <cmath>

namespace UGWidget {

TGWidget* CapturedWidget = nullptr;

} // namespace UGWidget

namespace {

// Plays a sound of the sound engine at once; no engine (sounds never set
// up) plays nothing.
void PlaySoundNow(const std::string& Id) {
    if (Id.empty() || !USoundEngine::SoundEngine) {
        return;
    }
    USoundEngine::SoundEngine->GetSound(Id)->PlayDelayed(0);
}

} // namespace

void TWidgetMessage::Make(TWidgetMessage& Rec, uint16_t Msg, std::optional<int32_t> Data, int32_t X,
                          int32_t Y) {
    Rec.Msg = Msg;
    Rec.Data = Data;
    Rec.X = X;
    Rec.Y = Y;
}

// --- TGuard ---------------------------------------------------------------------

TGWidget::TGuard::TGuard(TGWidget* W) : Widget(W) {
    // Linked in at the head, so the guard made last is found first when it is removed.
    if (Widget) {
        Next = Widget->Guards;
        Widget->Guards = this;
    }
}

TGWidget::TGuard::~TGuard() {
    // The widget is gone and cut this guard loose, so there is no list left to unlink from.
    if (!Widget) {
        return;
    }
    // The walk goes over the links themselves, so removing the first guard and one further down is
    // the same step. Guards held by objects can go in any order.
    for (TGuard** p = &Widget->Guards; *p; p = &(*p)->Next) {
        if (*p == this) {
            *p = Next;
            break;
        }
    }
}

// --- TGWidget -------------------------------------------------------------------

TGWidget::TGWidget() {
    // Keeps SetVisible from calling DoShow. During construction virtual calls reach this class's
    // versions, so a subclass's hooks could not run yet anyway.
    Initializing = true;
    SetVisible(true);
    Enabled = true;
    Initializing = false;
}

TGWidget::~TGWidget() {
    // Done before the children are freed, so every guard, including one of a walk still on the
    // stack, already reports the widget as dead.
    for (TGuard* g = Guards; g; g = g->Next) {
        g->Widget = nullptr;
    }
    Guards = nullptr;
    if (UGWidget::CapturedWidget == this) {
        UGWidget::CapturedWidget = nullptr;
    }
    // Children go first to last; the list is emptied before a child's own
    // destructor could look at it.
    TChildList doomed;
    doomed.swap(Children);
    for (auto& child : doomed) {
        child->Owner = nullptr;
        child.reset();
    }
}

TGWidget* TGWidget::GetCaptured() {
    return UGWidget::CapturedWidget;
}

void TGWidget::SetCaptured(TGWidget* Widget) {
    UGWidget::CapturedWidget = Widget;
}

TGWidget* TGWidget::AddChild(std::unique_ptr<TGWidget> Child) {
    TGWidget* raw = Child.get();
    raw->Owner = this;
    Children.push_back(std::move(Child));
    return raw;
}

std::unique_ptr<TGWidget> TGWidget::RemoveChild(TGWidget* Child) {
    auto it = std::find_if(Children.begin(), Children.end(), [&](const auto& c) { return c.get() == Child; });
    if (it == Children.end()) {
        return nullptr;
    }
    const int k = static_cast<int>(it - Children.begin());
    // Each running walk is shifted so that it neither skips nor repeats a child. Forwards with
    // WalkNext 2 and WalkEnd 4, removing child 1 gives 1 and 3, and the old child 2 now sits at
    // index 1. Backwards with WalkNext 2, removing child 2 gives 1, the next one still to visit;
    // removing child 3 changes nothing.
    for (TGuard* g = Guards; g; g = g->Next) {
        if (!g->Walking) {
            continue;
        }
        if (g->Forward) {
            if (k < g->WalkNext) {
                --g->WalkNext;
            }
            if (k < g->WalkEnd) {
                --g->WalkEnd;
            }
        } else if (k <= g->WalkNext) {
            --g->WalkNext;
        }
    }
    std::unique_ptr<TGWidget> out = std::move(*it);
    Children.erase(it);
    out->Owner = nullptr;
    return out;
}

TGWidget* TGWidget::FindChild(const std::string& ChildName) const {
    for (const auto& c : Children) {
        if (c->Name == ChildName) {
            return c.get();
        }
    }
    UUtils::RaiseError("Child widget \"" + ChildName + "\" not found!");
}

void TGWidget::SetImage(const std::string& ImageName) {
    auto k = AddKey(0);
    k->SetSprite(ImageName);
}

std::string TGWidget::GetImageName() {
    return GetCurrent().GetSpriteName();
}

// The edges do not count: a frame 10 wide starting at x 100 is hit by mouse positions 101 to 109.
bool TGWidget::HitTest(const TPoint& Point) {
    const TKey& k = GetCurrent();
    double x0 = k.X - k.AnchorX();
    double y0 = k.Y - k.AnchorY();
    const int w = k.Width;
    const int h = k.Height;
    if (Parent) {
        const TKey& p = Parent->GetCurrent();
        x0 += p.X;
        y0 += p.Y;
    }
    return x0 < Point.X && Point.X < x0 + w && y0 < Point.Y && Point.Y < y0 + h;
}

// Sets the flag on the whole subtree, children before this widget's own hook. Each child gets the
// value whatever it had before, so a child hidden on its own is shown again along with its owner.
void TGWidget::SetVisible(bool Value) {
    if (!Value && UGWidget::CapturedWidget == this) {
        UGWidget::CapturedWidget = nullptr;
    }
    Visible = Value;
    TGuard walk(this);
    walk.Walking = true;
    walk.Forward = true;
    walk.WalkNext = 0;
    walk.WalkEnd = ChildCount();
    while (walk.WalkNext < walk.WalkEnd) {
        // The index moves on before the call, so RemoveChild can correct it even when the child
        // being visited is the one removed.
        Children[static_cast<size_t>(walk.WalkNext++)]->SetVisible(Value);
        if (!walk.Alive()) {
            return;
        }
    }
    // The walk is over, so removals made by the hooks below need not adjust it.
    walk.Walking = false;
    if (!Initializing) {
        if (Value) {
            DoShow();
        } else {
            DoHide();
        }
    }
}

void TGWidget::DrawTree() {
    if (!Visible) {
        return;
    }
    TGuard walk(this);
    Draw();
    if (!walk.Alive()) {
        return;
    }
    walk.Walking = true;
    walk.Forward = true;
    walk.WalkNext = 0;
    // Counted after Draw, so children that Draw adds are drawn in this same pass.
    walk.WalkEnd = ChildCount();
    while (walk.WalkNext < walk.WalkEnd) {
        Children[static_cast<size_t>(walk.WalkNext++)]->DrawTree();
        if (!walk.Alive()) {
            return;
        }
    }
}

// Offers the message to the children, last to first, and then to this widget. The walk does not
// stop at a consumed message: its number has changed to wmConsumed, which later widgets match to
// no handler. A hidden widget still passes messages to its children, and each of them checks its
// own Visible.
void TGWidget::DispatchTree(TWidgetMessage& Msg) {
    TGuard walk(this);
    walk.Walking = true;
    walk.Forward = false;
    walk.WalkNext = ChildCount() - 1;
    walk.WalkEnd = 0;
    while (walk.WalkNext >= 0) {
        Children[static_cast<size_t>(walk.WalkNext--)]->DispatchTree(Msg);
        if (!walk.Alive()) {
            return;
        }
    }
    walk.Walking = false;
    DispatchIfVisible(Msg);
}

void TGWidget::DispatchIfVisible(TWidgetMessage& Msg) {
    if (!Visible) {
        return;
    }
    switch (Msg.Msg) {
    case wmKeyDown:
        WMKeyDown(Msg);
        break;
    case wmMouseUp:
        WMMouseUp(Msg);
        break;
    case wmMouseDown:
        WMMouseDown(Msg);
        break;
    case wmMouseMove:
        WMMouseMove(Msg);
        break;
    case wmDblClick:
        WMDblClick(Msg);
        break;
    default:
        break;
    }
}

bool TGWidget::Fire(const TWidgetEvent& Event) {
    if (!Event) {
        return true;
    }
    // The guard sits on the stack, so it can still answer after the handler has freed the widget.
    TGuard guard(this);
    // A copy, so that a handler may free the widget and its event with it.
    const TWidgetEvent event = Event;
    event(this);
    return guard.Alive();
}

// A plain widget clicks on the press, unlike TGButton, which waits for the release. Capture is
// taken before the handler runs; if that handler frees the widget, the destructor gives the
// capture up.
void TGWidget::WMMouseDown(TWidgetMessage& Msg) {
    if (Enabled && HitTest(TPoint{Msg.X, Msg.Y}) && !GetCaptured()) {
        SetCaptured(this);
        Consume(Msg);
        Fire(OnClick);
    }
}

void TGWidget::WMMouseUp(TWidgetMessage& Msg) {
    (void)Msg;
    // Just the holder lets go, and the message is not consumed, so the other widgets see the
    // release too.
    if (GetCaptured() == this) {
        SetCaptured(nullptr);
    }
}

void TGWidget::WMDblClick(TWidgetMessage& Msg) {
    if (Enabled && HitTest(TPoint{Msg.X, Msg.Y})) {
        Consume(Msg);
        Fire(OnDblClick);
    }
}

// --- TGButton -------------------------------------------------------------------

TGButton::TGButton() {
    State = 0;
}

void TGButton::SetVisible(bool Value) {
    TGuard guard(this);
    TGWidget::SetVisible(Value);
    // Hiding resets the state to normal, and that includes disabled: a button that should stay
    // disabled must be disabled again afterwards. The guard covers a DoHide that frees the button.
    if (guard.Alive() && !Value) {
        SetState(0);
    }
}

// This hides TGWidget::HitTest, which is not virtual. The button's own mouse handlers use this
// version, while the inherited WMDblClick still uses the one with anchor and parent offset.
bool TGButton::HitTest(const TPoint& Point) {
    const TKey& k = GetCurrent();
    return k.X < Point.X && Point.X < k.X + k.Width && k.Y < Point.Y && Point.Y < k.Y + k.Height;
}

void TGButton::SetState(uint8_t S) {
    State = S;
    // A hidden button is set back to normal each time its dialog hides, and
    // nothing drops the keys of a widget that does not draw.
    if (!Visible)
        DropFinishedKeys();
    auto k = AddKey(0);
    if (S > 3) {
        return;
    }
    // Strip mode: the state number is the frame number, so disabled (3) shows frame 3.
    if (NormalImage.empty()) {
        k->Frame = S;
        return;
    }
    // A state without a picture of its own falls back to the normal one.
    const std::string* image = &NormalImage;
    if (S == 1 && !HoverImage.empty()) {
        image = &HoverImage;
    } else if (S == 2 && !PressedImage.empty()) {
        image = &PressedImage;
    } else if (S == 3 && !DisabledImage.empty()) {
        image = &DisabledImage;
    }
    k->SetSprite(*image);
}

void TGButton::SetNormalImage(const std::string& ImageName) {
    NormalImage = ImageName;
    Refresh();
}

void TGButton::SetHoverImage(const std::string& ImageName) {
    HoverImage = ImageName;
    Refresh();
}

void TGButton::SetPressedImage(const std::string& ImageName) {
    PressedImage = ImageName;
    Refresh();
}

void TGButton::SetDisabledImage(const std::string& ImageName) {
    DisabledImage = ImageName;
    Refresh();
}

// The disabled picture is left alone; while it is empty, a disabled button shows the normal one.
void TGButton::SetAllImages(const std::string& ImageName) {
    SetNormalImage(ImageName);
    SetHoverImage(ImageName);
    SetPressedImage(ImageName);
    Refresh();
}

void TGButton::SetImageSet(const std::string& Base) {
    if (Base.empty()) {
        return;
    }
    // The first picture alone decides the mode. For "ui/options/green", finding
    // "ui/options/green01" selects the names ending in 01 to 04 without looking the other three
    // up.
    if (USpritePool::SpritePool && USpritePool::SpritePool->FindSequence(Base + "01")) {
        NormalImage = Base + "01";
        HoverImage = Base + "02";
        PressedImage = Base + "03";
        DisabledImage = Base + "04";
    } else {
        // An empty NormalImage is what tells SetState to use strip frames, so the names must be
        // cleared before the Refresh below.
        NormalImage.clear();
        HoverImage.clear();
        PressedImage.clear();
        DisabledImage.clear();
        SetImage(Base);
    }
    Refresh();
}

// The press does not consume the message; the capture it takes is what keeps other buttons from
// reacting. The click itself waits for WMMouseUp.
void TGButton::WMMouseDown(TWidgetMessage& Msg) {
    if (HitTest(TPoint{Msg.X, Msg.Y}) && !GetCaptured() && State != 3) {
        SetState(2);
        SetCaptured(this);
        // A missing or empty configured press sound plays nothing.
        std::string sound = PressSound;
        if (sound.empty() && UUtils::Config) {
            sound = UUtils::Config->Get_ButtonPressSound();
        }
        PlaySoundNow(sound);
    }
}

// Enter and leave events follow the pointer even during a capture or while disabled, but the hover
// picture changes in neither case. A pressed button therefore keeps its pressed look when the
// mouse is dragged off it.
void TGButton::WMMouseMove(TWidgetMessage& Msg) {
    const bool hit = HitTest(TPoint{Msg.X, Msg.Y});
    if (hit && !Hovering) {
        if (State != 3) {
            PlaySoundNow(HoverSound);
        }
        Hovering = true;
        if (!Fire(OnMouseEnter)) {
            return;
        }
    } else if (!hit && Hovering) {
        Hovering = false;
        if (!Fire(OnMouseLeave)) {
            return;
        }
    }
    if (!GetCaptured() && State != 3) {
        if (hit && State == 0) {
            SetState(1);
        } else if (!hit && State == 1) {
            SetState(0);
        }
    }
}

void TGButton::WMMouseUp(TWidgetMessage& Msg) {
    if (GetCaptured() == this && State != 3) {
        // Capture and state are settled before OnClick, because the handler may free the button or
        // open something that needs the capture. A release outside cancels the click.
        SetCaptured(nullptr);
        if (HitTest(TPoint{Msg.X, Msg.Y})) {
            SetState(1);
            Fire(OnClick);
        } else {
            SetState(0);
        }
    }
}

// --- TGTrackedButton ------------------------------------------------------------

int TGTrackedButton::GetPosition() {
    return static_cast<int>(std::nearbyint(GetCurrent().X));
}

// Neither clamps X nor fires OnChange, so setting a slider from code does not write the value
// back.
void TGTrackedButton::SetPosition(int X) {
    auto k = AddKey(0);
    k->X = X;
}

void TGTrackedButton::WMMouseDown(TWidgetMessage& Msg) {
    TGButton::WMMouseDown(Msg);
    // The base handler may have refused the press, so the capture is checked before the offset is
    // stored.
    if (GetCaptured() == this) {
        const TKey& k = GetCurrent();
        GrabX = Msg.X - k.X;
        GrabY = Msg.Y - k.Y;
    }
}

void TGTrackedButton::WMMouseMove(TWidgetMessage& Msg) {
    if (GetCaptured() == this) {
        // Keeping the grab offset stops the thumb from jumping to the pointer. A thumb at 300
        // pressed at 305 has GrabX 5, so a move to 340 puts it at 335; with a MaxX of 465, a move
        // to 600 stops it there.
        const double x = std::clamp(Msg.X - GrabX, static_cast<double>(MinX), static_cast<double>(MaxX));
        auto k = AddKey(0);
        k->X = x;
        if (!Fire(OnChange)) {
            return;
        }
    }
    TGButton::WMMouseMove(Msg);
}

// --- TGToggleButton -------------------------------------------------------------

void TGToggleButton::SetCheckedImageSet(const std::string& Name) {
    CheckedImageSet = Name;
    UpdateImages();
}

void TGToggleButton::SetUncheckedImageSet(const std::string& Name) {
    UncheckedImageSet = Name;
    UpdateImages();
}

void TGToggleButton::SetDisabledImageSet(const std::string& Name) {
    DisabledImageSet = Name;
    UpdateImages();
}

void TGToggleButton::SetChecked(bool Value) {
    Checked = Value;
    UpdateImages();
}

// Disabled wins over checked. If the set for the current value has no name, the picture shown
// before stays.
void TGToggleButton::UpdateImages() {
    if (IsDisabled()) {
        SetImageSet(DisabledImageSet);
    } else if (Checked && !CheckedImageSet.empty()) {
        SetImageSet(CheckedImageSet);
    } else if (!Checked && !UncheckedImageSet.empty()) {
        SetImageSet(UncheckedImageSet);
    }
    Refresh();
}

void TGToggleButton::WMMouseUp(TWidgetMessage& Msg) {
    // Toggled before the base handler runs: that handler releases the capture tested here, and its
    // OnClick should already see the new Checked.
    if (GetCaptured() == this && HitTest(TPoint{Msg.X, Msg.Y})) {
        Checked = !Checked;
        UpdateImages();
    }
    TGButton::WMMouseUp(Msg);
}
