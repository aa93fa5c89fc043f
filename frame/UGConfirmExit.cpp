#include "frame/UGConfirmExit.h"

namespace {

// The part of the text picture that holds the short question.
constexpr int ShortTextWidth = 175;
constexpr int ShortTextHeight = 35;

} // namespace

TGConfirmExit::TGConfirmExit(bool FullText) : TGQuestion("ui/confirm/exit", "confirm_exit") {
    if (!FullText) {
        auto t = Text->LastKey();
        t->SrcRight = ShortTextWidth;
        t->SrcBottom = ShortTextHeight;
    }
}
