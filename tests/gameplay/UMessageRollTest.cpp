// The message scroll: the parchment's keys, each message with its picture,
// place and timing, held messages, locked messages, a message arriving while
// another shows, hiding and pausing.

#include "tests/gameplay/HudFixture.h"

#include "engine/USprite.h"
#include "gameplay/UMessageRoll.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace hudtest;

class MessageRoll : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        const TSequence* s = USpritePool::SpritePool->GetSequence("stuff/msgrollani");
        RollWidth = s->Width;
        RollFrames = s->SpriteCount();
    }
    void Step(int Frames = 1) {
        for (int i = 0; i < Frames; ++i)
            Scroll.Draw();
    }
    // Frames drawn until Done holds (at most Limit).
    int FramesUntil(const std::function<bool()>& Done, int Limit = 100000) {
        int n = 0;
        while (!Done() && n < Limit) {
            Scroll.Draw();
            ++n;
        }
        return n;
    }
    int FramesUntilPhase(uint8_t Phase) {
        return FramesUntil([&] { return Scroll.Phase == Phase; });
    }
    // The last N keys of an animation, oldest first.
    static std::vector<TKey*> LastKeys(const TAnimation& A, size_t N) {
        const auto& keys = A.GetKeys();
        std::vector<TKey*> out;
        for (size_t i = keys.size() - N; i < keys.size(); ++i)
            out.push_back(keys[i].get());
        return out;
    }
    void ExpectKey(const TKey& K, double Time, double X, double Y, double Frame) {
        EXPECT_EQ(K.GetSpriteName(), "stuff/msgrollani");
        EXPECT_DOUBLE_EQ(K.Time, Time);
        EXPECT_EQ(K.X, X);
        EXPECT_EQ(K.Y, Y);
        EXPECT_EQ(K.Frame, Frame);
        EXPECT_EQ(K.FrameSpeed, 0);
    }

    TMessageRoll Scroll;
    int RollWidth = 0;
    int RollFrames = 0;
};

TEST_F(MessageRoll, EachMessageSlidesInUnrollsShowsAndRollsUp) {
    const char* names[] = {"extra", "hurry", "moves", "time", "workers", "secret"};
    for (uint8_t kind = 0; kind < 6; ++kind) {
        SCOPED_TRACE(names[kind]);
        Scroll = TMessageRoll();
        Scroll.Show(kind, false, false);
        EXPECT_EQ(Scroll.Phase, mrUnrolling);
        EXPECT_EQ(Scroll.Kind, kind);
        // In from the left edge in 0.3 s, then unrolled in 0.3 s.
        std::vector<TKey*> in = LastKeys(*Scroll.Roll, 3);
        ExpectKey(*in[0], 0, -RollWidth, 200, 0);
        ExpectKey(*in[1], 0.3, 10, 200, 0);
        ExpectKey(*in[2], 0.6, 10, 200, RollFrames - 1);

        // The first frame that begins at 0.6 s or later (39/64 s) shows the message.
        EXPECT_EQ(FramesUntilPhase(mrShowing), 40);
        std::vector<TKey*> msg = LastKeys(*Scroll.Message, 2);
        EXPECT_EQ(msg[0]->GetSpriteName(), std::string("stuff/msg") + names[kind]);
        EXPECT_EQ(msg[0]->X, 10);
        EXPECT_EQ(msg[0]->Y, 200);
        EXPECT_EQ(msg[0]->Frame, 0);
        EXPECT_EQ(msg[0]->FrameSpeed, 8);
        EXPECT_DOUBLE_EQ(msg[1]->Time - msg[0]->Time, 2.5);
        EXPECT_EQ(msg[1]->Frame, 20);
        EXPECT_EQ(Scroll.Message->GetLoopStart(), nullptr);

        // 2.5 s of the message, then the parchment rolls up and slides out.
        EXPECT_EQ(FramesUntilPhase(mrRollingUp), 160);
        // Set at the clock of the frame that drew them.
        const double t = Scroll.Roll->Time - Frame;
        std::vector<TKey*> out = LastKeys(*Scroll.Roll, 3);
        ExpectKey(*out[0], t, 10, 200, RollFrames - 1);
        ExpectKey(*out[1], t + 0.3, 10, 200, 0);
        ExpectKey(*out[2], t + 0.6, -RollWidth, 200, 0);
        EXPECT_EQ(FramesUntilPhase(mrHidden), 39);

        // Hidden, neither is drawn.
        const double rollTime = Scroll.Roll->Time;
        const double messageTime = Scroll.Message->Time;
        Step(100);
        EXPECT_EQ(Scroll.Roll->Time, rollTime);
        EXPECT_EQ(Scroll.Message->Time, messageTime);
    }
}

TEST_F(MessageRoll, HeldMessageRepeatsUntilHidden) {
    for (uint8_t kind : {3, 4}) {
        Scroll.Show(kind, true, false);
        FramesUntilPhase(mrShowing);
        const TKey* start = Scroll.Message->GetLoopStart();
        ASSERT_NE(start, nullptr);
        const double from = start->Time;
        EXPECT_DOUBLE_EQ(Scroll.Message->GetLoopEnd()->Time, from + 2.5);
        // A minute later it still shows, its clock within the 2.5 s loop.
        for (int i = 0; i < 60 * 64; ++i) {
            Step();
            ASSERT_EQ(Scroll.Phase, mrShowing);
            ASSERT_GE(Scroll.Message->Time, from);
            ASSERT_LT(Scroll.Message->Time, from + 2.5 + Frame);
        }
        Scroll.Hide();
        EXPECT_EQ(Scroll.Phase, mrHidden);
        for (const TAnimation* a : {Scroll.Roll.get(), Scroll.Message.get()}) {
            EXPECT_EQ(a->GetKeys().size(), 1u);
            EXPECT_EQ(a->LastKey()->GetSpriteName(), "");
            EXPECT_EQ(a->GetLoopStart(), nullptr);
        }
    }
}

TEST_F(MessageRoll, LockedMessageStaysUntilRolledUp) {
    Scroll.Show(5, false, true);
    const size_t keys = Scroll.Roll->GetKeys().size();
    Scroll.Show(0, false, false);
    EXPECT_EQ(Scroll.Kind, 5);
    EXPECT_EQ(Scroll.Roll->GetKeys().size(), keys);

    FramesUntilPhase(mrRollingUp);
    Scroll.Show(1, false, false);
    EXPECT_EQ(Scroll.Phase, mrRollingUp);
    EXPECT_EQ(Scroll.Kind, 5);

    FramesUntilPhase(mrHidden);
    Scroll.Show(1, false, false);
    EXPECT_EQ(Scroll.Phase, mrUnrolling);
    EXPECT_EQ(Scroll.Kind, 1);
    EXPECT_FALSE(Scroll.Locked);
}

TEST_F(MessageRoll, NewMessageDuringAnotherSlidesInAgainAndFollowsTheRestOfTheOld) {
    Scroll.Show(0, false, false);
    FramesUntilPhase(mrShowing);
    Step(32);
    Scroll.Show(2, false, false);
    EXPECT_EQ(Scroll.Phase, mrUnrolling);
    EXPECT_EQ(Scroll.Kind, 2);
    // The parchment is back at the left edge at once and slides in again.
    EXPECT_EQ(Scroll.Roll->GetCurrent().X, -RollWidth);

    // The message was drawn in 33 frames, and goes on in the frame that
    // shows it again.
    EXPECT_EQ(FramesUntilPhase(mrShowing), 40);
    EXPECT_EQ(Scroll.Message->GetCurrent().GetSpriteName(), "stuff/msgextra");
    EXPECT_DOUBLE_EQ(Scroll.Message->Time, 34 * Frame);
    // The old message's last 2.5 s - 34/64 s come first, then the new one's
    // 2.5 s, after which the frame that follows rolls up.
    EXPECT_EQ(FramesUntil([&] { return Scroll.Message->GetCurrent().GetSpriteName() == "stuff/msgmoves"; }),
              160 - 34);
    EXPECT_EQ(FramesUntilPhase(mrRollingUp), 161);
}

TEST_F(MessageRoll, PausedScrollStandsStill) {
    Scroll.Show(0, false, false);
    Step(10);
    Scroll.SetPaused(true);
    EXPECT_TRUE(Scroll.Roll->GetPaused());
    EXPECT_TRUE(Scroll.Message->GetPaused());
    const double t = Scroll.Roll->Time;
    Step(1000);
    EXPECT_EQ(Scroll.Phase, mrUnrolling);
    EXPECT_EQ(Scroll.Roll->Time, t);
    Scroll.SetPaused(false);
    EXPECT_EQ(FramesUntilPhase(mrShowing), 30);
}

TEST_F(MessageRoll, OnlySixKinds) {
    EXPECT_EQ(ErrorText([&] { Scroll.Show(6, false, false); }), "TMessageRoll.Show failed");
    EXPECT_EQ(Scroll.Phase, mrHidden);
}

} // namespace
