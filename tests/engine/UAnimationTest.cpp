/*
 * Checks keyframe animation from the arithmetic of single keys up to pixels read back from the
 * windowless device. Tests either set an animation's Time and read GetCurrent, or call Draw, which
 * shows the state at the clock, then moves the clock on by the global frame time and drops keys
 * that have been passed. Frame time, sound engine, sprite pool and device are globals, so small
 * guards and fixtures set them up and put them back for the next test. Tables of cases stream a
 * name or input into their checks to tell which row failed.
 */
#include "engine/UAnimation.h"
#include "engine/UAnimationSorter.h"
#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/UGraphicsFile.h"
#include "engine/UKey.h"
#include "engine/USoundEngine.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "engine/UWaveWriter.h"
#include "platform/Clock.h"
#include "tests/TestSupport.h"

#include "DeviceFixture.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the frame clock with a fixed delta and puts it back to 0.
struct FrameClock {
    explicit FrameClock(double dt) { UUtils::SetFrameTime(dt); }
    // The frame time is global; a delta left behind would move the clocks of animations drawn by
    // later tests.
    ~FrameClock() { UUtils::SetFrameTime(0); }
};

// An animation that records what it showed in every Draw.
class Probe : public TAnimation {
public:
    std::vector<int> Frames; // the current frame index at each draw
    std::vector<double> Xs;  // the current X at each draw
    // Not owned. Several probes may share one log, which then holds their names in drawing order;
    // null means no log is kept.
    std::vector<std::string>* Log = nullptr;
    std::string Name;
    int AfterDraws = 0;
    // Runs at the end of a Draw, also when the key has no sprite or the animation is paused, so
    // the vectors get one entry per Draw. Current still holds the state just shown, not the one
    // for the clock after it has moved on.
    void AfterDraw() override {
        ++AfterDraws;
        Frames.push_back(Current.CurrentFrameIndex());
        Xs.push_back(Current.X);
        if (Log)
            Log->push_back(Name);
    }
};

// --- keys without sprites ---------------------------------------------------------

TEST(UKey, AnchorOffsetsOfEveryAnchor) {
    // The rectangle does not start at 0, so the expected offsets show that anchors depend on its
    // size, 50 - 10 = 40 by 80 - 20 = 60, and not on its place in the image.
    TKey k;
    k.SrcLeft = 10;
    k.SrcTop = 20;
    k.SrcRight = 50;  // W 40
    k.SrcBottom = 80; // H 60
    k.PivotX = 7;
    k.PivotY = 9;
    struct Case {
        uint8_t anchor;
        double x, y;
    };
    // Anchors 0 to 3 are the corners, 4 is the middle of the bottom edge (40 / 2, 60), 5 the
    // centre and 6 the pivot. Values beyond 6 act like the top-left corner.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 40, 0}, Case{2, 0, 60}, Case{3, 40, 60}, Case{4, 20, 60},
                          Case{5, 20, 30}, Case{6, 7, 9}, Case{7, 0, 0}, Case{255, 0, 0}}) {
        k.Anchor = c.anchor;
        EXPECT_EQ(k.AnchorX(), c.x) << int(c.anchor);
        EXPECT_EQ(k.AnchorY(), c.y) << int(c.anchor);
    }
    // SetPivot also switches the anchor to akPivot, and the pivot may lie outside the rectangle.
    TKey p;
    p.SetPivot(3.5, -2);
    EXPECT_EQ(p.Anchor, akPivot);
    EXPECT_EQ(p.AnchorX(), 3.5);
    EXPECT_EQ(p.AnchorY(), -2);
}

// 9.5 of 4 frames truncates to 9 and wraps to 1. Truncation is toward zero, so -0.5 gives 0, and
// the remainder keeps its sign, so -1.5 gives -1 and not 3. The 1e12 case needs an integer wider
// than 32 bits: 1000000000002 modulo 4 is 2.
TEST(UKey, CurrentFrameIndexTruncatesThenWraps) {
    struct Case {
        double frame;
        int count, index;
    };
    for (const Case& c : {Case{0, 4, 0}, Case{3.99, 4, 3}, Case{4, 4, 0}, Case{9.5, 4, 1},
                          Case{1e12 + 2.5, 4, 2}, Case{-1.5, 4, -1}, Case{-0.5, 4, 0}, Case{7.2, 1, 0},
                          Case{5, 0, 0}, // no sprite bound: no division by zero
                          Case{std::numeric_limits<double>::quiet_NaN(), 4, 0}}) {
        TKey k;
        k.Frame = c.frame;
        k.FrameCount = c.count;
        EXPECT_EQ(k.CurrentFrameIndex(), c.index) << c.frame << " of " << c.count;
    }
    TKey k;
    k.FrameSpeed = 8;
    EXPECT_EQ(k.FrameDuration(), 0.125);
}

TEST(UKey, InterpolateMixesTheInterpolatedFieldsAndTakesTheRestFromTheFirstKey) {
    TKey k1, k2, d;
    struct Field {
        const char* name;
        double TKey::*field;
        double a, b;
    };
    // Member pointers let one table both fill the two keys and check the result, so a further
    // interpolated field needs just one more row.
    const Field fields[] = {
        {"X", &TKey::X, 10, 50},
        {"Y", &TKey::Y, -8, 0},
        {"Alpha", &TKey::Alpha, 255, 55},
        {"Frame", &TKey::Frame, 1, 9},
        {"Scale", &TKey::Scale, 1, 3},
        {"SrcLeft", &TKey::SrcLeft, 0, 4},
        {"SrcTop", &TKey::SrcTop, 2, 10},
        {"SrcRight", &TKey::SrcRight, 40, 20},
        {"SrcBottom", &TKey::SrcBottom, 60, 100},
    };
    for (const Field& f : fields) {
        k1.*f.field = f.a;
        k2.*f.field = f.b;
    }
    // The weight is (3 - 2) / (6 - 2) = 0.25, so X between 10 and 50 becomes 20. The remaining
    // fields of k2 are set away from their defaults, so that a value taken from the wrong key
    // would show.
    k1.Time = 2;
    k2.Time = 6;
    k2.Reversed = true;
    k2.FacingRight = false;
    k2.Anchor = 5;
    k2.PivotX = 3;
    k2.PivotY = 4;
    k2.BlendMode = 2;
    k2.FrameSpeed = 12;
    k2.Hidden = true;
    k2.AnimateAfterEnd = true;
    // Sound is neither mixed nor copied: the destination keeps its own.
    d.Sound = "kept";
    TKey::Interpolate(d, k1, k2, 3); // a quarter of the way
    for (const Field& f : fields)
        EXPECT_DOUBLE_EQ(d.*f.field, f.a + (f.b - f.a) * 0.25) << f.name;
    EXPECT_EQ(d.Time, 2);
    EXPECT_FALSE(d.Reversed);
    EXPECT_TRUE(d.FacingRight);
    EXPECT_EQ(d.Anchor, 0);
    EXPECT_EQ(d.PivotX, 0);
    EXPECT_EQ(d.PivotY, 0);
    EXPECT_EQ(d.BlendMode, 0);
    EXPECT_EQ(d.FrameSpeed, 1);
    EXPECT_FALSE(d.Hidden);
    EXPECT_FALSE(d.AnimateAfterEnd);
    EXPECT_EQ(d.Sound, "kept");
}

// --- adding keys and the current state ------------------------------------------------

TEST(UAnimation, ANewAnimationHasOneDefaultKeyAndIsFinished) {
    // The default key lies at time 0, where the clock also starts, so the last key has already
    // been reached. Draw must still call AfterDraw without a sprite.
    Probe a;
    ASSERT_EQ(a.GetKeys().size(), 1u);
    EXPECT_EQ(a.LastKey()->Time, 0);
    EXPECT_EQ(a.LastKey()->GetSequence(), nullptr);
    EXPECT_TRUE(a.IsFinished());
    a.Draw(); // draws nothing and needs no device
    EXPECT_EQ(a.AfterDraws, 1);
}

// AddKey counts from the later of the last key and the clock. A last key that lies in the past is
// itself moved up to the clock, so motion starts from now: key 0 at clock 3 becomes 3, and a delay
// of 0.5 gives 3.5. A key in the future stays where it is.
TEST(UAnimation, AddKeyFollowsThePreviousKeyOrTheClock) {
    struct Case {
        const char* name;
        double firstDt; // the key added before the clock moves
        double clock;
        double dt;
        double previousTime, newTime;
    };
    for (const Case& c : {
             Case{"after a past key", 0, 3, 0, 3, 3},
             Case{"after a past key, with delay", 1, 3, 0.5, 3, 3.5},
             Case{"after a future key", 2, 1, 0.5, 2, 2.5},
             Case{"after a key at the clock", 1, 1, 0.25, 1, 1.25},
         }) {
        TAnimation a;
        const PKey p = a.AddKey(c.firstDt);
        p->FrameSpeed = 4;
        p->Frame = 1;
        p->X = 7;
        p->Sound = "fx/not/copied";
        a.Time = c.clock;
        const PKey k = a.AddKey(c.dt);
        EXPECT_EQ(a.LastKey(), k.get()) << c.name;
        EXPECT_EQ(p->Time, c.previousTime) << c.name;
        EXPECT_EQ(k->Time, c.newTime) << c.name;
        // The frame runs on at the previous key's speed and is not wrapped: 1 + 0.5 x 4 = 3.
        EXPECT_EQ(k->Frame, 1 + c.dt * 4) << c.name;
        EXPECT_EQ(k->X, 7) << c.name;
        // A sound belongs to the one key it was set on; a copied name would play it again at the
        // next key.
        EXPECT_EQ(k->Sound, "") << c.name;
        EXPECT_EQ(p->Sound, "fx/not/copied") << c.name;
    }
    TAnimation a;
    // Negative and NaN delays are refused before anything is added, so the list still has its
    // single key.
    EXPECT_EQ(ErrorText([&] { a.AddKey(-0.001); }), "AddKey failed");
    EXPECT_EQ(ErrorText([&] { a.AddKey(std::numeric_limits<double>::quiet_NaN()); }), "AddKey failed");
    EXPECT_EQ(a.GetKeys().size(), 1u);
}

TEST(UAnimation, AddStillKeepsTheFrameOfThePreviousKey) {
    TAnimation a;
    auto p = a.AddKey(1);
    p->FrameSpeed = 4;
    p->Frame = 1.5;
    p->X = 7;
    p->Sound = "fx/not/copied";
    auto k = a.AddStill(0.5);
    EXPECT_EQ(a.LastKey(), &*k);
    EXPECT_EQ(k->Time, 1.5);
    EXPECT_EQ(k->Frame, 1.5); // AddKey would give 1.5 + 0.5 x 4
    EXPECT_EQ(k->X, 7);
    EXPECT_EQ(k->Sound, "");
    // After a past key it follows the clock, as AddKey does.
    a.Time = 5;
    auto later = a.AddStill(0.25);
    // Adding the next still moved k itself from 1.5 up to the clock.
    EXPECT_EQ(k->Time, 5);
    EXPECT_EQ(later->Time, 5.25);
    EXPECT_EQ(later->Frame, 1.5);
    EXPECT_EQ(ErrorText([&] { a.AddStill(-1); }), "AddKey failed");
    // The default key, p, k and later; the refused call added none.
    EXPECT_EQ(a.GetKeys().size(), 4u);
}

// The default key is moved up to 3 and the new one lands at 3 as well. Of two keys at the same
// time the later one governs, so X is 50 without a slide from 0.
TEST(UAnimation, AChangeToAKeyAddedAfterAPastKeyShowsAtOnce) {
    TAnimation a;
    a.Time = 3;
    a.AddKey(0)->X = 50;
    EXPECT_TRUE(a.IsFinished());
    EXPECT_EQ(a.GetCurrent().X, 50);
}

TEST(UAnimation, CurrentStateAlongAMoveAndAtEqualKeyTimes) {
    TAnimation a;
    a.AddKey(2)->X = 100;
    struct Case {
        double clock, x;
        bool finished;
    };
    // X runs from 0 to 100 over 2 seconds, so 0.5 gives 25. Reaching the last key's time exactly
    // already counts as finished.
    for (const Case& c : {Case{0, 0, false}, Case{0.5, 25, false}, Case{1.5, 75, false}, Case{2, 100, true},
                          Case{9, 100, true}}) {
        a.Time = c.clock;
        EXPECT_EQ(a.GetCurrent().X, c.x) << c.clock;
        EXPECT_EQ(a.IsFinished(), c.finished) << c.clock;
    }

    // Keys at 0, 1, 1 and 2: the later of the two keys at 1 governs from 1 on.
    TAnimation b;
    // X climbs from 0 to 10 until time 1, jumps to 100 there, and then runs to 200, giving 150 at
    // 1.5. Two keys at one time are thus how a sudden change is made.
    b.AddKey(1)->X = 10;
    b.AddKey(0)->X = 100;
    b.AddKey(1)->X = 200;
    for (const Case& c : {Case{0.5, 5, false}, Case{1, 100, false}, Case{1.5, 150, false}}) {
        b.Time = c.clock;
        EXPECT_EQ(b.GetCurrent().X, c.x) << c.clock;
    }
    // A clock before the first key leaves the current state as it was.
    b.Time = -1;
    EXPECT_EQ(b.GetCurrent().X, 150);
}

TEST(UAnimation, ResetToCurrentHoldsTheStateShownMidMove) {
    TAnimation a;
    a.AddKey(2)->X = 100;
    a.Time = 1;
    a.ResetToCurrent();
    // A fresh default key at the clock, then the copy of the state.
    ASSERT_EQ(a.GetKeys().size(), 2u);
    EXPECT_EQ(a.GetKeys().front()->Time, 1);
    EXPECT_TRUE(a.IsFinished());
    // The copied state carries the time of the segment's first key, as interpolation leaves it.
    // That does no harm to later keys, since AddKey moves a past key up to the clock first: 1 + 1
    // = 2 below.
    EXPECT_EQ(a.LastKey()->Time, 0); // the key that began the segment
    EXPECT_EQ(a.LastKey()->X, 50);
    EXPECT_EQ(a.GetCurrent().X, 50);
    const PKey k = a.AddKey(1);
    EXPECT_EQ(k->Time, 2); // from the clock
    a.Time = 1.5;
    EXPECT_EQ(a.GetCurrent().X, 50);
}

// --- loop range ---------------------------------------------------------------------

TEST(UAnimation, LoopRangeChecksItsKeys) {
    // Both ends must be keys of this animation, in order, with the start not before the clock.
    // Equal ends are allowed, and two nulls clear the range.
    TAnimation other;
    TAnimation a;
    TKey* k0 = a.LastKey();
    // Raw pointers will do because nothing is drawn here, so no key is dropped from the list.
    TKey* k1 = a.AddKey(1).get(); // the keys stay in the list throughout
    TKey* k2 = a.AddKey(1).get();
    struct Case {
        const char* name;
        TKey *from, *to;
        double clock;
        bool ok;
    };
    for (const Case& c : {
             Case{"start and end", k0, k2, 0, true},
             Case{"the same key twice", k1, k1, 0, true},
             Case{"only a start", k1, nullptr, 0, false},
             Case{"only an end", nullptr, k1, 0, false},
             Case{"end before start", k2, k1, 0, false},
             Case{"key of another animation", other.LastKey(), k1, 0, false},
             Case{"end of another animation", k0, other.LastKey(), 0, false},
             Case{"start before the clock", k0, k2, 0.5, false},
             Case{"both before the clock", k0, k1, 1.5, false},
             Case{"start at the clock", k1, k2, 1, true},
         }) {
        // Clearing first gives each case an empty range to start from; a refused call must then
        // leave it empty.
        a.Time = c.clock;
        a.LoopRange(nullptr, nullptr);
        const std::string e = ErrorText([&] { a.LoopRange(c.from, c.to); });
        EXPECT_EQ(e, c.ok ? "(no failure)" : "LoopRange failed") << c.name;
        EXPECT_EQ(a.GetLoopStart(), c.ok ? c.from : nullptr) << c.name;
        EXPECT_EQ(a.GetLoopEnd(), c.ok ? c.to : nullptr) << c.name;
    }
}

TEST(UAnimation, ALoopWrapsTheClockBackToItsStart) {
    // At 0.4 a draw the clock does not land on the loop start but does reach its end, which shows
    // both that entering the loop late keeps the extra time and that wrapping drops it.
    FrameClock clock(0.4);
    Probe a;
    const PKey from = a.AddKey(1);
    const PKey to = a.AddKey(1);
    to->X = 100;
    a.LoopRange(from.get(), to.get());
    for (int i = 0; i < 8; ++i)
        a.Draw();
    // Clock 0, 0.4, 0.8 before the loop; from 1 to 2 X runs 0..100; at 2 or
    // beyond the clock is set back to 1 and the time beyond is dropped.
    const std::vector<double> expected{0, 0, 0, 20, 60, 0, 40, 80};
    ASSERT_EQ(a.Xs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(a.Xs[i], expected[i], 1e-9) << i;
    // The wrap comes before the end can count as reached, so a looping animation stays unfinished.
    // The key at 0 has been passed and dropped, while the clock still has to return to from.
    EXPECT_FALSE(a.IsFinished());
    EXPECT_EQ(a.GetKeys().front(), from); // the purge keeps the loop start
}

// The new default key lies at the clock, 2, and not at 0. Clock and pause survive the clearing,
// and k0 and k1 survive through the shared pointers held here.
TEST(UAnimation, ClearKeysLeavesOneKeyAtTheClockAndNoLoop) {
    TAnimation a;
    const PKey k0 = a.GetKeys().back();
    const PKey k1 = a.AddKey(5);
    k1->X = 9;
    a.LoopRange(k0.get(), k1.get());
    a.Time = 2;
    a.SetPaused(true);
    int fired = 0;
    a.OnFinished = [&](TAnimation*) { ++fired; };
    a.ClearKeys();
    EXPECT_EQ(a.GetLoopStart(), nullptr);
    EXPECT_EQ(a.GetLoopEnd(), nullptr);
    ASSERT_EQ(a.GetKeys().size(), 1u);
    EXPECT_EQ(a.LastKey()->Time, 2);
    EXPECT_EQ(a.LastKey()->X, 0);
    EXPECT_EQ(a.Time, 2);
    EXPECT_TRUE(a.GetPaused());
    // Keys held by callers stay readable.
    EXPECT_EQ(k1->X, 9);
    EXPECT_EQ(k0->Time, 0);
    // Clearing leaves the animation finished but does not call the handler itself; the next
    // evaluation of the state does.
    EXPECT_EQ(fired, 0);
    a.GetCurrent();
    EXPECT_EQ(fired, 1);
}

// --- OnFinished -------------------------------------------------------------------------

TEST(UAnimation, OnFinishedFiresOnceAndMaySetANewHandler) {
    // The handler installs its successor while it runs. Clearing OnFinished after the call would
    // wipe that successor out, and leaving it in place would fire the first one twice, so the log
    // must read first, second and then stop.
    TAnimation a;
    a.AddKey(1);
    std::vector<std::string> log;
    a.OnFinished = [&](TAnimation* sender) {
        EXPECT_EQ(sender, &a);
        log.push_back("first");
        sender->OnFinished = [&](TAnimation*) { log.push_back("second"); };
    };
    a.GetCurrent();
    EXPECT_TRUE(log.empty()); // not finished yet
    a.Time = 1;
    a.GetCurrent();
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_TRUE(static_cast<bool>(a.OnFinished)); // the new handler survives
    a.GetCurrent();
    a.GetCurrent();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(static_cast<bool>(a.OnFinished));
}

// The lone default key makes the animation finished at its first Draw, so the handler runs in the
// middle of it. The handler owns the deletion; another delete here would free the probe twice.
TEST(UAnimation, AHandlerMayDestroyItsAnimationDuringDraw) {
    auto* a = new Probe;
    bool fired = false;
    a->OnFinished = [&](TAnimation* sender) {
        fired = true;
        delete sender;
    };
    a->Draw(); // must not touch the freed animation
    EXPECT_TRUE(fired);
}

// --- pausing and purging ------------------------------------------------------------------

TEST(UAnimation, APausedAnimationKeepsItsClockAndGoesOnDrawing) {
    // The draws see clocks 0, 0.5, 0.5 and 0.5, and X gains 50 a second. The last draw still shows
    // 25 because the clock moves only after the state is shown, from 0.5 to 1.
    FrameClock clock(0.5);
    Probe a;
    a.AddKey(2)->X = 100;
    a.Draw();
    a.SetPaused(true);
    EXPECT_TRUE(a.GetPaused());
    a.Draw();
    a.Draw();
    EXPECT_EQ(a.Time, 0.5);
    a.SetPaused(false);
    a.Draw();
    EXPECT_EQ(a.Xs, (std::vector<double>{0, 25, 25, 25}));
    EXPECT_EQ(a.Time, 1);

    // The frame advance after the end stands still too.
    Probe b;
    // Past the end, the last key's own Frame is advanced by FrameSpeed x delta, here 2 x 0.5 = 1 a
    // draw.
    b.LastKey()->AnimateAfterEnd = true;
    b.LastKey()->FrameSpeed = 2;
    b.Draw();
    EXPECT_EQ(b.LastKey()->Frame, 1);
    b.SetPaused(true);
    b.Draw();
    EXPECT_EQ(b.LastKey()->Frame, 1);
    EXPECT_EQ(b.AfterDraws, 2);
}

// A key goes once the key after it lies strictly before the clock. At 2 the key at 1 therefore
// stays, because its successor is at 2 and not before it; at 2.5 it goes. The last key has no
// successor and remains, and a loop start stays with the keys after it.
TEST(UAnimation, ThePurgeKeepsTheSegmentStartAndTheLoopStart) {
    struct Case {
        const char* name;
        double clock;
        bool loop; // loop from the key at 1 to the key at 3
        std::vector<double> left;
    };
    for (const Case& c : {
             Case{"before the second key", 0.5, false, {0, 1, 2, 3}},
             Case{"at a key", 2, false, {1, 2, 3}},
             Case{"inside the last segment", 2.5, false, {2, 3}},
             Case{"after the end", 7, false, {3}},
             Case{"loop start", 2.5, true, {1, 2, 3}},
         }) {
        // A delta of 0 keeps the clock where the case puts it, so Draw does nothing to time and
        // the purge is seen alone.
        FrameClock clock(0);
        TAnimation a;
        std::vector<PKey> held{a.GetKeys().back()};
        for (int i = 0; i < 3; ++i)
            held.push_back(a.AddKey(1));
        // The range is set while the clock is still 0, because a start that lies before the clock
        // would be refused.
        if (c.loop)
            a.LoopRange(held[1].get(), held[3].get());
        a.Time = c.clock;
        a.Draw();
        std::vector<double> times;
        for (const auto& k : a.GetKeys())
            times.push_back(k->Time);
        EXPECT_EQ(times, c.left) << c.name;
        // Purged keys that callers hold stay readable.
        for (size_t i = 0; i < held.size(); ++i)
            EXPECT_EQ(held[i]->Time, static_cast<double>(i)) << c.name;
    }
}

// Weak pointers watch the keys without keeping them alive. Seven draws of 0.5 take the clock to
// 3.5, past the key at 3, so the key at 2 leaves the list too and lives on only through held.
TEST(UAnimation, PassedKeysNobodyHoldsAreFreedAndHeldKeysStay) {
    FrameClock clock(0.5);
    TAnimation a;
    std::weak_ptr<TKey> first = a.GetKeys().back();
    std::weak_ptr<TKey> dropped = a.AddKey(1);
    const PKey held = a.AddKey(1);
    held->X = 7;
    std::weak_ptr<TKey> from = a.AddKey(1), to = a.AddKey(1);
    // The temporary shared pointers end with this statement; the list itself keeps both keys
    // alive.
    a.LoopRange(from.lock().get(), to.lock().get());
    for (int i = 0; i < 7; ++i) // the clock passes 0, 1 and 2, then loops from 3 to 4
        a.Draw();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(held->X, 7); // left the list, still held
    EXPECT_EQ(a.GetKeys().front().get(), a.GetLoopStart());
    // Cleared, the loop range lets its keys go too.
    a.ClearKeys();
    EXPECT_TRUE(from.expired());
    EXPECT_TRUE(to.expired());
    // One owner is left, this test: neither the list nor the loop range still refers to the key.
    EXPECT_EQ(held.use_count(), 1);
}

TEST(UAnimation, AKeyEveryFrameKeepsTheHeapBounded) {
    // A figure's shadow gets a key every frame: 100 minutes at 60 frames a second.
    constexpr int Frames = 360000;
    constexpr int Every = 36000;
    FrameClock clock(1.0 / 60);
    TAnimation shadow;
    std::vector<PKey> held; // a few keys a caller keeps
    held.reserve(Frames / Every);
    std::weak_ptr<TKey> recent[8]; // the keys of the last frames
    int stayed = 0;                // keys nobody held that were alive 8 frames later
    size_t warm = 0;
    for (int i = 0; i < Frames; ++i) {
        // Measured after 1000 frames, so that memory taken while starting up does not count as
        // growth.
        if (i == 1000)
            warm = HeapInUse();
        // A ring of 8 slots: in frame 20, slot 4 still holds the key of frame 12, which is
        // examined before the new key overwrites it.
        std::weak_ptr<TKey>& slot = recent[i % std::size(recent)];
        const int old = i - static_cast<int>(std::size(recent)); // the frame whose key slot holds
        // Keys of frames divisible by Every are kept on purpose in held and are left out of the
        // count.
        if (old >= 0 && old % Every != 0 && !slot.expired())
            ++stayed;
        const PKey k = shadow.AddKey(1.0 / 60);
        k->X = i;
        slot = k;
        if (i % Every == 0)
            held.push_back(k);
        shadow.Draw();
    }
    EXPECT_EQ(stayed, 0);
    // The minimum keeps the unsigned difference from wrapping round when the heap has shrunk since
    // warm.
    const size_t grown = HeapInUse() - std::min(warm, HeapInUse());
    // Keeping every key would take about 100 MB here.
    EXPECT_LT(grown, 64u * 1024) << "bytes kept after " << Frames << " frames";
    EXPECT_LE(shadow.GetKeys().size(), 2u);
    ASSERT_EQ(held.size(), static_cast<size_t>(Frames / Every));
    // The ten held keys must still have their own values after the list has let them go.
    for (size_t j = 0; j < held.size(); ++j)
        EXPECT_EQ(held[j]->X, static_cast<double>(j * Every)) << j;
}

// --- sounds -----------------------------------------------------------------------------------

class KeySounds : public testing::Test {
protected:
    // Dir is a member, so the scratch folder is already the current directory when this body runs,
    // and the relative path lands inside it.
    KeySounds() {
        TWaveFormatEx f;
        f.Channels = 1;
        f.SamplesPerSec = Mixer::SampleRate;
        f.BitsPerSample = 16;
        // One channel of 16 bits makes a block of 2 bytes, and the byte rate follows as the sample
        // rate times 2.
        f.BlockAlign = 2;
        f.AvgBytesPerSec = Mixer::SampleRate * 2;
        std::vector<int16_t> samples(441, 1000);
        TWaveWriter w("audio/fx/tick.wav", f);
        uint32_t written = 0;
        w.Write(static_cast<uint32_t>(samples.size() * 2), samples.data(), written);
        // Closed before the engine is asked to add the file, so that the file is complete by then.
        w.Close();
        USoundEngine::SoundEngine = std::make_unique<TSoundEngine>(0, true, true);
        USoundEngine::SoundEngine->AddSound("fx/tick.wav", 1, 1.0);
    }
    ~KeySounds() override {
        // The engine goes before Dir, whose folder is deleted after this body has ended.
        USoundEngine::SoundEngine.reset();
        UUtils::FreeConfig();
    }
    // In these tests the count rises by one for each sound started and does not fall again, so it
    // serves as a tally of plays.
    static int Voices() { return USoundEngine::SoundEngine->Performance->VoiceCount(); }

    SoundFixtures::ScratchFolder Dir;
};

// A key's sound plays when the key lies strictly before the clock, and this is looked at before
// the clock moves on. A key at 0 is therefore silent in the first frame, drawn at clock 0.
TEST_F(KeySounds, AKeyAtTimeZeroPlaysInTheSecondFrame) {
    FrameClock clock(0.1);
    TAnimation a;
    a.LastKey()->Sound = "fx/tick";
    a.AddKey(0.15)->Sound = "fx/tick";
    std::vector<int> voices;
    for (int i = 0; i < 4; ++i) {
        a.Draw();
        voices.push_back(Voices());
    }
    // Clock 0: nothing; 0.1: the key at 0; 0.2: the key at 0.15; then nothing more.
    EXPECT_EQ(voices, (std::vector<int>{0, 1, 2, 2}));
    // Playing a sound clears its name in the key, which is why it is heard only once.
    EXPECT_EQ(a.LastKey()->Sound, "");
}

// The clock runs 0, 0.25, 0.5, 0.75 and returns to 0 in place of 1. The key at 0.5 is passed in
// the fourth draw and again in the eighth, but its name was cleared the first time.
TEST_F(KeySounds, ASoundInsideALoopPlaysOnTheFirstPassOnly) {
    FrameClock clock(0.25);
    TAnimation a;
    const PKey from = a.AddKey(0);
    a.AddKey(0.5)->Sound = "fx/tick";
    const PKey to = a.AddKey(0.5);
    a.LoopRange(from.get(), to.get());
    std::vector<int> voices;
    for (int i = 0; i < 10; ++i) {
        a.Draw();
        voices.push_back(Voices());
    }
    EXPECT_EQ(voices, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
}

// Keys lie at 0, 0.05, 0.1 and 1. After the first draw the clock is 0.2, and by time alone the key
// at 0.05 could go along with the key at 0. Dropping it then would lose its sound, which is played
// only in the next draw.
TEST_F(KeySounds, ThePurgeKeepsAKeyWhoseSoundHasNotPlayed) {
    FrameClock clock(0.2);
    TAnimation a;
    a.AddKey(0.05)->Sound = "fx/tick";
    a.AddKey(0.05);
    a.AddKey(0.9);
    auto times = [&] {
        std::vector<double> t;
        for (const auto& k : a.GetKeys())
            t.push_back(k->Time);
        return t;
    };
    a.Draw(); // the clock passes the keys at 0.05 and 0.1 after the sounds were played
    EXPECT_EQ(Voices(), 0);
    EXPECT_EQ(times(), (std::vector<double>{0.05, 0.1, 1}));
    a.Draw(); // plays it, then the key may go
    EXPECT_EQ(Voices(), 1);
    EXPECT_EQ(times(), (std::vector<double>{0.1, 1}));
}

// All four keys lie at 0, so the ones in front are not strictly behind the clock and time does not
// drop them. DropFinishedKeys clears them without a Draw: the default key and the one with X 5 go,
// the one with an unplayed sound stays.
TEST_F(KeySounds, DroppingFinishedKeysKeepsTheLastAndTheUnplayedSounds) {
    FrameClock clock(0);
    TAnimation a; // never drawn: the clock stays at 0
    a.AddKey(0)->Sound = "fx/tick";
    a.AddKey(0)->X = 5;
    const PKey last = a.AddKey(0);
    last->X = 9;
    a.DropFinishedKeys();
    ASSERT_EQ(a.GetKeys().size(), 2u);
    EXPECT_EQ(a.GetKeys().front()->Sound, "fx/tick");
    EXPECT_EQ(a.LastKey(), last.get());
    EXPECT_EQ(a.GetCurrent().X, 9);
    // Unfinished, nothing goes: the key ahead of the clock still moves it.
    a.AddKey(1)->X = 20;
    a.DropFinishedKeys();
    EXPECT_EQ(a.GetKeys().size(), 3u);
    a.Time = 0.5;
    // Halfway from 9 to 20.
    EXPECT_EQ(a.GetCurrent().X, 14.5);
}

TEST_F(KeySounds, AnUnknownSoundFailsWithTheEnginesMessage) {
    FrameClock clock(0.1);
    TAnimation a;
    a.LastKey()->Sound = "fx/nothing";
    // At clock 0 the key is not yet due, so this draw does not look the sound up; the failure
    // comes in the next one, at 0.1.
    a.Draw();
    EXPECT_EQ(ErrorText([&] { a.Draw(); }), "TSoundEngine.GetSound failed!");
}

// --- sorter ------------------------------------------------------------------------------------

TEST(UAnimationSorter, SortsByCurrentYWithItsOwnExchangeOrder) {
    // The expected orders fit an exchange sort that compares each place with all later ones and
    // swaps when the later Y is smaller. For 5, 3, 5, 1 the items go 0123, 1023, 3021, 3120. The
    // result is not stable, and replacing it by a stable sort would change which of two equal
    // figures is drawn on top.
    struct Case {
        std::vector<double> ys;
        std::vector<std::string> order;
    };
    for (const Case& c : {
             Case{{5, 5}, {"0", "1"}}, // equal Y alone never change places
             Case{{5, 5, 3}, {"2", "1", "0"}},
             Case{{5, 3, 5, 1}, {"3", "1", "2", "0"}}, // the two 5s end reversed
             Case{{1, 2, 3}, {"0", "1", "2"}},
             Case{{}, {}},
         }) {
        std::vector<std::unique_ptr<Probe>> items;
        std::vector<std::string> log;
        TAnimationSorter sorter;
        for (size_t i = 0; i < c.ys.size(); ++i) {
            // Each probe is allocated on its own, so the plain pointers given to the sorter stay
            // valid while items grows.
            items.push_back(std::make_unique<Probe>());
            items.back()->Name = std::to_string(i);
            items.back()->Log = &log;
            items.back()->LastKey()->Y = c.ys[i];
            sorter.Add(items.back().get());
        }
        sorter.Sort();
        sorter.Draw();
        EXPECT_EQ(log, c.order);
    }
}

TEST(UAnimationSorter, ComparesTheRecomputedCurrentY) {
    TAnimation moving; // from Y 0 to 10 over one second
    moving.AddKey(1)->Y = 10;
    // The state is not evaluated after the clock is set. A sorter using the stored Y would still
    // see 0 and leave moving in front.
    moving.Time = 0.8; // current Y 8
    TAnimation still;
    still.LastKey()->Y = 5;
    TAnimationSorter sorter;
    sorter.Add(&moving);
    sorter.Add(&still);
    sorter.Sort();
    EXPECT_EQ(sorter.Items, (std::vector<TAnimation*>{&still, &moving}));
}

// --- sprites from the pool and drawing --------------------------------------------------------

// An image file made in memory: each frame Width x Height of one colour with
// a first column of another.
class MemFile : public TGraphicsFile {
public:
    // Makes one frame for each colour. The marked first column breaks the symmetry, so that a
    // mirrored drawing can be told from a plain one.
    MemFile(int width, int height, const std::vector<uint32_t>& colours, uint32_t edge) {
        for (uint32_t c : colours) {
            TGraphicsFrame f;
            f.Image = std::make_unique<TBitmap32>(width, height, c);
            for (int y = 0; y < height; ++y)
                f.Image->Row(y)[0] = edge;
            Frames.push_back(std::move(f));
        }
    }
};

// Written as 0xRRGGBB, the form Pixel returns after masking off the top byte.
constexpr uint32_t Red = 0xFF0000;
constexpr uint32_t Green = 0x00FF00;
constexpr uint32_t Blue = 0x0000FF;
constexpr uint32_t Grey = 0x404040;

class AnimationDrawing : public testing::Test {
protected:
    // Each box frame is 4 x 3 and each wide frame 10 x 2; the tests' expected rectangles follow
    // from these sizes.
    AnimationDrawing() {
        USpritePool::CreateSpritePool();
        AddSequence("test", "t/box", 4, 3, {Red, Green});
        AddSequence("test", "t/wide", 10, 2, {Green, Green, Green});
        ClearScreen();
    }
    ~AnimationDrawing() override {
        USpritePool::FreeSpritePool();
        // These tests set the frame time directly, without a FrameClock, so it is put back here.
        UUtils::SetFrameTime(0);
    }

    // As a member it exists before the constructor body makes pool and sequences, and it is freed
    // only after the destructor body has freed the pool.
    DeviceFixture Device{true}; // 32-bit pages, a scene begun
    static TSequence* AddSequence(const std::string& pack, const std::string& id, int w, int h,
                                  const std::vector<uint32_t>& colours) {
        // Puts a sequence built from memory straight into the pool. The pool owns it, so the
        // returned pointer holds only until its pack is unloaded or the pool is freed.
        TSpritePool& pool = *USpritePool::SpritePool;
        MemFile file(w, h, colours, Blue);
        auto s = std::make_unique<TSequence>(file, nullptr, *pool.GetPack(pack, false));
        s->Id = id;
        TSequence* raw = s.get();
        pool.Sequences.push_back(TSequenceEntry{pack, std::move(s)});
        return raw;
    }
    static uint32_t Pixel(int x, int y) { return DeviceFixture::Pixel(x, y); }
    static void ClearScreen() { DeviceFixture::ClearTo(Grey); }
    // The columns of row y from x0 to x1 as letters: R, G, B or . for the background.
    static std::string Row(int y, int x0, int x1) {
        std::string s;
        for (int x = x0; x <= x1; ++x) {
            const uint32_t p = Pixel(x, y);
            // A question mark stands for any other colour, such as a blended one, and makes an
            // exact comparison fail.
            s += p == Red ? 'R' : p == Green ? 'G' : p == Blue ? 'B' : p == Grey ? '.' : '?';
        }
        return s;
    }
    // The bounding box of the pixels that are not background.
    static TRect Drawn() {
        // Starts inside out, so a screen with nothing drawn returns Right -1, which tests use as
        // the sign of an empty picture. Right and Bottom lie one past the last pixel: a box of
        // width 4 at 5 gives 5 to 9.
        TRect r{800, 600, -1, -1};
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (Pixel(x, y) != Grey) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x + 1);
                    r.Bottom = std::max(r.Bottom, y + 1);
                }
        return r;
    }
};

// Binding a new name sets the size, the frame count and a full source rectangle and clears
// Reversed, but leaves Frame alone. Mirroring or cropping therefore has to be set after SetSprite.
TEST_F(AnimationDrawing, SetSpriteBindsTheSequenceAndResetsTheRectangle) {
    TKey k;
    k.Reversed = true;
    k.Frame = 1.5;
    k.SrcRight = 99;
    k.SetSprite("T/Box"); // ids are found whatever their case
    EXPECT_EQ(k.GetSpriteName(), "T/Box");
    ASSERT_NE(k.GetSequence(), nullptr);
    EXPECT_EQ(k.GetSequence()->Id, "t/box");
    EXPECT_EQ(k.Width, 4);
    EXPECT_EQ(k.Height, 3);
    EXPECT_EQ(k.FrameCount, 2);
    EXPECT_EQ((TRect{int(k.SrcLeft), int(k.SrcTop), int(k.SrcRight), int(k.SrcBottom)}), (TRect{0, 0, 4, 3}));
    EXPECT_FALSE(k.Reversed);
    EXPECT_EQ(k.Frame, 1.5);

    // The same name again changes nothing.
    k.Reversed = true;
    k.SrcRight = 2;
    k.SetSprite("T/Box");
    EXPECT_TRUE(k.Reversed);
    EXPECT_EQ(k.SrcRight, 2);

    // An unknown id fails and leaves the key bound as it was.
    EXPECT_EQ(ErrorText([&] { k.SetSprite("t/none"); }), "Sequence 't/none' not loaded");
    EXPECT_EQ(k.GetSpriteName(), "T/Box");
    EXPECT_EQ(k.FrameCount, 2);

    k.SetSprite("");
    EXPECT_EQ(k.GetSequence(), nullptr);
    EXPECT_EQ(k.Width, 0);
    EXPECT_EQ(k.FrameCount, 0);
    EXPECT_EQ(k.SrcRight, 0);
}

// The fields get different numbers, so that two of them swapped in the copy would show. Binding
// comes first because it resets the rectangle and Reversed.
TEST_F(AnimationDrawing, AssignCopiesEverythingButTheSound) {
    TKey s;
    s.SetSprite("t/wide");
    s.X = 1;
    s.Y = 2;
    s.Alpha = 3;
    s.FacingRight = false;
    s.Frame = 4;
    s.Time = 5;
    s.Anchor = 6;
    s.PivotX = 7;
    s.PivotY = 8;
    s.Reversed = true; // set after binding: the copy must keep it
    s.FrameSpeed = 9;
    s.AnimateAfterEnd = true;
    s.Hidden = true;
    s.BlendMode = 2;
    s.Scale = 10;
    s.SrcLeft = 11;
    s.SrcTop = 12;
    s.SrcRight = 13;
    s.SrcBottom = 14;
    s.Sound = "fx/tick";
    TKey d;
    // The destination starts out bound to another sprite, so the test also sees the old binding
    // replaced.
    d.SetSprite("t/box");
    d.Sound = "mine";
    d.Assign(s);
    EXPECT_EQ(d.GetSpriteName(), "t/wide");
    EXPECT_EQ(d.GetSequence(), s.GetSequence());
    EXPECT_EQ(d.FrameCount, 3);
    EXPECT_EQ(d.Width, 10);
    const double got[] = {d.X,          d.Y,     d.Alpha,   d.Frame,  d.Time,     d.PivotX,   d.PivotY,
                          d.FrameSpeed, d.Scale, d.SrcLeft, d.SrcTop, d.SrcRight, d.SrcBottom};
    const double want[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14};
    for (size_t i = 0; i < std::size(want); ++i)
        EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_FALSE(d.FacingRight);
    EXPECT_EQ(d.Anchor, 6);
    EXPECT_TRUE(d.Reversed);
    EXPECT_TRUE(d.AnimateAfterEnd);
    EXPECT_TRUE(d.Hidden);
    EXPECT_EQ(d.BlendMode, 2);
    EXPECT_EQ(d.Sound, "mine");
}

// A key must look its sequence up again after the pool changes rather than trust a stored pointer.
// The same key is tried with the pack unloaded, with a new sequence under the same id, and with no
// pool at all.
TEST_F(AnimationDrawing, AKeyNeverHandsOutASequenceItsPoolFreed) {
    TAnimation a;
    a.LastKey()->SetSprite("t/box");
    TKey held;
    held.SetSprite("t/box");
    ASSERT_NE(held.GetSequence(), nullptr);
    a.Draw();
    EXPECT_EQ(Pixel(0, 0), Blue);

    USpritePool::SpritePool->UnloadPack("test");
    EXPECT_EQ(held.GetSequence(), nullptr);
    ClearScreen();
    a.Draw(); // nothing to draw, and nothing freed is touched
    EXPECT_EQ(Drawn().Right, -1);

    // The level's bundle comes back: the keys find the new sequence.
    TSequence* again = AddSequence("test", "t/box", 4, 3, {Green, Red});
    EXPECT_EQ(held.GetSequence(), again);
    a.Draw();
    EXPECT_EQ(Row(1, 0, 4), "BGGG.");

    USpritePool::FreeSpritePool();
    EXPECT_EQ(held.GetSequence(), nullptr);
    // The fixture's destructor frees the pool, so a new one is put in its place.
    USpritePool::CreateSpritePool();
}

TEST_F(AnimationDrawing, PlayFramesShowsEveryFrameForItsDuration) {
    struct Case {
        const char* name;
        bool loop, afterEnd;
        double firstDt, dt; // the first frame's delta, then every other one
        std::vector<int> frames;
    };
    for (const Case& c : {
             // Clock 0.05, 0.15, ...: frames 0, 1, 2, then 2 holds.
             Case{"once", false, false, 0.05, 0.1, {0, 1, 2, 2, 2, 2, 2, 2, 2}},
             // After the end the last key's frame goes on by 1 a draw.
             Case{"after the end", false, true, 0.05, 0.1, {0, 1, 2, 0, 1, 2, 0, 1, 2}},
             // Clock 0.13, 0.26, 0.39 -> back to 0, 0.13, ...
             Case{"looping", true, false, 0.13, 0.13, {1, 2, 0, 1, 2, 0, 1, 2, 0}},
         }) {
        Probe a;
        TKey* k = a.LastKey();
        k->SetSprite("t/wide");
        k->FrameSpeed = 10;
        a.PlayFrames(c.loop);
        // The keys are examined before drawing, because Draw drops passed keys and would shift
        // these indexes.
        const auto& keys = a.GetKeys();
        ASSERT_EQ(keys.size(), 3u) << c.name;
        EXPECT_EQ(keys[1]->Frame, 0) << c.name;
        // Three frames at 10 a second last 0.3 s. The end lies just short of that, and its frame
        // just short of 3, because a full 3 would wrap to frame 0 at the very end.
        EXPECT_DOUBLE_EQ(keys[2]->Time, 0.3 - 0.00001) << c.name;
        EXPECT_DOUBLE_EQ(keys[2]->Frame, 3 - 0.0001) << c.name;
        EXPECT_EQ(a.GetLoopStart(), c.loop ? keys[1].get() : nullptr) << c.name;
        EXPECT_EQ(a.GetLoopEnd(), c.loop ? keys[2].get() : nullptr) << c.name;
        keys[2]->AnimateAfterEnd = c.afterEnd;
        UUtils::SetFrameTime(c.firstDt);
        a.Draw(); // clock 0
        UUtils::SetFrameTime(c.dt);
        for (int i = 0; i < 9; ++i)
            a.Draw();
        // The draw at clock 0 is left out, so that each expected list starts at the first delta.
        EXPECT_EQ(std::vector<int>(a.Frames.begin() + 1, a.Frames.end()), c.frames) << c.name;
    }
    Probe bare; // no sprite: asks for a key 0.00001 s in the past
    EXPECT_EQ(ErrorText([&] { bare.PlayFrames(false); }), "AddKey failed");
}

TEST_F(AnimationDrawing, TwoKeysDrawAtRoundedPositionsAndSwitchFrameAtTheEnd) {
    Probe a;
    TKey* k0 = a.LastKey();
    k0->SetSprite("t/box");
    k0->X = 10;
    k0->Y = 20;
    // With the default speed of 1 the frame grows from 0 to 1, truncates to 0 during the move, and
    // turns to 1 only when the end is reached.
    const PKey k1 = a.AddKey(1); // frame 0 -> 1 in one second
    k1->X = 12;
    k1->Y = 21;
    UUtils::SetFrameTime(0.25);
    // X 10, 10.5, 11, 11.5, 12; Y 20, 20.25, 20.5, 20.75, 21: halves go to the even pixel.
    const int xs[] = {10, 10, 11, 12, 12};
    const int ys[] = {20, 20, 20, 21, 21};
    for (int i = 0; i < 5; ++i) {
        // Cleared each time, so that the bounding box measures this draw alone.
        ClearScreen();
        a.Draw();
        EXPECT_EQ(Drawn(), (TRect{xs[i], ys[i], xs[i] + 4, ys[i] + 3})) << i;
        const char* fill = i < 4 ? "BRRR" : "BGGG";
        EXPECT_EQ(Row(ys[i] + 1, xs[i], xs[i] + 3), fill) << i;
    }
}

TEST_F(AnimationDrawing, MirroringAnchorsScaleAlphaAndHiding) {
    struct Case {
        const char* name;
        bool reversed, facingRight;
        uint8_t anchor;
        double scale;
        TRect drawn;
        std::string row; // row 201 from x 95 to 104
    };
    // Reversed and facing left each mirror the box, and together they cancel out. Bottom-right
    // puts the corner at (100, 200), so the box spans 96 to 100 and 197 to 200; scale 2 makes it 8
    // by 6. Both anchored boxes end above row 201, which stays empty.
    for (const Case& c : {
             Case{"plain", false, true, 0, 1, {100, 200, 104, 203}, ".....BRRR."},
             Case{"facing left", false, false, 0, 1, {100, 200, 104, 203}, ".....RRRB."},
             Case{"reversed", true, true, 0, 1, {100, 200, 104, 203}, ".....RRRB."},
             Case{"reversed facing left", true, false, 0, 1, {100, 200, 104, 203}, ".....BRRR."},
             Case{"bottom-right", false, true, 3, 1, {96, 197, 100, 200}, ".........."},
             Case{"bottom-centre scaled", false, true, 4, 2, {95, 193, 103, 199}, ".........."},
         }) {
        ClearScreen();
        TAnimation a;
        TKey* k = a.LastKey();
        k->SetSprite("t/box");
        k->X = 100;
        k->Y = 200;
        k->Reversed = c.reversed;
        k->FacingRight = c.facingRight;
        k->Anchor = c.anchor;
        k->Scale = c.scale;
        a.Draw();
        EXPECT_EQ(Drawn(), c.drawn) << c.name;
        EXPECT_EQ(Row(201, 95, 104), c.row) << c.name;
    }

    ClearScreen();
    TAnimation hidden;
    hidden.LastKey()->SetSprite("t/box");
    hidden.LastKey()->Hidden = true;
    hidden.Draw();
    EXPECT_EQ(Drawn().Right, -1);

    // Alpha is rounded halves to even: 127.5 and 128.5 draw as 128.
    ClearScreen();
    const double alphas[] = {127.5, 128.5, 128, 127};
    std::vector<std::unique_ptr<TAnimation>> faded;
    for (size_t i = 0; i < std::size(alphas); ++i) {
        faded.push_back(std::make_unique<TAnimation>());
        TKey* f = faded.back()->LastKey();
        f->SetSprite("t/box");
        f->X = 10.0 * static_cast<double>(i);
        f->Alpha = alphas[i];
        faded.back()->Draw();
    }
    // Columns 2, 12, 22 and 32 lie in the red part of the four boxes, clear of their blue edge.
    // That 127 differs from 128 shows that the equalities above really test the rounding.
    EXPECT_EQ(Pixel(2, 1), Pixel(22, 1));
    EXPECT_EQ(Pixel(12, 1), Pixel(22, 1));
    EXPECT_NE(Pixel(32, 1), Pixel(22, 1));
    EXPECT_NE(Pixel(22, 1), Red);
}

// The parent has no sprite; its hand-set rectangle of 40 x 10 gives the anchor offset. Its corner
// is at (100 - 20, 50 - 5) = (80, 45), and the child's 5 and 6 bring it to (85, 51). The row still
// starts with the blue edge, so the parent's facing is not inherited.
TEST_F(AnimationDrawing, AParentAddsItsAnchoredPositionOnly) {
    TAnimation parent;
    TKey* p = parent.LastKey();
    p->X = 100;
    p->Y = 50;
    p->SrcRight = 40;
    p->SrcBottom = 10;
    p->Anchor = akCentre; // offset (20, 5)
    p->Scale = 3;         // plays no part
    p->FacingRight = false;
    TAnimation child;
    child.Parent = &parent;
    TKey* c = child.LastKey();
    c->SetSprite("t/box");
    c->X = 5;
    c->Y = 6;
    child.Draw();
    EXPECT_EQ(Drawn(), (TRect{85, 51, 89, 54}));
    EXPECT_EQ(Row(52, 84, 89), ".BRRR.");
    // The parent's current state is recomputed: a moving parent moves the child.
    parent.AddKey(1)->X = 110;
    // Halfway from 100 to 110 the parent is at 105, which moves the child from 85 to 90.
    parent.Time = 0.5;
    ClearScreen();
    child.Draw();
    EXPECT_EQ(Drawn(), (TRect{90, 51, 94, 54}));
}

TEST_F(AnimationDrawing, AParentFreedByItsOwnOnFinishedStopsBeingTheParent) {
    // The handler deletes the parent, so this test does not.
    auto* parent = new TAnimation();
    parent->LastKey()->X = 100;
    parent->OnFinished = [](TAnimation* a) { delete a; };
    TAnimation child;
    child.Parent = parent;
    TKey* c = child.LastKey();
    c->SetSprite("t/box");
    c->X = 5;
    c->Y = 6;
    child.Draw(); // the parent is found finished and frees itself meanwhile
    // The link must be cleared during the draw, or the next one would follow a pointer to a
    // deleted animation. The child then stands at its own (5, 6), without the parent's 100.
    EXPECT_EQ(child.Parent, nullptr);
    EXPECT_EQ(Drawn(), (TRect{5, 6, 9, 9}));
}

} // namespace
