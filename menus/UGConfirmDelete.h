#pragma once
// The question before a player profile is deleted: a hidden child of the
// player dialog, shown and hidden with SetVisible. While shown it darkens the
// screen once more over the dialog and swallows every mouse press, move and
// release that its buttons leave. The owner sets what its two buttons do.

#include "frame/UGWidget.h"

class TGConfirmDelete : public TGWidget {
public:
    TGConfirmDelete();

    void SetOnYes(TWidgetEvent Handler);
    void SetOnNo(TWidgetEvent Handler);

    void BeforeDraw() override;

protected:
    void WMMouseUp(TWidgetMessage& Msg) override { Consume(Msg); }
    void WMMouseDown(TWidgetMessage& Msg) override { Consume(Msg); }
    void WMMouseMove(TWidgetMessage& Msg) override { Consume(Msg); }
};
