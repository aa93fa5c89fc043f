/*
 * Shows a monument whose frame follows the progress of the level. SetProgress turns a sub-level
 * and a share into a phase index through PhaseOf; when the index changes, the old phase becomes
 * Previous and fades out while a new Current fades in over it. A phase owns its small workers as
 * child animations and passes its pauses and fades on to them. Previous stays allocated after its
 * fade, until the next change replaces it.
 */
#include "gameplay/UConstruction.h"

#include "engine/UConfig.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UCore.h"

#include <cmath>

namespace UConstruction {

// Sub-level 2 at 0.5: m is 3, 1.5 rounds to 2, and the 5 phases of sub-level 1 make it 7. At 0.9,
// 2.7 rounds to 3 and is held at 2, because the last phase is kept for a full 1.0.
int PhaseOf(int SubLevel, double Fraction) {
    TOLVANE_ASSERT(SubLevel >= 1 && SubLevel <= static_cast<int>(PhasesPerSubLevel.size()));
    const int m = PhasesPerSubLevel[static_cast<size_t>(SubLevel - 1)] - 1;
    int p = m;
    if (Fraction < 1.0) {
        p = static_cast<int>(std::nearbyint(m * Fraction));
        if (p >= m)
            p = m - 1;
    }
    for (int s = 1; s < SubLevel; ++s)
        p += PhasesPerSubLevel[static_cast<size_t>(s - 1)];
    return p;
}

} // namespace UConstruction

TConstructionPhase::TConstructionPhase(IGameScreen* Owner, int PhaseIndex)
    : Owner(Owner), PhaseIndex(PhaseIndex) {
    TKey* key = LastKey();
    const std::string picture = Owner->GetLevelFolder() + "tolvane";
    // Looked up first, so a level folder without this picture still gets a phase, only with no
    // sprite set.
    if (USpritePool::SpritePool->FindSequence(picture))
        key->SetSprite(picture);
    IXMLLevelType* level = UUtils::Config->Get_Level()->Get_Item(Owner->GetLevel() - 1);
    key->X = level->ReadAttribute("ConstructionX").AsFloat();
    key->Y = level->ReadAttribute("ConstructionY").AsFloat();
    key->Frame = PhaseIndex;
    key->Anchor = akTopLeft;

    IXMLSmallWorkerTypeList* workers = level->Get_SmallWorker();
    for (int i = 0; i < workers->Count(); ++i) {
        IXMLSmallWorkerType* item = workers->Get_Item(i);
        // The XML counts phases from 1, PhaseIndex from 0.
        if (item->Get_Phase() != PhaseIndex + 1)
            continue;
        auto worker = std::make_unique<TAnimation>();
        worker->Parent = this;
        TKey* k = worker->LastKey();
        k->X = item->Get_X();
        k->Y = item->Get_Y();
        k->FrameSpeed = 10;
        k->AnimateAfterEnd = true;
        k->SetSprite("characters/small" + UUtils::IntToStr2(UUtils::Random(6) + 1));
        k->Reversed = UUtils::RandomBool();
        SmallWorkers.push_back(std::move(worker));
    }
}

TConstructionPhase::~TConstructionPhase() {
    FreeSmallWorkers();
}

void TConstructionPhase::FreeSmallWorkers() {
    SmallWorkers.clear();
}

void TConstructionPhase::AfterDraw() {
    for (const auto& worker : SmallWorkers) {
        worker->SetPaused(GetPaused());
        worker->Draw();
    }
}

void TConstructionPhase::FadeOut() {
    Fade(255, 0, 2, GetCurrent().Frame);
}

void TConstructionPhase::FadeIn() {
    // On its own frame throughout: a key left to AddKey would move the frame
    // on with the frame speed while it fades in.
    Fade(0, 255, 1, PhaseIndex);
}

void TConstructionPhase::Fade(double FromAlpha, double ToAlpha, double Seconds, double Frame) {
    PKey from = AddKey(0);
    from->Alpha = FromAlpha;
    from->Frame = Frame;
    PKey to = AddKey(Seconds);
    to->Alpha = ToAlpha;
    to->Frame = Frame;
    for (const auto& worker : SmallWorkers) {
        PKey k = worker->AddKey(0);
        k->Hidden = false;
        k->Alpha = FromAlpha;
        worker->AddKey(Seconds)->Alpha = ToAlpha;
    }
}

void TConstruction::SetProgress(int SubLevel, double Fraction) {
    const int p = UConstruction::PhaseOf(SubLevel, Fraction);
    // Without this return, repeated calls with the same phase would restart the cross-fade each
    // time.
    if (Current && Current->PhaseIndex == p)
        return;
    // Frees the phase that was still held as Previous, even in the middle of its fade.
    Previous = std::move(Current);
    Current = std::make_unique<TConstructionPhase>(Owner, p);
    if (Previous) {
        Previous->FadeOut();
        Current->FadeIn();
    }
}

void TConstruction::Draw() {
    if (Previous)
        Previous->Draw();
    if (Current)
        Current->Draw();
}

void TConstruction::SetPaused(bool Value) {
    if (Previous)
        Previous->SetPaused(Value);
    if (Current)
        Current->SetPaused(Value);
}
