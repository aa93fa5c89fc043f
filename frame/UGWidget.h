#pragma once
// The widget toolkit: every screen, dialog, button and decoration is a widget,
// a key-frame animation that owns an ordered list of child widgets, draws
// itself and then its children, and takes input as small message records
// passed down the tree. A widget that takes a message consumes it (its number
// becomes wmConsumed), after which no other widget reacts to it.
//
// Walks over the tree (drawing, dispatching, showing and hiding) stay sound
// when a handler adds or frees widgets of the tree: the children present when
// a walk started are visited unless they were removed meanwhile, children
// added during the walk wait for the next one, and a widget freed during the
// walk is not touched again.

#include "engine/UAnimation.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TGWidget;

// Message numbers.
inline constexpr uint16_t wmConsumed = 1000; // matches no handler
inline constexpr uint16_t wmKeyDown = 1001;
inline constexpr uint16_t wmMouseUp = 1002;
inline constexpr uint16_t wmMouseDown = 1003;
inline constexpr uint16_t wmMouseMove = 1004;
inline constexpr uint16_t wmDblClick = 1005;

// Virtual-key codes that wmKeyDown carries; a letter or digit key carries its
// upper-case character.
inline constexpr int32_t vkBack = 8;
inline constexpr int32_t vkReturn = 13;
inline constexpr int32_t vkEscape = 27;
inline constexpr int32_t vkSpace = 32;

struct TWidgetMessage {
    uint16_t Msg = wmConsumed;
    // The key code for wmKeyDown; empty (null) for the mouse messages.
    std::optional<int32_t> Data;
    // Mouse position in screen pixels (0 for wmKeyDown).
    int32_t X = 0;
    int32_t Y = 0;

    static void Make(TWidgetMessage& Rec, uint16_t Msg, std::optional<int32_t> Data, int32_t X, int32_t Y);
};

// An event receiving its sender; an unassigned one is skipped.
using TWidgetEvent = std::function<void(TGWidget*)>;

namespace UGWidget {

// The widget that holds the mouse capture, null when none does. A widget
// clears it when it is freed while holding it.
extern TGWidget* CapturedWidget;

// The screen every widget tree is drawn on, pixels.
inline constexpr int ScreenWidth = 800;
inline constexpr int ScreenHeight = 600;

} // namespace UGWidget

class TGWidget : public TAnimation {
public:
    using TChildList = std::vector<std::unique_ptr<TGWidget>>;

    // Watches a widget: Alive() turns false and Get() null once the widget
    // is freed. Costs no allocation. On the stack it guards code that fires
    // events and must not touch the widget afterwards when a handler freed
    // it; held by an object it is a reference that never dangles.
    class TGuard {
    public:
        explicit TGuard(TGWidget* Widget);
        ~TGuard();
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;
        bool Alive() const { return Widget != nullptr; }
        TGWidget* Get() const { return Widget; }

    private:
        friend class TGWidget;
        TGWidget* Widget;
        TGuard* Next = nullptr;
        // A walk over Widget's children: the index of the next child to
        // visit and, walking forwards, the end of the range.
        bool Walking = false;
        bool Forward = true;
        int WalkNext = 0;
        int WalkEnd = 0;
    };

    std::string Name;
    // Drawn and given messages only while true.
    bool Visible = false;
    TWidgetEvent OnClick;
    TWidgetEvent OnDblClick;
    // True only while the constructor runs; suppresses DoShow and DoHide.
    bool Initializing = false;
    // Gates the plain widget's mouse-down and double-click handlers.
    bool Enabled = false;

    TGWidget();
    ~TGWidget() override;

    virtual void SetVisible(bool Value);
    virtual void DoShow() {}
    virtual void DoHide() {}

    // The global mouse capture (not this widget's).
    static TGWidget* GetCaptured();
    static void SetCaptured(TGWidget* Widget);

    // Appends Child and takes ownership; returns it.
    TGWidget* AddChild(std::unique_ptr<TGWidget> Child);
    template <class T> T* AddChild(std::unique_ptr<T> Child) {
        T* raw = Child.get();
        AddChild(std::unique_ptr<TGWidget>(std::move(Child)));
        return raw;
    }
    // Takes Child out of the list and hands it back (null when it is no
    // direct child). Safe during any walk of this widget.
    std::unique_ptr<TGWidget> RemoveChild(TGWidget* Child);
    // Removes and frees Child (nothing when it is no direct child).
    void FreeChild(TGWidget* Child) { RemoveChild(Child); }
    int ChildCount() const { return static_cast<int>(Children.size()); }
    TGWidget* GetChild(int Index) const { return Children.at(static_cast<size_t>(Index)).get(); }
    // The widget whose child this is (null for a root); not the drawing
    // parent (TAnimation::Parent), which only the widget's creator sets.
    TGWidget* GetOwner() const { return Owner; }

    // The first direct child with exactly that name; none raises
    // "Child widget \"<name>\" not found!".
    TGWidget* FindChild(const std::string& ChildName) const;
    static void Consume(TWidgetMessage& Msg) { Msg.Msg = wmConsumed; }
    // Appends a key at the clock and binds the sprite Name to it.
    void SetImage(const std::string& ImageName);
    std::string GetImageName();
    // Strict hit inside the current frame, anchor offset subtracted and the
    // drawing parent's current position added.
    bool HitTest(const TPoint& Point);

    void DrawTree();
    void DispatchTree(TWidgetMessage& Msg);
    void DispatchIfVisible(TWidgetMessage& Msg);

protected:
    // Message handlers, chosen by message number; a subclass overrides one
    // to replace its parent's, calling the parent's explicitly where it
    // builds on it. The plain widget has none for key down and mouse move.
    virtual void WMKeyDown(TWidgetMessage& Msg) { (void)Msg; }
    virtual void WMMouseUp(TWidgetMessage& Msg);
    virtual void WMMouseDown(TWidgetMessage& Msg);
    virtual void WMMouseMove(TWidgetMessage& Msg) { (void)Msg; }
    virtual void WMDblClick(TWidgetMessage& Msg);

    // Fires Event with this widget when it is assigned; false when a handler
    // freed the widget (the caller must then return at once).
    bool Fire(const TWidgetEvent& Event);

private:
    friend class TGuard;

    TChildList Children;
    TGWidget* Owner = nullptr;
    // Guards and walks watching this widget, innermost first.
    TGuard* Guards = nullptr;
};

// A picture inside another widget that never takes the mouse.
class TGDummyWidget : public TGWidget {
public:
    using TGWidget::TGWidget;

protected:
    void WMMouseUp(TWidgetMessage& Msg) override { TGWidget::WMMouseUp(Msg); }
    void WMMouseDown(TWidgetMessage& Msg) override { (void)Msg; }
};

class TGButton : public TGWidget {
public:
    // 0 normal, 1 hover, 2 pressed, 3 disabled.
    uint8_t State = 0;
    // Sequence ids of the state pictures; all empty when the picture is one
    // strip of four frames, one per state.
    std::string NormalImage;
    std::string HoverImage;
    std::string PressedImage;
    std::string DisabledImage;
    TWidgetEvent OnMouseEnter;
    TWidgetEvent OnMouseLeave;
    // The mouse was inside at the last move.
    bool Hovering = false;
    // Played when the mouse enters (empty: none).
    std::string HoverSound;
    // Played on a press (empty: the configuration's "ButtonPressSound").
    std::string PressSound;

    TGButton();

    void SetVisible(bool Value) override;

    // Strict hit inside the current frame at the key's own position (no
    // anchor, no parent offset).
    bool HitTest(const TPoint& Point);
    void SetState(uint8_t S);
    void Refresh() { SetState(State); }
    void SetDisabled(bool Value) { SetState(Value ? 3 : 0); }
    bool IsDisabled() const { return State == 3; }
    void SetNormalImage(const std::string& ImageName);
    void SetHoverImage(const std::string& ImageName);
    void SetPressedImage(const std::string& ImageName);
    void SetDisabledImage(const std::string& ImageName);
    void SetAllImages(const std::string& ImageName);
    // Base + "01".."04" when the pool has Base + "01", else the strip Base.
    void SetImageSet(const std::string& Base);

protected:
    void WMMouseUp(TWidgetMessage& Msg) override;
    void WMMouseDown(TWidgetMessage& Msg) override;
    void WMMouseMove(TWidgetMessage& Msg) override;
};

// A slider's thumb: dragged along X within [MinX, MaxX].
class TGTrackedButton : public TGButton {
public:
    // Fired on every move while dragged.
    TWidgetEvent OnChange;
    int MinX = 0;
    int MaxX = 0;
    // Offset of the press point from the thumb's position.
    double GrabX = 0;
    double GrabY = 0;

    int GetPosition();
    void SetPosition(int X);

protected:
    void WMMouseDown(TWidgetMessage& Msg) override;
    void WMMouseMove(TWidgetMessage& Msg) override;
};

// A check box.
class TGToggleButton : public TGButton {
public:
    // Image-set bases for SetImageSet.
    std::string CheckedImageSet;
    std::string UncheckedImageSet;
    std::string DisabledImageSet;
    bool Checked = false;

    void SetCheckedImageSet(const std::string& Name);
    void SetUncheckedImageSet(const std::string& Name);
    void SetDisabledImageSet(const std::string& Name);
    void SetChecked(bool Value);
    void UpdateImages();

protected:
    void WMMouseUp(TWidgetMessage& Msg) override;
};
