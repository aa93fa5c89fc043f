#pragma once
// Tips: short help windows shown at moments the game chooses. Each player
// profile owns one queue of tips: a tip asked for while another is open waits
// hidden behind it, each tip number is shown at most once per run, and the
// player can switch tips off from any tip (which closes them all).
//
// The tips are owned by the widget they were added to, not by the queue: the
// queue only watches them, and forgets a tip that its widget freed.

#include "frame/UGWidget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TReader;
class TWriter;

// Flag bits of a tip.
inline constexpr uint8_t tfArrowDown = 1;    // "ui/tips/arrow3", anchored at its bottom centre
inline constexpr uint8_t tfArrowCentre2 = 2; // "ui/tips/arrow2", anchored at its centre
inline constexpr uint8_t tfArrowCentre1 = 4; // "ui/tips/arrow1", anchored at its centre
inline constexpr uint8_t tfPlaceNear = 8;    // the tip stands ArrowDistance from the arrow point

class TTip : public TGWidget {
public:
    TWidgetEvent OnClose;
    TWidgetEvent OnTipsOff;

    // (X, Y) is where the tip's centre should be, (ArrowX, ArrowY) the point
    // the arrow is drawn at. TipNo 1 to 10, else "TTip.Create failed".
    TTip(int TipNo, double X, double Y, double ArrowX, double ArrowY, double ArrowDistance, uint8_t Flags);

    // Fires OnClose; the tip's own click and the close button's.
    void Close();
    // Fires OnTipsOff; the tips-off button's click.
    void TipsOffClick();

    // Moves (X, Y) to ArrowDistance from the arrow point, towards (X, Y);
    // a point on the arrow point stays.
    static void PlaceNear(double& X, double& Y, double ArrowX, double ArrowY, double ArrowDistance);
};

class TTipQueue {
public:
    using TTipEvent = std::function<void(TTip*)>;

    // Fired when a tip becomes the shown one and when it is hidden.
    TTipEvent OnShowTip;
    TTipEvent OnHideTip;

    TTipQueue();
    ~TTipQueue();
    TTipQueue(const TTipQueue&) = delete;
    TTipQueue& operator=(const TTipQueue&) = delete;

    // A queue whose "tips off" switch is read from Reader.
    static std::unique_ptr<TTipQueue> CreateFromReader(TReader& Reader);
    void SaveToWriter(TWriter& Writer) const;

    // The widget new tips are added to as children (not owned; a freed
    // widget reads as none).
    void SetParent(TGWidget* Widget);
    TGWidget* GetParent() const { return Parent ? Parent->Get() : nullptr; }

    // Nothing when the number (0 to 15) was shown already in this run or
    // tips are off; otherwise ShowTip and the number is recorded.
    void ShowTipOnce(int TipNo, uint8_t Flags, double X, double Y, double ArrowX, double ArrowY,
                     double ArrowDistance);
    // A new tip, shown at once when it is the only one, else waiting hidden.
    void ShowTip(int TipNo, uint8_t Flags, double X, double Y, double ArrowX, double ArrowY,
                 double ArrowDistance);
    void ShowFirst();
    void HideFirst();
    // The first tip's close event: hides it, drops it from the queue (it
    // stays a hidden child of its widget) and shows the next one.
    void OnCloseTip(TGWidget* Sender);
    // Closes the first tip as often as the queue held tips.
    void CloseAll();
    void CloseCurrent();
    bool IsEmpty();
    // The queued tips, the shown one first.
    int Count();
    TTip* GetTip(int Index);

    void DisableTips(TGWidget* Sender);
    bool GetDisabled() const { return Disabled; }
    // Stores the switch, then closes every tip (whatever the value).
    void SetDisabled(bool Value);
    // Tips on, every tip closed, the shown numbers forgotten.
    void Reset();
    bool WasShown(int TipNo) const;
    // Dest takes this queue's shown numbers and its off switch (a profile
    // moved to another slot keeps its own tips state).
    void CopyStateTo(TTipQueue& Dest) const;

private:
    // Drops the tips whose widget has been freed.
    void Forget();

    std::vector<std::unique_ptr<TGWidget::TGuard>> Tips;
    std::unique_ptr<TGWidget::TGuard> Parent;
    // Numbers 0 to 15 shown by ShowTipOnce in this run.
    uint16_t Shown = 0;
    bool Disabled = false;
    // Lets the tips' events find the queue only while it lives.
    std::shared_ptr<TTipQueue*> Self;
};
