/*
 * Plays a timeline of keys: the stretch between two neighbouring keys is interpolated at Time into
 * Current, which Draw paints as one sprite frame. AddKey and its relatives append to Keys,
 * LoopRange marks a stretch to repeat, and Rander works out Current. Draw starts due sounds, calls
 * Rander, paints relative to Parent, then advances Time and purges passed keys. Handlers may
 * destroy the animation while Draw or Rander runs, so these hold a copy of Alive and check it.
 */
#include "engine/UAnimation.h"

#include "engine/USoundEngine.h"
#include "engine/USprite.h"
#include "engine/UUtils.h"

#include <cmath>

TAnimation::TAnimation() {
    AddKey(0);
}

TAnimation::~TAnimation() {
    *Alive = false;
}

PKey TAnimation::AddKey(double Dt) {
    // Written as a negation so that NaN is refused along with negative values.
    if (!(Dt >= 0))
        UUtils::RaiseError("AddKey failed");
    TKey* previous = Keys.empty() ? nullptr : Keys.back().get();
    auto key = std::make_shared<TKey>();
    // Copied before it joins the list, so a failed copy leaves the list alone.
    if (previous)
        key->Assign(*previous);
    // A timeline that has run out resumes from now: with Time 5 and the last key at 3, AddKey(2)
    // moves that key to 5 and puts the new one at 7, so the change takes its full two seconds.
    if (key->Time < Time) {
        key->Time = Time;
        if (previous)
            previous->Time = Time;
    }
    key->Frame += Dt * key->FrameSpeed;
    key->Time += Dt;
    Keys.push_back(key);
    return key;
}

PKey TAnimation::AddStill(double Dt) {
    const double frame = LastKey()->Frame;
    PKey key = AddKey(Dt);
    key->Frame = frame;
    return key;
}

void TAnimation::PlayFrames(bool Loop) {
    const PKey k1 = AddKey(0);
    k1->Frame = 0;
    // Ends just short of the full run: 8 frames of 0.1 give 0.79999. With no frames Dt is negative
    // and AddKey raises.
    const PKey k2 = AddKey(k1->FrameCount * k1->FrameDuration() - 0.00001);
    if (Loop)
        LoopRange(k1.get(), k2.get());
}

void TAnimation::LoopRange(TKey* FromKey, TKey* ToKey) {
    if (!FromKey && !ToKey) {
        LoopStart.reset();
        LoopEnd.reset();
        return;
    }
    const PKey* from = nullptr;
    const PKey* to = nullptr;
    // Keys already behind Time are refused, since PurgeKeys may drop them. FromKey must not come
    // after ToKey in the list; on failure the previous loop stays.
    if (FromKey && ToKey && FromKey->Time >= Time && ToKey->Time >= Time)
        for (const PKey& k : Keys) {
            if (k.get() == FromKey)
                from = &k;
            if (from && k.get() == ToKey) {
                to = &k;
                break;
            }
        }
    if (!to)
        UUtils::RaiseError("LoopRange failed");
    LoopStart = *from;
    LoopEnd = *to;
}

void TAnimation::ClearKeys() {
    LoopStart.reset();
    LoopEnd.reset();
    Keys.clear();
    // Keys must not stay empty, because LastKey is read without a check. Time is not reset, so the
    // new key starts no earlier than now.
    AddKey(0);
}

void TAnimation::ResetToCurrent() {
    TKey state;
    // Copied before ClearKeys. GetCurrent may run OnFinished, and keys added by that handler are
    // cleared too.
    state.Assign(GetCurrent());
    ClearKeys();
    AddKey(0)->Assign(state);
}

void TAnimation::DropFinishedKeys() {
    if (!IsFinished())
        return;
    const PKey last = Keys.back();
    // Keys with a sound still to be played stay, as Draw has yet to start it.
    std::erase_if(Keys, [&](const PKey& k) { return k != last && k->Sound.empty(); });
}

TKey& TAnimation::GetCurrent() {
    Rander();
    return Current;
}

bool TAnimation::IsFinished() const {
    return !LoopStart && LastKey()->Time <= Time;
}

bool TAnimation::Rander() {
    if (IsFinished()) {
        Current.Assign(*LastKey());
        if (OnFinished) {
            // Taken out of the field first: the handler may set a new one or
            // destroy this animation.
            TAnimationEvent handler = std::move(OnFinished);
            OnFinished = nullptr;
            const std::shared_ptr<bool> alive = Alive;
            handler(this);
            return *alive;
        }
        return true;
    }
    // The overshoot is dropped: looping from 1 to 3, a Time of 3.02 becomes exactly 1.
    if (LoopStart && Time >= LoopEnd->Time)
        Time = LoopStart->Time;
    for (size_t i = 0; i + 1 < Keys.size(); ++i) {
        const TKey& k1 = *Keys[i];
        const TKey& k2 = *Keys[i + 1];
        // Half-open, so two keys at the same time form no segment and the state jumps from one to
        // the other.
        if (k1.Time <= Time && Time < k2.Time) {
            TKey::Interpolate(Current, k1, k2, Time);
            break;
        }
    }
    return true;
}

void TAnimation::Draw() {
    const std::shared_ptr<bool> alive = Alive;
    BeforeDraw();
    if (!*alive)
        return;

    TKey* last = LastKey();
    if (IsFinished() && last->AnimateAfterEnd && !GetPaused())
        last->Frame += UUtils::FrameTime() * last->FrameSpeed;

    for (const auto& k : Keys)
        if (k->Time < Time && !k->Sound.empty()) {
            TOLVANE_ASSERT_MSG(USoundEngine::SoundEngine != nullptr, "TAnimation.Draw: no sound engine");
            USoundEngine::SoundEngine->GetSound(k->Sound)->PlayDelayed(0);
            // Cleared so that it plays once, even when a loop passes this key again.
            k->Sound.clear();
        }

    if (!Rander())
        return;

    const TKey& c = Current;
    TSequence* sequence = c.GetSequence();
    if (sequence && !c.Hidden) {
        TRect src{static_cast<int>(std::lrint(c.SrcLeft)), static_cast<int>(std::lrint(c.SrcTop)),
                  static_cast<int>(std::lrint(c.SrcRight)), static_cast<int>(std::lrint(c.SrcBottom))};
        if (c.Reversed == c.FacingRight)
            src = UUtils::FlipRectHorz(src);
        double px = 0;
        double py = 0;
        if (Parent) {
            const std::shared_ptr<bool> parentAlive = Parent->Alive;
            const TKey& p = Parent->GetCurrent();
            // The parent's OnFinished may have destroyed this animation, or
            // the parent itself (which then stops being the parent).
            if (!*alive)
                return;
            if (*parentAlive) {
                px = p.X - p.AnchorX();
                py = p.Y - p.AnchorY();
            } else {
                Parent = nullptr;
            }
        }
        // The anchor shrinks with the picture, which keeps the anchor point in place: X 100,
        // anchor 20, scale 0.5 and px 30 give 120.
        const double dx = std::nearbyint(c.X - c.AnchorX() * c.Scale + px);
        const double dy = std::nearbyint(c.Y - c.AnchorY() * c.Scale + py);
        const int index = c.CurrentFrameIndex();
        // A frame outside the sequence (a negative frame position, or a
        // sequence reloaded with fewer frames) is not drawn.
        if (index >= 0 && index < sequence->SpriteCount())
            sequence->GetSprite(index)->DrawRect(src, static_cast<int>(std::lrint(c.Alpha)), dx, dy, c.Scale,
                                                 c.BlendMode);
    }

    if (!GetPaused())
        UUtils::AddFrameTime(Time);
    PurgeKeys();
    AfterDraw();
}

void TAnimation::PurgeKeys() {
    size_t passed = 0;
    while (passed < Keys.size() && Keys[passed]->Time < Time)
        ++passed;
    size_t drop = 0;
    // The last passed key stays as the start of the running segment: with keys at 0, 1, 2 and 5
    // and Time 3, only 0 and 1 go.
    while (drop + 1 < passed) {
        const PKey& k = Keys[drop];
        // Stops here because the loop returns to LoopStart, and everything after it is needed
        // again.
        if (k == LoopStart || !k->Sound.empty())
            break;
        ++drop;
    }
    // Freed here unless someone still holds them.
    Keys.erase(Keys.begin(), Keys.begin() + static_cast<std::ptrdiff_t>(drop));
}

namespace UAnimation {

bool RandomBool() {
    return UUtils::Random(2) == 0;
}

} // namespace UAnimation
