#pragma once
// Building blocks of the modal dialogs: their children are made at absolute
// screen positions and named so that owners find them with FindChild; the
// modal behaviour they share; and the yes/no question on the confirmation
// picture.

#include "frame/UGWidget.h"

#include <memory>
#include <string>

namespace UGDialog {

// A new widget of class W named Name with its key at (X, Y).
template <class W> std::unique_ptr<W> Make(const std::string& Name, double X, double Y) {
    auto widget = std::make_unique<W>();
    widget->Name = Name;
    auto k = widget->LastKey();
    k->X = X;
    k->Y = Y;
    return widget;
}

// A button at (X, Y) with the pictures of the image set Base.
inline std::unique_ptr<TGButton> Button(const std::string& Name, const std::string& Base, double X,
                                        double Y) {
    auto button = Make<TGButton>(Name, X, Y);
    button->SetImageSet(Base);
    return button;
}

// A plain widget at (X, Y) showing the picture Image.
inline std::unique_ptr<TGWidget> Picture(const std::string& Image, double X, double Y) {
    auto widget = Make<TGWidget>("", X, Y);
    widget->LastKey()->SetSprite(Image);
    return widget;
}

} // namespace UGDialog

// A modal dialog: a hidden child of the screen that owns it, shown and hidden
// with SetVisible. While shown it darkens the whole screen behind it (before
// its own picture) and swallows every mouse press, move and release that its
// children leave, so nothing behind it reacts. Double clicks and keys pass on.
class TGModalDialog : public TGWidget {
public:
    void BeforeDraw() override;

protected:
    void WMMouseUp(TWidgetMessage& Msg) override { Consume(Msg); }
    void WMMouseDown(TWidgetMessage& Msg) override { Consume(Msg); }
    void WMMouseMove(TWidgetMessage& Msg) override { Consume(Msg); }
};

// A yes/no question: the picture "ui/confirm/confirm" with its top-left at
// (250, 150), the text picture TextImage at (348, 232), the buttons "bt_yes"
// and "bt_no", and the sparkles of the place Place. The owner sets what the
// two buttons do.
class TGQuestion : public TGModalDialog {
public:
    TGQuestion(const std::string& TextImage, const std::string& Place);

    void SetOnYes(TWidgetEvent Handler);
    void SetOnNo(TWidgetEvent Handler);

protected:
    // The text picture, a child.
    TGWidget* Text = nullptr;
};
