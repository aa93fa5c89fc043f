#pragma once
// The modal exit question: a hidden child of the screen that owns it, shown
// and hidden with SetVisible. While shown it darkens the whole screen behind
// it and swallows every mouse press, move and release that its buttons leave,
// so nothing behind it reacts. The owner sets what its two buttons do.

#include "frame/UGWidget.h"

class TGConfirmExit : public TGWidget {
public:
    // Without FullText only the question at the top of the text picture is
    // shown, not the warning below it.
    explicit TGConfirmExit(bool FullText);

    void SetOnYes(TWidgetEvent Handler);
    void SetOnNo(TWidgetEvent Handler);

    void BeforeDraw() override;

protected:
    void WMMouseDown(TWidgetMessage& Msg) override { Consume(Msg); }
    void WMMouseMove(TWidgetMessage& Msg) override { Consume(Msg); }
    void WMMouseUp(TWidgetMessage& Msg) override { Consume(Msg); }
};
