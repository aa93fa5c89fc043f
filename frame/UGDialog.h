#pragma once
// Building blocks of the modal dialogs: their children are made at absolute
// screen positions and named so that owners find them with FindChild.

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

} // namespace UGDialog
