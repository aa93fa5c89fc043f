/*
 * Plays the scroll as two key-frame animations driven by one phase. Show only queues the
 * parchment's way in. Draw then goes from unrolling to showing, rolling up and hidden, each time
 * when the animation it waits for has finished, and queues the next keys itself, so without calls
 * to Draw the scroll never gets past unrolling. A message that is not held takes 0.6 + 2.5 + 0.6 =
 * 3.7 seconds.
 */
#include "gameplay/UMessageRoll.h"

#include "engine/UUtils.h"

namespace {

const char* const RollImage = "stuff/msgrollani";
// Where the unrolled parchment stands, and the message on it.
constexpr double RollX = 10;
constexpr double RollY = 200;
// Sliding in or out, and unrolling or rolling up, each take this long.
constexpr double RollStep = 0.3;
// The message's frames run at MessageSpeed for MessageTime seconds.
constexpr double MessageSpeed = 8;
constexpr double MessageTime = 2.5;

} // namespace

TMessageRoll::TMessageRoll()
    : Roll(std::make_unique<TAnimation>()), Message(std::make_unique<TAnimation>()) {}

void TMessageRoll::Show(uint8_t K, bool H, bool L) {
    if (K >= UMessageRoll::MessageRollTable.size())
        UUtils::RaiseError("TMessageRoll.Show failed");
    // Locked keeps its value after the scroll is hidden, so the phase is tested too; otherwise one
    // locked message would block every later one.
    if (Locked && Phase != mrHidden)
        return;
    Phase = mrUnrolling;
    Kind = K;
    Hold = H;
    Locked = L;

    const PKey out = Roll->AddKey(0);
    out->SetSprite(RollImage);
    out->Frame = 0;
    out->FrameSpeed = 0;
    out->X = -out->Width;
    out->Y = RollY;
    Roll->AddKey(RollStep)->X = RollX;
    const PKey open = Roll->AddKey(RollStep);
    open->X = RollX;
    // Frame counts from 0 and FrameCount from 1: a strip of 8 frames is fully unrolled at frame 7.
    open->Frame = open->FrameCount - 1;
}

void TMessageRoll::Draw() {
    if (Phase == mrUnrolling && Roll->IsFinished()) {
        Phase = mrShowing;
        const TMessageRollEntry& entry = UMessageRoll::MessageRollTable[Kind];
        const PKey start = Message->AddKey(0);
        const PKey shown = Message->AddKey(0);
        shown->SetSprite("stuff/msg" + entry.Name);
        shown->X = entry.X + RollX;
        shown->Y = entry.Y + RollY;
        shown->Frame = 0;
        shown->FrameSpeed = MessageSpeed;
        Message->AddKey(MessageTime);
        // A held message repeats its 2.5 seconds, 20 frames at speed 8, between these two keys;
        // the test of Hold below keeps it from rolling up.
        if (Hold) {
            const PKey end = Message->AddKey(0);
            Message->LoopRange(start.get(), end.get());
        }
    }
    if (Phase == mrShowing && Message->IsFinished() && !Hold) {
        Phase = mrRollingUp;
        const PKey open = Roll->AddKey(0);
        open->SetSprite(RollImage);
        open->FrameSpeed = 0;
        open->Frame = open->FrameCount - 1;
        open->X = RollX;
        open->Y = RollY;
        Roll->AddKey(RollStep)->Frame = 0;
        const PKey out = Roll->AddKey(RollStep);
        out->Frame = 0;
        out->X = -out->Width;
    }
    if (Phase == mrRollingUp && Roll->IsFinished())
        Phase = mrHidden;
    if (Phase != mrHidden)
        Roll->Draw();
    if (Phase == mrShowing)
        Message->Draw();
}

void TMessageRoll::Hide() {
    Roll->ClearKeys();
    Message->ClearKeys();
    Phase = mrHidden;
}

void TMessageRoll::SetPaused(bool Value) {
    Roll->SetPaused(Value);
    Message->SetPaused(Value);
}
