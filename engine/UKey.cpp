/*
 * Binds a key to a sprite sequence, works out which frame and anchor offset to draw, and copies or
 * blends keys. SetSprite remembers the sequence's pointer and id beside its name; GetSequence
 * checks both against the pool and looks the name up again when they no longer match. Interpolate
 * starts from Assign, which ends in AssignTo and there rebinds through SetSprite.
 */
#include "engine/UKey.h"

#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"

#include <cmath>

void TKey::SetSprite(const std::string& Name) {
    if (Name == SpriteName)
        return;
    // Look the sequence up first, so that a failure leaves the key unchanged.
    TSequence* sequence = nullptr;
    if (!Name.empty()) {
        if (!USpritePool::SpritePool)
            UUtils::RaiseError("Sequence '" + Name + "' not loaded");
        sequence = USpritePool::SpritePool->GetSequence(Name);
    }
    Sequence = sequence;
    SequenceId = sequence ? sequence->Id : std::string();
    Width = sequence ? sequence->Width : 0;
    Height = sequence ? sequence->Height : 0;
    FrameCount = sequence ? sequence->SpriteCount() : 0;
    Reversed = false;
    SpriteName = Name;
    SrcLeft = 0;
    SrcTop = 0;
    SrcRight = Width;
    SrcBottom = Height;
}

TSequence* TKey::GetSequence() const {
    if (SpriteName.empty())
        return nullptr;
    TSpritePool* pool = USpritePool::SpritePool;
    if (!pool) {
        // Without a pool no sequence is alive; the name stays, so a later call can find the
        // sequence again.
        Sequence = nullptr;
        return nullptr;
    }
    UUtils::GlobalLockGuard guard;
    if (Sequence) {
        // Only pointers are compared until the sequence is known to be alive;
        // the id tells a reloaded sequence at a reused address from another.
        for (const TSequenceEntry& e : pool->Sequences)
            if (e.Sequence.get() == Sequence) {
                if (Sequence->Id == SequenceId)
                    return Sequence;
                break;
            }
    }
    Sequence = pool->FindSequence(SpriteName);
    SequenceId = Sequence ? Sequence->Id : std::string();
    return Sequence;
}

int TKey::CurrentFrameIndex() const {
    // Frame 9.7 with 4 frames is cut to 9, and 9 mod 4 gives index 1. An infinite or undefined
    // Frame has no integer value and gives 0.
    if (FrameCount == 0 || !std::isfinite(Frame))
        return 0;
    // fmod keeps the sign of the dividend, like the integer remainder.
    return static_cast<int>(std::fmod(std::trunc(Frame), static_cast<double>(FrameCount)));
}

// Measured on the source rectangle, not on Width: SrcLeft 10 and SrcRight 50 give 20 for akCentre.
double TKey::AnchorX() const {
    const double w = SrcRight - SrcLeft;
    switch (Anchor) {
    case akTopRight:
    case akBottomRight:
        return w;
    case akBottomCentre:
    case akCentre:
        return w * 0.5;
    case akPivot:
        return PivotX;
    default:
        return 0;
    }
}

double TKey::AnchorY() const {
    const double h = SrcBottom - SrcTop;
    switch (Anchor) {
    case akBottomLeft:
    case akBottomRight:
    case akBottomCentre:
        return h;
    case akCentre:
        return h * 0.5;
    case akPivot:
        return PivotY;
    default:
        return 0;
    }
}

void TKey::SetPivot(double X, double Y) {
    Anchor = akPivot;
    PivotX = X;
    PivotY = Y;
}

void TKey::AssignTo(TKey& Dest) const {
    if (&Dest == this)
        return;
    Dest.X = X;
    Dest.Y = Y;
    Dest.Alpha = Alpha;
    Dest.FacingRight = FacingRight;
    Dest.Frame = Frame;
    Dest.Time = Time;
    Dest.Anchor = Anchor;
    Dest.PivotX = PivotX;
    Dest.PivotY = PivotY;
    // Must come before Reversed and the source rectangle, because binding a new name resets them.
    Dest.SetSprite(SpriteName);
    Dest.Reversed = Reversed;
    Dest.FrameSpeed = FrameSpeed;
    Dest.AnimateAfterEnd = AnimateAfterEnd;
    Dest.Hidden = Hidden;
    Dest.BlendMode = BlendMode;
    Dest.Scale = Scale;
    Dest.SrcLeft = SrcLeft;
    Dest.SrcTop = SrcTop;
    Dest.SrcRight = SrcRight;
    Dest.SrcBottom = SrcBottom;
}

void TKey::Interpolate(TKey& Dest, const TKey& K1, const TKey& K2, double T) {
    // Dest must not be K2, whose values this copy would overwrite before they are read.
    Dest.Assign(K1);
    // T = 1.5 between keys at 1 and 2 seconds gives 0.5. The factor is not clamped, so a T outside
    // the two times extrapolates.
    const double f = (T - K1.Time) / (K2.Time - K1.Time);
    auto lerp = [f](double a, double b) { return a + (b - a) * f; };
    Dest.X = lerp(K1.X, K2.X);
    Dest.Y = lerp(K1.Y, K2.Y);
    Dest.Alpha = lerp(K1.Alpha, K2.Alpha);
    Dest.Frame = lerp(K1.Frame, K2.Frame);
    Dest.Scale = lerp(K1.Scale, K2.Scale);
    Dest.SrcLeft = lerp(K1.SrcLeft, K2.SrcLeft);
    Dest.SrcTop = lerp(K1.SrcTop, K2.SrcTop);
    Dest.SrcRight = lerp(K1.SrcRight, K2.SrcRight);
    Dest.SrcBottom = lerp(K1.SrcBottom, K2.SrcBottom);
}
